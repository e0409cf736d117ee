// Reading images from JPEG and PNG bytes and writing them back.
#ifndef PLATFORM_GRAPHICS_IMAGE_CODEC_H_
#define PLATFORM_GRAPHICS_IMAGE_CODEC_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/image.h"

namespace platform::uikit {

// The largest side of a picture that ImageWithData decodes by default.
constexpr int kMaxDecodedImageSide = 16384;

// The most pixels of a JPEG that must be held whole to be decoded at any
// size (progressive, or its components in scans of their own): about
// 100 MiB of coefficients. A larger one is refused by every decode.
constexpr int64_t kMaxBufferedJPEGPixels = int64_t{4096} * 4096;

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
std::shared_ptr<UIImage> ImageWithContentsOfFileFitting(const std::string& path, int64_t maxPixels);

// The most pixels a picture of outside origin is decoded to: more than the
// screens show of one picture (a 2048-pixel side), a 16 MiB bitmap.
constexpr int64_t kMaxShownImagePixels = int64_t{2048} * 2048;

// How every picture that came from elsewhere (received files and bytes,
// downloads, pictures chosen to be read) is decoded: ImageWithDataFitting
// at kMaxShownImagePixels, so that a small file of huge dimensions costs at
// most that. Null for anything that is no JPEG or PNG, or cannot be read.
std::shared_ptr<UIImage> ImageForScreen(const std::string& bytes, double scale = 1.0);
std::shared_ptr<UIImage> ImageForScreenWithContentsOfFile(const std::string& path);

// Whether any pixel of the image is less than opaque: such a picture keeps
// its alpha only as PNG.
bool ImageHasTransparency(const UIImage& image);

// JPEG of the image drawn upright; |quality| from 0 (smallest) to 1 (best),
// clamped. Absent when it cannot be encoded.
std::optional<std::string> UIImageJPEGRepresentation(const UIImage& image, double quality);
// Lossless PNG of the image drawn upright.
std::optional<std::string> UIImagePNGRepresentation(const UIImage& image);

}  // namespace platform::uikit

#endif  // PLATFORM_GRAPHICS_IMAGE_CODEC_H_
