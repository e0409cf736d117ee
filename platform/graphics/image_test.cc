#include "platform/graphics/image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_drawing.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/picture_bomb.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// Left half red, right half blue, opaque.
std::shared_ptr<UIImage> HalfAndHalf(int w, int h, double scale = 1.0,
                                     UIImageOrientation o = UIImageOrientation::up) {
  auto bitmap = std::make_shared<CGImage>(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = bitmap->pixel(x, y);
      p[0] = x < w / 2 ? 255 : 0;
      p[2] = x < w / 2 ? 0 : 255;
      p[3] = 255;
    }
  }
  return UIImage::imageWithCGImage(bitmap, scale, o);
}

TEST(UIImage, SizeFollowsScaleAndOrientation) {
  EXPECT_EQ(HalfAndHalf(200, 100, 2.0)->size().width, 100);
  EXPECT_EQ(HalfAndHalf(200, 100, 2.0)->size().height, 50);
  auto turned = HalfAndHalf(200, 100, 1.0, UIImageOrientation::right);
  EXPECT_EQ(turned->size().width, 100);
  EXPECT_EQ(turned->size().height, 200);
  EXPECT_EQ(UIImage::imageWithCGImage(nullptr), nullptr);
  EXPECT_EQ(UIImage::imageWithCGImage(std::make_shared<CGImage>(0, 5)), nullptr);
}

TEST(ImageDrawing, ShrinksByAveragingAndKeepsTheHalves) {
  auto drawn = DrawImageInSize(*HalfAndHalf(100, 50), {10, 5});
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->CGImage()->width(), 10);
  EXPECT_EQ(drawn->CGImage()->height(), 5);
  EXPECT_EQ(drawn->CGImage()->pixel(0, 0)[0], 255);
  EXPECT_EQ(drawn->CGImage()->pixel(9, 4)[2], 255);
  EXPECT_EQ(DrawImageInSize(*HalfAndHalf(10, 10), {0, 5}), nullptr);
}

TEST(ImageDrawing, DrawsTurnedImagesUpright) {
  // Stored red on the left; turned a quarter clockwise it shows red on top.
  auto drawn = DrawImageInSize(*HalfAndHalf(40, 20, 1.0, UIImageOrientation::right), {20, 40});
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->CGImage()->pixel(10, 2)[0], 255);
  EXPECT_EQ(drawn->CGImage()->pixel(10, 37)[2], 255);
}

TEST(ImageDrawing, CropIsClippedToTheBitmap) {
  auto image = HalfAndHalf(100, 50)->CGImage();
  auto cut = CGImageCreateWithImageInRect(image, {80, 10, 40, 100});
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->width(), 20);
  EXPECT_EQ(cut->height(), 40);
  EXPECT_EQ(cut->pixel(0, 0)[2], 255);
  EXPECT_EQ(CGImageCreateWithImageInRect(image, {200, 0, 10, 10}), nullptr);
}

// Where drawn pixels lie: their bounding box, and whether any is coloured
// (not grey), which only the emoji font draws.
struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool coloured = false;
};
Ink InkOf(const CGImage& bitmap) {
  Ink ink;
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      const uint8_t* p = bitmap.pixel(x, y);
      if (p[3] == 0) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      if (p[3] > 128 && (std::abs(p[0] - p[1]) > 40 || std::abs(p[1] - p[2]) > 40)) {
        ink.coloured = true;
      }
    }
  }
  return ink;
}

TEST(ImageDrawing, TextIsDrawnCentredInItsRectangleOnClear) {
  auto drawn =
      DrawTextInImage("\xF0\x9F\x98\x80", {256, 256}, UIFont::systemFont(168), {0, 34, 256, 190});
  ASSERT_NE(drawn, nullptr);
  ASSERT_EQ(drawn->CGImage()->width(), 256);
  ASSERT_EQ(drawn->CGImage()->height(), 256);
  EXPECT_EQ(drawn->scale(), 1.0);
  const Ink ink = InkOf(*drawn->CGImage());
  ASSERT_GE(ink.right, 0) << "nothing drawn";
  EXPECT_TRUE(ink.coloured) << "the emoji came from a font without colour";
  EXPECT_GE(ink.top, 34);
  EXPECT_LT(ink.bottom, 224);
  // Centred across the rectangle, give or take the glyph's own bearings.
  EXPECT_LT(std::abs((ink.left + ink.right) / 2 - 128), 16);

  // A narrow rectangle cuts what does not fit.
  auto cut =
      DrawTextInImage("\xF0\x9F\x98\x80", {256, 256}, UIFont::systemFont(168), {100, 34, 20, 190});
  ASSERT_NE(cut, nullptr);
  const Ink narrow = InkOf(*cut->CGImage());
  EXPECT_GE(narrow.left, 100);
  EXPECT_LT(narrow.right, 120);

  EXPECT_EQ(DrawTextInImage("x", {0, 256}, UIFont::systemFont(12), {0, 0, 10, 10}), nullptr);
}

