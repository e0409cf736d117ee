#include "Quorvel/Groups/PopShowingToast.h"

#include <memory>

#include "Quorvel/AppShell/BaseViewController.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;

void PopShowingToast(BaseViewController& screen, const std::string& message) {
  UINavigationController* navigation = screen.navigationController();
  if (navigation == nullptr) {
    screen.showToast(message);
    return;
  }
  std::shared_ptr<UIViewController> below;
  const auto& stack = navigation->viewControllers();
  for (size_t i = 1; i < stack.size(); ++i) {
    if (stack[i].get() == &screen) below = stack[i - 1];
  }
  navigation->popViewControllerAnimated(true);
  if (auto base = std::dynamic_pointer_cast<BaseViewController>(below)) {
    base->showToast(message);
  } else {
    screen.showToast(message);
  }
}
