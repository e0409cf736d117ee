// Drawing an image into a new bitmap of a chosen size, drawing text into a
// clear bitmap, and cutting a rectangle out of a bitmap.
#ifndef PLATFORM_GRAPHICS_IMAGE_DRAWING_H_
#define PLATFORM_GRAPHICS_IMAGE_DRAWING_H_

#include <memory>
#include <string>

#include "platform/graphics/font.h"
#include "platform/graphics/image.h"

namespace platform::uikit {

// A new upright image of scale 1 whose bitmap is |size| rounded to whole
// pixels (at least one each way), with |source| drawn upright into its whole
// area: shrunk by averaging, enlarged by interpolation. Null for a size that
// is not positive or too large to allocate.
std::shared_ptr<UIImage> DrawImageInSize(const UIImage& source, CGSize size);

// A new clear image of scale 1 and |size| points with |text| drawn in |font|
// (the screens' families, colour emoji included) into |rect|: each line
// centred across it, from its top down, wrapped at its width and cut at its
// edges. Null for a size that is not positive or too large. Makes Qt's
// application when there is none yet (EnsureTextApplication), so the first
// call belongs on the main thread.
std::shared_ptr<UIImage> DrawTextInImage(const std::string& text, CGSize size, const UIFont& font,
                                         CGRect rect);

// The part of |image| inside |rect| (pixels, origin top left), the rectangle
// first made integral and clipped to the bitmap. Null when nothing is left.
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect);

}  // namespace platform::uikit

#endif  // PLATFORM_GRAPHICS_IMAGE_DRAWING_H_
