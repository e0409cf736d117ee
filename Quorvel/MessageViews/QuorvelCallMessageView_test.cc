/*
 * Checks the call pill inside a row of a shown window, from its colours and texts to its frames.
 * Texts, fonts and labels can be read straight after configure or applyTimestamp, but frames are
 * valid only after layout(). The tests also configure one view repeatedly, so state left over from
 * an earlier call would show.
 */
#include "Quorvel/MessageViews/QuorvelCallMessageView.h"

#include <gtest/gtest.h>

#include <memory>

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

class CallPillTest : public ::testing::Test {
 protected:
  CallPillTest() {
    screen_ = std::make_shared<UIViewController>();
    driver_.show(screen_);
    row_ = std::make_shared<UIView>();
    // A width of 360 puts the centre the tests expect at 180. The height of 60 differs from the
    // pill's 49, so a height taken from the row would be noticed.
    row_->setFrame({0, 100, 360, 60});
    screen_->view()->addSubview(row_);
    row_->addSubview(call_);
    NSLayoutConstraint::activateConstraints({
        call_->leadingAnchor().constraintEqualToAnchor(row_->leadingAnchor()),
        call_->trailingAnchor().constraintEqualToAnchor(row_->trailingAnchor()),
        call_->topAnchor().constraintEqualToAnchor(row_->topAnchor()),
    });
  }
  void layout() {
    driver_.pump();
    // From the outside in: the row gives the call view its frame, and the call view then places
    // the pill and its content.
    row_->layoutIfNeeded();
    call_->layoutIfNeeded();
  }

  quorvel::testing::UIKitDriver driver_;
  std::shared_ptr<UIViewController> screen_;
  std::shared_ptr<UIView> row_;
  // Made by its initializer, so it exists when the constructor's body adds it to the row.
  std::shared_ptr<QuorvelCallMessageView> call_ = std::make_shared<QuorvelCallMessageView>();
};

TEST_F(CallPillTest, ACapsuleInTheCallColour) {
  call_->configure("语音通话", "通话结束", "09:05", "phone.fill");
  layout();
  EXPECT_EQ(call_->accessibilityIdentifier(), "callMessage");
  EXPECT_TRUE(call_->backgroundColor().isClear());
  EXPECT_EQ(call_->frame().height, 49);
  EXPECT_EQ(call_->pillView->frame().height, 49);
  // Half of the height of 49, which makes the ends full half circles.
  EXPECT_EQ(call_->pillView->cornerRadius(), 24.5);
  EXPECT_TRUE(call_->pillView->clipsToBounds());
  // Centred in the row, as wide as its content.
  const CGRect pill = call_->pillView->frame();
  EXPECT_NEAR(pill.x + pill.width / 2, 180, 0.5);
  EXPECT_LT(pill.width, QuorvelCallMessageView::kMaximumPillWidth);
  // The inset of 14 on all sides leaves 49 - 28 = 21 for the height.
  EXPECT_EQ(call_->contentStack->frame(), (CGRect{14, 14, pill.width - 28, 21}));
  EXPECT_EQ(call_->iconView->frame().width, 18);
  EXPECT_EQ(call_->iconView->frame().height, 18);

  // The theme's colour is first pinned to a literal, so the comparisons after it rest on a known
  // value.
  const UIColor colour = UIColor::fromHex(0xE85D2A);
  EXPECT_EQ(Theme::callHighlight(), colour);
  EXPECT_EQ(call_->pillView->backgroundColor(), colour.withAlphaComponent(0.14));
  EXPECT_EQ(call_->messageLabel->textColor(), colour);
  EXPECT_EQ(call_->timestampLabel->textColor(), colour.withAlphaComponent(0.82));
  EXPECT_EQ(call_->iconView->tintColor(), colour);
  EXPECT_EQ(call_->iconView->image()->name(), "phone.fill");
  EXPECT_EQ(call_->messageLabel->font(), UIFont::systemFont(11, UIFontWeight::medium));
  EXPECT_EQ(call_->timestampLabel->font(), UIFont::systemFont(11));
  EXPECT_EQ(call_->messageLabel->text(), "语音通话 · 通话结束");
  EXPECT_EQ(call_->timestampLabel->text(), "09:05");
  EXPECT_EQ(call_->accessibilityLabel(), "语音通话，通话结束，09:05");
  ASSERT_NE(call_->pillCenterXConstraint, nullptr);
  EXPECT_TRUE(call_->pillCenterXConstraint->isActive());

  // Configuring the same view again must replace the symbol.
  call_->configure("多人视频通话", "当前有 3 位参与者", "10:00", "person.3.fill");
  EXPECT_EQ(call_->iconView->image()->name(), "person.3.fill");
}

