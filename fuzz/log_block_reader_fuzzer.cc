// Feeds arbitrary bytes to the log block reader and decoder, with and without
// a private key, as a damaged or hostile .qlog file would; and to the log
// buffer as a damaged buffer file's content, whose recovered block the reader
// must then take whole.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "core/comm/autobuffer.h"
#include "core/log/log_block_reader.h"
#include "core/log/log_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A throwaway key made for the seed corpus (corpus/.../mixed.qlog is encrypted
  // to its public key), so mutations of real encrypted blocks reach the inflater.
  static const unsigned char kKey[32] = {0xc1, 0xb4, 0x99, 0x62, 0x20, 0xca, 0x19, 0x09,
                                         0x60, 0x64, 0x14, 0xd4, 0x10, 0xed, 0x89, 0x85,
                                         0x59, 0xaa, 0x02, 0xe3, 0xbb, 0xe1, 0x0d, 0xdc,
                                         0x75, 0xd4, 0x5e, 0x55, 0x24, 0x7e, 0xf4, 0x9a};
  LogBlockDecoder with_key(kKey);
  LogBlockDecoder without_key;
  LogBlockReader reader(data, size);
  LogBlockView block;
  std::string text;
  while (reader.Next(&block)) {
    if (block.offset + block.payload_length + 74 > size) __builtin_trap();
    text.clear();
    with_key.Decode(block, &text);
    without_key.Decode(block, &text);
  }

  std::vector<unsigned char> memory(data, data + size);
  AutoBuffer recovered;
  {
    LogBuffer buffer(memory.data(), memory.size(), true, nullptr);
    buffer.Flush(recovered);
  }
  if (recovered.Length() != 0) {
    LogBlockReader again(recovered.Ptr(), recovered.Length());
    if (!again.Next(&block) || again.skipped_bytes() != 0 ||
        block.payload_length + 74 != recovered.Length()) {
      __builtin_trap();
    }
  }
  return 0;
}
