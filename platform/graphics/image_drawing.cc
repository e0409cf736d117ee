/*
 * Makes new RGBA bitmaps by three separate routes: resampling an image, copying out a rectangle,
 * and painting text through Qt. Resampling walks the output pixels, finds the block of upright
 * source pixels under each one, and maps those through the orientation to where they are stored,
 * so no turned copy is built first. Cropping works on stored pixels and ignores orientation. Text
 * is painted on a premultiplied canvas and then converted to the straight alpha that the averaging
 * here also expects.
 */
#include "platform/graphics/image_drawing.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graphics/qt_fonts.h"

namespace platform::uikit {

namespace {

// Bitmap limit of one drawing: 16384 pixels a side keeps the buffer under 1 GiB.
constexpr double kMaxSide = 16384;

// Where upright pixel (u, v) of a displayed image lies in its stored bitmap of
// w by h pixels.
void StoredPixel(UIImageOrientation o, int w, int h, int u, int v, int* x, int* y) {
  // For right with a stored 40 x 20 bitmap, upright (0, 0) reads stored (0, 19), the bottom left
  // corner, and u runs to 19 while v runs to 39.
  switch (o) {
    case UIImageOrientation::up:
      *x = u;
      *y = v;
      break;
    case UIImageOrientation::down:
      *x = w - 1 - u;
      *y = h - 1 - v;
      break;
    case UIImageOrientation::left:
      *x = w - 1 - v;
      *y = u;
      break;
    case UIImageOrientation::right:
      *x = v;
      *y = h - 1 - u;
      break;
    case UIImageOrientation::upMirrored:
      *x = w - 1 - u;
      *y = v;
      break;
    case UIImageOrientation::downMirrored:
      *x = u;
      *y = h - 1 - v;
      break;
    case UIImageOrientation::leftMirrored:
      *x = w - 1 - v;
      *y = h - 1 - u;
      break;
    case UIImageOrientation::rightMirrored:
      *x = v;
      *y = u;
      break;
  }
}

// These are the orientations for which StoredPixel takes x from v and y from u, so upright width
// and height are the stored ones swapped. The two must agree, or reads leave the bitmap.
bool QuarterTurned(UIImageOrientation o) {
  return o == UIImageOrientation::left || o == UIImageOrientation::right ||
         o == UIImageOrientation::leftMirrored || o == UIImageOrientation::rightMirrored;
}

}  // namespace

std::shared_ptr<UIImage> DrawImageInSize(const UIImage& source, CGSize size) {
  // Written as negations so that NaN is refused too. The upper limit also keeps the later
  // conversion to int in range.
  if (!(size.width > 0) || !(size.height > 0) || size.width > kMaxSide || size.height > kMaxSide) {
    return nullptr;
  }
  const int out_w = std::max(1, int(std::lround(size.width)));
  const int out_h = std::max(1, int(std::lround(size.height)));
  const class CGImage& src = *source.CGImage();
  const UIImageOrientation o = source.imageOrientation();
  // Upright size of the source in pixels.
  const int up_w = QuarterTurned(o) ? src.height() : src.width();
  const int up_h = QuarterTurned(o) ? src.width() : src.height();

  auto out = std::make_shared<class CGImage>(out_w, out_h);
  const double fx = double(up_w) / out_w;
  const double fy = double(up_h) / out_h;
  for (int v = 0; v < out_h; ++v) {
    // Source rows covered by this output row; at least one.
    int v0 = int(std::floor(v * fy));
    // Shrinking 5 rows to 2 gives fy = 2.5: output row 0 covers rows 0 to 2 and row 1 covers 2 to
    // 4. The shared row 2 counts in full for both.
    int v1 = std::max(v0 + 1, int(std::ceil((v + 1) * fy)));
    v0 = std::clamp(v0, 0, up_h - 1);
    // v0 must be clamped first: that keeps v0 + 1 within up_h, as std::clamp needs its bounds in
    // order.
    v1 = std::clamp(v1, v0 + 1, up_h);
    for (int u = 0; u < out_w; ++u) {
      int u0 = int(std::floor(u * fx));
      int u1 = std::max(u0 + 1, int(std::ceil((u + 1) * fx)));
      u0 = std::clamp(u0, 0, up_w - 1);
      u1 = std::clamp(u1, u0 + 1, up_w);
      // Colour weighted by alpha: the colour of clear pixels (black, as
      // often as not) must not bleed into what is drawn next to them.
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int sv = v0; sv < v1; ++sv) {
        for (int su = u0; su < u1; ++su) {
          int x = 0, y = 0;
          StoredPixel(o, src.width(), src.height(), su, sv, &x, &y);
          const uint8_t* p = src.pixel(x, y);
          const uint64_t alpha = p[3];
          for (int c = 0; c < 3; ++c) sum[c] += p[c] * alpha;
          sum[3] += alpha;
        }
      }
      const uint64_t n = uint64_t(v1 - v0) * uint64_t(u1 - u0);
      uint8_t* q = out->pixel(u, v);
      // Adding half the divisor rounds to nearest. With 8 of 16 pixels opaque red and the rest
      // clear, red is (520200 + 1020) / 2040 = 255 and alpha is (2040 + 8) / 16 = 128.
      for (int c = 0; c < 3; ++c) q[c] = sum[3] == 0 ? 0 : uint8_t((sum[c] + sum[3] / 2) / sum[3]);
      q[3] = uint8_t((sum[3] + n / 2) / n);
    }
  }
  // The turn is already in the pixels, so passing on the source's orientation would apply it
  // twice.
  return UIImage::imageWithCGImage(std::move(out), 1.0, UIImageOrientation::up);
}

