// A system font of a size in points and a weight, upright or italic.
#ifndef PLATFORM_GRAPHICS_FONT_H_
#define PLATFORM_GRAPHICS_FONT_H_

namespace platform::uikit {

enum class UIFontWeight { regular, medium, semibold, bold };

struct UIFont {
  double pointSize = 17;
  UIFontWeight weight = UIFontWeight::regular;
  bool monospacedDigits = false;
  bool italic = false;

  static UIFont systemFont(double size, UIFontWeight weight = UIFontWeight::regular) {
    return UIFont{size, weight, false};
  }
  static UIFont boldSystemFont(double size) { return UIFont{size, UIFontWeight::bold, false}; }
  static UIFont monospacedDigitSystemFont(double size, UIFontWeight weight) {
    return UIFont{size, weight, true};
  }
  static UIFont italicSystemFont(double size) {
    return UIFont{size, UIFontWeight::regular, false, true};
  }
  bool operator==(const UIFont&) const = default;
};

}  // namespace platform::uikit

#endif  // PLATFORM_GRAPHICS_FONT_H_
