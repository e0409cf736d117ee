// The place of a row in a table: its section and its row within it.
#ifndef PLATFORM_UIKIT_INDEX_PATH_H_
#define PLATFORM_UIKIT_INDEX_PATH_H_

#include <compare>
#include <string>

namespace platform::uikit {

struct NSIndexPath {
  int section = 0;
  int row = 0;
  auto operator<=>(const NSIndexPath&) const = default;
  std::string description() const {
    return "[" + std::to_string(section) + ", " + std::to_string(row) + "]";
  }
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_INDEX_PATH_H_
