// The settings page "夜间免打扰": a switch and the start and end times of the
// daily quiet window. It reads the store's quiet hours once, when it loads,
// and writes them only when "保存" is tapped; leaving by the back button
// keeps nothing.
#ifndef QUORVEL_PROFILE_QUORVELQUIETHOURSVIEWCONTROLLER_H_
#define QUORVEL_PROFILE_QUORVELQUIETHOURSVIEWCONTROLLER_H_

#include <cstdint>
#include <memory>

#include "Quorvel/AppShell/BaseViewController.h"
#include "platform/dispatch/clock.h"
#include "platform/uikit/date_picker.h"
#include "platform/uikit/switch.h"

class QuorvelQuietHoursViewController : public BaseViewController {
 public:
  explicit QuorvelQuietHoursViewController(std::shared_ptr<QuorvelSessionStore> store);

  void viewDidLoad() override;

  // Dims the times and lets the pickers take touches only while on.
  void toggleQuietHours();
  void saveQuietHours();

  // Today at |minutes| after local midnight; now when no such time exists.
  static platform::dispatch::WallTime dateForMinutes(int64_t minutes);
  // Hour * 60 + minute of |date| in the local time zone, within 0...1439.
  static int64_t minutesOfDay(platform::dispatch::WallTime date);

 private:
  void buildPage();
  void applyEnabledStyling();

  std::shared_ptr<platform::uikit::UISwitch> enabledSwitch_;
  std::shared_ptr<platform::uikit::UIDatePicker> startPicker_;
  std::shared_ptr<platform::uikit::UIDatePicker> endPicker_;
  std::shared_ptr<platform::uikit::UIView> timeContainer_;
};

#endif  // QUORVEL_PROFILE_QUORVELQUIETHOURSVIEWCONTROLLER_H_
