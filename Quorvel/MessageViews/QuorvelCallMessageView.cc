/*
 * Lays out a call's symbol, text and time in a capsule of fixed height whose width follows its
 * content up to a limit. The constructor builds the views and constraints but leaves the pill as
 * late content, which configure attaches before filling it. Both configure and applyTimestamp end
 * in fitTexts, which measures the time first and fits the text into the rest. The pill's width is
 * measured from those same labels at layout, so a change of text or time has to be followed by
 * fitTexts.
 */
#include "Quorvel/MessageViews/QuorvelCallMessageView.h"

#include <algorithm>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/QuorvelCallPillText.h"
#include "Quorvel/MessageViews/QuorvelTemplateSymbol.h"

namespace ui = platform::uikit;

namespace {
// Taken off above and below, this leaves 49 - 28 = 21 points for the content, enough for the
// 18-point icon.
constexpr double kInset = 14;
constexpr double kSpacing = 6;
constexpr double kIconSide = 18;
constexpr double kFontSize = 11;
}  // namespace

QuorvelCallMessageView::QuorvelCallMessageView(ui::CGRect frame)
    : pillView(std::make_shared<QuorvelContentSizedView>()),
      contentStack(std::make_shared<ui::UIStackView>()),
      iconView(std::make_shared<ui::UIImageView>()),
      messageLabel(std::make_shared<ui::UILabel>()),
      timestampLabel(std::make_shared<ui::UILabel>()) {
  setFrame(frame);
  setTranslatesAutoresizingMaskIntoConstraints(false);
  setBackgroundColor(ui::UIColor::clear());
  setAccessibilityIdentifier("callMessage");

  pillView->setTranslatesAutoresizingMaskIntoConstraints(false);
  pillView->setCornerRadius(kHeight / 2);
  pillView->setClipsToBounds(true);
  // The width is the content plus both insets: 100 gives 128, and from 185 upward it stays at 213.
  // The height ignores the content.
  pillView->setMeasure([this](ui::CGSize size) {
    const ui::CGSize content =
        contentStack->sizeThatFits({kMaximumPillWidth - 2 * kInset, size.height});
    return ui::CGSize{std::min(kMaximumPillWidth, content.width + 2 * kInset), kHeight};
  });

  contentStack->setTranslatesAutoresizingMaskIntoConstraints(false);
  contentStack->setAxis(ui::UILayoutConstraintAxis::horizontal);
  contentStack->setAlignment(ui::UIStackViewAlignment::center);
  contentStack->setSpacing(kSpacing);
  pillView->addSubview(contentStack);
  contentStack->addArrangedSubview(iconView);
  contentStack->addArrangedSubview(messageLabel);
  contentStack->addArrangedSubview(timestampLabel);

  iconView->setContentMode(ui::UIViewContentMode::scaleAspectFit);
  messageLabel->setFont(ui::UIFont::systemFont(kFontSize, ui::UIFontWeight::medium));
  messageLabel->setNumberOfLines(1);
  messageLabel->setClipsToBounds(true);
  timestampLabel->setFont(ui::UIFont::systemFont(kFontSize, ui::UIFontWeight::regular));
  timestampLabel->setNumberOfLines(1);

  // Starts at 0 and gets the measured width in fitTexts. Being fixed, it makes the text label give
  // way when space is short, not the time.
  timestampWidth_ = timestampLabel->widthAnchor().constraintEqualToConstant(0);
  // Left inactive here; didMoveToSuperview turns it on.
  heightConstraint_ = heightAnchor().constraintEqualToConstant(kHeight);
  pillCenterXConstraint = pillView->centerXAnchor().constraintEqualToAnchor(centerXAnchor());
  setLateContent(pillView,
                 {
                     pillCenterXConstraint,
                     pillView->topAnchor().constraintEqualToAnchor(topAnchor()),
                     pillView->bottomAnchor().constraintEqualToAnchor(bottomAnchor()),
                     pillView->widthAnchor().constraintLessThanOrEqualToConstant(kMaximumPillWidth),
                 });
  // These constraints join only the pill and views inside it, so they can be active before the
  // pill is attached. Those that reach this view are in the late list above.
  ui::NSLayoutConstraint::activateConstraints({
      iconView->widthAnchor().constraintEqualToConstant(kIconSide),
      iconView->heightAnchor().constraintEqualToConstant(kIconSide),
      timestampWidth_,
      contentStack->leadingAnchor().constraintEqualToAnchor(pillView->leadingAnchor(), kInset),
      contentStack->trailingAnchor().constraintEqualToAnchor(pillView->trailingAnchor(), -kInset),
      contentStack->topAnchor().constraintEqualToAnchor(pillView->topAnchor(), kInset),
      contentStack->bottomAnchor().constraintEqualToAnchor(pillView->bottomAnchor(), -kInset),
  });
}

