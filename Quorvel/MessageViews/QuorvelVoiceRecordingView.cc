/*
 * Builds the recording bar once, in the constructor: waveform, time capsule and button row stacked
 * vertically, then handed to the base class as late content with the constraints that hold it in
 * the bar. After that only update changes what is shown, namely the time and the pause button's
 * symbol and label. Taps travel the other way, from a button through its tapped method to the
 * owner's callback, and leave the view's own state alone. The capsule's width follows the text of
 * the time, so a new time also needs a new layout.
 */
#include "Quorvel/MessageViews/QuorvelVoiceRecordingView.h"

#include <string>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/QuorvelRecordingDurationText.h"
#include "Quorvel/MessageViews/QuorvelTemplateSymbol.h"

namespace ui = platform::uikit;

namespace {

// One bar per entry, 25 in all. The tallest, 36, sets the height of the waveform row and so counts
// towards the height of the whole bar; the width is 25 * 3 plus 24 gaps of 3, 147 points.
constexpr double kWaveformHeights[] = {8,  14, 22, 12, 28, 18, 34, 20, 26, 12, 30, 18, 36,
                                       24, 30, 16, 26, 12, 32, 20, 28, 14, 22, 10, 18};
constexpr double kCapsuleHeight = 24;
constexpr double kDotSide = 6;
constexpr double kButtonSide = 32;
// Space above and below the content. The edge constraints and sizeThatFits both use it and must
// agree, or the content would not fit the height the view asks for.
constexpr double kMargin = 10;

// Half the side as corner radius gives a circle only while the constructor's constraints keep the
// button kButtonSide square.
void StyleButton(ui::UIButton& button, const std::string& symbol, const ui::UIColor& tint,
                 const ui::UIColor& background, const std::string& label,
                 const std::string& identifier) {
  button.setImage(templateSymbol(symbol));
  button.setTintColor(tint);
  button.setBackgroundColor(background);
  button.setCornerRadius(kButtonSide / 2);
  button.setAccessibilityLabel(label);
  button.setAccessibilityIdentifier(identifier);
}

}  // namespace

