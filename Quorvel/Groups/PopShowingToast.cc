/*
 * Changes the navigation stack first, then shows the message on the screen left on top, or on the
 * ending screen when that one cannot show toasts.
 */
#include "Quorvel/Groups/PopShowingToast.h"

#include <memory>
#include <utility>
#include <vector>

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
  // Starts at 1, as the bottom screen has none below it; |below| then stays null and the toast
  // goes to |screen|. The search comes before the pop, which changes the stack.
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

void ReplaceShowingToast(BaseViewController& screen, std::shared_ptr<UIViewController> next,
                         const std::string& message) {
  UINavigationController* navigation = screen.navigationController();
  if (navigation == nullptr) {
    screen.showToast(message);
    return;
  }
  std::vector<std::shared_ptr<UIViewController>> stack;
  for (const auto& shown : navigation->viewControllers()) {
    // The other screens keep their order: a list and a form become the list and |next|, set in one
    // step so that there is a single transition.
    if (shown.get() != &screen) stack.push_back(shown);
  }
  stack.push_back(next);
  navigation->setViewControllers(std::move(stack), true);
  if (auto base = std::dynamic_pointer_cast<BaseViewController>(next)) {
    base->showToast(message);
  } else {
    screen.showToast(message);
  }
}
