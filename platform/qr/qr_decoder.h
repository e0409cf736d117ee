// Finding QR codes in pictures with zbar: the texts of every code in a
// bitmap or in the brightness plane of a camera frame. Safe on any thread.
#ifndef PLATFORM_QR_QR_DECODER_H_
#define PLATFORM_QR_QR_DECODER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/image.h"

namespace platform::qr {

// Brightness, one byte a pixel, |stride| bytes a row.
struct GrayFrame {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The texts of the QR codes found, in the order zbar reports them; empty
// when there are none.
std::vector<std::string> DecodeQrCodes(const GrayFrame& frame);
std::vector<std::string> DecodeQrCodes(const uikit::CGImage& image);

}  // namespace platform::qr

#endif  // PLATFORM_QR_QR_DECODER_H_
