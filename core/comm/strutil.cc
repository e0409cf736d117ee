/*
 * Helpers for trimming, matching, splitting and hex output that treat strings as plain bytes.
 * TrimSpace and SplitToken change an object the caller passes in and return a reference to it; the
 * others build a new value or only compare.
 */
#include "core/comm/strutil.h"

#include <ctype.h>
#include <stdio.h>

namespace strutil {

std::string& TrimSpace(std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  size_t end = text.size();
  while (end > begin && isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  // For text of spaces only, begin has reached size() and end stays there, so this is substr(size,
  // 0), which is "".
  text = text.substr(begin, end - begin);
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0 && text.size() >= prefix.size();
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  // Without this the subtraction below would wrap around for a suffix longer than the text.
  if (suffix.size() > text.size()) return false;
  return text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string>& SplitToken(const std::string& text, const std::string& delimiters,
                                     std::vector<std::string>& tokens) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t begin = text.find_first_not_of(delimiters, pos);
    if (begin == std::string::npos) break;
    size_t end = text.find_first_of(delimiters, begin);
    if (end == std::string::npos) end = text.size();
    tokens.push_back(text.substr(begin, end - begin));
    // Left on the delimiter, which the next search skips with its whole run. For ",a,,b," the
    // tokens span 1 to 2 and 4 to 5; the search from 5 then finds nothing and ends the loop.
    pos = end;
  }
  return tokens;
}

std::string HexText(const void* bytes, size_t count) {
  static const char kHex[] = "0123456789abcdef";
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out += kHex[p[i] >> 4];
    out += kHex[p[i] & 0x0f];
  }
  return out;
}

}  // namespace strutil
