/*
 * Encodes the user link as a QR matrix, renders that to a bitmap and resamples the bitmap to the
 * exact pixel size wanted. A failure at any of these steps gives null.
 */
#include "Quorvel/Profile/QuorvelUserQRCodeImage.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "Quorvel/Profile/QuorvelUserLink.h"
#include "platform/qr/qr_code.h"
#include "platform/uikit/screen.h"

using namespace platform::uikit;

namespace {

constexpr int kModuleScale = 10;
constexpr int kMaxSidePixels = 4096;

}  // namespace

std::shared_ptr<UIImage> buildUserQRCodeImage(const std::string& userId, const UIColor& foreground,
                                              const UIColor& background, double side) {
  std::optional<platform::qr::QrCodeMatrix> matrix =
      platform::qr::EncodeQrCode(buildUserLink(userId));
  if (!matrix) return nullptr;
  CGImageRef modules = platform::qr::RenderQrCode(*matrix, foreground, background, kModuleScale);
  if (!modules || modules->width() <= 0 || modules->height() <= 0) return nullptr;

  const double scale = UIScreen::main().scale();
  // 200 points at scale 3 make 600 pixels; a side that rounds to 0 or passes the cap is refused
  // before the bitmap is allocated.
  const int pixels = int(std::lround(side * scale));
  if (pixels <= 0 || pixels > kMaxSidePixels) return nullptr;
  // Nearest neighbour, so that every module keeps its hard edges.
  auto square = std::make_shared<CGImage>(pixels, pixels);
  for (int y = 0; y < pixels; ++y) {
    // Widened before multiplying to avoid int overflow. With 290 source rows and 600 pixels, y =
    // 599 gives 289, the last row.
    const int sourceY = int(int64_t(y) * modules->height() / pixels);
    for (int x = 0; x < pixels; ++x) {
      const int sourceX = int(int64_t(x) * modules->width() / pixels);
      std::memcpy(square->pixel(x, y), modules->pixel(sourceX, sourceY), 4);
    }
  }
  return UIImage::imageWithCGImage(std::move(square), scale);
}
