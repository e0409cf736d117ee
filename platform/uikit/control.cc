/*
 * Keeps a control's state flags and its list of actions, and runs the actions whose event mask
 * overlaps the events sent. A setter that really changes a flag calls stateDidChange(), where
 * subclasses redraw.
 */
#include "platform/uikit/control.h"

#include <QWidget>

#include "platform/uikit/native_widget_qt.h"

namespace platform::uikit {

UIControl::UIControl(NativeWidget* widget, NativeWidget* content) : UIView(widget, content) {}

void UIControl::addAction(unsigned events, Action action) {
  // Calling an empty function would throw, so it is never stored.
  if (action) actions_.push_back({events, std::move(action)});
}

void UIControl::removeAllActions() { actions_.clear(); }

void UIControl::sendActionsForControlEvents(unsigned events) {
  if (!enabled_) return;
  // An action may release this control: keep it and the list alive.
  std::shared_ptr<UIView> keep = weak_from_this().lock();
  // Iterating a copy lets an action add or remove actions; the change counts from the next send.
  auto actions = actions_;
  for (auto& registered : actions) {
    if (registered.events & events) registered.action();
  }
}

void UIControl::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  ToQWidget(nativeWidget())->setEnabled(enabled);
  stateDidChange();
}

void UIControl::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  stateDidChange();
}

void UIControl::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  stateDidChange();
}

// The flags combine: disabled and selected give 2 | 4 = 6.
unsigned UIControl::state() const {
  unsigned s = UIControlStateNormal;
  if (!enabled_) s |= UIControlStateDisabled;
  if (selected_) s |= UIControlStateSelected;
  if (highlighted_) s |= UIControlStateHighlighted;
  return s;
}

}  // namespace platform::uikit
