// Drawing an image into a new bitmap of a chosen size, and cutting a rectangle
// out of a bitmap.
#ifndef PLATFORM_UIKIT_IMAGE_DRAWING_H_
#define PLATFORM_UIKIT_IMAGE_DRAWING_H_

#include <memory>

#include "platform/uikit/image.h"

namespace platform::uikit {

// A new upright image of scale 1 whose bitmap is |size| rounded to whole
// pixels (at least one each way), with |source| drawn upright into its whole
// area: shrunk by averaging, enlarged by interpolation. Null for a size that
// is not positive or too large to allocate.
std::shared_ptr<UIImage> DrawImageInSize(const UIImage& source, CGSize size);

// The part of |image| inside |rect| (pixels, origin top left), the rectangle
// first made integral and clipped to the bitmap. Null when nothing is left.
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect);

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_IMAGE_DRAWING_H_