TEST(ImageCodec, JpegAndPngRoundTripThroughFiles) {
  qtest::TempDir dir("uikit_codec");
  auto image = HalfAndHalf(64, 32);
  auto png = UIImagePNGRepresentation(*image);
  ASSERT_TRUE(png);
  auto jpeg = UIImageJPEGRepresentation(*image, 0.67);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(uint8_t((*jpeg)[0]), 0xFF);
  EXPECT_LT(UIImageJPEGRepresentation(*image, 0.1)->size(),
            UIImageJPEGRepresentation(*image, 1.0)->size());

  ASSERT_TRUE(qtest::WriteFileText(dir.path() + "/a.png", *png));
  ASSERT_TRUE(qtest::WriteFileText(dir.path() + "/a.jpg", *jpeg));
  auto from_png = ImageWithContentsOfFile(dir.path() + "/a.png");
  ASSERT_NE(from_png, nullptr);
  EXPECT_EQ(from_png->CGImage()->rgba(), image->CGImage()->rgba());  // lossless
  auto from_jpeg = ImageWithContentsOfFile(dir.path() + "/a.jpg");
  ASSERT_NE(from_jpeg, nullptr);
  EXPECT_EQ(from_jpeg->size().width, 64);
  EXPECT_EQ(from_jpeg->size().height, 32);
  EXPECT_GT(from_jpeg->CGImage()->pixel(4, 16)[0], 200);
  EXPECT_GT(from_jpeg->CGImage()->pixel(60, 16)[2], 200);
}

TEST(ImageCodec, RefusesWhatIsNoPicture) {
  for (const std::string& bytes :
       {std::string(), std::string("GIF89a"), std::string("\xFF\xD8\xFF garbage", 11),
        std::string("\x89PNG\r\n\x1A\n broken", 15)}) {
    EXPECT_EQ(ImageWithData(bytes), nullptr);
  }
  EXPECT_EQ(ImageWithContentsOfFile("/nonexistent/file.png"), nullptr);
  EXPECT_EQ(ImageWithContentsOfFile("/"), nullptr);  // a folder, not a file
}

// The process's peak resident size, in bytes.
int64_t PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return int64_t(usage.ru_maxrss) * 1024;
}

