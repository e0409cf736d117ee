/*
 * Builds the quiet hours page and carries its values between the store's minutes of the day and
 * the pickers' wall times. Loading goes one way: build the views, fill the controls from the
 * store, then style them. Saving goes the other way, reading the controls, handing minutes to the
 * store and leaving the page. Between the two, the controls alone hold the edited values, and the
 * switch decides whether the times look and act enabled. Both conversions use the local time zone,
 * so they must be changed together.
 */
#include "Quorvel/Profile/QuorvelQuietHoursViewController.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Profile/ProfileFormScrollView.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/stack_view.h"

using namespace platform::uikit;
using platform::dispatch::WallTime;

namespace {

constexpr double kPickerHeight = 132;

// Zero for |lines| lets the text wrap over as many lines as it needs; the explanatory texts use
// that, the short titles pass 1.
std::shared_ptr<UILabel> MakeLabel(const std::string& text, const UIFont& font,
                                   const UIColor& color, int lines) {
  auto label = std::make_shared<UILabel>();
  label->setText(text);
  label->setFont(font);
  label->setTextColor(color);
  label->setNumberOfLines(lines);
  return label;
}

std::shared_ptr<UIStackView> MakeStack(UILayoutConstraintAxis axis, double spacing) {
  auto stack = std::make_shared<UIStackView>();
  stack->setAxis(axis);
  stack->setSpacing(spacing);
  return stack;
}

}  // namespace

// The controls exist from construction, so other methods never meet a null one; buildPage() only
// configures and places them. Their handlers are attached there too, because weak_from_this()
// yields nothing usable inside a constructor.
QuorvelQuietHoursViewController::QuorvelQuietHoursViewController(
    std::shared_ptr<QuorvelSessionStore> store)
    : BaseViewController(std::move(store)),
      enabledSwitch_(std::make_shared<UISwitch>()),
      startPicker_(std::make_shared<UIDatePicker>()),
      endPicker_(std::make_shared<UIDatePicker>()),
      timeContainer_(std::make_shared<UIView>()) {}

// Takes today's local date and replaces the time of day: 1320 becomes hour 22, minute 0. Callers
// should pass 0...1439. A value of 1440 would become hour 24, which mktime carries over to 00:00
// of the next day.
WallTime QuorvelQuietHoursViewController::dateForMinutes(int64_t minutes) {
  const WallTime now = platform::dispatch::MainQueue().clock().WallNow();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return now;
  local.tm_hour = int(minutes / 60);
  local.tm_min = int(minutes % 60);
  local.tm_sec = 0;
  // Left to the zone's rules: a time skipped by a change moves forward.
  local.tm_isdst = -1;
  const std::time_t day = mktime(&local);
  if (day == std::time_t(-1)) return now;
  return std::chrono::system_clock::from_time_t(day);
}

// Seconds are dropped, so 22:00:59 still gives 22 * 60 + 0 = 1320. A date that cannot be converted
// counts as midnight.
int64_t QuorvelQuietHoursViewController::minutesOfDay(WallTime date) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  return std::clamp<int64_t>(int64_t{local.tm_hour} * 60 + local.tm_min, 0, 1439);
}

// The order matters: buildPage() puts the pickers into time mode before they receive dates, and
// the styling reads the switch, so it comes after setOn(). It is applied directly here instead of
// relying on the switch's change handler.
void QuorvelQuietHoursViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  buildPage();
  const QuorvelQuietHours& hours = store()->quietHours.get();
  enabledSwitch_->setOn(hours.enabled, false);
  startPicker_->setDate(dateForMinutes(hours.startMinutes));
  endPicker_->setDate(dateForMinutes(hours.endMinutes));
  applyEnabledStyling();
}

