// A view that sends actions for events (a release inside it, a value change,
// editing). A disabled control sends none and ignores presses.
#ifndef PLATFORM_UIKIT_CONTROL_H_
#define PLATFORM_UIKIT_CONTROL_H_

#include <functional>
#include <vector>

#include "platform/uikit/view.h"

namespace platform::uikit {

enum UIControlEvents : unsigned {
  UIControlEventTouchDown = 1 << 0,
  UIControlEventTouchUpInside = 1 << 6,
  UIControlEventValueChanged = 1 << 12,
  UIControlEventPrimaryActionTriggered = 1 << 13,
  UIControlEventEditingDidBegin = 1 << 16,
  UIControlEventEditingChanged = 1 << 17,
  UIControlEventEditingDidEnd = 1 << 18,
  UIControlEventEditingDidEndOnExit = 1 << 19,
};

enum UIControlState : unsigned {
  UIControlStateNormal = 0,
  UIControlStateHighlighted = 1 << 0,
  UIControlStateDisabled = 1 << 1,
  UIControlStateSelected = 1 << 2,
};

class UIControl : public UIView {
 public:
  using Action = std::function<void()>;

  void addAction(unsigned events, Action action);
  void removeAllActions();
  // Runs the actions registered for any of |events|, unless disabled.
  void sendActionsForControlEvents(unsigned events);

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  unsigned state() const;

 protected:
  UIControl(NativeWidget* widget, NativeWidget* content = nullptr);
  virtual void stateDidChange() {}

 private:
  struct Registered {
    unsigned events;
    Action action;
  };
  std::vector<Registered> actions_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_CONTROL_H_
