#include "platform/uikit/activity_indicator_view.h"

#include <QImage>
#include <memory>

#include "gtest/gtest.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// A spinner is spokes round an empty centre, not a filled square; stopped,
// it is gone.
TEST(ActivityIndicatorViewTest, AnimatingItDrawsSpokesRoundAnEmptyCentre) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  screen->view()->setBackgroundColor(UIColor::white());
  auto spinner = std::make_shared<UIActivityIndicatorView>();
  spinner->setStyle(UIActivityIndicatorViewStyle::large);
  spinner->setFrame({100, 100, 37, 37});
  screen->view()->addSubview(spinner);
  EXPECT_FALSE(spinner->isVisibleOnScreen());
  spinner->startAnimating();
  driver.show(screen);
  const std::string path = driver.keepScreenshot("activity_indicator");
  ASSERT_FALSE(path.empty());
  QImage image(QString::fromStdString(path));
  const double scale = double(image.width()) / 390;
  auto ink = [&](double x, double y, double w, double h) {
    int n = 0;
    for (int py = int(y * scale); py < int((y + h) * scale); ++py) {
      for (int px = int(x * scale); px < int((x + w) * scale); ++px) {
        n += image.pixelColor(px, py).lightness() < 230;
      }
    }
    return n;
  };
  // Ink at the twelve o'clock spoke, none in the middle nor in the corners.
  EXPECT_GT(ink(116, 100, 5, 8), 4);
  EXPECT_EQ(ink(114, 114, 9, 9), 0);
  EXPECT_EQ(ink(100, 100, 5, 5), 0);
  EXPECT_EQ(ink(132, 132, 5, 5), 0);
  spinner->stopAnimating();
  EXPECT_FALSE(spinner->isVisibleOnScreen());
}

}  // namespace
}  // namespace platform::uikit