TEST_F(CallPillTest, TheTimeStepAnnouncesThePillTextWithTheTime) {
  // The cases cover a time with spaces around it, which are trimmed, a call without texts, which
  // falls back to \"通话\", and an empty time, which must not leave a comma at the end of the label.
  const struct {
    const char* title;
    const char* subtitle;
    const char* time;
    const char* text;
    const char* label;
  } cases[] = {
      {"语音通话", "通话结束", " 09:05 ", "语音通话 · 通话结束", "语音通话 · 通话结束，09:05"},
      {"", "", "10:00", "通话", "通话，10:00"},
      // A message of unknown time (sent at below 1) has no time text.
      {"视频通话", "通话中", "", "视频通话 · 通话中", "视频通话 · 通话中"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts from another time, so an expected label can only come from applyTimestamp.
    call_->configure(c.title, c.subtitle, "12:00", "phone.fill");
    call_->applyTimestamp(c.time);
    EXPECT_EQ(call_->messageLabel->text(), c.text);
    EXPECT_EQ(call_->accessibilityLabel(), c.label);
    layout();
    // Holds for the empty time too: the label stays in place and is not hidden.
    EXPECT_EQ(call_->timestampLabel->isVisibleOnScreen(), true);
  }
}

TEST_F(CallPillTest, ALongTitleShrinksThenClipsWhileTheTimeStaysWhole) {
  // Long enough not to fit even at the smallest scale, so both the 213 limit and the 72 % floor
  // are reached.
  call_->configure("这是一个非常非常长的多人视频通话标题，它远远超出了胶囊的最大宽度", "通话结束",
                   "23:59", "person.3.fill");
  layout();
  const CGRect pill = call_->pillView->frame();
  EXPECT_EQ(pill.width, QuorvelCallMessageView::kMaximumPillWidth);
  EXPECT_NEAR(pill.x + pill.width / 2, 180, 0.5);
  EXPECT_DOUBLE_EQ(call_->messageLabel->font().pointSize, 11 * 0.72);
  const CGRect time = call_->timestampLabel->frame();
  // The frame must hold the time's natural width, which shows that nothing of it is cut off.
  EXPECT_GE(time.width, call_->timestampLabel->sizeThatFits({1e6, 1e6}).width);
  EXPECT_LE(time.x + time.width, call_->contentStack->frame().width + 0.5);
  // The text takes what is left, no more.
  const CGRect text = call_->messageLabel->frame();
  // The 6 is the stack's spacing between text and time; half a point is allowed for rounding.
  EXPECT_LE(text.x + text.width + 6, time.x + 0.5);

  // A short one grows back to full size.
  call_->configure("语音通话", "", "23:59", "phone.fill");
  layout();
  // Fails if the 7.92 points from the long title are carried over, since fitTexts has to start
  // from 11 again.
  EXPECT_EQ(call_->messageLabel->font().pointSize, 11);
  EXPECT_LT(call_->pillView->frame().width, QuorvelCallMessageView::kMaximumPillWidth);
}

}  // namespace
