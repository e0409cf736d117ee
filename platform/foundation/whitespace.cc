/*
 * Trims UTF-8 text by whole characters. Trimming asks DecodeAt for the character at one end, tests
 * it with the given predicate and cuts it off, first from the front and then from the back. A
 * length of 0 marks malformed bytes and ends the trimming at that end.
 */
#include "platform/foundation/whitespace.h"

#include <cstdint>

namespace platform::foundation {
namespace {

// The character that starts at |text[at]| and its length in bytes; length 0
// when no well-formed character starts there.
char32_t DecodeAt(std::string_view text, size_t at, size_t* length) {
  *length = 0;
  // |at| must be inside the text; there is no check for it.
  const uint8_t lead = uint8_t(text[at]);
  size_t n;
  char32_t c;
  if (lead < 0x80) {
    *length = 1;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    n = 2;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4;
    c = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    const uint8_t next = uint8_t(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E3 80 80 goes from 0x3 to 0xC0 to 0x3000.
    c = (c << 6) | (next & 0x3F);
  }
  // Indexed by length, this rejects overlong forms: C0 A0 decodes to 0x20, below the 0x80 that two
  // bytes must reach. Surrogates and values past U+10FFFF fail as well.
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *length = n;
  return c;
}

template <typename Test>
std::string Trimming(std::string_view text, Test is_blank) {
  size_t length = 0;
  while (!text.empty()) {
    const char32_t c = DecodeAt(text, 0, &length);
    if (length == 0 || !is_blank(c)) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // A character is at most four bytes: find the one that ends the text.
    size_t start = text.size() - 1;
    // Steps back over continuation bytes to a possible lead byte, three steps at most.
    while (start > 0 && text.size() - start < 4 && (uint8_t(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const char32_t c = DecodeAt(text, start, &length);
    // The character must end exactly where the text does. In "x" followed by a stray 0x80,
    // decoding starts at x and gives length 1, not 2, so trimming stops.
    if (length != text.size() - start || !is_blank(c)) break;
    text.remove_suffix(length);
  }
  return std::string(text);
}

}  // namespace

bool IsWhitespace(char32_t c) {
  switch (c) {
    case 0x0009:
    case 0x0020:
    case 0x00A0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool IsWhitespaceOrNewline(char32_t c) {
  return IsWhitespace(c) || (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 ||
         c == 0x2029;
}

std::string TrimmingWhitespace(std::string_view text) { return Trimming(text, IsWhitespace); }

std::string TrimmingWhitespaceAndNewlines(std::string_view text) {
  return Trimming(text, IsWhitespaceOrNewline);
}

}  // namespace platform::foundation
