// Recognises a gesture from the presses and releases on its view and calls
// its actions as the gesture's state changes.
#ifndef PLATFORM_UIKIT_GESTURE_RECOGNIZER_H_
#define PLATFORM_UIKIT_GESTURE_RECOGNIZER_H_

#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/geometry.h"

namespace platform::uikit {

class UIView;
class UIGestureRecognizer;

class UIGestureRecognizerDelegate {
 public:
  virtual ~UIGestureRecognizerDelegate() = default;
  // |touched| is the deepest view under the touch; false: the recognizer
  // does not see this touch at all.
  virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, UIView& /*touched*/) {
    return true;
  }
};

enum class UIGestureRecognizerState { possible, began, changed, ended, cancelled, failed };

class UIGestureRecognizer {
 public:
  using Action = std::function<void(UIGestureRecognizer&)>;

  explicit UIGestureRecognizer(Action action = nullptr);
  virtual ~UIGestureRecognizer() = default;

  void addTarget(Action action);
  UIGestureRecognizerState state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  // When set, a recognised gesture keeps the view's own release (a button's
  // action) from happening.
  bool cancelsTouchesInView() const { return cancels_touches_; }
  void setCancelsTouchesInView(bool cancels) { cancels_touches_ = cancels; }
  UIView* view() const { return view_; }
  std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<UIGestureRecognizerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  // Where the touch is, in |view|'s points (the recognizer's view when null).
  CGPoint locationInView(const UIView* view) const;

  // Called by the view. touchEnded returns whether the gesture was recognised.
  void attach(UIView* view) { view_ = view; }
  virtual void touchBegan(CGPoint point) = 0;
  virtual bool touchEnded(CGPoint point, bool inside) = 0;
  virtual void touchCancelled() = 0;

 protected:
  void moveTo(UIGestureRecognizerState state);
  CGPoint location_;

 private:
  std::vector<Action> actions_;
  UIGestureRecognizerState state_ = UIGestureRecognizerState::possible;
  UIView* view_ = nullptr;
  std::weak_ptr<UIGestureRecognizerDelegate> delegate_;
  bool enabled_ = true;
  bool cancels_touches_ = true;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_GESTURE_RECOGNIZER_H_
