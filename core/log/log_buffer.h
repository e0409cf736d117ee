// Builds the blocks of the log file in a fixed piece of memory (normally a
// mapped file, so a killed process leaves its last block behind). Each line
// is deflated with a sync flush and encrypted as it arrives; at most the last
// 7 compressed bytes lie in the memory unencrypted. Not thread-safe: the
// appender's buffer mutex guards every call.
//
// The memory may be left half-changed at any store by a killed process: the
// last bytes of the memory hold a small journal of the line being added, so
// the next process over the same memory finds the block as it was before
// that line (or with it), never a mixture that stops decoding. Beside the
// journal lies a checksum of the block's payload, so that a block damaged
// after it was written, which the next process could not decrypt to check, is
// not taken for a leftover.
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
  // Bytes at the end of the memory kept for the journal.
  static constexpr size_t kJournalLen = 24;
  // Where in the journal the CRC-32 (zlib's, little-endian) of the payload
  // lies.
  static constexpr size_t kJournalCheckOffset = 20;

  // Mends a line that a killed writer left half-added, then adopts the block
  // the memory holds if the log block reader would accept it once closed and
  // its payload still matches its checksum.
  LogBuffer(void* memory, size_t size, bool compress, const char* public_key);
  ~LogBuffer();

  LogBuffer(const LogBuffer&) = delete;
  LogBuffer& operator=(const LogBuffer&) = delete;

  PtrBuffer& GetData() { return buff_; }

  // Appends one whole line to the block under construction; false (and the
  // block untouched) when it does not fit or cannot be compressed.
  bool Write(const void* data, size_t length);
  // Makes one complete single-message block of |data| in |out| (never encrypted).
  bool Write(const void* data, size_t length, AutoBuffer& out);
  // Closes the block, appends it to |out| and empties the memory. An empty
  // block is dropped.
  void Flush(AutoBuffer& out);
  // Closes the block into |dest| (at most |capacity| bytes) and empties the
  // memory; returns the block's length, 0 for an empty block. The magic byte
  // is the last one copied and the first one cleared, so at no store does
  // |dest| hold a part of a block, nor do both hold the block with |dest|
  // not yet complete.
  size_t CloseInto(unsigned char* dest, size_t capacity);

  bool is_crypt() const;

  // For tests: the next Write stops after that many of its steps, leaving the
  // memory as a process killed there would (0: no stop). Steps: 1 the line
  // deflated past the block, 2 the journal written, 3 the first unit
  // encrypted, 4 all encrypted, 5 half the length stored, 6 the length
  // stored but not the checksum.
  void StopNextWriteAfterStep(int step) { stop_after_step_ = step; }

 private:
  bool StartBlock();
  void Clear();
  void MendTornWrite();
  bool Stopped(int step);

  PtrBuffer buff_;
  size_t area_;  // the memory without the journal
  bool is_compress_;
  z_stream cstream_;
  bool stream_init_ = false;   // allocated; reset for each block
  bool stream_ready_ = false;  // carries the open block
  size_t dirty_end_ = 0;       // bytes from here on are zero
  LogCrypt* log_crypt_;
  size_t remain_nocrypt_len_ = 0;
  // CRC-32 of the payload without its plain tail, which the next line changes.
  uint32_t settled_check_ = 0;
  int stop_after_step_ = 0;
};

#endif  // CORE_LOG_LOG_BUFFER_H_
