/*
 * Turns JPEG and PNG bytes into RGBA bitmaps wrapped in UIImage, and turns images back into such
 * bytes. The decoder is chosen by the leading bytes of the data, so a file's name plays no part.
 * Both decoders read the header and check the side limit before they allocate pixels. Both
 * encoders first pass the image through UprightBitmap, since the bytes they write carry no
 * orientation. Failure comes back as null or an absent value.
 */
#include "platform/uikit/image_codec.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/uikit/image_drawing.h"

namespace platform::uikit {

namespace {

// The size test comes first so that short or empty data is never indexed; the casts matter because
// a signed char holding 0xFF would compare as -1.
bool IsJPEG(const std::string& b) {
  return b.size() >= 3 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8 && uint8_t(b[2]) == 0xFF;
}

bool IsPNG(const std::string& b) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return b.size() >= 8 && std::memcmp(b.data(), kSig, 8) == 0;
}

std::shared_ptr<CGImage> DecodeJPEG(const std::string& bytes, int max_side) {
  tjhandle tj = tjInitDecompress();
  if (!tj) return nullptr;
  std::shared_ptr<CGImage> out;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  auto* buf = reinterpret_cast<const unsigned char*>(bytes.data());
  // The limit has to hold before the bitmap exists: at 16384 a side, RGBA pixels already take 1
  // GiB.
  if (tjDecompressHeader3(tj, buf, bytes.size(), &w, &h, &subsamp, &colorspace) == 0 && w > 0 &&
      h > 0 && w <= max_side && h <= max_side) {
    auto image = std::make_shared<CGImage>(w, h);
    // A progressive picture of a great many scans costs time out of all
    // proportion to its size.
    if (tjDecompress2(tj, buf, bytes.size(), image->rgba().data(), w, w * 4, h, TJPF_RGBA,
                      TJFLAG_LIMITSCANS) == 0) {
      out = std::move(image);
    }
  }
  tjDestroy(tj);
  return out;
}

std::shared_ptr<CGImage> DecodePNG(const std::string& bytes, int max_side) {
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return nullptr;
  // A negative max_side cast to unsigned would become a huge limit, so it is refused before the
  // casts.
  if (png.width == 0 || png.height == 0 || max_side <= 0 || png.width > unsigned(max_side) ||
      png.height > unsigned(max_side)) {
    png_image_free(&png);
    return nullptr;
  }
  // Set between the two read calls, this makes libpng convert grey, palette and 16-bit pictures to
  // 8-bit RGBA.
  png.format = PNG_FORMAT_RGBA;
  auto image = std::make_shared<CGImage>(int(png.width), int(png.height));
  if (!png_image_finish_read(&png, nullptr, image->rgba().data(), 0, nullptr)) {
    png_image_free(&png);
    return nullptr;
  }
  return image;
}

// The upright bitmap of |image| at its own pixel size.
CGImageRef UprightBitmap(const UIImage& image) {
  if (image.imageOrientation() == UIImageOrientation::up) return image.CGImage();
  CGSize s = image.size();
  // size() is in points and already turned, so multiplying by the scale gives upright pixels: a
  // 200x100 bitmap at scale 2, turned right, has size 50x100 and is drawn at 100x200.
  auto drawn = DrawImageInSize(image, {s.width * image.scale(), s.height * image.scale()});
  return drawn ? drawn->CGImage() : nullptr;
}

}  // namespace

std::shared_ptr<UIImage> ImageWithData(const std::string& bytes, double scale, int maxSide) {
  std::shared_ptr<CGImage> bitmap;
  if (IsJPEG(bytes)) {
    bitmap = DecodeJPEG(bytes, maxSide);
  } else if (IsPNG(bytes)) {
    bitmap = DecodePNG(bytes, maxSide);
  }
  if (!bitmap) return nullptr;
  return UIImage::imageWithCGImage(std::move(bitmap), scale);
}

std::shared_ptr<UIImage> ImageWithContentsOfFile(const std::string& path) {
  std::string bytes;
  try {
    // A folder opens like a file and only fails, by throwing, on the read.
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
  return ImageWithData(bytes);
}

std::optional<std::string> UIImageJPEGRepresentation(const UIImage& image, double quality) {
  CGImageRef bitmap = UprightBitmap(image);
  if (!bitmap) return std::nullopt;
  if (!(quality >= 0)) quality = 0;  // NaN too
  // TurboJPEG takes 1 to 100: 0.67 becomes 67, while 0 is raised to 1.
  const int q = std::clamp(int(std::lround(quality * 100)), 1, 100);
  tjhandle tj = tjInitCompress();
  if (!tj) return std::nullopt;
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  std::optional<std::string> out;
  // With a null buffer TurboJPEG allocates the output itself, so it is copied into a string and
  // then released with tjFree.
  if (tjCompress2(tj, bitmap->rgba().data(), bitmap->width(), bitmap->width() * 4, bitmap->height(),
                  TJPF_RGBA, &jpeg, &size, TJSAMP_420, q, 0) == 0) {
    out.emplace(reinterpret_cast<const char*>(jpeg), size);
  }
  tjFree(jpeg);
  tjDestroy(tj);
  return out;
}

std::optional<std::string> UIImagePNGRepresentation(const UIImage& image) {
  CGImageRef bitmap = UprightBitmap(image);
  if (!bitmap) return std::nullopt;
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  png.width = unsigned(bitmap->width());
  png.height = unsigned(bitmap->height());
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // A null buffer makes this call only report the size needed; the second call writes into a
  // string of that length.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, bitmap->rgba().data(), 0, nullptr)) {
    return std::nullopt;
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, bitmap->rgba().data(), 0, nullptr)) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

}  // namespace platform::uikit
