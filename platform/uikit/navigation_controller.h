// A stack of screens under a navigation bar. The bar shows the top screen's
// navigation item, with a back button ("navigationBarBackButton") unless the
// item hides it or replaces it with left items. Pushing and popping make the
// appearance calls of both screens, with isMovingToParentViewController and
// isMovingFromParentViewController set during them.
#ifndef PLATFORM_UIKIT_NAVIGATION_CONTROLLER_H_
#define PLATFORM_UIKIT_NAVIGATION_CONTROLLER_H_

#include <memory>
#include <vector>

#include "platform/uikit/view_controller.h"

namespace platform::uikit {

class UILabel;

class UINavigationController : public UIViewController {
 public:
  static constexpr double kBarHeight = 44;

  explicit UINavigationController(std::shared_ptr<UIViewController> root = nullptr);

  virtual void pushViewController(std::shared_ptr<UIViewController> controller, bool animated);
  // Null when the stack holds one screen or none.
  std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
  // The screens popped, top first; empty when |controller| is not in the stack.
  std::vector<std::shared_ptr<UIViewController>> popToViewController(
      const std::shared_ptr<UIViewController>& controller, bool animated);
  std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
  void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers,
                          bool animated);
  const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
  std::shared_ptr<UIViewController> topViewController() const;
  // What the top screen presents, else the top screen.
  std::shared_ptr<UIViewController> visibleViewController() const;

  bool isNavigationBarHidden() const { return bar_hidden_; }
  void setNavigationBarHidden(bool hidden, bool animated);
  const std::shared_ptr<UIView>& navigationBar() const { return bar_; }
  // Whether the edge swipe (and Alt+Left) may go back: more than one screen.
  virtual bool interactivePopGestureShouldBegin() const { return stack_.size() > 1; }
  // The edge swipe back, when interactivePopGestureShouldBegin allows it.
  bool swipeBack();

  void loadView() override;
  UIViewController* visibleChildViewController() override;
  bool handleBackKey() override;

 protected:
  std::vector<UIViewController*> childrenForAppearance() override;

 private:
  void layoutContent();
  void rebuildBar();
  void showOnly(const std::shared_ptr<UIViewController>& controller);
  // Moves from the current top to |to|, which becomes the top; |leaving| are
  // taken out of the stack once the transition ends.
  void transition(std::shared_ptr<UIViewController> from, std::shared_ptr<UIViewController> to,
                  std::vector<std::shared_ptr<UIViewController>> leaving, bool pushing,
                  bool animated);

  std::vector<std::shared_ptr<UIViewController>> stack_;
  std::shared_ptr<UIView> bar_;
  std::shared_ptr<UIView> content_;
  // The top screen's search bar, shown below the navigation bar.
  std::shared_ptr<UIView> search_bar_;
  bool bar_hidden_ = false;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_NAVIGATION_CONTROLLER_H_
