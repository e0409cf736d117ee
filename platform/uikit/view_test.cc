// Views as a person sees them where they overlap.
#include "platform/uikit/view.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// What lies under a view shows wherever the view does not cover it: the
// rounded corners, a background cleared after it was opaque. Under a plain
// opaque rectangle only the rectangle shows.
TEST(ViewTest, WhatLiesBeneathShowsWhereAViewDoesNotCoverIt) {
  struct Case {
    const char* name;
    std::function<void(UIView&)> style;
    CGPoint probe;  // in the card
    bool beneathShows;
  };
  const std::vector<Case> cases = {
      {"plain", [](UIView&) {}, {3, 3}, false},
      {"rounded corner", [](UIView& v) { v.setCornerRadius(30); }, {3, 3}, true},
      {"rounded, at its middle", [](UIView& v) { v.setCornerRadius(30); }, {50, 50}, false},
      {"cleared", [](UIView& v) { v.setBackgroundColor(UIColor::clear()); }, {50, 50}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quorvel::testing::UIKitDriver driver;
    auto screen = std::make_shared<UIViewController>();
    screen->view()->setBackgroundColor(UIColor(1, 0, 0));
    auto card = std::make_shared<UIView>();
    card->setFrame({40, 40, 100, 100});
    card->setBackgroundColor(UIColor::white());
    screen->view()->addSubview(card);
    driver.show(screen);
    driver.paintFrame();
    c.style(*card);
    driver.paintFrame();

    const std::string path = driver.keepScreenshot("view-beneath");
    ASSERT_FALSE(path.empty());
    const quorvel::testing::Screenshot image = driver.readScreenshot(path);
    ASSERT_FALSE(image.isNull());
    const quorvel::testing::ScreenPixel pixel =
        image.pixelAt({card->frame().x + c.probe.x, card->frame().y + c.probe.y});
    EXPECT_GT(pixel.red, 200);
    if (c.beneathShows) {
      EXPECT_LT(pixel.green, 200);
    } else {
      EXPECT_GT(pixel.green, 240);
    }
  }
}

}  // namespace
}  // namespace platform::uikit
