/*
 * Tests for scroll offsets and the delegate calls they cause, for stack layout, and for when
 * animation completions run. Most of the tests build views in code and show them or run the clock
 * through a driver, then compare exact numbers. The scroll tests hand a recording delegate to the
 * scroll view, so that the order of calls is checked along with the offsets. The animation test
 * moves the driver's clock in steps and looks at the list of finished animations after each one.
 */
#include "platform/uikit/scroll_view.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace platform::uikit {
namespace {

// Writes each call down as a string in arrival order, so one comparison checks both which calls
// came and their sequence. The offset is cut to a whole number, which keeps the expected strings
// simple. The scroll view takes its delegate as a shared pointer here, and the test keeps its own
// to read the log.
class ScrollLog : public UIScrollViewDelegate {
 public:
  std::vector<std::string> calls;
  void scrollViewDidScroll(UIScrollView& s) override {
    calls.push_back("scroll " + std::to_string(int(s.contentOffset().y)));
  }
  void scrollViewWillBeginDragging(UIScrollView&) override { calls.push_back("begin"); }
  void scrollViewDidEndDragging(UIScrollView&, bool) override { calls.push_back("end"); }
  void scrollViewDidEndScrollingAnimation(UIScrollView&) override { calls.push_back("animated"); }
};

TEST(ScrollViewTest, DragsStayWithinTheInsetLimitsAndReportTheirCalls) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto scroll = std::make_shared<UIScrollView>();
  scroll->setFrame({0, 0, 300, 400});
  scroll->setContentInset({8, 0, 8, 0});
  scroll->setContentSize({300, 1000});
  auto log = std::make_shared<ScrollLog>();
  scroll->setDelegate(log);
  auto marker = std::make_shared<UIView>();
  marker->setFrame({0, 900, 10, 10});
  scroll->addSubview(marker);
  screen->view()->addSubview(scroll);
  driver.show(screen);

  // The top limit is minus the top inset, and the bottom limit is the content height plus the
  // bottom inset less the frame height: 1000 + 8 - 400 = 608.
  EXPECT_DOUBLE_EQ(scroll->minimumOffsetY(), -8);
  EXPECT_DOUBLE_EQ(scroll->maximumOffsetY(), 1000 + 8 - 400);
  scroll->scrollBy(-50);  // already at the top: nowhere to go
  scroll->setContentOffset({0, 0});
  scroll->scrollBy(10000);
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 608);
  // The content moves under the view: the marker is 292 points down.
  EXPECT_DOUBLE_EQ(marker->convertPoint({0, 0}, scroll.get()).y, 900 - 608);
  // An animated move reports its new offset at once, so "scroll 100" is already in the log below;
  // "animated" follows when the animation ends.
  scroll->setContentOffset({0, 100}, true);
  // scrollBy wraps its scroll in begin and end as a drag does, while setContentOffset logs the
  // scroll alone. Both oversized drags stop at a limit: -50 ends at -8 and 10000 at 608.
  EXPECT_EQ(log->calls, (std::vector<std::string>{"begin", "scroll -8", "end", "scroll 0", "begin",
                                                  "scroll 608", "end", "scroll 100"}));
  driver.finishAnimations();
  EXPECT_EQ(log->calls.back(), "animated");
  // A content shorter than the view cannot scroll at all.
  scroll->setContentSize({300, 100});
  // The formula alone would give 100 + 8 - 400 = -292, which lies above the top limit, so the
  // maximum is held at the minimum of -8.
  EXPECT_DOUBLE_EQ(scroll->maximumOffsetY(), -8);
}

TEST(ScrollViewTest, AWheelNotchMovesThreeLinesWithTheDragsCalls) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  auto scroll = std::make_shared<UIScrollView>();
  scroll->setAccessibilityIdentifier("pane");
  scroll->setFrame({0, 0, 300, 400});
  scroll->setContentSize({300, 1000});
  auto log = std::make_shared<ScrollLog>();
  scroll->setDelegate(log);
  screen->view()->addSubview(scroll);
  driver.show(screen);

  // Two notches of three lines make six lines, and the logged 120 puts a line at 20 points. Both
  // notches arrive as a single drag, with one begin, one scroll and one end.
  ASSERT_TRUE(driver.turnWheel("pane", 2));
  EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 2 * 3 * UIScrollView::kLineHeight);
  EXPECT_EQ(log->calls, (std::vector<std::string>{"begin", "scroll 120", "end"}));
}

