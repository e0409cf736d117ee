#include "platform/graphics/image_codec.h"

#include <png.h>
#include <setjmp.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/graphics/image_drawing.h"

namespace platform::uikit {

namespace {

bool IsJPEG(const std::string& b) {
  return b.size() >= 3 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8 && uint8_t(b[2]) == 0xFF;
}

bool IsPNG(const std::string& b) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return b.size() >= 8 && std::memcmp(b.data(), kSig, 8) == 0;
}

std::shared_ptr<CGImage> DecodePNG(const std::string& bytes, int max_side) {
  png_image png;
  std::memset(&png, 0, sizeof(png));
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return nullptr;
  if (png.width == 0 || png.height == 0 || max_side <= 0 || png.width > unsigned(max_side) ||
      png.height > unsigned(max_side)) {
    png_image_free(&png);
    return nullptr;
  }
  png.format = PNG_FORMAT_RGBA;
  auto image = std::make_shared<CGImage>(int(png.width), int(png.height));
  if (!png_image_finish_read(&png, nullptr, image->rgba().data(), 0, nullptr)) {
    png_image_free(&png);
    return nullptr;
  }
  return image;
}

// The largest turbojpeg scale (w and h scaled alike) whose picture has at
// most |max_pixels| pixels; false when even the smallest has more.
bool JPEGScaleFitting(int w, int h, int64_t max_pixels, int* scaled_w, int* scaled_h) {
  int count = 0;
  tjscalingfactor* factors = tjGetScalingFactors(&count);
  int64_t best = -1;
  for (int i = 0; factors != nullptr && i < count; ++i) {
    const tjscalingfactor f = factors[i];
    if (f.num > f.denom) continue;  // never larger than the picture
    const int sw = TJSCALED(w, f);
    const int sh = TJSCALED(h, f);
    const int64_t pixels = int64_t{sw} * sh;
    if (pixels <= max_pixels && pixels > best) {
      best = pixels;
      *scaled_w = sw;
      *scaled_h = sh;
    }
  }
  return best > 0;
}

// Whether the decoder must hold the coefficients of the whole picture
// before it gives out a row: a progressive picture, or one whose first scan
// carries fewer components than the frame. Such a picture costs about six
// bytes a pixel however far it is scaled down, so its size is capped apart.
// Markers that cannot be followed count as buffered.
bool JPEGIsBuffered(const std::string& b) {
  size_t at = 2;
  int frame_components = 0;
  while (at + 4 <= b.size()) {
    if (uint8_t(b[at]) != 0xFF) return true;
    const uint8_t marker = uint8_t(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    const size_t length = (size_t(uint8_t(b[at + 2])) << 8) | uint8_t(b[at + 3]);
    if (length < 2 || at + 2 + length > b.size()) return true;
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Progressive: SOF2, SOF6, SOF10, SOF14.
      if ((marker & 0x03) == 0x02) return true;
      if (length < 8) return true;
      frame_components = uint8_t(b[at + 9]);
    } else if (marker == 0xDA) {  // start of scan
      if (length < 3) return true;
      return frame_components == 0 || uint8_t(b[at + 4]) < frame_components;
    }
    at += 2 + length;
  }
  return true;
}

std::shared_ptr<CGImage> DecodeJPEGFitting(const std::string& bytes, int64_t max_pixels,
                                           int max_side) {
  tjhandle tj = tjInitDecompress();
  if (!tj) return nullptr;
  std::shared_ptr<CGImage> out;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  int sw = 0, sh = 0;
  auto* buf = reinterpret_cast<const unsigned char*>(bytes.data());
  if (tjDecompressHeader3(tj, buf, bytes.size(), &w, &h, &subsamp, &colorspace) == 0 && w > 0 &&
      h > 0 && w <= max_side && h <= max_side &&
      (int64_t{w} * h <= kMaxBufferedJPEGPixels || !JPEGIsBuffered(bytes)) &&
      JPEGScaleFitting(w, h, max_pixels, &sw, &sh)) {
    auto image = std::make_shared<CGImage>(sw, sh);
    // A progressive picture of a great many scans costs time out of all
    // proportion to its size.
    if (tjDecompress2(tj, buf, bytes.size(), image->rgba().data(), sw, sw * 4, sh, TJPF_RGBA,
                      TJFLAG_LIMITSCANS) == 0) {
      out = std::move(image);
    }
  }
  tjDestroy(tj);
  return out;
}

std::shared_ptr<CGImage> DecodeJPEG(const std::string& bytes, int max_side) {
  return DecodeJPEGFitting(bytes, INT64_MAX, max_side);
}

struct PngSource {
  const unsigned char* data;
  size_t size;
  size_t at;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->size - source->at) png_error(png, "the picture ends early");
  std::memcpy(out, source->data + source->at, count);
  source->at += count;
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// Everything a scaled PNG read keeps, made before libpng may jump back.
struct PngScaledRead {
  std::vector<uint8_t> row;        // one decoded row, full width
  std::vector<uint64_t> sums;      // per output pixel and channel of the band
  std::vector<uint32_t> counts;    // source pixels summed per output pixel
  std::shared_ptr<CGImage> image;  // the scaled picture
};

// Colour is averaged weighted by alpha (premultiplied), so that the colour
// of clear pixels, black as often as not, does not darken the edges of what
// is drawn next to them.
void EmitBand(PngScaledRead& read, int out_w, int out_y) {
  uint8_t* dst = read.image->pixel(0, out_y);
  for (int x = 0; x < out_w; ++x) {
    const uint64_t* sum = &read.sums[size_t(x) * 4];
    const uint64_t n = std::max<uint64_t>(read.counts[x], 1);
    const uint64_t alpha = sum[3];
    for (int c = 0; c < 3; ++c) {
      dst[x * 4 + c] = alpha == 0 ? 0 : static_cast<uint8_t>((sum[c] + alpha / 2) / alpha);
    }
    dst[x * 4 + 3] = static_cast<uint8_t>((alpha + n / 2) / n);
  }
  std::fill(read.sums.begin(), read.sums.end(), 0);
  std::fill(read.counts.begin(), read.counts.end(), 0);
}

// Adds one decoded row into the band's boxes of |factor| pixels across.
void AddPngRow(PngScaledRead& read, png_uint_32 w, png_uint_32 factor) {
  const uint8_t* p = read.row.data();
  uint64_t* sum = read.sums.data();
  uint32_t* count = read.counts.data();
  for (png_uint_32 x = 0; x < w; x += factor, sum += 4, ++count) {
    const png_uint_32 end = std::min(w, x + factor);
    uint64_t r = 0, g = 0, b = 0, a = 0;
    for (png_uint_32 i = x; i < end; ++i, p += 4) {
      const uint32_t alpha = p[3];
      r += uint32_t(p[0]) * alpha;
      g += uint32_t(p[1]) * alpha;
      b += uint32_t(p[2]) * alpha;
      a += alpha;
    }
    sum[0] += r;
    sum[1] += g;
    sum[2] += b;
    sum[3] += a;
    *count += end - x;
  }
}

// The whole libpng side of a scaled read, behind its own jump point (no
// local of it is live across the jump): the header, then the rows one at a
// time, each added into boxes of |factor| x |factor| pixels. False for an
// interlaced, too large or damaged picture.
bool ReadPngScaled(png_structp png, png_infop info, PngSource* source, int64_t max_pixels,
                   int max_side, PngScaledRead& read) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, source, &ReadPngBytes);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (w == 0 || h == 0 || w > unsigned(max_side) || h > unsigned(max_side) ||
      png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    return false;
  }
  auto scaled = [w, h](png_uint_32 f) {
    return int64_t((w + f - 1) / f) * int64_t((h + f - 1) / f);
  };
  png_uint_32 factor = 2;
  while (scaled(factor) > max_pixels) ++factor;
  const int out_w = int((w + factor - 1) / factor);
  read.image = std::make_shared<CGImage>(out_w, int((h + factor - 1) / factor));
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4) return false;
  read.row.resize(size_t(w) * 4);
  read.sums.assign(size_t(out_w) * 4, 0);
  read.counts.assign(size_t(out_w), 0);
  for (png_uint_32 y = 0; y < h; ++y) {
    png_read_row(png, read.row.data(), nullptr);
    AddPngRow(read, w, factor);
    if ((y + 1) % factor == 0 || y + 1 == h) EmitBand(read, out_w, int(y / factor));
  }
  return true;
}

