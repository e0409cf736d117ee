// A press released inside the view.
#ifndef PLATFORM_UIKIT_TAP_GESTURE_RECOGNIZER_H_
#define PLATFORM_UIKIT_TAP_GESTURE_RECOGNIZER_H_

#include "platform/uikit/gesture_recognizer.h"

namespace platform::uikit {

class UITapGestureRecognizer : public UIGestureRecognizer {
 public:
  using UIGestureRecognizer::UIGestureRecognizer;

  void touchBegan(CGPoint point) override;
  // Returns true only for a release |inside| that follows a touchBegan not yet cancelled; a second
  // release without a new press returns false.
  bool touchEnded(CGPoint point, bool inside) override;
  void touchCancelled() override;

 private:
  // Set from touchBegan until the release or cancel.
  bool tracking_ = false;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TAP_GESTURE_RECOGNIZER_H_
