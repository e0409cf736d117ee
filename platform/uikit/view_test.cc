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

// A view that counts its layouts, and may ask for another while laid out.
class CountingView : public UIView {
 public:
  void layoutSubviews() override {
    UIView::layoutSubviews();
    ++layouts;
    if (onLayout) onLayout();
  }
  int layouts = 0;
  std::function<void()> onLayout;
};

// Laying out a tree lays out every view in it that asked, however deep, and
// only those; a view added with a layout pending, or one that asked again
// while laid out, is laid out by the next call above it.
TEST(ViewTest, LayingOutATreeReachesEveryViewThatAsked) {
  quorvel::testing::UIKitDriver driver;
  auto root = std::make_shared<CountingView>();
  auto middle = std::make_shared<CountingView>();
  auto leaf = std::make_shared<CountingView>();
  auto sibling = std::make_shared<CountingView>();
  root->addSubview(middle);
  middle->addSubview(leaf);
  root->addSubview(sibling);
  root->layoutIfNeeded();
  const auto counts = [&] {
    return std::vector<int>{root->layouts, middle->layouts, leaf->layouts, sibling->layouts};
  };
  const std::vector<int> settled = counts();

  leaf->setNeedsLayout();
  root->layoutIfNeeded();
  EXPECT_EQ(counts(), (std::vector<int>{settled[0], settled[1], settled[2] + 1, settled[3]}))
      << "the leaf alone";
  root->layoutIfNeeded();
  EXPECT_EQ(leaf->layouts, settled[2] + 1) << "nothing asked again";

  // Asked before it had a place in the tree.
  auto late = std::make_shared<CountingView>();
  late->setNeedsLayout();
  sibling->addSubview(late);
  root->layoutIfNeeded();
  EXPECT_EQ(late->layouts, 1);

  // Asks once more while laid out: the next call lays it out again.
  int again = 1;
  leaf->onLayout = [&] {
    if (again-- > 0) leaf->setNeedsLayout();
  };
  leaf->setNeedsLayout();
  root->layoutIfNeeded();
  root->layoutIfNeeded();
  EXPECT_EQ(leaf->layouts, settled[2] + 3);

  // A view laid out asks for its sibling's layout.
  sibling->onLayout = [&] { middle->setNeedsLayout(); };
  sibling->setNeedsLayout();
  const int middleBefore = middle->layouts;
  root->layoutIfNeeded();
  root->layoutIfNeeded();
  EXPECT_EQ(middle->layouts, middleBefore + 1);
}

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

// A view that counts its moves into and out of a window.
class WindowWatchingView : public UIView {
 public:
  void didMoveToWindow() override { windows.push_back(window() != nullptr); }
  std::vector<bool> windows;
};

bool ShowsRedAt(quorvel::testing::UIKitDriver& driver, CGPoint point) {
  driver.paintFrame();
  // One file per test: ctest runs the tests of this program as processes at
  // once, and a name they shared let one read the other's picture.
  const std::string path =
      driver.keepScreenshot(std::string("view-kept-widget-") +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
  const quorvel::testing::Screenshot image = driver.readScreenshot(path);
  if (image.isNull()) return false;
  const quorvel::testing::ScreenPixel pixel = image.pixelAt(point);
  return pixel.red > 200 && pixel.green < 60;
}

// Taken out with its widget kept, a view is out of the hierarchy as after
// removeFromSuperview, and out of sight whatever it is asked; added back,
// to the same superview or another, it shows as any added view does.
TEST(ViewTest, AViewTakenOutKeepingItsWidgetIsRemovedUntilAddedAgain) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  screen->view()->setBackgroundColor(UIColor::white());
  auto left = std::make_shared<UIView>();
  left->setFrame({0, 100, 150, 150});
  auto right = std::make_shared<UIView>();
  right->setFrame({200, 100, 150, 150});
  screen->view()->addSubview(left);
  screen->view()->addSubview(right);
  auto card = std::make_shared<WindowWatchingView>();
  card->setFrame({20, 20, 100, 100});
  card->setBackgroundColor(UIColor(1, 0, 0));
  left->addSubview(card);
  driver.show(screen);
  const CGPoint inLeft{70, 170};
  const CGPoint inRight{270, 170};
  ASSERT_TRUE(ShowsRedAt(driver, inLeft));

  card->removeFromSuperviewKeepingWidget();
  EXPECT_EQ(card->superview(), nullptr);
  EXPECT_EQ(card->window(), nullptr);
  EXPECT_TRUE(left->subviews().empty());
  EXPECT_EQ(card->windows, (std::vector<bool>{true, false}));
  EXPECT_FALSE(ShowsRedAt(driver, inLeft));
  card->setHidden(false);
  EXPECT_FALSE(ShowsRedAt(driver, inLeft)) << "not shown while out";

  left->addSubview(card);
  EXPECT_EQ(card->superview(), left);
  EXPECT_TRUE(ShowsRedAt(driver, inLeft));
  card->setHidden(true);
  EXPECT_FALSE(ShowsRedAt(driver, inLeft));
  card->setHidden(false);

  card->removeFromSuperviewKeepingWidget();
  right->addSubview(card);
  EXPECT_FALSE(ShowsRedAt(driver, inLeft));
  EXPECT_TRUE(ShowsRedAt(driver, inRight)) << "moved to another superview";
  EXPECT_EQ(card->windows, (std::vector<bool>{true, false, true, false, true}));
}

// Whichever goes first, the kept view or the view its widget waits under,
// the other stays whole: the kept view can still be shown elsewhere.
TEST(ViewTest, AKeptWidgetOutlivesTheViewItWaitsUnder) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  screen->view()->setBackgroundColor(UIColor::white());
  driver.show(screen);
  auto card = std::make_shared<UIView>();
  card->setFrame({20, 120, 100, 100});
  card->setBackgroundColor(UIColor(1, 0, 0));
  {
    auto host = std::make_shared<UIView>();
    host->addSubview(card);
    card->removeFromSuperviewKeepingWidget();
    auto gone = std::make_shared<UIView>();
    host->addSubview(gone);
    gone->removeFromSuperviewKeepingWidget();
    gone.reset();
  }
  screen->view()->addSubview(card);
  EXPECT_TRUE(ShowsRedAt(driver, {70, 170}));
}

}  // namespace
}  // namespace platform::uikit
