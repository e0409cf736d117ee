// The name a file that came from elsewhere is shown and saved under: what a
// sender named it, made harmless as one component of a path.
#ifndef PLATFORM_FOUNDATION_FILE_NAME_H_
#define PLATFORM_FOUNDATION_FILE_NAME_H_

#include <string>
#include <string_view>

namespace platform::foundation {

// The last component of |name| (after its last "/" or "\"), without control
// characters (U+0000..U+001F, U+007F..U+009F) or bytes that are no UTF-8,
// trimmed of white space; empty when nothing is left or it is "." or "..".
std::string SafeFileName(std::string_view name);

}  // namespace platform::foundation

#endif  // PLATFORM_FOUNDATION_FILE_NAME_H_
