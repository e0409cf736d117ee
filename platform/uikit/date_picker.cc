/*
 * Keeps one date within optional bounds and shows it in a Qt date-time field that a person can
 * edit. date_ holds the value, and show() writes it to the field. An edit goes from the field's
 * dateTimeChanged signal to pick(), which clamps it, writes it back and sends value-changed;
 * setDate() does the same without sending. Writing the field can raise that signal too, so
 * programmatic_ marks such writes. Focus runs both ways between the field and the view's
 * first-responder state.
 */
#include "platform/uikit/date_picker.h"

#include <QDateTimeEdit>
#include <QLocale>
#include <chrono>

#include "platform/graphics/font.h"
#include "platform/uikit/native_host.h"

namespace platform::uikit {
namespace {

// Reports the field's keyboard focus to the picker. owner_ is a plain pointer, used only while
// hostedView() is not null.
class DateEdit : public Hosted<QDateTimeEdit> {
 public:
  explicit DateEdit(UIDatePicker* view) : Hosted<QDateTimeEdit>(view), owner_(view) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
    Hosted<QDateTimeEdit>::focusInEvent(event);
    // The part at the caret is chosen: typed digits replace it.
    setSelectedSection(currentSection());
    if (hostedView() != nullptr) owner_->nativeFocusChanged(true);
  }
  void focusOutEvent(QFocusEvent* event) override {
    Hosted<QDateTimeEdit>::focusOutEvent(event);
    // A popup or another window takes the focus for a while; the picker stays first responder
    // through both.
    if (hostedView() != nullptr && event->reason() != Qt::PopupFocusReason &&
        event->reason() != Qt::ActiveWindowFocusReason) {
      owner_->nativeFocusChanged(false);
    }
  }

 private:
  UIDatePicker* owner_;
};

QDateTimeEdit* MakeEdit(UIDatePicker* view) {
  // Runs from the base-class initializer, when the picker's own members are not built yet, so
  // nothing here may read them.
  EnsureToolkit();
  auto* edit = new DateEdit(view);
  // The view's rounded fill shows through; the parts stand in the middle.
  // The keys step them, and for a mouse the arrows at the right edge do.
  edit->setFrame(false);
  edit->setAlignment(Qt::AlignCenter);
  edit->setStyleSheet("QDateTimeEdit { background: transparent; }");
  edit->setFocusPolicy(Qt::StrongFocus);
  return edit;
}

QDateTime ToQDateTime(dispatch::WallTime t) {
  // The field drops anything finer than a millisecond, while date_ keeps it.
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
  setPreferredDatePickerStyle(style_);
  setCornerRadius(10);
  setBackgroundColor(
      UIColor::dynamic(UIColor::fromHex(0x767680, 0.12), UIColor::fromHex(0x767680, 0.24)));
  show();
}

void UIDatePicker::setPreferredDatePickerStyle(UIDatePickerStyle style) {
  style_ = style;
  // Wheels fill a tall frame: the parts are drawn larger in it.
  const bool wheels = style == UIDatePickerStyle::wheels;
  NativeDateEdit(this)->setFont(
      ToQFont(UIFont::systemFont(wheels ? 22 : 17, UIFontWeight::medium)));
}

void UIDatePicker::nativeFocusChanged(bool focused) {
  if (focused) {
    becomeFirstResponder();
  } else {
    resignFirstResponder();
  }
}

void UIDatePicker::didBecomeFirstResponder() {
  // When the field took the focus first it already has it, and is not asked again.
  if (!NativeDateEdit(this)->hasFocus()) NativeDateEdit(this)->setFocus(Qt::OtherFocusReason);
}

void UIDatePicker::didResignFirstResponder() {
  if (NativeDateEdit(this)->hasFocus()) NativeDateEdit(this)->clearFocus();
}

dispatch::WallTime UIDatePicker::clamp(dispatch::WallTime date) const {
  // With the minimum above the maximum, the maximum wins: bounds of 15:00 and 12:00 turn 10:00
  // into 15:00 and then into 12:00.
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
  // Written back because clamping may have changed it: with a maximum of 18:00, a typed 19:00
  // becomes 18:00 in the field. date_ is set before the actions run, so they read the new value.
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
  NativeDateEdit(this)->setLocale(locale_.empty() ? QLocale::system()
                                                  : QLocale(ToQString(locale_)));
}

std::string UIDatePicker::displayedText() const {
  return FromQString(NativeDateEdit(this)->text());
}

void UIDatePicker::setMinimumDate(std::optional<dispatch::WallTime> date) {
  minimum_ = date;
  // Setting the date again pulls it inside the new bound; lifting the bound later does not bring
  // the old date back.
  setDate(date_);
}

void UIDatePicker::setMaximumDate(std::optional<dispatch::WallTime> date) {
  maximum_ = date;
  setDate(date_);
}

}  // namespace platform::uikit
