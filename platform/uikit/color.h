// A colour with a value for the light and one for the dark appearance (the
// same unless given). Components are 0...1.
#ifndef PLATFORM_UIKIT_COLOR_H_
#define PLATFORM_UIKIT_COLOR_H_

#include <cstdint>
#include <optional>

namespace platform::uikit {

struct RGBA {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool operator==(const RGBA&) const = default;
};

class UIColor {
 public:
  UIColor() = default;  // clear
  UIColor(double red, double green, double blue, double alpha = 1);
  // 0xRRGGBB.
  static UIColor fromHex(uint32_t rgb, double alpha = 1);
  // A dynamic colour: |light| in the light appearance, |dark| in the dark one.
  static UIColor dynamic(UIColor light, UIColor dark);

  static UIColor clear() { return UIColor(); }
  static UIColor white() { return UIColor(1, 1, 1); }
  static UIColor black() { return UIColor(0, 0, 0); }
  static UIColor systemBlue() { return fromHex(0x007AFF); }
  static UIColor systemRed() { return fromHex(0xFF3B30); }
  static UIColor label() { return dynamic(black(), white()); }
  static UIColor secondaryLabel() {
    return dynamic(fromHex(0x3C3C43, 0.6), fromHex(0xEBEBF5, 0.6));
  }
  static UIColor systemBackground() { return dynamic(white(), black()); }
  static UIColor separator() { return dynamic(fromHex(0x3C3C43, 0.29), fromHex(0x545458, 0.6)); }

  UIColor withAlphaComponent(double alpha) const;
  // The value for the appearance in use (UIApplication's, light unless set).
  RGBA resolved() const;
  RGBA resolved(bool dark) const;
  bool isClear() const { return resolved().alpha <= 0; }
  bool operator==(const UIColor&) const = default;

 private:
  RGBA light_{0, 0, 0, 0};
  std::optional<RGBA> dark_;
};

// Which appearance dynamic colours resolve to; light unless set.
bool IsDarkAppearance();
void SetDarkAppearance(bool dark);

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_COLOR_H_
