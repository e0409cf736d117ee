/*
 * Makes QR grids through the loadable module and paints them into bitmaps. Encoding needs the
 * module and gives nothing for an empty text or when it did not load; drawing is done here without
 * it.
 */
#include "platform/qr/qr_code.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/qr/qr_module.h"

namespace platform::qr {

std::optional<QrCodeMatrix> EncodeQrCode(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const QrModule* module = LoadedQrModule();
  return module != nullptr ? module->encode(text) : std::nullopt;
}

uikit::CGImageRef RenderQrCode(const QrCodeMatrix& matrix, const uikit::UIColor& dark,
                               const uikit::UIColor& light, int scale, int margin) {
  if (matrix.size <= 0 || scale <= 0 || margin < 0) return nullptr;
  const int modules = matrix.size + 2 * margin;
  // 25 modules with a margin of 1 at scale 10 give (25 + 2) * 10 = 270 pixels.
  const int side = modules * scale;
  auto image = std::make_shared<uikit::CGImage>(side, side);
  auto bytes = [](const uikit::UIColor& color) {
    const uikit::RGBA c = color.resolved();
    // Clamping first keeps the result within a byte; 0.5 becomes 127.5 and rounds to 128.
    auto byte = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return std::array<uint8_t, 4>{byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha)};
  };
  const auto on = bytes(dark);
  const auto off = bytes(light);
  for (int y = 0; y < side; ++y) {
    // With scale 10 and margin 1, rows 0 to 9 give -1, the margin, and row 10 gives module 0.
    const int my = y / scale - margin;
    for (int x = 0; x < side; ++x) {
      const int mx = x / scale - margin;
      // The range tests come first because matrix.dark does not check its indices.
      const bool is_dark =
          mx >= 0 && my >= 0 && mx < matrix.size && my < matrix.size && matrix.dark(mx, my);
      std::copy_n((is_dark ? on : off).begin(), 4, image->pixel(x, y));
    }
  }
  return image;
}

}  // namespace platform::qr
