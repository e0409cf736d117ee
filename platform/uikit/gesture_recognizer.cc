/*
 * Holds a gesture's actions and state; a subclass reads the touches and reports each step through
 * moveTo(), which runs the actions.
 */
#include "platform/uikit/gesture_recognizer.h"

#include "platform/uikit/view.h"

namespace platform::uikit {

UIGestureRecognizer::UIGestureRecognizer(Action action) {
  if (action) actions_.push_back(std::move(action));
}

void UIGestureRecognizer::addTarget(Action action) {
  if (action) actions_.push_back(std::move(action));
}

void UIGestureRecognizer::setEnabled(bool enabled) {
  // Cancelled before enabled_ drops, so touchCancelled() still finds the recognizer enabled.
  if (!enabled && enabled_) touchCancelled();
  enabled_ = enabled;
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
  if (view_ == nullptr) return location_;
  if (view == nullptr || view == view_) return location_;
  CGPoint in_window = view_->convertPoint(location_, nullptr);
  CGPoint origin = view->convertPoint({0, 0}, nullptr);
  // Both points are in the window: a touch at (50, 80) and a view at (20, 30) give (30, 50).
  return {in_window.x - origin.x, in_window.y - origin.y};
}

void UIGestureRecognizer::moveTo(UIGestureRecognizerState state) {
  // Set first, so the actions read the new state.
  state_ = state;
  if (state == UIGestureRecognizerState::failed || state == UIGestureRecognizerState::possible) {
    return;
  }
  // An action may drop the view and with it this recognizer.
  auto actions = actions_;
  for (auto& action : actions) action(*this);
}

}  // namespace platform::uikit
