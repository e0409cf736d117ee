/*
 * Checks a brightness plane and passes it to the module's decoder, after flattening a colour
 * bitmap to such a plane where needed. A malformed frame, a module that did not load and a picture
 * without codes all give the same empty list.
 */
#include "platform/qr/qr_decoder.h"

#include <vector>

#include "platform/qr/qr_module.h"

namespace platform::qr {

std::vector<std::string> DecodeQrCodes(const GrayFrame& frame) {
  // The module's decoder copies |width| bytes from each row without checking, so it relies on
  // these tests.
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 ||
      frame.stride < frame.width) {
    return {};
  }
  const QrModule* module = LoadedQrModule();
  return module != nullptr ? module->decode(frame) : std::vector<std::string>();
}

std::vector<std::string> DecodeQrCodes(const uikit::CGImage& image) {
  std::vector<uint8_t> gray(size_t(image.width()) * image.height());
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const uint8_t* p = image.pixel(x, y);
      // Transparent pixels count as the light paper they are drawn on.
      const int a = p[3];
      // The weights add up to 1000, so white stays at 255; pure red gives 76.
      const int luma = (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
      // Black at alpha 0 becomes 255, and at alpha 128 it becomes 127.
      gray[size_t(y) * image.width() + x] = uint8_t((luma * a + 255 * (255 - a)) / 255);
    }
  }
  // The frame only points into |gray|, which lives until the call returns.
  return DecodeQrCodes(GrayFrame{gray.data(), image.width(), image.height(), image.width()});
}

}  // namespace platform::qr
