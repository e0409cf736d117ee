// The navigation stack of every part of the app (the tabs, the login screen,
// presented stacks): the theme's bar, a back button without the previous
// title, the tab bar hidden on every pushed screen, and the swipe back only
// where there is something to go back to.
#ifndef QUORVEL_APPSHELL_BASENAVIGATIONCONTROLLER_H_
#define QUORVEL_APPSHELL_BASENAVIGATIONCONTROLLER_H_

#include <memory>

#include "platform/uikit/navigation_controller.h"

class BaseNavigationController : public platform::uikit::UINavigationController {
 public:
  using UINavigationController::UINavigationController;

  void viewDidLoad() override;
  void pushViewController(std::shared_ptr<platform::uikit::UIViewController> controller,
                          bool animated) override;
  bool interactivePopGestureShouldBegin() const override;
};

#endif  // QUORVEL_APPSHELL_BASENAVIGATIONCONTROLLER_H_
