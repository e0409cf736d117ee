#include "Quorvel/AppShell/BaseNavigationController.h"

#include "Quorvel/AppShell/Theme.h"

using namespace platform::uikit;

void BaseNavigationController::viewDidLoad() {
  UINavigationController::viewDidLoad();
  // The toolkit's bar takes its look from the view: the surface behind it,
  // the primary text colour for its items and title.
  navigationBar()->setTintColor(Theme::textPrimary());
  navigationBar()->setBackgroundColor(Theme::surface());
}

void BaseNavigationController::pushViewController(std::shared_ptr<UIViewController> controller,
                                                  bool animated) {
  if (controller && !viewControllers().empty()) {
    viewControllers().back()->navigationItem().setBackButtonDisplayMode(
        UINavigationItemBackButtonDisplayMode::minimal);
    controller->setHidesBottomBarWhenPushed(true);
  }
  UINavigationController::pushViewController(std::move(controller), animated);
}

bool BaseNavigationController::interactivePopGestureShouldBegin() const {
  return viewControllers().size() > 1;
}
