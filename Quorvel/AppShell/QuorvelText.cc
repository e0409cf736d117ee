/*
 * Trims Unicode white space from both ends of UTF-8 text, and turns arbitrary bytes into valid
 * UTF-8. Both walk the bytes by code point with ICU's macros, which report an ill-formed sequence
 * as a negative value: trimming stops there, decoding replaces it.
 */
#include "Quorvel/AppShell/QuorvelText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace {

// The length of the code point at |at|, or 0 when it is not white space.
int32_t WhiteSpaceLength(std::string_view text, int32_t at) {
  int32_t next = at;
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), next, static_cast<int32_t>(text.size()),
          c);
  return c >= 0 && u_isUWhiteSpace(c) ? next - at : 0;
}

}  // namespace

std::string QuorvelTrimmed(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t step = WhiteSpaceLength(text, start);
    if (step == 0) break;
    start += step;
  }
  int32_t end = length;
  while (end > start) {
    int32_t before = end;
    UChar32 c;
    // Bounded by start, so the backward walk never re-enters the trimmed head. Text of nothing but
    // white space has start equal to length and skips this loop.
    U8_PREV(bytes, start, before, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = before;
  }
  return std::string(text.substr(start, end - start));
}

std::string QuorvelDecodeUTF8Lossy(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  std::string out;
  out.reserve(bytes.size());
  int32_t at = 0;
  while (at < length) {
    int32_t start = at;
    UChar32 c;
    U8_NEXT(data, at, length, c);
    if (c < 0) {
      // U+FFFD in UTF-8. It takes three bytes, so the result can outgrow the reserved size.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(start, at - start));
    }
  }
  return out;
}
