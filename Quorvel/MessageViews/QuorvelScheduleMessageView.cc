/*
 * Shows one schedule as a vertical stack: a row with the icon tile and the title, then the date,
 * the place and the note. The constructor builds the views once, with their fonts, line limits and
 * tile constraints, and hands the stack and its edge constraints to the base class. Each configure
 * then starts with attachContent and rewrites colours, texts, hidden flags and accessibility
 * strings, so a view can be given another schedule or direction. The date line comes from
 * scheduleDateText, whose empty result hides its label.
 */
#include "Quorvel/MessageViews/QuorvelScheduleMessageView.h"

#include <unicode/smpdtfmt.h>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/MessageViews/QuorvelTemplateSymbol.h"

namespace ui = platform::uikit;

namespace {

// From 1970 to the end of year 9999: the times a schedule's date is shown for.
constexpr int64_t kLatestShownMillis = int64_t{253402300799999};

// Both ends are included and counted in UTC: 0 and 253402300799999 pass, while -1 and
// 253402300800000 do not.
bool ShownInstant(int64_t millis) { return millis >= 0 && millis <= kLatestShownMillis; }

// Gives an empty string when Theme has no formatter for the pattern. UDate is a double of
// milliseconds since 1970; callers pass only times that ShownInstant accepts, all far below 2^53,
// so the cast loses nothing.
std::string Format(const std::string& pattern, int64_t millis) {
  auto formatter = Theme::makeDateFormatter(pattern);
  if (!formatter) return {};
  icu::UnicodeString text;
  formatter->format(static_cast<UDate>(millis), text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

QuorvelScheduleMessageView::QuorvelScheduleMessageView(ui::CGRect frame)
    : iconContainerView(std::make_shared<ui::UIView>()),
      iconImageView(std::make_shared<ui::UIImageView>()),
      titleLabel(std::make_shared<ui::UILabel>()),
      dateLabel(std::make_shared<ui::UILabel>()),
      locationLabel(std::make_shared<ui::UILabel>()),
      noteLabel(std::make_shared<ui::UILabel>()),
      contentStack_(std::make_shared<ui::UIStackView>()) {
  setFrame(frame);

  auto header = std::make_shared<ui::UIStackView>();
  header->setAxis(ui::UILayoutConstraintAxis::horizontal);
  header->setAlignment(ui::UIStackViewAlignment::center);
  header->setSpacing(10);
  header->addArrangedSubview(iconContainerView);
  header->addArrangedSubview(titleLabel);

  // Half of the tile's 34-point side, which makes it a circle.
  iconContainerView->setCornerRadius(17);
  iconContainerView->addSubview(iconImageView);
  // A template image, so the tint that configure sets decides its colour.
  iconImageView->setImage(templateSymbol("calendar"));
  iconImageView->setContentMode(ui::UIViewContentMode::scaleAspectFit);
  iconImageView->setTranslatesAutoresizingMaskIntoConstraints(false);

  titleLabel->setFont(ui::UIFont::systemFont(15, ui::UIFontWeight::semibold));
  titleLabel->setNumberOfLines(2);
  dateLabel->setFont(ui::UIFont::systemFont(13, ui::UIFontWeight::medium));
  dateLabel->setNumberOfLines(1);
  locationLabel->setFont(ui::UIFont::systemFont(12, ui::UIFontWeight::regular));
  locationLabel->setNumberOfLines(2);
  noteLabel->setFont(ui::UIFont::systemFont(12, ui::UIFontWeight::regular));
  noteLabel->setNumberOfLines(3);

  contentStack_->setTranslatesAutoresizingMaskIntoConstraints(false);
  contentStack_->setAxis(ui::UILayoutConstraintAxis::vertical);
  // Fill gives every row the stack's full width, so the labels wrap and cut their text at the
  // bubble's width.
  contentStack_->setAlignment(ui::UIStackViewAlignment::fill);
  contentStack_->setSpacing(8);
  contentStack_->addArrangedSubview(header);
  contentStack_->addArrangedSubview(dateLabel);
  contentStack_->addArrangedSubview(locationLabel);
  contentStack_->addArrangedSubview(noteLabel);

  // Only sizes and positions inside the tile are activated here. The four constraints that tie the
  // stack to this view are handed over inactive below, because a constraint can be activated only
  // once both views share an ancestor.
  ui::NSLayoutConstraint::activateConstraints({
      iconContainerView->widthAnchor().constraintEqualToConstant(34),
      iconContainerView->heightAnchor().constraintEqualToConstant(34),
      iconImageView->widthAnchor().constraintEqualToConstant(18),
      iconImageView->heightAnchor().constraintEqualToConstant(18),
      iconImageView->centerXAnchor().constraintEqualToAnchor(iconContainerView->centerXAnchor()),
      iconImageView->centerYAnchor().constraintEqualToAnchor(iconContainerView->centerYAnchor()),
  });
  setLateContent(contentStack_,
                 {
                     contentStack_->leadingAnchor().constraintEqualToAnchor(leadingAnchor()),
                     contentStack_->trailingAnchor().constraintEqualToAnchor(trailingAnchor()),
                     contentStack_->topAnchor().constraintEqualToAnchor(topAnchor()),
                     contentStack_->bottomAnchor().constraintEqualToAnchor(bottomAnchor()),
                 });
}

// The stack is pinned to all four edges without insets, so its fitting size is the view's own.
ui::CGSize QuorvelScheduleMessageView::sizeThatFits(ui::CGSize size) const {
  return contentStack_->sizeThatFits(size);
}

std::string QuorvelScheduleMessageView::scheduleDateText(int64_t startAt,
                                                         std::optional<int64_t> endAt) {
  // A start no calendar holds is no schedule's: the time is left unshown
  // rather than shown as some other day. Such an end is left out.
  if (!ShownInstant(startAt)) return "";
  std::string text = Format("M月d日  HH:mm", startAt);
  // An end equal to or before the start is dropped and the start stands alone. The start is at
  // least 0 here, so a later end can fail ShownInstant only at the upper bound.
  if (endAt && *endAt > startAt && ShownInstant(*endAt)) {
    text += " - " + Format("HH:mm", *endAt);
  }
  return text;
}

void QuorvelScheduleMessageView::configure(const QuorvelSchedule& schedule, bool isOutgoing) {
  attachContent();
  configuredScheduleId = schedule.id;

  const ui::UIColor white = ui::UIColor::white();
  titleLabel->setTextColor(isOutgoing ? white : Theme::textPrimary());
  // Every colour is set for both directions, so nothing of an earlier direction stays behind when
  // the view is configured again.
  dateLabel->setTextColor(isOutgoing ? white : Theme::accent());
  const ui::UIColor muted = isOutgoing ? white.withAlphaComponent(0.82) : Theme::textSecondary();
  locationLabel->setTextColor(muted);
  noteLabel->setTextColor(muted);
  iconContainerView->setBackgroundColor(isOutgoing ? white.withAlphaComponent(0.18)
                                                   : Theme::accent().withAlphaComponent(0.1));
  iconImageView->setTintColor(isOutgoing ? white : Theme::accent());

  titleLabel->setText(schedule.title);
  dateLabel->setText(scheduleDateText(schedule.startAt, schedule.endAt));
  // A stack view gives hidden rows neither room nor spacing, so a refused start closes the gap
  // instead of leaving a blank line. The place and the note are hidden for the same reason.
  dateLabel->setHidden(dateLabel->text().empty());
  // Empty means no characters at all: a place of spaces is still shown.
  locationLabel->setText(schedule.location.empty() ? "" : "地点  ·  " + schedule.location);
  noteLabel->setText(schedule.note);
  locationLabel->setHidden(schedule.location.empty());
  noteLabel->setHidden(schedule.note.empty());

  setAccessibilityIdentifier("scheduleMessage." + schedule.id);
  std::string label = "日程：" + schedule.title;
  if (!schedule.location.empty()) label += "，地点：" + schedule.location;
  setAccessibilityLabel(label);
  setIsAccessibilityElement(true);
  // New texts and hidden flags can change the height, so both the stack and this view are marked;
  // the layout itself waits for the next pass.
  contentStack_->setNeedsLayout();
  setNeedsLayout();
}
