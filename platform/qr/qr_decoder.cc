#include "platform/qr/qr_decoder.h"

#include <zbar.h>

#include <vector>

namespace platform::qr {

using namespace zbar;  // the C interface, in this namespace for C++

std::vector<std::string> DecodeQrCodes(const GrayFrame& frame) {
  std::vector<std::string> texts;
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 ||
      frame.stride < frame.width) {
    return texts;
  }
  // zbar wants a packed plane.
  std::vector<uint8_t> packed(size_t(frame.width) * frame.height);
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* row = frame.pixels + size_t(y) * frame.stride;
    std::copy(row, row + frame.width, packed.begin() + size_t(y) * frame.width);
  }
  zbar_image_scanner_t* scanner = zbar_image_scanner_create();
  zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  // The code's own bytes: zbar would otherwise guess a character set and
  // turn UTF-8 texts into something else.
  zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
  zbar_image_t* image = zbar_image_create();
  zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(image, unsigned(frame.width), unsigned(frame.height));
  zbar_image_set_data(image, packed.data(), packed.size(), nullptr);
  if (zbar_scan_image(scanner, image) > 0) {
    for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image); symbol != nullptr;
         symbol = zbar_symbol_next(symbol)) {
      if (zbar_symbol_get_type(symbol) != ZBAR_QRCODE) continue;
      texts.emplace_back(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol));
    }
  }
  zbar_image_destroy(image);
  zbar_image_scanner_destroy(scanner);
  return texts;
}

std::vector<std::string> DecodeQrCodes(const uikit::CGImage& image) {
  std::vector<uint8_t> gray(size_t(image.width()) * image.height());
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const uint8_t* p = image.pixel(x, y);
      // Transparent pixels count as the light paper they are drawn on.
      const int a = p[3];
      const int luma = (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
      gray[size_t(y) * image.width() + x] = uint8_t((luma * a + 255 * (255 - a)) / 255);
    }
  }
  return DecodeQrCodes(GrayFrame{gray.data(), image.width(), image.height(), image.width()});
}

}  // namespace platform::qr
