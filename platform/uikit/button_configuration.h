// How a button draws itself beyond its per-state titles: plain, tinted (a
// light wash of its foreground colour behind it) or filled (its background
// colour, white text), the roundness of its corners, and a spinner that
// takes the place of the title while work is under way.
#ifndef PLATFORM_UIKIT_BUTTON_CONFIGURATION_H_
#define PLATFORM_UIKIT_BUTTON_CONFIGURATION_H_

#include <optional>
#include <string>

#include "platform/uikit/color.h"

namespace platform::uikit {

// Where a button's image sits next to its title.
enum class NSDirectionalRectEdge { leading, top, trailing, bottom };

struct UIButtonConfiguration {
  enum class Style { plain, tinted, filled };
  enum class CornerStyle { fixed, small, medium, large, capsule };

  static UIButtonConfiguration plainButtonConfiguration() { return withStyle(Style::plain); }
  static UIButtonConfiguration tintedButtonConfiguration() { return withStyle(Style::tinted); }
  static UIButtonConfiguration filledButtonConfiguration() { return withStyle(Style::filled); }
  static UIButtonConfiguration withStyle(Style style) {
    UIButtonConfiguration configuration;
    configuration.style = style;
    return configuration;
  }

  Style style = Style::plain;
  CornerStyle cornerStyle = CornerStyle::medium;
  // The title's colour; the tint when unset (white on a filled button).
  std::optional<UIColor> baseForegroundColor;
  // A filled button's colour; the tint when unset.
  std::optional<UIColor> baseBackgroundColor;
  // Replaces the per-state titles when set (an empty title shows none).
  std::optional<std::string> title;
  bool showsActivityIndicator = false;
  NSDirectionalRectEdge imagePlacement = NSDirectionalRectEdge::leading;
  // Between the image and the title.
  double imagePadding = 4;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_BUTTON_CONFIGURATION_H_