void QuorvelQuietHoursViewController::buildPage() {
  setTitle("夜间免打扰");
  // The save button and the switch belong to this page, so a strong capture in their handlers
  // would form a cycle and keep the page alive. A handler that runs after the page is gone does
  // nothing.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  auto save = UIBarButtonItem::withTitle("保存", [weak] {
    if (auto self = std::static_pointer_cast<QuorvelQuietHoursViewController>(weak.lock())) {
      self->saveQuietHours();
    }
  });
  save->setStyle(UIBarButtonItemStyle::done);
  save->setAccessibilityIdentifier("quietHoursSaveButton");
  navigationItem().setRightBarButtonItem(save);
  view()->setBackgroundColor(Theme::background());

  auto page = MakeStack(UILayoutConstraintAxis::vertical, 10);
  page->setLayoutMargins({24, 20, 28, 20});
  std::weak_ptr<UIStackView> weakPage = page;
  // Measures the page stack for the width the scroll view offers; 10000 is merely a height too
  // large to limit the result. The stack is held weakly, and its height counts as 0 once it is
  // gone.
  auto scroll = std::make_shared<ProfileFormScrollView>([weakPage](double width) {
    auto stack = weakPage.lock();
    return stack ? stack->sizeThatFits({width, 10000}).height : 0.0;
  });
  scroll->setShowsVerticalScrollIndicator(false);
  scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
  const std::shared_ptr<UIView>& root = view();
  root->addSubview(scroll);
  // The top stays below the safe area, while the bottom reaches the screen's edge so that content
  // can scroll beneath the bottom inset.
  NSLayoutConstraint::activateConstraints({
      scroll->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
      scroll->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
      scroll->topAnchor().constraintEqualToAnchor(root->safeAreaLayoutGuide().topAnchor()),
      scroll->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
  });
  const std::shared_ptr<UIView>& content = scroll->contentView();
  page->setTranslatesAutoresizingMaskIntoConstraints(false);
  content->addSubview(page);
  // No bottom edge is pinned here; the closure given to the scroll view is what measures the
  // page's height.
  NSLayoutConstraint::activateConstraints({
      page->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor()),
      page->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor()),
      page->topAnchor().constraintEqualToAnchor(content->topAnchor()),
  });

  page->addArrangedSubview(
      MakeLabel("只在你设定的时间段内关闭消息提醒", Theme::semibold20(), Theme::textPrimary(), 0));
  page->addArrangedSubview(
      MakeLabel("消息仍会正常接收并保留在会话中。跨午夜时段，例如 22:00 - 08:00，也可以正常使用。",
                Theme::regular13(), Theme::textSecondary(), 0));

  // The card: the switch row above the two times.
  auto card = MakeStack(UILayoutConstraintAxis::vertical, 18);
  card->setLayoutMargins({18, 18, 10, 18});
  card->setBackgroundColor(Theme::surface());
  card->setCornerRadius(20);
  // One physical pixel whatever the screen: 0.5 points at scale 2.
  card->setBorderWidth(1 / UIScreen::main().scale());
  card->setBorderColor(Theme::separator());
  page->addArrangedSubview(card);

  auto texts = MakeStack(UILayoutConstraintAxis::vertical, 4);
  texts->addArrangedSubview(MakeLabel("夜间免打扰", Theme::semibold15(), Theme::textPrimary(), 1));
  texts->addArrangedSubview(
      MakeLabel("关闭系统消息横幅、声音和震动提醒", Theme::regular12(), Theme::textSecondary(), 0));
  auto row = MakeStack(UILayoutConstraintAxis::horizontal, 16);
  row->setAlignment(UIStackViewAlignment::center);
  row->addArrangedSubview(texts);
  row->addArrangedSubview(enabledSwitch_);
  // Pins the switch to its own fitting size so that the row cannot stretch or squeeze it.
  const CGSize switchSize = enabledSwitch_->sizeThatFits({});
  NSLayoutConstraint::activateConstraints({
      enabledSwitch_->widthAnchor().constraintEqualToConstant(switchSize.width),
      enabledSwitch_->heightAnchor().constraintEqualToConstant(switchSize.height),
  });
  enabledSwitch_->setOnTintColor(Theme::accent());
  enabledSwitch_->setAccessibilityIdentifier("quietHoursEnabled");
  enabledSwitch_->addAction(UIControlEventValueChanged, [weak] {
    if (auto self = std::static_pointer_cast<QuorvelQuietHoursViewController>(weak.lock())) {
      self->toggleQuietHours();
    }
  });
  card->addArrangedSubview(row);

  // Two equal columns of a label above its picker.
  auto columns = MakeStack(UILayoutConstraintAxis::horizontal, 12);
  columns->setDistribution(UIStackViewDistribution::fillEqually);
  columns->setAlignment(UIStackViewAlignment::leading);
  // The tuples copy the shared pointers, not the pickers, so the loop configures the very objects
  // that loading and saving use. Both get the same setup and differ only in title and identifier.
  for (const auto& [title, picker, identifier] :
       {std::tuple{"开始时间", startPicker_, "quietHoursStartPicker"},
        std::tuple{"结束时间", endPicker_, "quietHoursEndPicker"}}) {
    auto column = MakeStack(UILayoutConstraintAxis::vertical, 4);
    column->setAlignment(UIStackViewAlignment::leading);
    column->addArrangedSubview(MakeLabel(title, Theme::medium13(), Theme::textPrimary(), 1));
    column->addArrangedSubview(picker);
    picker->heightAnchor().constraintEqualToConstant(kPickerHeight)->setActive(true);
    picker->setDatePickerMode(UIDatePickerMode::time);
    picker->setPreferredDatePickerStyle(UIDatePickerStyle::wheels);
    picker->setLocale("zh_CN");
    picker->setAccessibilityIdentifier(identifier);
    columns->addArrangedSubview(column);
  }
  columns->setTranslatesAutoresizingMaskIntoConstraints(false);
  timeContainer_->addSubview(columns);
  card->addArrangedSubview(timeContainer_);
  // The height is measured once, so this has to follow the loop that fills the columns. Anything
  // added to them later would not be counted in the constant.
  NSLayoutConstraint::activateConstraints({
      columns->leadingAnchor().constraintEqualToAnchor(timeContainer_->leadingAnchor()),
      columns->trailingAnchor().constraintEqualToAnchor(timeContainer_->trailingAnchor()),
      columns->topAnchor().constraintEqualToAnchor(timeContainer_->topAnchor()),
      columns->bottomAnchor().constraintEqualToAnchor(timeContainer_->bottomAnchor()),
      // The container is as high as its columns, whatever its width.
      timeContainer_->heightAnchor().constraintEqualToConstant(
          columns->sizeThatFits({10000, 10000}).height),
  });
}

