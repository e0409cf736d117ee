/*
 * Checks the recording bar on a shown screen 390 points wide: its measured layout and styling, the
 * way from a tap to the owner's callback, and what update changes. The fixture sizes the bar by
 * its own sizeThatFits, so the frames tested are those the view asks for. Later changes need a
 * pump and a layout pass before frames are read again.
 */
#include "Quorvel/MessageViews/QuorvelVoiceRecordingView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

class RecordingBarTest : public ::testing::Test {
 protected:
  RecordingBarTest() {
    auto screen = std::make_shared<UIViewController>();
    driver_.show(screen);
    // The frame is set by hand, so the height has to be asked for first; the height check in the
    // first test relies on it.
    const CGSize fit = bar_->sizeThatFits({390, 1e6});
    bar_->setFrame({0, 300, 390, fit.height});
    screen->view()->addSubview(bar_);
    driver_.pump();
    // Forces any layout still pending, so tests can read frames straight away.
    bar_->layoutIfNeeded();
  }
  // Null when nothing has this identifier or the view found is not a button, so callers check
  // before use.
  std::shared_ptr<UIButton> button(const std::string& identifier) const {
    return std::dynamic_pointer_cast<UIButton>(driver_.find(identifier));
  }

  quorvel::testing::UIKitDriver driver_;
  // Created before the constructor's body runs, which already measures it.
  std::shared_ptr<QuorvelVoiceRecordingView> bar_ = std::make_shared<QuorvelVoiceRecordingView>();
};

TEST_F(RecordingBarTest, WaveformCapsuleAndThreeButtons) {
  EXPECT_EQ(bar_->accessibilityIdentifier(), "voiceRecordingView");
  EXPECT_EQ(bar_->backgroundColor(), Theme::surface());
  // 10, the tallest bar, 6, the capsule, 6, the buttons, 10.
  EXPECT_EQ(bar_->frame().height, 10 + 36 + 6 + 24 + 6 + 32 + 10);

  // Written out again because the view's own table is private to its source file; changing one
  // means changing the other.
  const std::vector<double> heights = {8,  14, 22, 12, 28, 18, 34, 20, 26, 12, 30, 18, 36,
                                       24, 30, 16, 26, 12, 32, 20, 28, 14, 22, 10, 18};
  const auto& bars = bar_->waveformStack->arrangedSubviews();
  ASSERT_EQ(bars.size(), heights.size());
  for (size_t i = 0; i < bars.size(); ++i) {
    EXPECT_EQ(bars[i]->frame().width, 3) << i;
    EXPECT_EQ(bars[i]->frame().height, heights[i]) << i;
    EXPECT_EQ(bars[i]->backgroundColor(), Theme::accent());
  }
  EXPECT_EQ(bar_->waveformStack->spacing(), 3);

  EXPECT_EQ(bar_->durationLabel->text(), "00:00:00");
  EXPECT_EQ(bar_->durationLabel->font(),
            UIFont::monospacedDigitSystemFont(12, UIFontWeight::medium));
  EXPECT_EQ(bar_->durationLabel->textColor(), Theme::textPrimary());
  EXPECT_EQ(bar_->durationCapsuleView->frame().height, 24);
  EXPECT_EQ(bar_->durationCapsuleView->backgroundColor(), Theme::inputBackground());
  // Centred in the capsule: (24 - 6) / 2 = 9 from the top.
  EXPECT_EQ(bar_->recordingDotView->frame(), (CGRect{10, 9, 6, 6}));
  EXPECT_EQ(bar_->recordingDotView->backgroundColor(), Theme::danger());
  // The time hugs its text, whole.
  const CGRect time = bar_->durationLabel->frame();
  // 10 before the dot, the dot's 6 and a gap of 5.
  EXPECT_EQ(time.x, 21);
  // The frame may be wider than the text but never narrower, which would cut the time off.
  EXPECT_GE(time.width, bar_->durationLabel->sizeThatFits({1e6, 1e6}).width);
  EXPECT_EQ(time.x + time.width, bar_->durationCapsuleView->frame().width - 10);

  const struct {
    const char* identifier;
    const char* symbol;
    UIColor tint;
    UIColor background;
    const char* label;
  } buttons[] = {
      {"voiceCancelButton", "trash", Theme::danger(), Theme::inputBackground(), "取消录音"},
      {"voicePauseButton", "pause.fill", Theme::accent(), Theme::inputBackground(), "暂停录音"},
      {"voiceSendButton", "paperplane.fill", UIColor::white(), Theme::accent(), "发送语音"},
  };
  // Below any position on the screen, so the first button passes and each later one must lie
  // further right.
  double lastX = -1;
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.identifier);
    auto view = button(b.identifier);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->buttonType(), UIButtonType::system);
    EXPECT_EQ(view->frame().width, 32);
    EXPECT_EQ(view->frame().height, 32);
    EXPECT_EQ(view->cornerRadius(), 16);
    EXPECT_EQ(view->image()->name(), b.symbol);
    EXPECT_EQ(view->tintColor(), b.tint);
    EXPECT_EQ(view->backgroundColor(), b.background);
    EXPECT_EQ(view->accessibilityLabel(), b.label);
    // A null target converts to window coordinates, which makes buttons comparable whatever stack
    // they sit in.
    const double x = view->convertRect(view->bounds(), nullptr).x;
    EXPECT_GT(x, lastX);
    lastX = x;
  }
  // Centred in the bar.
  auto cancel = button("voiceCancelButton");
  auto send = button("voiceSendButton");
  // Measured in the bar's coordinates. Equal space on both sides makes left + right the bar's
  // width: three buttons of 32 with two gaps of 12 take 120, from 135 to 255, and 135 + 255 = 390.
  const double left = cancel->convertRect(cancel->bounds(), bar_.get()).x;
  const double right = send->convertRect(send->bounds(), bar_.get()).maxX();
  EXPECT_NEAR(left + right, 390, 1);
}