// Edges are rounded outward: x = 1.5 with width 2 gives columns 1 to 3. On a bitmap 100 wide, x =
// 80 with width 40 is cut to 20 columns.
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect) {
  if (!image || !(rect.width > 0) || !(rect.height > 0)) return nullptr;
  const double left = std::max(0.0, std::floor(rect.x));
  const double top = std::max(0.0, std::floor(rect.y));
  const double right = std::min(double(image->width()), std::ceil(rect.x + rect.width));
  const double bottom = std::min(double(image->height()), std::ceil(rect.y + rect.height));
  // Tested before the conversion to int, so a rectangle wholly outside never yields a negative
  // size.
  if (!(right > left) || !(bottom > top)) return nullptr;
  const int x0 = int(left), y0 = int(top), w = int(right - left), h = int(bottom - top);
  auto out = std::make_shared<class CGImage>(w, h);
  for (int y = 0; y < h; ++y) {
    std::copy_n(image->pixel(x0, y0 + y), size_t(w) * 4, out->pixel(0, y));
  }
  return out;
}

}  // namespace platform::uikit

namespace platform::uikit {

std::shared_ptr<UIImage> DrawTextInImage(const std::string& text, CGSize size, const UIFont& font,
                                         CGRect rect) {
  if (!(size.width > 0) || !(size.height > 0) || size.width > kMaxSide || size.height > kMaxSide) {
    return nullptr;
  }
  EnsureTextApplication();
  const int width = std::max(1, int(std::lround(size.width)));
  const int height = std::max(1, int(std::lround(size.height)));
  QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
  if (canvas.isNull()) return nullptr;
  // QImage leaves new pixels uninitialised, so the clear background has to be written.
  canvas.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the canvas is read.
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.setFont(ToQFont(font));
    painter.setPen(Qt::black);
    const QRectF box(rect.x, rect.y, rect.width, rect.height);
    painter.setClipRect(box);
    painter.drawText(box, int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap),
                     QString::fromUtf8(text.data(), qsizetype(text.size())));
  }
  // Straight (not premultiplied) RGBA, as the bitmaps hold it.
  const QImage straight = canvas.convertToFormat(QImage::Format_RGBA8888);
  std::vector<uint8_t> rgba(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Copied by scan line, so the result is tightly packed whatever stride QImage uses.
    std::memcpy(&rgba[size_t(y) * width * 4], straight.constScanLine(y), size_t(width) * 4);
  }
  return UIImage::imageWithCGImage(std::make_shared<CGImage>(width, height, std::move(rgba)));
}

}  // namespace platform::uikit
