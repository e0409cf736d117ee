// Base64 (the standard alphabet, with padding) of bytes, as data objects
// encode themselves into text.
#ifndef PLATFORM_FOUNDATION_BASE64_H_
#define PLATFORM_FOUNDATION_BASE64_H_

#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

std::string Base64Encode(std::string_view bytes);
// None for text that is not padded standard Base64 (white space included).
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_BASE64_H_
