/*
 * Turns a press and its release into one tap: touchBegan arms the recognizer, and a release or a
 * cancel disarms it.
 */
#include "platform/uikit/tap_gesture_recognizer.h"

namespace platform::uikit {

void UITapGestureRecognizer::touchBegan(CGPoint point) {
  location_ = point;
  tracking_ = true;
}

bool UITapGestureRecognizer::touchEnded(CGPoint point, bool inside) {
  if (!tracking_) return false;
  tracking_ = false;
  location_ = point;
  if (!inside) {
    moveTo(UIGestureRecognizerState::failed);
    moveTo(UIGestureRecognizerState::possible);
    return false;
  }
  moveTo(UIGestureRecognizerState::ended);
  // Back to possible at once, so the next press starts afresh.
  moveTo(UIGestureRecognizerState::possible);
  return true;
}

void UITapGestureRecognizer::touchCancelled() { tracking_ = false; }

}  // namespace platform::uikit
