// The menu a long press (a right click on the desktop) opens on a row:
// titled actions, some destructive, each with a handler.
#ifndef PLATFORM_UIKIT_CONTEXT_MENU_H_
#define PLATFORM_UIKIT_CONTEXT_MENU_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/image.h"

namespace platform::uikit {

class UIAction {
 public:
  using Handler = std::function<void(UIAction&)>;
  static std::shared_ptr<UIAction> make(std::string title, std::shared_ptr<UIImage> image,
                                        Handler handler, bool destructive = false) {
    auto action = std::make_shared<UIAction>();
    action->title = std::move(title);
    action->image = std::move(image);
    action->handler = std::move(handler);
    action->destructive = destructive;
    return action;
  }
  std::string title;
  std::shared_ptr<UIImage> image;
  Handler handler;
  bool destructive = false;
  bool disabled = false;
};

struct UIMenu {
  std::string title;
  std::vector<std::shared_ptr<UIAction>> children;
};

struct UIContextMenuConfiguration {
  UIMenu menu;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_CONTEXT_MENU_H_
