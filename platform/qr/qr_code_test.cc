/*
 * Tests encoding, drawing and decoding mostly as a round trip, so a mistake in one step shows up
 * as a different text. The rest pins down exact pixels, inputs that yield nothing, and what
 * happens when the module cannot be loaded.
 */
#include "platform/qr/qr_code.h"

#include <gtest/gtest.h>

#include "platform/modules/testing/without_modules.h"
#include "platform/qr/qr_decoder.h"
#include "tests/support/log_capture.h"

namespace platform::qr {
namespace {

using uikit::UIColor;

TEST(QrCodeTest, EncodedTextsDecodeToThemselves) {
  // A user link, bytes outside ASCII (8-bit mode keeps them) and a long text.
  for (const std::string& text :
       {std::string("quorvel://user?id=u9"), std::string("quorvel://user?id=%E7%8E%8B"),
        std::string("用户 u9"), std::string(600, 'x')}) {
    // Cut to 40 bytes so that the text of 600 does not swamp a failure message.
    SCOPED_TRACE(text.substr(0, 40));
    const std::optional<QrCodeMatrix> matrix = EncodeQrCode(text);
    ASSERT_TRUE(matrix.has_value());
    const uikit::CGImageRef image = RenderQrCode(*matrix, UIColor::black(), UIColor::white(), 4);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(DecodeQrCodes(*image), std::vector<std::string>{text});
  }
}

TEST(QrCodeTest, RenderingScalesModulesAndPaintsTheColoursAsked) {
  const std::optional<QrCodeMatrix> matrix = EncodeQrCode("quorvel://user?id=u9");
  ASSERT_TRUE(matrix.has_value());
  // Version 2 at level Q: 25 modules a side.
  EXPECT_EQ(matrix->size, 25);
  const UIColor accent = UIColor::fromHex(0x0D6EFD);
  const uikit::CGImageRef image = RenderQrCode(*matrix, accent, UIColor::white(), 10, 1);
  ASSERT_NE(image, nullptr);
  // (25 modules + 2 of margin) * 10 pixels.
  EXPECT_EQ(image->width(), 270);
  EXPECT_EQ(image->height(), 270);
  // The margin is light; the finder pattern's corner (module 0,0) is dark.
  EXPECT_EQ(image->pixel(5, 5)[0], 255);
  // 15 / 10 - 1 = 0, so this pixel lies in module 0,0, while pixel 5 gave -1, the margin.
  const uint8_t* corner = image->pixel(15, 15);
  EXPECT_EQ(corner[0], 0x0D);
  EXPECT_EQ(corner[1], 0x6E);
  EXPECT_EQ(corner[2], 0xFD);
  // Coloured codes decode too.
  EXPECT_EQ(DecodeQrCodes(*image), std::vector<std::string>{"quorvel://user?id=u9"});
}

TEST(QrCodeTest, NothingToEncodeOrFind) {
  EXPECT_FALSE(EncodeQrCode("").has_value());
  // Even the largest version holds only 1663 bytes at level Q.
  EXPECT_FALSE(EncodeQrCode(std::string(4000, 'x')).has_value());
  uikit::CGImage blank(120, 120, std::vector<uint8_t>(120 * 120 * 4, 255));
  EXPECT_TRUE(DecodeQrCodes(blank).empty());
  // A default frame has null pixels and is turned away before the module is asked for.
  EXPECT_TRUE(DecodeQrCodes(GrayFrame{}).empty());
}

TEST(QrCodeTest, WithoutTheModuleNoCodeIsMadeOrLookedForAndTheLogSaysWhy) {
  // The lambda returns the first expectation that failed, or an empty string when all held.
  modules::testing::ExpectWithoutModules([]() -> std::string {
    LogCapture log;
    if (EncodeQrCode("quorvel://user?id=u9")) return "a code made";
    std::vector<uint8_t> stripes(64 * 64);
    // Bands of four bytes, 255 then 0; as 64 is a multiple of 8, each row starts alike and the
    // bands form vertical stripes. The frame is well formed, so the call gets as far as loading
    // the module.
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i / 4) % 2 ? 0 : 255;
    if (!DecodeQrCodes(GrayFrame{stripes.data(), 64, 64, 64}).empty()) return "a code found";
    // Encoding and decoding both tried to load the module, yet the line must appear just once.
    if (log.Count("Module quorvel_qr not loaded, its services are unavailable") != 1)
      return "the log line once";
    return {};
  });
}

}  // namespace
}  // namespace platform::qr
