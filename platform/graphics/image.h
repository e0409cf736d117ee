// Bitmaps and images. A CGImage is a plain RGBA bitmap; a UIImage is a bitmap
// seen through a scale (pixels per point) and an orientation, the way the app
// layer measures and draws pictures.
#ifndef PLATFORM_GRAPHICS_IMAGE_H_
#define PLATFORM_GRAPHICS_IMAGE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"

namespace platform::uikit {

// Eight-bit RGBA, rows top to bottom, no padding.
class CGImage {
 public:
  CGImage(int width, int height);
  CGImage(int width, int height, std::vector<uint8_t> rgba);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint8_t>& rgba() const { return rgba_; }
  std::vector<uint8_t>& rgba() { return rgba_; }
  const uint8_t* pixel(int x, int y) const { return &rgba_[(size_t(y) * width_ + x) * 4]; }
  uint8_t* pixel(int x, int y) { return &rgba_[(size_t(y) * width_ + x) * 4]; }

 private:
  int width_;
  int height_;
  std::vector<uint8_t> rgba_;
};

using CGImageRef = std::shared_ptr<const CGImage>;

// How the stored bitmap is turned to be shown upright.
enum class UIImageOrientation {
  up = 0,
  down = 1,
  left = 2,
  right = 3,
  upMirrored = 4,
  downMirrored = 5,
  leftMirrored = 6,
  rightMirrored = 7,
};

// Template images are drawn in their view's tint, keeping only their alpha.
enum class UIImageRenderingMode { automatic, alwaysOriginal, alwaysTemplate };

class UIImage {
 public:
  // An image of the app's assets or of the system symbols, by name, through
  // the icon catalog (platform/uikit/icon_catalog.h, which defines these
  // two: only a program with the toolkit has them); a name without artwork
  // gives a visible placeholder (isPlaceholder).
  static std::shared_ptr<UIImage> imageNamed(const std::string& name);
  static std::shared_ptr<UIImage> systemImageNamed(const std::string& name);

  // Null when |bitmap| is null or empty, or |scale| is not positive.
  static std::shared_ptr<UIImage> imageWithCGImage(
      CGImageRef bitmap, double scale = 1.0,
      UIImageOrientation orientation = UIImageOrientation::up);

  // Size in points as shown: the bitmap's size divided by the scale, width and
  // height swapped for the quarter-turned orientations.
  CGSize size() const;
  double scale() const { return scale_; }
  UIImageOrientation imageOrientation() const { return orientation_; }
  const CGImageRef& CGImage() const { return bitmap_; }

  UIImageRenderingMode renderingMode() const { return rendering_mode_; }
  std::shared_ptr<UIImage> withRenderingMode(UIImageRenderingMode mode) const;
  // The asset or symbol name it was made from; empty for bitmaps.
  const std::string& name() const { return name_; }
  bool isPlaceholder() const { return placeholder_; }
  void setName(std::string name, bool placeholder) {
    name_ = std::move(name);
    placeholder_ = placeholder;
  }

 private:
  UIImage(CGImageRef bitmap, double scale, UIImageOrientation orientation);

  CGImageRef bitmap_;
  double scale_;
  UIImageOrientation orientation_;
  UIImageRenderingMode rendering_mode_ = UIImageRenderingMode::automatic;
  std::string name_;
  bool placeholder_ = false;
};

}  // namespace platform::uikit

#endif  // PLATFORM_GRAPHICS_IMAGE_H_
