/*
 * Decides on release what a press on a table was. touchBegan notes the start and arms the
 * long-press timer, whose held() may open the row's menu. touchEnded stops the timer and then
 * tests in order for a spent press, a swipe and a tap.
 */
#include "platform/uikit/table_row_gesture_recognizer.h"

#include <cmath>

#include "platform/dispatch/global_queues.h"
#include "platform/uikit/table_row_actions.h"
#include "platform/uikit/table_view.h"

namespace platform::uikit {

UITableRowGestureRecognizer::UITableRowGestureRecognizer(UITableView* table) : table_(table) {}

UITableRowGestureRecognizer::~UITableRowGestureRecognizer() { timer_.Cancel(); }

void UITableRowGestureRecognizer::touchBegan(CGPoint point) {
  location_ = point;
  start_ = point;
  tracking_ = true;
  opened_menu_ = false;
  timer_.Cancel();
  std::weak_ptr<UITableRowGestureRecognizer*> weak = self_;
  timer_ = dispatch::MainQueue().AsyncAfter(dispatch::Seconds(kLongPressSeconds), [weak] {
    if (auto self = weak.lock()) (*self)->held();
  });
}

void UITableRowGestureRecognizer::held() {
  if (!tracking_) return;
  // If no menu opened, this stays false and the release can still be a swipe or a tap.
  opened_menu_ = table_->contextMenuRequested(start_);
}

bool UITableRowGestureRecognizer::touchEnded(CGPoint point, bool inside) {
  timer_.Cancel();
  location_ = point;
  if (!tracking_) return false;
  tracking_ = false;
  if (opened_menu_) {
    opened_menu_ = false;
    return true;
  }
  const double dx = point.x - start_.x;
  const double dy = point.y - start_.y;
  // In a table 390 wide a swipe needs at least 156 sideways.
  if (std::abs(dx) >= kSwipeFraction * table_->bounds().width && std::abs(dx) > std::abs(dy)) {
    if (auto row = VisibleRowAt(*table_, start_)) SwipeRow(*table_, *row, dx > 0, start_);
    return true;
  }
  if (!inside) return false;
  // Passing through ended and back to possible leaves the recognizer ready for the next press.
  moveTo(UIGestureRecognizerState::ended);
  moveTo(UIGestureRecognizerState::possible);
  table_->nativeClick(point);
  return false;
}

void UITableRowGestureRecognizer::touchCancelled() {
  timer_.Cancel();
  tracking_ = false;
  opened_menu_ = false;
}

}  // namespace platform::uikit
