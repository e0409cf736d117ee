// Inside the toolkit only: how a table reads a person's presses on its rows.
// A press and release in place is a tap on the row under it. A press held
// for kLongPressSeconds (on the main queue's clock) opens the menu of the row
// it is held on, there; the release that follows does nothing more. A press
// released at least kSwipeFraction of the table's width to the side, and
// more sideways than up or down, swipes the row it began on: towards the
// trailing edge for its leading actions, towards the leading edge for its
// trailing ones.
#ifndef PLATFORM_UIKIT_TABLE_ROW_GESTURE_RECOGNIZER_H_
#define PLATFORM_UIKIT_TABLE_ROW_GESTURE_RECOGNIZER_H_

#include <memory>

#include "platform/dispatch/task_handle.h"
#include "platform/uikit/gesture_recognizer.h"

namespace platform::uikit {

class UITableView;

class UITableRowGestureRecognizer : public UIGestureRecognizer {
 public:
  static constexpr double kLongPressSeconds = 0.5;
  static constexpr double kSwipeFraction = 0.4;

  // |table| owns the recognizer and outlives it.
  explicit UITableRowGestureRecognizer(UITableView* table);
  ~UITableRowGestureRecognizer() override;

  void touchBegan(CGPoint point) override;
  bool touchEnded(CGPoint point, bool inside) override;
  void touchCancelled() override;

 private:
  void held();

  UITableView* table_;
  CGPoint start_;
  bool tracking_ = false;
  // The held press opened a menu: its release is spent.
  bool opened_menu_ = false;
  dispatch::TaskHandle timer_;
  // Lets a timer that fires after this recognizer is gone do nothing.
  std::shared_ptr<UITableRowGestureRecognizer*> self_ =
      std::make_shared<UITableRowGestureRecognizer*>(this);
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TABLE_ROW_GESTURE_RECOGNIZER_H_