std::shared_ptr<CGImage> DecodePNGFitting(const std::string& bytes, int64_t max_pixels,
                                          int max_side) {
  png_image probe;
  std::memset(&probe, 0, sizeof(probe));
  probe.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&probe, bytes.data(), bytes.size())) return nullptr;
  const int64_t pixels = int64_t{probe.width} * probe.height;
  png_image_free(&probe);
  if (pixels <= max_pixels) return DecodePNG(bytes, max_side);

  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &IgnorePngWarning);
  if (png == nullptr) return nullptr;
  png_infop info = png_create_info_struct(png);
  PngSource source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  PngScaledRead read;
  const bool ok = info != nullptr && ReadPngScaled(png, info, &source, max_pixels, max_side, read);
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  return ok ? read.image : nullptr;
}

// The upright bitmap of |image| at its own pixel size.
CGImageRef UprightBitmap(const UIImage& image) {
  if (image.imageOrientation() == UIImageOrientation::up) return image.CGImage();
  CGSize s = image.size();
  auto drawn = DrawImageInSize(image, {s.width * image.scale(), s.height * image.scale()});
  return drawn ? drawn->CGImage() : nullptr;
}

std::optional<std::string> ReadPictureFile(const std::string& path) {
  std::string bytes;
  try {
    // A folder opens like a file and only fails, by throwing, on the read.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return bytes;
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

std::shared_ptr<UIImage> ImageWithDataFitting(const std::string& bytes, int64_t maxPixels,
                                              double scale, int maxSide) {
  if (maxPixels <= 0) return nullptr;
  std::shared_ptr<CGImage> bitmap;
  if (IsJPEG(bytes)) {
    bitmap = DecodeJPEGFitting(bytes, maxPixels, maxSide);
  } else if (IsPNG(bytes)) {
    bitmap = DecodePNGFitting(bytes, maxPixels, maxSide);
  }
  if (!bitmap) return nullptr;
  return UIImage::imageWithCGImage(std::move(bitmap), scale);
}

std::shared_ptr<UIImage> ImageWithContentsOfFile(const std::string& path) {
  std::optional<std::string> bytes = ReadPictureFile(path);
  return bytes ? ImageWithData(*bytes) : nullptr;
}

std::shared_ptr<UIImage> ImageForScreen(const std::string& bytes, double scale) {
  return ImageWithDataFitting(bytes, kMaxShownImagePixels, scale);
}

std::shared_ptr<UIImage> ImageWithContentsOfFileFitting(const std::string& path,
                                                        int64_t maxPixels) {
  std::optional<std::string> bytes = ReadPictureFile(path);
  return bytes ? ImageWithDataFitting(*bytes, maxPixels) : nullptr;
}

std::shared_ptr<UIImage> ImageForScreenWithContentsOfFile(const std::string& path) {
  return ImageWithContentsOfFileFitting(path, kMaxShownImagePixels);
}

bool ImageHasTransparency(const UIImage& image) {
  const CGImageRef& bitmap = image.CGImage();
  if (!bitmap) return false;
  const std::vector<uint8_t>& rgba = bitmap->rgba();
  for (size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != 255) return true;
  }
  return false;
}

std::optional<std::string> UIImageJPEGRepresentation(const UIImage& image, double quality) {
  CGImageRef bitmap = UprightBitmap(image);
  if (!bitmap) return std::nullopt;
  if (!(quality >= 0)) quality = 0;  // NaN too
  const int q = std::clamp(int(std::lround(quality * 100)), 1, 100);
  tjhandle tj = tjInitCompress();
  if (!tj) return std::nullopt;
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  std::optional<std::string> out;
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
