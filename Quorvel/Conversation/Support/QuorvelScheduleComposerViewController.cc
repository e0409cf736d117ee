/*
 * Builds the sheet for a new schedule entry and turns what its fields hold into a QuorvelSchedule.
 * The constructor only creates the controls; viewDidLoad styles them, gives the date picker its
 * limits and stacks the rows in the scroll view. The sheet's buttons and the fields' return key
 * lead back here: createTapped either raises an alert or hands the entry to onCreate and closes,
 * while cancelTapped just closes. The controls are the only store of the input, so an entry is
 * what they hold at the moment of the tap.
 */
#include "Quorvel/Conversation/Support/QuorvelScheduleComposerViewController.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/QuorvelComposerForm.h"
#include "platform/dispatch/global_queues.h"
#include "platform/foundation/uuid.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"

namespace ui = platform::uikit;

namespace {

std::shared_ptr<ui::UILabel> RowLabel(const std::string& text) {
  auto label = std::make_shared<ui::UILabel>();
  label->setText(text);
  label->setFont(Theme::medium12());
  label->setTextColor(Theme::textSecondary());
  return label;
}

// Milliseconds, like the start it is added to: 60 * 60 * 1000.
constexpr int64_t kOneHourMillis = 3600000;

}  // namespace

// Members are initialised in the order the header declares them, so contentStack_ must stay ahead
// of scrollView_, which takes it as its argument.
QuorvelScheduleComposerViewController::QuorvelScheduleComposerViewController()
    : contentStack_(std::make_shared<ui::UIStackView>()),
      scrollView_(std::make_shared<QuorvelFormScrollView>(contentStack_)),
      titleField_(std::make_shared<ui::UITextField>()),
      locationField_(std::make_shared<ui::UITextField>()),
      noteField_(std::make_shared<ui::UITextField>()),
      startDatePicker_(std::make_shared<ui::UIDatePicker>()) {}

void QuorvelScheduleComposerViewController::viewDidLoad() {
  // The button handlers hold the form weakly: they do not keep it alive, and a tap that comes
  // after it is gone does nothing.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  auto self = [weak] {
    return std::static_pointer_cast<QuorvelScheduleComposerViewController>(weak.lock());
  };
  QuorvelSetUpComposerSheet(
      *this, "创建日程", scrollView_,
      [self] {
        if (auto form = self()) form->cancelTapped();
      },
      [self] {
        if (auto form = self()) form->createTapped();
      });

  // An aliasing pointer: it shares ownership with the form but points at its delegate base.
  // shared_from_this requires that a shared_ptr already owns the form when the view loads.
  auto delegate = std::shared_ptr<ui::UITextFieldDelegate>(
      shared_from_this(), static_cast<ui::UITextFieldDelegate*>(this));
  QuorvelStyleComposerField(*titleField_, 12, delegate);
  titleField_->setPlaceholder("例如：产品评审");
  titleField_->setAccessibilityIdentifier("scheduleComposerTitle");
  QuorvelStyleComposerField(*locationField_, 12, delegate);
  locationField_->setPlaceholder("例如：会议室 A 或线上会议链接");
  locationField_->setAccessibilityIdentifier("scheduleComposerLocation");
  QuorvelStyleComposerField(*noteField_, 12, delegate);
  noteField_->setPlaceholder("补充说明");
  noteField_->setAccessibilityIdentifier("scheduleComposerNote");

  // One clock reading serves both the minimum and the default, so they lie exactly an hour apart:
  // opened at 10:02:37, the picker is set to 11:02:37.
  const platform::dispatch::WallTime now = platform::dispatch::MainQueue().clock().WallNow();
  startDatePicker_->setDatePickerMode(ui::UIDatePickerMode::dateAndTime);
  startDatePicker_->setPreferredDatePickerStyle(ui::UIDatePickerStyle::wheels);
  startDatePicker_->setMinuteInterval(5);
  startDatePicker_->setTintColor(Theme::accent());
  startDatePicker_->setAccessibilityIdentifier("scheduleComposerStartDate");
  // Fixed while the form stays open.
  startDatePicker_->setMinimumDate(now);
  startDatePicker_->setDate(now + std::chrono::hours(1));

  auto hint = std::make_shared<ui::UILabel>();
  hint->setText("结束时间默认为开始时间后 1 小时");
  hint->setFont(Theme::regular12());
  hint->setTextColor(Theme::textTertiary());
  hint->setNumberOfLines(0);

  contentStack_->setAxis(ui::UILayoutConstraintAxis::vertical);
  contentStack_->setSpacing(16);
  // The list order is the order on screen, each label directly above its control. The element type
  // is spelled out because labels, fields and the picker share only a base class.
  for (const auto& row : std::vector<std::shared_ptr<ui::UIView>>{
           RowLabel("日程标题"), titleField_, RowLabel("开始时间"), startDatePicker_,
           RowLabel("地点（可选）"), locationField_, RowLabel("备注（可选）"), noteField_, hint}) {
    contentStack_->addArrangedSubview(row);
  }
  ui::NSLayoutConstraint::activateConstraints({
      titleField_->heightAnchor().constraintEqualToConstant(48),
      startDatePicker_->heightAnchor().constraintEqualToConstant(150),
      locationField_->heightAnchor().constraintEqualToConstant(48),
      noteField_->heightAnchor().constraintEqualToConstant(48),
  });
}

// Fields are told apart by address. Return leads from title to picker and from location to note,
// and on the note it ends editing.
bool QuorvelScheduleComposerViewController::textFieldShouldReturn(ui::UITextField& field) {
  if (&field == titleField_.get()) {
    startDatePicker_->becomeFirstResponder();
  } else if (&field == locationField_.get()) {
    noteField_->becomeFirstResponder();
  } else if (&field == noteField_.get()) {
    view()->endEditing(true);
  }
  return true;
}

void QuorvelScheduleComposerViewController::createTapped() {
  const int64_t start = std::chrono::duration_cast<std::chrono::milliseconds>(
                            startDatePicker_->date().time_since_epoch())
                            .count();
  // A picker at 1700000000.999 s gives start 1700000000999 and end 1700003600999.
  const int64_t end = start + kOneHourMillis;
  const std::string id = QuorvelTrimmed(platform::foundation::NewUuidString());
  const std::string title = QuorvelTrimmed(titleField_->text());
  // The title is tested after trimming, so one of blanks and newlines counts as empty. Returning
  // here leaves the form and its text as they were.
  if (id.empty() || title.empty() || start <= 0) {
    QuorvelShowIncompleteAlert(*this, "请输入日程标题。");
    return;
  }
  // Values are matched by position, so their order must follow the fields of QuorvelSchedule. An
  // untouched place or note goes in as an empty string.
  QuorvelSchedule schedule{id,
                           title,
                           start,
                           end,
                           QuorvelTrimmed(locationField_->text()),
                           QuorvelTrimmed(noteField_->text())};
  // The handler runs before the dismissal starts; with none set, the form still closes.
  if (onCreate) onCreate(schedule);
  dismiss(true);
}

void QuorvelScheduleComposerViewController::cancelTapped() { dismiss(true); }
