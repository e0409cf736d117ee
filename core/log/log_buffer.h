// Builds the blocks of the log file in a fixed piece of memory (normally a
// mapped file, so a crashed process leaves its last block behind). Each line
// is deflated with a sync flush and encrypted as it arrives; at most the last
// 7 compressed bytes lie in the memory unencrypted. Not thread-safe: the
// appender's buffer mutex guards every call.
#ifndef CORE_LOG_LOG_BUFFER_H_
#define CORE_LOG_LOG_BUFFER_H_

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "core/comm/ptrbuffer.h"

class AutoBuffer;
class LogCrypt;

class LogBuffer {
 public:
  // Adopts a block left in |memory| by an earlier process, if any.
  LogBuffer(void* memory, size_t size, bool compress, const char* public_key);
  ~LogBuffer();

  LogBuffer(const LogBuffer&) = delete;
  LogBuffer& operator=(const LogBuffer&) = delete;

  PtrBuffer& GetData() { return buff_; }

  // Appends one line to the block under construction.
  bool Write(const void* data, size_t length);
  // Makes one complete single-message block of |data| in |out| (never encrypted).
  bool Write(const void* data, size_t length, AutoBuffer& out);
  // Closes the block, appends it to |out| and empties the memory. An empty
  // block is dropped.
  void Flush(AutoBuffer& out);

  bool is_crypt() const;

 private:
  bool StartBlock();
  void Clear();

  PtrBuffer buff_;
  bool is_compress_;
  z_stream cstream_;
  bool stream_ready_ = false;
  LogCrypt* log_crypt_;
  size_t remain_nocrypt_len_ = 0;
};

#endif  // CORE_LOG_LOG_BUFFER_H_
