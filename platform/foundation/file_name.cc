/*
 * Reduces a foreign name to its last path component and copies it character by character, leaving
 * out control characters and broken UTF-8. The order of the steps matters: trimming and the test
 * for "." and ".." come last, because dropping characters can produce such a name, as when "." and
 * "." are parted by a control character.
 */
#include "platform/foundation/file_name.h"

#include <cstdint>

#include "platform/foundation/whitespace.h"

namespace platform::foundation {
namespace {

// The length of the well-formed UTF-8 character at the start of |text| and
// its code point; 0 when it is no such character.
size_t DecodeCharacter(std::string_view text, char32_t* c) {
  const auto b = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  // Reads a byte at once, so the text must not be empty; the loop in SafeFileName sees to that.
  const uint8_t lead = b(0);
  size_t length;
  char32_t value;
  if (lead < 0x80) {
    *c = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    // Stray continuation bytes end up here, as do 0xC0, 0xC1 and everything above 0xF4, which
    // begin no valid character.
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: E3 80 80 starts as 3 and ends as 0x3000.
    value = (value << 6) | (b(i) & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode's.
  if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *c = value;
  return length;
}

}  // namespace

std::string SafeFileName(std::string_view name) {
  const size_t separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) name.remove_prefix(separator + 1);
  std::string kept;
  while (!name.empty()) {
    char32_t c = 0;
    const size_t length = DecodeCharacter(name, &c);
    if (length == 0) {
      // Only one byte is dropped, so a good character right after a broken lead survives: in C3
      // "(" the bracket is kept.
      name.remove_prefix(1);
      continue;
    }
    if (c >= 0x20 && !(c >= 0x7F && c <= 0x9F)) kept.append(name.substr(0, length));
    name.remove_prefix(length);
  }
  kept = TrimmingWhitespaceAndNewlines(kept);
  if (kept == "." || kept == "..") return std::string();
  return kept;
}

}  // namespace platform::foundation
