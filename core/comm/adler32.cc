#include "core/comm/adler32.h"

namespace {
constexpr uint32_t kBase = 65521;
// Largest n with 255 * n * (n + 1) / 2 + (n + 1) * (kBase - 1) < 2^32.
constexpr size_t kMaxRun = 5552;
}  // namespace

uint32_t Adler32(uint32_t adler, const void* data, size_t length) {
  if (data == nullptr) return 1;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint32_t a = adler & 0xffff;
  uint32_t b = adler >> 16;
  // The running value may come from outside; keep both halves reduced.
  a %= kBase;
  b %= kBase;
  while (length > 0) {
    size_t run = length < kMaxRun ? length : kMaxRun;
    length -= run;
    while (run-- > 0) {
      a += *p++;
      b += a;
    }
    a %= kBase;
    b %= kBase;
  }
  return (b << 16) | a;
}
