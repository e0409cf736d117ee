// The QR-code module (quorvel_qr): encoding with libqrencode and decoding
// with zbar, opened with the first code made or looked for.
#include "platform/qr/qr_module.h"

#include <qrencode.h>
#include <zbar.h>

#include <vector>

namespace platform::qr {
namespace {

using namespace zbar;  // the C interface, in this namespace for C++

std::optional<QrCodeMatrix> EncodeWithQrencode(const std::string& text) {
  if (text.empty()) return std::nullopt;
  QRcode* code = QRcode_encodeData(
      int(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_Q);
  if (code == nullptr) return std::nullopt;
  QrCodeMatrix matrix;
  matrix.size = code->width;
  matrix.modules.resize(size_t(code->width) * code->width);
  for (size_t i = 0; i < matrix.modules.size(); ++i) matrix.modules[i] = (code->data[i] & 1) != 0;
  QRcode_free(code);
  return matrix;
}

// |frame| is checked by the caller.
std::vector<std::string> DecodeWithZbar(const GrayFrame& frame) {
  std::vector<std::string> texts;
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

}  // namespace
}  // namespace platform::qr

QUORVEL_MODULE_ENTRY(QuorvelQrModule) {
  using namespace platform::qr;
  static const QrModule table{{QrModule::kVersion}, EncodeWithQrencode, DecodeWithZbar};
  return &table;
}