void QuorvelCallMessageView::didMoveToSuperview() {
  QuorvelLateContentView::didMoveToSuperview();
  // The height is a constraint on this view, which its superview keeps.
  if (superview()) heightConstraint_->setActive(true);
}

ui::CGSize QuorvelCallMessageView::sizeThatFits(ui::CGSize size) const {
  // Takes the full width offered, as the pill centres itself within it.
  return {size.width, kHeight};
}

void QuorvelCallMessageView::configure(const std::string& title, const std::string& subtitle,
                                       const std::string& timeText, const std::string& symbolName) {
  attachContent();
  const QuorvelCallPillText text = QuorvelCallPillText::make(title, subtitle);
  const ui::UIColor& colour = Theme::callHighlight();
  pillView->setBackgroundColor(colour.withAlphaComponent(0.14));
  // The toolkit draws symbols at the image view's size; the 11-point
  // semibold configuration has no counterpart there.
  iconView->setImage(templateSymbol(symbolName));
  iconView->setTintColor(colour);
  messageLabel->setText(text.pillText);
  messageLabel->setTextColor(colour);
  timestampLabel->setText(QuorvelTrimmed(timeText));
  timestampLabel->setTextColor(colour.withAlphaComponent(0.82));
  setAccessibilityLabel(text.accessibilityLabel(timeText));
  fitTexts();
  // The field is public and can be replaced, hence the null check. Activating it again restores
  // the centring if it was switched off from outside.
  if (pillCenterXConstraint) pillCenterXConstraint->setActive(true);
}

void QuorvelCallMessageView::applyTimestamp(const std::string& timeText) {
  timestampLabel->setText(QuorvelTrimmed(timeText));
  // The label is built from the text as shown, so it keeps the pill's middle dot where configure's
  // label has a comma: \"语音通话 · 通话结束，09:05\".
  const std::string shown =
      messageLabel->text().empty() ? "通话" : QuorvelTrimmed(messageLabel->text());
  setAccessibilityLabel(QuorvelJoinedAccessibilityLabel({shown, timestampLabel->text()}));
  fitTexts();
}

void QuorvelCallMessageView::fitTexts() {
  ui::UIFont font = messageLabel->font();
  // Back to full size before measuring; otherwise a text shrunk earlier would stay small when a
  // shorter one replaces it.
  font.pointSize = kFontSize;
  messageLabel->setFont(font);
  const double time = timestampLabel->sizeThatFits({1e6, 1e6}).width;
  timestampWidth_->setConstant(time);
  // This comes to 213 - 28 - 18 - 12 = 155 less the time: a time 30 wide leaves 125.
  const double room = kMaximumPillWidth - 2 * kInset - kIconSide - 2 * kSpacing - time;
  const double natural = messageLabel->sizeThatFits({1e6, 1e6}).width;
  if (natural > room && natural > 0) {
    // With room for 125, a text 150 wide gets 11 * 125 / 150, about 9.2 points. One 250 wide would
    // need half size, so it stops at 0.72, which is 7.92 points, and the label clips the rest. A
    // time wider than 155 counts as no room.
    font.pointSize = kFontSize * std::max(kMinimumTextScale, std::max(0.0, room) / natural);
    messageLabel->setFont(font);
  }
  pillView->setNeedsLayout();
  setNeedsLayout();
}

void QuorvelCallMessageView::layoutSubviews() {
  QuorvelLateContentView::layoutSubviews();
  // The pill goes first, because the stack's frame follows from the pill's size.
  pillView->layoutIfNeeded();
  contentStack->layoutIfNeeded();
}
