/*
 * Checks bytes for UTF-8, parses whole decimal numbers and trims texts, with no state shared
 * between calls.
 */
#include "Quorvel/Model/QuorvelText.h"

#include <charconv>
#include <cstdint>

#include "platform/foundation/whitespace.h"

bool QuorvelText::isValidUTF8(const std::string& text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const uint8_t c = uint8_t(text[i]);
    int len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Refuses a sequence cut off at the end of the text before its missing bytes would be read.
    if (n - i < size_t(len)) return false;
    for (int k = 1; k < len; ++k) {
      const uint8_t d = uint8_t(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Indexed by sequence length, which is at least 2 here. The bytes C0 80 decode to 0, below the
    // 0x80 that two bytes require, and are refused.
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += size_t(len);
  }
  return true;
}

std::optional<int64_t> QuorvelText::wholeInteger(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars accepts a minus but no plus, so the plus is skipped by hand; the inner check keeps
  // "+-5" from passing as -5.
  if (begin != end && *begin == '+') {
    ++begin;
    if (begin != end && *begin == '-') return std::nullopt;
  }
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // from_chars stops at the first character it cannot use, so "12a" is caught by ptr and an
  // overflow by ec.
  if (begin == end || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string QuorvelText::trimWhitespace(const std::string& text) {
  return platform::foundation::TrimmingWhitespaceAndNewlines(text);
}
