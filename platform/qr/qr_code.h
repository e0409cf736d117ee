// QR codes of texts: the module grid that libqrencode makes (error correction
// level Q, 8-bit mode, so any bytes survive), and that grid drawn as a bitmap.
#ifndef PLATFORM_QR_QR_CODE_H_
#define PLATFORM_QR_QR_CODE_H_

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/uikit/color.h"

namespace platform::qr {

// A square of modules, rows top to bottom; true is a dark module.
struct QrCodeMatrix {
  int size = 0;
  std::vector<bool> modules;  // size * size
  bool dark(int x, int y) const { return modules[size_t(y) * size + x]; }
};

// The smallest code of level Q holding |text|'s bytes; absent for an empty
// text or one too long for any version.
std::optional<QrCodeMatrix> EncodeQrCode(const std::string& text);

// |matrix| drawn |scale| pixels a module, with a light border of |margin|
// modules around it: dark modules in |dark|, the rest in |light|.
uikit::CGImageRef RenderQrCode(const QrCodeMatrix& matrix, const uikit::UIColor& dark,
                               const uikit::UIColor& light, int scale, int margin = 1);

}  // namespace platform::qr

#endif  // PLATFORM_QR_QR_CODE_H_
