/*
 * Tests image sizes, drawing, cropping, text and the codec by looking at single pixels of small
 * pictures. HalfAndHalf supplies a bitmap whose colours are known at each position, so a wrong
 * turn, scale or crop shows up as the wrong colour. Text has no such known pixels, so InkOf
 * measures where it landed instead. The codec tests write encoded bytes to a temporary folder and
 * read them back through the file path.
 */
#include "platform/uikit/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/uikit/image_codec.h"
#include "platform/uikit/image_drawing.h"
#include "tests/support/temp_dir.h"

namespace platform::uikit {
namespace {

// Left half red, right half blue, opaque.
std::shared_ptr<UIImage> HalfAndHalf(int w, int h, double scale = 1.0,
                                     UIImageOrientation o = UIImageOrientation::up) {
  auto bitmap = std::make_shared<CGImage>(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = bitmap->pixel(x, y);
      // The division rounds down, so an odd width gives blue the extra column: of 5 columns, 2 are
      // red and 3 blue.
      p[0] = x < w / 2 ? 255 : 0;
      p[2] = x < w / 2 ? 0 : 255;
      p[3] = 255;
    }
  }
  return UIImage::imageWithCGImage(bitmap, scale, o);
}

TEST(UIImage, SizeFollowsScaleAndOrientation) {
  // 200x100 pixels at scale 2 make 100x50 points; a quarter turn below swaps width and height.
  EXPECT_EQ(HalfAndHalf(200, 100, 2.0)->size().width, 100);
  EXPECT_EQ(HalfAndHalf(200, 100, 2.0)->size().height, 50);
  auto turned = HalfAndHalf(200, 100, 1.0, UIImageOrientation::right);
  EXPECT_EQ(turned->size().width, 100);
  EXPECT_EQ(turned->size().height, 200);
  EXPECT_EQ(UIImage::imageWithCGImage(nullptr), nullptr);
  EXPECT_EQ(UIImage::imageWithCGImage(std::make_shared<CGImage>(0, 5)), nullptr);
}

TEST(ImageDrawing, ShrinksByAveragingAndKeepsTheHalves) {
  // Each drawn pixel averages a 10x10 block, and the seam at x = 50 falls on the edge between
  // drawn columns 4 and 5, so no pixel mixes the colours and exactly 255 can be expected.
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
  // The turned picture is red in rows 0 to 19 and blue from 20 on; rows 2 and 37 lie well away
  // from the seam.
  EXPECT_EQ(drawn->CGImage()->pixel(10, 2)[0], 255);
  EXPECT_EQ(drawn->CGImage()->pixel(10, 37)[2], 255);
}

TEST(ImageDrawing, CropIsClippedToTheBitmap) {
  auto image = HalfAndHalf(100, 50)->CGImage();
  // The rectangle spans x 80 to 120 and y 10 to 110; clipped to 100x50 it leaves 20x40, all of it
  // right of the seam and so blue.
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
  // The box starts inside out, so the first inked pixel sets all four sides; right stays -1 when
  // nothing was drawn.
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
      // Faint pixels count towards the box but not towards colour. Only neighbouring channels are
      // compared: 200, 180, 150 differs by 20 and 30 and passes as grey.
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
  // This must hold before the bounds are checked, since the box of an empty bitmap has no
  // meaningful sides.
  ASSERT_GE(ink.right, 0) << "nothing drawn";
  EXPECT_TRUE(ink.coloured) << "the emoji came from a font without colour";
  EXPECT_GE(ink.top, 34);
  // The rectangle starts at y 34 and is 190 high, so 224 is the first row below it.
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

  // A bitmap without width cannot be made, so the result is null.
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
  // The same picture must take fewer bytes at quality 0.1 than at 1.0, which shows that the
  // quality reaches the encoder.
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
  // JPEG is lossy, so the colours only have to be strong, and columns 4 and 60 are sampled far
  // from the seam at 32, where red and blue may bleed into each other.
  EXPECT_GT(from_jpeg->CGImage()->pixel(4, 16)[0], 200);
  EXPECT_GT(from_jpeg->CGImage()->pixel(60, 16)[2], 200);
}

TEST(ImageCodec, RefusesWhatIsNoPicture) {
  // The first two strings match neither signature; the last two carry a valid one and must fail
  // inside the JPEG and PNG decoders. The explicit lengths cover the signature and the text after
  // it: 3 + 8 and 8 + 7 bytes.
  for (const std::string& bytes :
       {std::string(), std::string("GIF89a"), std::string("\xFF\xD8\xFF garbage", 11),
        std::string("\x89PNG\r\n\x1A\n broken", 15)}) {
    EXPECT_EQ(ImageWithData(bytes), nullptr);
  }
  EXPECT_EQ(ImageWithContentsOfFile("/nonexistent/file.png"), nullptr);
  EXPECT_EQ(ImageWithContentsOfFile("/"), nullptr);  // a folder, not a file
}

}  // namespace
}  // namespace platform::uikit
