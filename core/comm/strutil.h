// Small byte-string helpers.
#ifndef CORE_COMM_STRUTIL_H_
#define CORE_COMM_STRUTIL_H_

#include <cstddef>
#include <string>
#include <vector>

namespace strutil {

// Changes |text| itself and returns the same object.
std::string& TrimSpace(std::string& text);
// An empty prefix matches any text, as an empty suffix does below.
bool StartsWith(const std::string& text, const std::string& prefix);
bool EndsWith(const std::string& text, const std::string& suffix);
// Appends to |tokens| without clearing it. Each character of |delimiters| separates on its own,
// and empty tokens are dropped.
std::vector<std::string>& SplitToken(const std::string& text, const std::string& delimiters,
                                     std::vector<std::string>& tokens);
// Two lowercase digits per byte.
std::string HexText(const void* bytes, size_t count);

}  // namespace strutil

#endif  // CORE_COMM_STRUTIL_H_
