// The app's image assets and the system symbols the screens name, resolved
// through one table to icons of the desktop's icon theme (Adwaita). A few
// assets are drawn here (default avatars, the chat background, the logo), and
// so are the symbols the theme has no picture for. A
// name without an entry gives a visible placeholder: a dashed box with a
// question mark, marked isPlaceholder, so a missing icon shows in screenshots.
#ifndef PLATFORM_UIKIT_ICON_CATALOG_H_
#define PLATFORM_UIKIT_ICON_CATALOG_H_

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/image.h"

namespace platform::uikit {

class IconCatalog {
 public:
  // The theme icon an asset or symbol name stands for, if the table has one.
  static std::optional<std::string> themeIconFor(const std::string& name);
  // Never null: artwork of the theme, drawn artwork or the placeholder.
  static std::shared_ptr<UIImage> image(const std::string& name);
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_ICON_CATALOG_H_
