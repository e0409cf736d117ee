/*
 * Converts between bytes and Base64 text by packing each group into a 24-bit value and cutting it
 * up again: three 8-bit bytes on one side, four 6-bit indexes on the other. The decode table is
 * computed at compile time from the encoding alphabet, so the two directions cannot drift apart.
 */
#include "core/comm/base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};  // everything outside the alphabet decodes as 0
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
  return table;
}

constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

size_t Base64Encode(const unsigned char* in, char* out, size_t length) {
  if (length == 0 || in == nullptr || out == nullptr) return 0;
  size_t o = 0;
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    out[o++] = kAlphabet[(v >> 18) & 0x3f];
    out[o++] = kAlphabet[(v >> 12) & 0x3f];
    out[o++] = kAlphabet[(v >> 6) & 0x3f];
    out[o++] = kAlphabet[v & 0x3f];
  }
  size_t rest = length - i;
  if (rest > 0) {
    // The missing bytes count as zero bits. "ab" gives 0x616200, whose first three indexes 24, 22
    // and 8 are "YWI", and "=" fills the fourth place.
    uint32_t v = uint32_t{in[i]} << 16;
    if (rest == 2) v |= uint32_t{in[i + 1]} << 8;
    out[o++] = kAlphabet[(v >> 18) & 0x3f];
    out[o++] = kAlphabet[(v >> 12) & 0x3f];
    out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 0x3f] : '=';
    out[o++] = '=';
  }
  out[o] = '\0';
  return o;
}

size_t Base64Decode(const char* in, unsigned char* out, size_t length) {
  if (length == 0 || in == nullptr || out == nullptr) return 0;
  size_t groups = length / 4;
  size_t o = 0;
  for (size_t g = 0; g < groups; ++g) {
    // Unsigned bytes keep the table index within 0 to 255 even where char is signed.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in) + 4 * g;
    uint32_t v = (uint32_t{kDecode[p[0]]} << 18) | (uint32_t{kDecode[p[1]]} << 12) |
                 (uint32_t{kDecode[p[2]]} << 6) | kDecode[p[3]];
    out[o++] = static_cast<unsigned char>(v >> 16);
    out[o++] = static_cast<unsigned char>(v >> 8);
    out[o++] = static_cast<unsigned char>(v);
  }
  out[o] = '\0';
  // The scan below reads |in| after |out| has been written, so the two buffers must not overlap.
  // "YQ==" gives 3 - 2 = 1.
  size_t result = o;
  // A text of padding only would otherwise give a negative count.
  for (size_t i = length; i > 0 && in[i - 1] == '=' && result > 0; --i) --result;
  return result;
}
