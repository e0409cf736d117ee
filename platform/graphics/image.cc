/*
 * Builds bitmaps whose buffer fits their dimensions, and images that view a shared bitmap through
 * scale and orientation.
 */
#include "platform/graphics/image.h"

#include <utility>

namespace platform::uikit {

// Each factor is widened before multiplying, so a large bitmap does not overflow int. The zeros
// make every pixel transparent black.
CGImage::CGImage(int width, int height)
    : width_(width), height_(height), rgba_(size_t(width) * size_t(height) * 4, 0) {}

CGImage::CGImage(int width, int height, std::vector<uint8_t> rgba)
    : width_(width), height_(height), rgba_(std::move(rgba)) {
  // A short buffer is padded with zeros and a long one is cut, so it matches the dimensions.
  rgba_.resize(size_t(width) * size_t(height) * 4, 0);
}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(CGImageRef bitmap, double scale,
                                                   UIImageOrientation orientation) {
  // Written as !(scale > 0) to refuse NaN too. size() relies on this check when it dereferences
  // the bitmap and divides.
  if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0 || !(scale > 0)) return nullptr;
  return std::shared_ptr<UIImage>(new UIImage(std::move(bitmap), scale, orientation));
}

UIImage::UIImage(CGImageRef bitmap, double scale, UIImageOrientation orientation)
    : bitmap_(std::move(bitmap)), scale_(scale), orientation_(orientation) {}

std::shared_ptr<UIImage> UIImage::withRenderingMode(UIImageRenderingMode mode) const {
  // The copy shares the bitmap and keeps the name and placeholder flag.
  auto copy = std::shared_ptr<UIImage>(new UIImage(*this));
  copy->rendering_mode_ = mode;
  return copy;
}

CGSize UIImage::size() const {
  double w = bitmap_->width() / scale_;
  double h = bitmap_->height() / scale_;
  switch (orientation_) {
    case UIImageOrientation::left:
    case UIImageOrientation::right:
    case UIImageOrientation::leftMirrored:
    case UIImageOrientation::rightMirrored:
      // A 300x200 bitmap at scale 2 measures 150x100 upright and 100x150 here.
      return {h, w};
    default:
      return {w, h};
  }
}

}  // namespace platform::uikit
