// The window as a person would see it: Chinese text and emoji drawn as
// glyphs, not as the boxes of a missing font.
#include <QImage>
#include <cstdlib>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

std::shared_ptr<UILabel> Glyph(const std::string& text, CGRect frame) {
  auto label = std::make_shared<UILabel>();
  label->setText(text);
  label->setFont(UIFont::systemFont(48));
  label->setTextColor(UIColor::black());
  label->setFrame(frame);
  return label;
}

// Dark pixels of a region, and whether any pixel there is strongly coloured.
struct ScreenshotInk {
  int dark = 0;
  int coloured = 0;
};

ScreenshotInk Measure(const QImage& image, QRect region) {
  ScreenshotInk ink;
  for (int y = region.top(); y <= region.bottom(); ++y) {
    for (int x = region.left(); x <= region.right(); ++x) {
      QColor c = image.pixelColor(x, y);
      if (c.lightness() < 128) ++ink.dark;
      if (c.hsvSaturation() > 120 && c.value() > 60) ++ink.coloured;
    }
  }
  return ink;
}

int Difference(const QImage& image, QRect a, QRect b) {
  int differ = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const int la = image.pixelColor(a.left() + x, a.top() + y).lightness();
      const int lb = image.pixelColor(b.left() + x, b.top() + y).lightness();
      if (std::abs(la - lb) > 96) ++differ;
    }
  }
  return differ;
}

TEST(ScreenshotTest, ChineseAndEmojiAreDrawnAsGlyphs) {
  qtest::TempDir dir("uikit_screenshot");
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  screen->view()->setBackgroundColor(UIColor::white());
  screen->view()->addSubview(Glyph("你", {20, 40, 80, 80}));
  screen->view()->addSubview(Glyph("好", {120, 40, 80, 80}));
  screen->view()->addSubview(Glyph("😀", {220, 40, 80, 80}));
  auto line = Glyph("消息发送失败（-1）👍", {20, 160, 350, 40});
  line->setFont(UIFont::systemFont(20));
  screen->view()->addSubview(line);
  driver.show(screen);

  const std::string path = dir.path() + "/screen.png";
  ASSERT_TRUE(driver.screenshot(path));
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  image = image.scaled(int(UIWindow::kDefaultFrame.width), int(UIWindow::kDefaultFrame.height));
  if (const char* keep = std::getenv("QUORVEL_SCREENSHOT_DIR"))
    image.save(QString(keep) + "/glyphs.png");

  const QRect ni(20, 40, 80, 80), hao(120, 40, 80, 80), smile(220, 40, 80, 80);
  // Both characters leave ink, and not the same ink: a missing font's boxes
  // would look alike.
  EXPECT_GT(Measure(image, ni).dark, 150);
  EXPECT_GT(Measure(image, hao).dark, 150);
  EXPECT_GT(Difference(image, ni, hao), 200);
  // The emoji is drawn in colour; the black text has none.
  EXPECT_GT(Measure(image, smile).coloured, 300);
  EXPECT_EQ(Measure(image, ni).coloured, 0);
}

TEST(ScreenshotTest, OnlyTheMaskedCornersAreRound) {
  qtest::TempDir dir("uikit_corners");
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  screen->view()->setBackgroundColor(UIColor::white());
  auto box = std::make_shared<UIView>();
  box->setBackgroundColor(UIColor::black());
  box->setCornerRadius(20);
  box->setMaskedCorners(kCALayerMinXMinYCorner | kCALayerMaxXMaxYCorner);
  box->setFrame({40, 40, 200, 100});
  screen->view()->addSubview(box);
  driver.show(screen);

  const std::string path = dir.path() + "/corners.png";
  ASSERT_TRUE(driver.screenshot(path));
  QImage image(QString::fromStdString(path));
  ASSERT_FALSE(image.isNull());
  image = image.scaled(int(UIWindow::kDefaultFrame.width), int(UIWindow::kDefaultFrame.height));
  auto dark = [&](int x, int y) { return image.pixelColor(x, y).lightness() < 128; };
  // Two points in from each corner: outside the curve where it is round.
  EXPECT_FALSE(dark(42, 42));    // top left
  EXPECT_TRUE(dark(237, 42));    // top right
  EXPECT_TRUE(dark(42, 137));    // bottom left
  EXPECT_FALSE(dark(237, 137));  // bottom right
  EXPECT_TRUE(dark(140, 90));
}

}  // namespace
}  // namespace platform::uikit