// Makes the page match the switch, and can be called any number of times. Fading the container
// dims the labels and pickers together, but a view at 0.45 still receives touches, so each picker
// is disabled as well.
void QuorvelQuietHoursViewController::applyEnabledStyling() {
  const bool on = enabledSwitch_->isOn();
  timeContainer_->setAlpha(on ? 1.0 : 0.45);
  startPicker_->setUserInteractionEnabled(on);
  endPicker_->setUserInteractionEnabled(on);
}

// Runs after the switch has changed and does not flip it; calling this directly only reapplies the
// styling.
void QuorvelQuietHoursViewController::toggleQuietHours() { applyEnabledStyling(); }

// Hands all three values over together. An end before the start is passed on as it is, since 1320
// to 480 means 22:00 until 08:00 the next morning.
void QuorvelQuietHoursViewController::saveQuietHours() {
  const bool enabled = enabledSwitch_->isOn();
  // The times are kept even when switched off, so switching on again brings
  // back the last window.
  store()->setQuietHours(enabled, minutesOfDay(startPicker_->date()),
                         minutesOfDay(endPicker_->date()));
  showToast(enabled ? "夜间免打扰已保存" : "夜间免打扰已关闭");
  // Outside a navigation controller there is nothing to pop: the values are still saved and the
  // page stays.
  if (UINavigationController* navigation = navigationController()) {
    navigation->popViewControllerAnimated(true);
  }
}
