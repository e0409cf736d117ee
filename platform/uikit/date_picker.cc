#include "platform/uikit/date_picker.h"

#include <QDateTimeEdit>
#include <QLocale>
#include <chrono>

#include "platform/uikit/native_host.h"

namespace platform::uikit {
namespace {

QDateTimeEdit* MakeEdit(UIView* view) {
  EnsureToolkit();
  auto* edit = new Hosted<QDateTimeEdit>(view);
  edit->setCalendarPopup(true);
  return edit;
}

QDateTime ToQDateTime(dispatch::WallTime t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms);
}

dispatch::WallTime FromQDateTime(const QDateTime& t) {
  return dispatch::WallTime(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

// The widget that draws the view.
QDateTimeEdit* NativeDateEdit(const UIView* view) {
  return NativeAs<QDateTimeEdit>(view->nativeWidget());
}

}  // namespace

UIDatePicker::UIDatePicker()
    : UIControl(ToNative(MakeEdit(this))),
      date_(std::chrono::time_point_cast<dispatch::WallTime::duration>(
          std::chrono::system_clock::now())) {
  QObject::connect(NativeDateEdit(this), &QDateTimeEdit::dateTimeChanged, NativeDateEdit(this),
                   [this](const QDateTime& t) {
                     if (programmatic_ > 0) return;
                     pick(FromQDateTime(t));
                   });
  setDatePickerMode(mode_);
  show();
}

dispatch::WallTime UIDatePicker::clamp(dispatch::WallTime date) const {
  if (minimum_ && date < *minimum_) date = *minimum_;
  if (maximum_ && date > *maximum_) date = *maximum_;
  return date;
}

void UIDatePicker::show() {
  ++programmatic_;
  NativeDateEdit(this)->setDateTime(ToQDateTime(date_));
  --programmatic_;
}

void UIDatePicker::setDate(dispatch::WallTime date, bool) {
  date_ = clamp(date);
  show();
}

void UIDatePicker::pick(dispatch::WallTime date) {
  if (!isEnabled()) return;
  date_ = clamp(date);
  show();
  sendActionsForControlEvents(UIControlEventValueChanged);
}

void UIDatePicker::setDatePickerMode(UIDatePickerMode mode) {
  mode_ = mode;
  switch (mode) {
    case UIDatePickerMode::time:
      NativeDateEdit(this)->setDisplayFormat("HH:mm");
      break;
    case UIDatePickerMode::date:
      NativeDateEdit(this)->setDisplayFormat("yyyy-MM-dd");
      break;
    case UIDatePickerMode::dateAndTime:
      NativeDateEdit(this)->setDisplayFormat("yyyy-MM-dd HH:mm");
      break;
  }
}

void UIDatePicker::setLocale(std::string identifier) {
  locale_ = std::move(identifier);
  NativeDateEdit(this)->setLocale(locale_.empty() ? QLocale::system() : QLocale(ToQString(locale_)));
}

std::string UIDatePicker::displayedText() const { return FromQString(NativeDateEdit(this)->text()); }

void UIDatePicker::setMinimumDate(std::optional<dispatch::WallTime> date) {
  minimum_ = date;
  setDate(date_);
}

void UIDatePicker::setMaximumDate(std::optional<dispatch::WallTime> date) {
  maximum_ = date;
  setDate(date_);
}

}  // namespace platform::uikit
