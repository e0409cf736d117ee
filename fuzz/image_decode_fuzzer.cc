// Feeds arbitrary bytes through the limited decode every picture of outside
// origin takes, and checks that no picture comes out larger than its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/graphics/image_codec.h"

namespace {

using platform::uikit::UIImage;

int64_t Pixels(const std::shared_ptr<UIImage>& image) {
  if (!image) return 0;
  return int64_t{image->CGImage()->width()} * image->CGImage()->height();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // A small limit takes the scaled paths (JPEG's fractions, PNG a row at a
  // time) for all but tiny pictures.
  constexpr int64_t kSmall = 16 * 16;
  if (Pixels(platform::uikit::ImageWithDataFitting(bytes, kSmall)) > kSmall) abort();
  if (Pixels(platform::uikit::ImageForScreen(bytes)) > platform::uikit::kMaxShownImagePixels) {
    abort();
  }
  return 0;
}