TEST(ScrollViewTest, ContentWiderThanTheViewScrollsSidewaysWithinItsWidth) {
  auto scroll = std::make_shared<UIScrollView>();
  scroll->setFrame({0, 0, 300, 100});
  scroll->setContentSize({280, 100});
  EXPECT_FALSE(scroll->scrollsHorizontally());
  scroll->setContentSize({500, 100});
  EXPECT_TRUE(scroll->scrollsHorizontally());
  // The furthest offset is 500 - 300 = 200. The first 150 fits, the second would reach 300 and
  // stops at 200, and -500 stops at 0.
  scroll->scrollHorizontallyBy(150);
  EXPECT_EQ(scroll->contentOffset().x, 150);
  scroll->scrollHorizontallyBy(150);
  EXPECT_EQ(scroll->contentOffset().x, 200);
  scroll->scrollHorizontallyBy(-500);
  EXPECT_EQ(scroll->contentOffset().x, 0);
  // Taller content keeps the wheel for the vertical direction.
  scroll->setContentSize({500, 400});
  EXPECT_FALSE(scroll->scrollsHorizontally());
}

TEST(StackViewTest, ArrangesAlongItsAxisWithSpacingMarginsAndHiddenViewsLeftOut) {
  quorvel::testing::UIKitDriver driver;
  // Answers the same size whatever space it is offered, so the expected frames below follow from
  // the numbers given here.
  struct Fixed : UIView {
    CGSize size;
    explicit Fixed(CGSize s) : size(s) {}
    CGSize sizeThatFits(CGSize) const override { return size; }
  };
  auto a = std::make_shared<Fixed>(CGSize{26, 26});
  auto hidden = std::make_shared<Fixed>(CGSize{50, 50});
  // A hidden view must add neither its 50 points nor a second gap: the expected width has a single
  // spacing of 10.
  hidden->setHidden(true);
  auto b = std::make_shared<Fixed>(CGSize{100, 20});
  auto stack = std::make_shared<UIStackView>(std::vector<std::shared_ptr<UIView>>{a, hidden, b});
  stack->setSpacing(10);
  stack->setLayoutMargins({12, 16, 12, 16});
  stack->setAlignment(UIStackViewAlignment::center);
  // The width is 16 + 26 + 10 + 100 + 16 = 168. Across the axis the tallest view decides, so the
  // height is 12 + 26 + 12 = 50.
  EXPECT_EQ(stack->sizeThatFits({1000, 1000}), (CGSize{16 + 26 + 10 + 100 + 16, 12 + 26 + 12}));
  // Between the margins 26 points of height remain. The second visible view starts at 16 + 26 + 10
  // = 52, is stretched from 100 to 232 wide, and is centred at 12 + (26 - 20) / 2 = 15.
  stack->setFrame({0, 0, 300, 50});
  EXPECT_EQ(a->frame(), (CGRect{16, 12, 26, 26}));
  // The last view takes what is left; centred across the axis.
  EXPECT_EQ(b->frame(), (CGRect{52, 15, 300 - 16 - 52, 20}));
  stack->setAxis(UILayoutConstraintAxis::vertical);
  stack->setAlignment(UIStackViewAlignment::fill);
  // The frame has not changed, so the new axis and alignment need a layout before the frames are
  // read. Fill now stretches across the width, 300 - 32 = 268, and the first view keeps its height
  // of 26.
  stack->layoutIfNeeded();
  EXPECT_EQ(a->frame(), (CGRect{16, 12, 300 - 32, 26}));
}

TEST(AnimationTest, CompletionsFollowTheirDurationOnTheClockOrTheNextTurnWithoutAnimation) {
  quorvel::testing::UIKitDriver driver;
  std::vector<std::string> done;
  auto view = std::make_shared<UIView>();
  UIView::animate(
      0.25, [&] { view->setAlpha(0.5); }, [&](bool) { done.push_back("fade"); });
  EXPECT_DOUBLE_EQ(view->alpha(), 0.5);  // the final state at once
  // Runs for 0.2 s after a delay of 1.5 s, so it ends at 1.7 s on the driver's clock.
  UIView::animate(
      0.2, 1.5, UIViewAnimationOptions::none, [&] { view->setAlpha(0); },
      [&](bool) { done.push_back("delayed"); });
  EXPECT_DOUBLE_EQ(view->alpha(), 0.5);  // not before its delay
  // The 5 s are ignored in here, but the completion still waits for the next turn instead of
  // running inside the call, which is why the list is empty until pump.
  UIView::performWithoutAnimation([&] {
    UIView::animate(
        5, [] {}, [&](bool) { done.push_back("instant"); });
  });
  EXPECT_TRUE(done.empty());
  driver.pump();
  EXPECT_EQ(done, (std::vector<std::string>{"instant"}));
  driver.advance(0.25);
  EXPECT_EQ(done, (std::vector<std::string>{"instant", "fade"}));
  driver.advance(1.3);  // 1.55 s: started after its delay, not yet ended
  EXPECT_DOUBLE_EQ(view->alpha(), 0);
  EXPECT_EQ(done.size(), 2u);
  driver.finishAnimations();
  EXPECT_EQ(done.back(), "delayed");
}

}  // namespace
}  // namespace platform::uikit
