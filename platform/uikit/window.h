// The app's window: a top-level view holding the root view controller's view
// and, above it, whatever that controller presents. On the desktop it opens
// at a phone's size, and a person can resize it down to a small phone's;
// the screens follow its size. Escape (or Alt+Left) goes back one step.
// Home, End, Page Up and Page Down scroll a list (see scrollViewForKeys).
#ifndef PLATFORM_UIKIT_WINDOW_H_
#define PLATFORM_UIKIT_WINDOW_H_

#include <memory>

#include "platform/uikit/view.h"

namespace platform::uikit {

class UIScrollView;
class UIViewController;

class UIWindow : public UIView {
 public:
  // A phone screen's size in points.
  static constexpr CGRect kDefaultFrame{0, 0, 390, 844};
  // The smallest size a person can give it.
  static constexpr CGSize kMinimumSize{360, 640};

  explicit UIWindow(CGRect frame = kDefaultFrame);
  ~UIWindow() override;

  UIWindow* window() const override { return const_cast<UIWindow*>(this); }

  const std::shared_ptr<UIViewController>& rootViewController() const { return root_; }
  // Replaces the root; the old root and everything it presented go away.
  void setRootViewController(std::shared_ptr<UIViewController> root);
  void makeKeyAndVisible();
  bool isKeyWindow() const;
  bool isVisible() const { return visible_; }
  static UIWindow* keyWindow();

  // The controller on top: the last one presented, else the root; inside it
  // the top of a navigation stack or the selected tab is not looked into.
  std::shared_ptr<UIViewController> topPresentedViewController() const;
  // Escape: dismiss an alert by its cancel action, else pop, else dismiss.
  void goBack();
  // Where Home, End, Page Up and Page Down go when nothing with the keyboard
  // takes them: the list around what has it, else the largest list shown on
  // top; none when nothing shown can scroll.
  UIScrollView* scrollViewForKeys() const;

  void layoutSubviews() override;

 private:
  std::shared_ptr<UIViewController> root_;
  bool visible_ = false;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_WINDOW_H_
