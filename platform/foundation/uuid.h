// Random (version 4) UUIDs in the usual 36-character text form with upper-case
// hexadecimal digits, as the app shows and sends them.
#ifndef PLATFORM_FOUNDATION_UUID_H_
#define PLATFORM_FOUNDATION_UUID_H_

#include <string>

namespace platform::foundation {

std::string NewUuidString();
// True for 8-4-4-4-12 hexadecimal digits (either case) with dashes.
bool IsUuidString(const std::string& text);

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_UUID_H_
