// Reading images from JPEG and PNG bytes and writing them back.
#ifndef PLATFORM_UIKIT_IMAGE_CODEC_H_
#define PLATFORM_UIKIT_IMAGE_CODEC_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/image.h"

namespace platform::uikit {

// The largest side of a picture that ImageWithData decodes by default.
constexpr int kMaxDecodedImageSide = 16384;

// A JPEG or PNG picture of at most |maxSide| pixels a side; null for anything
// else or damaged data. The size is read from the header first: a picture past
// the limit costs nothing for its pixels.
std::shared_ptr<UIImage> ImageWithData(const std::string& bytes, double scale = 1.0,
                                       int maxSide = kMaxDecodedImageSide);
std::shared_ptr<UIImage> ImageWithContentsOfFile(const std::string& path);
// Like ImageWithData, but a picture of more than |maxPixels| pixels is
// scaled down while it is decoded, keeping its proportions, until it has no
// more: its full-size pixels are never held at once (a JPEG is decoded at
// a fraction of its size, a PNG a row at a time). An interlaced PNG too
// large to decode whole is refused.
std::shared_ptr<UIImage> ImageWithDataFitting(const std::string& bytes, int64_t maxPixels,
                                              double scale = 1.0,
                                              int maxSide = kMaxDecodedImageSide);

// JPEG of the image drawn upright; |quality| from 0 (smallest) to 1 (best),
// clamped. Absent when it cannot be encoded.
std::optional<std::string> UIImageJPEGRepresentation(const UIImage& image, double quality);
// Lossless PNG of the image drawn upright.
std::optional<std::string> UIImagePNGRepresentation(const UIImage& image);

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_IMAGE_CODEC_H_
