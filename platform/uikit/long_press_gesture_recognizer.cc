/*
 * Decides between a tap and a long press by racing a main-queue timer against the release; only a
 * press whose timer fired first reports states.
 */
#include "platform/uikit/long_press_gesture_recognizer.h"

#include <memory>

#include "platform/dispatch/global_queues.h"

namespace platform::uikit {

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() { timer_.Cancel(); }

void UILongPressGestureRecognizer::touchBegan(CGPoint point) {
  location_ = point;
  began_ = false;
  timer_.Cancel();
  std::weak_ptr<UILongPressGestureRecognizer*> weak = self_;
  // The duration is read here, so changing it mid-press affects only the next touch.
  timer_ = dispatch::MainQueue().AsyncAfter(dispatch::Seconds(minimum_), [weak] {
    auto self = weak.lock();
    if (!self) return;
    (*self)->began_ = true;
    (*self)->moveTo(UIGestureRecognizerState::began);
  });
}

bool UILongPressGestureRecognizer::touchEnded(CGPoint point, bool) {
  timer_.Cancel();
  location_ = point;
  // Released before the timer fired: no state is reported, and false tells the caller the press
  // was not recognized.
  if (!began_) return false;
  began_ = false;
  moveTo(UIGestureRecognizerState::ended);
  moveTo(UIGestureRecognizerState::possible);
  return true;
}

void UILongPressGestureRecognizer::touchCancelled() {
  timer_.Cancel();
  if (!began_) return;
  began_ = false;
  moveTo(UIGestureRecognizerState::cancelled);
  moveTo(UIGestureRecognizerState::possible);
}

}  // namespace platform::uikit