// A 16384 x 16384 picture in about a megabyte: a full decode would
// hold a gigabyte.
TEST(ImageCodec, AHugePictureIsDecodedNoLargerThanTheScreenLimit) {
  const std::string bomb = qtest::PictureBombPNG(16384, 16384);
  ASSERT_LT(bomb.size(), 2u << 20);
  qtest::TempDir dir("uikit_bomb");
  const std::string path = dir.path() + "/bomb.png";
  ASSERT_TRUE(qtest::WriteFileText(path, bomb));

  const struct {
    const char* path;
    std::function<std::shared_ptr<UIImage>()> decode;
  } cases[] = {
      {"bytes", [&] { return ImageForScreen(bomb); }},
      {"file", [&] { return ImageForScreenWithContentsOfFile(path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const int64_t peak_before = PeakResidentBytes();
    std::shared_ptr<UIImage> image = c.decode();
    const int64_t peak_growth = PeakResidentBytes() - peak_before;
    ASSERT_NE(image, nullptr);
    const class CGImage& bitmap = *image->CGImage();
    EXPECT_EQ(bitmap.width(), 2048);
    EXPECT_EQ(bitmap.height(), 2048);
    EXPECT_LE(int64_t(bitmap.width()) * bitmap.height(), kMaxShownImagePixels);
    EXPECT_EQ(bitmap.pixel(1000, 1000)[0], 0x80);
    EXPECT_EQ(bitmap.pixel(1000, 1000)[3], 255);
    // The bitmap (16 MiB) and a row, not the gigabyte of the whole picture.
    EXPECT_LT(peak_growth, int64_t{128} << 20);
  }
}

// A progressive JPEG of |w| x |h| grey pixels; |declared| (when not 0) is
// written into its frame header as both sides, so that a picture of a few
// hundred bytes says it is |declared| pixels square.
std::string ProgressiveJPEG(int w, int h, uint16_t declared = 0) {
  std::vector<unsigned char> grey(size_t(w) * h * 3, 0x80);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj, grey.data(), w, w * 3, h, TJPF_RGB, &out, &size, TJSAMP_420, 90,
                             TJFLAG_PROGRESSIVE);
  std::string bytes = rc == 0 ? std::string(reinterpret_cast<char*>(out), size) : "";
  tjFree(out);
  tjDestroy(tj);
  const size_t sof = bytes.find("\xFF\xC2");
  if (declared != 0 && sof != std::string::npos && sof + 9 <= bytes.size()) {
    for (size_t at : {sof + 5, sof + 7}) {
      bytes[at] = char(declared >> 8);
      bytes[at + 1] = char(declared & 0xFF);
    }
  }
  return bytes;
}

// A progressive JPEG is held whole, coefficients of every pixel, however far
// it is scaled: one that says it is 16384 pixels square would cost 1.6 GB.
TEST(ImageCodec, AProgressiveJPEGIsDecodedOnlyUpToItsOwnLimit) {
  const struct {
    const char* name;
    std::string bytes;
    int width;  // 0: refused
  } cases[] = {
      {"16384 square in a few hundred bytes", ProgressiveJPEG(16, 16, 16384), 0},
      {"an ordinary one", ProgressiveJPEG(64, 48), 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    const int64_t peak_before = PeakResidentBytes();
    std::shared_ptr<UIImage> shown = ImageForScreen(c.bytes);
    std::shared_ptr<UIImage> full = ImageWithData(c.bytes);
    EXPECT_LT(PeakResidentBytes() - peak_before, int64_t{256} << 20);
    if (c.width == 0) {
      EXPECT_EQ(shown, nullptr);
      EXPECT_EQ(full, nullptr);
    } else {
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->CGImage()->width(), c.width);
      EXPECT_EQ(shown->CGImage()->height(), 48);
      ASSERT_NE(full, nullptr);
      EXPECT_EQ(full->CGImage()->width(), c.width);
    }
  }
}

// Left of column 30 opaque red, right of it clear (and black, as clear
// pixels usually are).
std::shared_ptr<UIImage> RedThenClear(int w, int h) {
  auto bitmap = std::make_shared<CGImage>(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (x < 30) {
        bitmap->pixel(x, y)[0] = 255;
        bitmap->pixel(x, y)[3] = 255;
      }
    }
  }
  return UIImage::imageWithCGImage(bitmap);
}

TEST(ImageCodec, TransparencySurvivesDecodeScaleAndDraw) {
  const std::optional<std::string> png = UIImagePNGRepresentation(*RedThenClear(64, 64));
  ASSERT_TRUE(png);
  // A quarter a side: boxes of 4 x 4, the one over columns 28 to 31 half red.
  std::shared_ptr<UIImage> decoded = ImageWithDataFitting(*png, 16 * 16);
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(decoded->CGImage()->width(), 16);
  std::shared_ptr<UIImage> scaled = DrawImageInSize(*RedThenClear(64, 64), {16, 16});
  ASSERT_NE(scaled, nullptr);
  for (const auto& [name, image] : {std::pair{"decoded", decoded}, std::pair{"scaled", scaled}}) {
    SCOPED_TRACE(name);
    const class CGImage& bitmap = *image->CGImage();
    EXPECT_EQ(bitmap.pixel(2, 8)[3], 255);
    EXPECT_EQ(bitmap.pixel(12, 8)[3], 0);
    // The edge is half covered, and red, not darkened by the clear black.
    EXPECT_NEAR(bitmap.pixel(7, 8)[3], 128, 1);
    EXPECT_EQ(bitmap.pixel(7, 8)[0], 255);
    EXPECT_TRUE(ImageHasTransparency(*image));
  }
  EXPECT_FALSE(ImageHasTransparency(*HalfAndHalf(8, 8)));

  // Drawn over white, the clear half shows the white.
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  screen->view()->setBackgroundColor(UIColor::white());
  auto view = std::make_shared<UIImageView>(decoded);
  view->setFrame({20, 100, 160, 160});
  screen->view()->addSubview(view);
  driver.show(screen);
  const std::string path = driver.keepScreenshot("transparent_picture");
  ASSERT_FALSE(path.empty());
  const quorvel::testing::Screenshot shot = driver.readScreenshot(path);
  ASSERT_FALSE(shot.isNull());
  const quorvel::testing::ScreenPixel red = shot.pixelAt({30, 180});
  EXPECT_GT(red.red, 200);
  EXPECT_LT(red.green, 60);
  EXPECT_EQ(shot.pixelAt({160, 180}), (quorvel::testing::ScreenPixel{255, 255, 255, 255}));
}

}  // namespace
}  // namespace platform::uikit