QuorvelVoiceRecordingView::QuorvelVoiceRecordingView(ui::CGRect frame)
    : waveformStack(std::make_shared<ui::UIStackView>()),
      recordingDotView(std::make_shared<ui::UIView>()),
      durationLabel(std::make_shared<ui::UILabel>()),
      durationCapsuleView(std::make_shared<QuorvelContentSizedView>()),
      cancelButton(ui::UIButton::make(ui::UIButtonType::system)),
      pauseButton(ui::UIButton::make(ui::UIButtonType::system)),
      sendButton(ui::UIButton::make(ui::UIButtonType::system)),
      outerStack_(std::make_shared<ui::UIStackView>()) {
  setFrame(frame);
  setAccessibilityIdentifier("voiceRecordingView");
  setBackgroundColor(Theme::surface());
  setCornerRadius(0);

  // Constraints place the stack; left on, the mask would add constraints of its own from the frame
  // and conflict with them.
  outerStack_->setTranslatesAutoresizingMaskIntoConstraints(false);
  outerStack_->setAxis(ui::UILayoutConstraintAxis::vertical);
  outerStack_->setAlignment(ui::UIStackViewAlignment::center);
  outerStack_->setSpacing(6);

  waveformStack->setAxis(ui::UILayoutConstraintAxis::horizontal);
  waveformStack->setAlignment(ui::UIStackViewAlignment::center);
  waveformStack->setSpacing(3);
  // Collected while the views are built and activated together further down, since a constraint
  // between two views needs them in one hierarchy first.
  std::vector<ui::Constraint> constraints;
  for (double height : kWaveformHeights) {
    auto bar = std::make_shared<ui::UIView>();
    bar->setBackgroundColor(Theme::accent());
    // Half the bar's width of 3, for fully round ends.
    bar->setCornerRadius(1.5);
    waveformStack->addArrangedSubview(bar);
    constraints.push_back(bar->widthAnchor().constraintEqualToConstant(3));
    constraints.push_back(bar->heightAnchor().constraintEqualToConstant(height));
  }

  recordingDotView->setTranslatesAutoresizingMaskIntoConstraints(false);
  recordingDotView->setBackgroundColor(Theme::danger());
  recordingDotView->setCornerRadius(kDotSide / 2);
  durationLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Digits of equal width keep the capsule from changing size with every second; it grows only
  // when the text gets longer.
  durationLabel->setFont(ui::UIFont::monospacedDigitSystemFont(12, ui::UIFontWeight::medium));
  durationLabel->setTextColor(Theme::textPrimary());
  // Uses the same formatter as update, so the bar reads 00:00:00 and has its proper width before
  // the first update.
  durationLabel->setText(formatRecordingDuration(0));
  durationCapsuleView->setBackgroundColor(Theme::inputBackground());
  durationCapsuleView->setCornerRadius(12);
  // The time hugs its text: the capsule is as wide as dot, gaps and time.
  durationCapsuleView->setMeasure([this](ui::CGSize) {
    // Measured with practically no limit, so the text's full width comes back. A time 50 wide
    // gives 10 + 6 + 5 + 50 + 10 = 81. The same gaps of 10, 5 and 10 appear in the constraints
    // below; change them together, or the label is squeezed or stretched.
    const double time = durationLabel->sizeThatFits({1e6, 1e6}).width;
    return ui::CGSize{10 + kDotSide + 5 + time + 10, kCapsuleHeight};
  });
  durationCapsuleView->addSubview(recordingDotView);
  durationCapsuleView->addSubview(durationLabel);
  auto capsuleRow = std::make_shared<ui::UIStackView>();
  capsuleRow->setAxis(ui::UILayoutConstraintAxis::horizontal);
  capsuleRow->setAlignment(ui::UIStackViewAlignment::center);
  capsuleRow->addArrangedSubview(durationCapsuleView);

  StyleButton(*cancelButton, "trash", Theme::danger(), Theme::inputBackground(), "取消录音",
              "voiceCancelButton");
  StyleButton(*pauseButton, "pause.fill", Theme::accent(), Theme::inputBackground(), "暂停录音",
              "voicePauseButton");
  // The 14-point semibold symbol configuration has no counterpart in the
  // toolkit, which draws symbols at the button's image size.
  StyleButton(*sendButton, "paperplane.fill", ui::UIColor::white(), Theme::accent(), "发送语音",
              "voiceSendButton");
  // Each button goes through its method, which looks up the callback at the time of the tap, so
  // the owner may set or replace callbacks after construction.
  cancelButton->addAction(ui::UIControlEventTouchUpInside, [this] { cancelTapped(); });
  pauseButton->addAction(ui::UIControlEventTouchUpInside, [this] { pauseTapped(); });
  sendButton->addAction(ui::UIControlEventTouchUpInside, [this] { sendTapped(); });
  auto buttonRow = std::make_shared<ui::UIStackView>();
  buttonRow->setAxis(ui::UILayoutConstraintAxis::horizontal);
  buttonRow->setAlignment(ui::UIStackViewAlignment::center);
  buttonRow->setSpacing(12);
  for (const auto& button : {cancelButton, pauseButton, sendButton}) {
    buttonRow->addArrangedSubview(button);
    constraints.push_back(button->widthAnchor().constraintEqualToConstant(kButtonSide));
    constraints.push_back(button->heightAnchor().constraintEqualToConstant(kButtonSide));
  }

  outerStack_->addArrangedSubview(waveformStack);
  outerStack_->addArrangedSubview(capsuleRow);
  outerStack_->addArrangedSubview(buttonRow);

  constraints.insert(
      constraints.end(),
      {
          recordingDotView->widthAnchor().constraintEqualToConstant(kDotSide),
          recordingDotView->heightAnchor().constraintEqualToConstant(kDotSide),
          recordingDotView->leadingAnchor().constraintEqualToAnchor(
              durationCapsuleView->leadingAnchor(), 10),
          recordingDotView->centerYAnchor().constraintEqualToAnchor(
              durationCapsuleView->centerYAnchor()),
          durationLabel->leadingAnchor().constraintEqualToAnchor(recordingDotView->trailingAnchor(),
                                                                 5),
          durationLabel->trailingAnchor().constraintEqualToAnchor(
              durationCapsuleView->trailingAnchor(), -10),
          durationLabel->centerYAnchor().constraintEqualToAnchor(
              durationCapsuleView->centerYAnchor()),
          durationCapsuleView->heightAnchor().constraintEqualToConstant(kCapsuleHeight),
          capsuleRow->heightAnchor().constraintEqualToConstant(kCapsuleHeight),
      });
  // By now the dot, the time and the capsule all hang below the outer stack, so every pair of
  // constrained views has a common ancestor.
  ui::NSLayoutConstraint::activateConstraints(constraints);
  // The sides are only limits, at least 12 points free on each, while the centre constraint places
  // the stack. Top and bottom are exact, which ties the bar's height to its content.
  setLateContent(
      outerStack_,
      {
          outerStack_->leadingAnchor().constraintGreaterThanOrEqualToAnchor(leadingAnchor(), 12),
          outerStack_->trailingAnchor().constraintLessThanOrEqualToAnchor(trailingAnchor(), -12),
          outerStack_->centerXAnchor().constraintEqualToAnchor(centerXAnchor()),
          outerStack_->topAnchor().constraintEqualToAnchor(topAnchor(), kMargin),
          outerStack_->bottomAnchor().constraintEqualToAnchor(bottomAnchor(), -kMargin),
      });
}

// The 24 is the 12 points kept free on either side. The offered width is returned unchanged and
// only the height is worked out: 36 + 6 + 24 + 6 + 32 = 104 for the content, 124 with both
// margins.
ui::CGSize QuorvelVoiceRecordingView::sizeThatFits(ui::CGSize size) const {
  const ui::CGSize content = outerStack_->sizeThatFits({size.width - 24, 1e6});
  return {size.width, content.height + 2 * kMargin};
}

// Sets the complete state on each call, so repeating a call with the same values is harmless. The
// button shows what a tap would do next, not the current state: the play symbol while paused.
void QuorvelVoiceRecordingView::update(bool paused, double seconds) {
  durationLabel->setText(formatRecordingDuration(seconds));
  pauseButton->setImage(templateSymbol(paused ? "play.fill" : "pause.fill"));
  pauseButton->setAccessibilityLabel(paused ? "继续录音" : "暂停录音");
  // The capsule takes its width from the new text, so the capsule, the stack around it and the bar
  // are all marked for layout; otherwise a time growing to 100:00:00 would keep the narrower
  // frame.
  durationCapsuleView->setNeedsLayout();
  outerStack_->setNeedsLayout();
  setNeedsLayout();
}

// Calling an empty std::function throws, hence the check here and in the two methods below.
void QuorvelVoiceRecordingView::cancelTapped() {
  if (onCancel) onCancel();
}

// Does not switch the symbol itself: the button changes only when the owner answers with update,
// so it can't show a pause that did not happen.
void QuorvelVoiceRecordingView::pauseTapped() {
  if (onTogglePause) onTogglePause();
}

void QuorvelVoiceRecordingView::sendTapped() {
  if (onSend) onSend();
}
