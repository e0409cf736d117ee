// Picks a date, a time or both, within optional bounds; a person's change
// sends value-changed.
#ifndef PLATFORM_UIKIT_DATE_PICKER_H_
#define PLATFORM_UIKIT_DATE_PICKER_H_

#include <optional>
#include <string>

#include "platform/dispatch/clock.h"
#include "platform/uikit/control.h"

namespace platform::uikit {

enum class UIDatePickerMode { time, date, dateAndTime };
// The desktop draws every style as one field of the date's parts on a
// rounded fill, the wheels larger; a person types digits into the part at
// the caret or steps it with the arrow keys or the arrows at its edge.
enum class UIDatePickerStyle { automatic, wheels, compact, inlineStyle };

class UIDatePicker : public UIControl {
 public:
  UIDatePicker();

  dispatch::WallTime date() const { return date_; }
  // Clamped to the bounds; sends nothing.
  void setDate(dispatch::WallTime date, bool animated = false);
  // As a person's choice: clamps, sets and sends value-changed.
  void pick(dispatch::WallTime date);
  UIDatePickerMode datePickerMode() const { return mode_; }
  void setDatePickerMode(UIDatePickerMode mode);
  UIDatePickerStyle preferredDatePickerStyle() const { return style_; }
  void setPreferredDatePickerStyle(UIDatePickerStyle style);
  // A locale identifier such as "zh_CN"; the system's when empty.
  const std::string& locale() const { return locale_; }
  void setLocale(std::string identifier);
  void setMinimumDate(std::optional<dispatch::WallTime> date);
  void setMaximumDate(std::optional<dispatch::WallTime> date);
  // Minutes between choices of the time wheels.
  void setMinuteInterval(int minutes) { minute_interval_ = minutes; }
  int minuteInterval() const { return minute_interval_; }
  CGSize sizeThatFits(CGSize size) const override { return {size.width, 36}; }
  // The date as shown, in the mode's fields and the local time zone.
  std::string displayedText() const override;
  bool canBecomeFirstResponder() const override { return isEnabled(); }
  // Toolkit call: the widget took or lost the keyboard.
  void nativeFocusChanged(bool focused);

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  dispatch::WallTime clamp(dispatch::WallTime date) const;
  void show();

  dispatch::WallTime date_;
  std::optional<dispatch::WallTime> minimum_;
  std::optional<dispatch::WallTime> maximum_;
  UIDatePickerMode mode_ = UIDatePickerMode::dateAndTime;
  int minute_interval_ = 1;
  UIDatePickerStyle style_ = UIDatePickerStyle::automatic;
  std::string locale_;
  int programmatic_ = 0;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_DATE_PICKER_H_
