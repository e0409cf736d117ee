// A press held for minimumPressDuration (on the main queue's clock): began
// then, ended at the release, cancelled when the press is taken away.
#ifndef PLATFORM_UIKIT_LONG_PRESS_GESTURE_RECOGNIZER_H_
#define PLATFORM_UIKIT_LONG_PRESS_GESTURE_RECOGNIZER_H_

#include "platform/dispatch/task_handle.h"
#include "platform/uikit/gesture_recognizer.h"

namespace platform::uikit {

class UILongPressGestureRecognizer : public UIGestureRecognizer {
 public:
  using UIGestureRecognizer::UIGestureRecognizer;
  ~UILongPressGestureRecognizer() override;

  double minimumPressDuration() const { return minimum_; }
  void setMinimumPressDuration(double seconds) { minimum_ = seconds; }

  void touchBegan(CGPoint point) override;
  bool touchEnded(CGPoint point, bool inside) override;
  void touchCancelled() override;

 private:
  double minimum_ = 0.5;
  bool began_ = false;
  dispatch::TaskHandle timer_;
  // Lets a timer that fires after this recognizer is gone do nothing.
  std::shared_ptr<UILongPressGestureRecognizer*> self_ =
      std::make_shared<UILongPressGestureRecognizer*>(this);
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_LONG_PRESS_GESTURE_RECOGNIZER_H_
