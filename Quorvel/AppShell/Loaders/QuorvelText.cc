/*
 * Trimming is handed to the platform's white space helper; decoding walks the bytes once with ICU
 * and copies valid sequences unchanged.
 */
#include "Quorvel/AppShell/Loaders/QuorvelText.h"

#include <unicode/utf8.h>

#include <cstdint>

#include "platform/foundation/whitespace.h"

std::string QuorvelTrimmed(std::string_view text) {
  return platform::foundation::TrimmingWhitespaceAndNewlines(text);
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
    // Moves at past the whole sequence, good or bad, so a cut three-byte character gives one
    // replacement.
    U8_NEXT(data, at, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(start, at - start));
    }
  }
  return out;
}
