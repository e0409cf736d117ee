/*
 * Keeps a light and an optional dark value per colour and picks one when asked, by a process-wide
 * flag, so existing colours follow a later change of appearance.
 */
#include "platform/uikit/color.h"

#include <atomic>

namespace platform::uikit {
namespace {
std::atomic<bool> dark_appearance{false};
}

bool IsDarkAppearance() { return dark_appearance.load(); }
void SetDarkAppearance(bool dark) { dark_appearance.store(dark); }

UIColor::UIColor(double red, double green, double blue, double alpha)
    : light_{red, green, blue, alpha} {}

// 0xFF3B30 gives 255, 59 and 48, each divided by 255. Bits above the lowest 24 are ignored.
UIColor UIColor::fromHex(uint32_t rgb, double alpha) {
  return UIColor(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                 alpha);
}

UIColor UIColor::dynamic(UIColor light, UIColor dark) {
  UIColor color = light;
  // Replaces any dark value |light| already had.
  color.dark_ = dark.resolved(true);
  return color;
}

UIColor UIColor::withAlphaComponent(double alpha) const {
  UIColor color = *this;
  color.light_.alpha = alpha;
  if (color.dark_) color.dark_->alpha = alpha;
  return color;
}

RGBA UIColor::resolved() const { return resolved(IsDarkAppearance()); }

RGBA UIColor::resolved(bool dark) const { return dark && dark_ ? *dark_ : light_; }

}  // namespace platform::uikit