// The first taps come before any callback is set and must simply do nothing.
TEST_F(RecordingBarTest, ButtonsCallTheirActionsAndNothingWhenUnset) {
  for (const char* identifier : {"voiceCancelButton", "voicePauseButton", "voiceSendButton"}) {
    EXPECT_TRUE(driver_.tap(identifier)) << identifier;
  }
  std::vector<std::string> calls;
  bar_->onCancel = [&] { calls.push_back("cancel"); };
  bar_->onTogglePause = [&] { calls.push_back("pause"); };
  bar_->onSend = [&] { calls.push_back("send"); };
  // Tapped in another order than the buttons stand in, so a callback wired to the wrong button
  // shows up in the list.
  ASSERT_TRUE(driver_.tap("voicePauseButton"));
  ASSERT_TRUE(driver_.tap("voiceSendButton"));
  ASSERT_TRUE(driver_.tap("voiceCancelButton"));
  EXPECT_EQ(calls, (std::vector<std::string>{"pause", "send", "cancel"}));
}

// The fraction is dropped, not rounded: 3725.9 is 1 hour, 2 minutes and 5 seconds. 360000 seconds
// are exactly 100 hours, and the hours grow to three digits instead of wrapping.
TEST_F(RecordingBarTest, UpdateShowsTheTimeAndSwapsPauseAndResume) {
  bar_->update(true, 3725.9);
  EXPECT_EQ(bar_->durationLabel->text(), "01:02:05");
  EXPECT_EQ(bar_->pauseButton->image()->name(), "play.fill");
  EXPECT_EQ(bar_->pauseButton->accessibilityLabel(), "继续录音");
  bar_->update(false, 360000);
  EXPECT_EQ(bar_->durationLabel->text(), "100:00:00");
  EXPECT_EQ(bar_->pauseButton->image()->name(), "pause.fill");
  EXPECT_EQ(bar_->pauseButton->accessibilityLabel(), "暂停录音");
  // A longer time widens the capsule; the label still shows it whole.
  driver_.pump();
  // update only marks the layout as needed, so the label's frame is current only after this pass.
  bar_->layoutIfNeeded();
  EXPECT_GE(bar_->durationLabel->frame().width,
            bar_->durationLabel->sizeThatFits({1e6, 1e6}).width);
}

}  // namespace
