// The swipe actions of a row: each has a style, a title and a handler that
// must call its completion once, with whether the action was performed.
#ifndef PLATFORM_UIKIT_CONTEXTUAL_ACTION_H_
#define PLATFORM_UIKIT_CONTEXTUAL_ACTION_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/uikit/color.h"

namespace platform::uikit {

class UIView;

enum class UIContextualActionStyle { normal, destructive };

class UIContextualAction {
 public:
  using Completion = std::function<void(bool)>;
  using Handler = std::function<void(UIContextualAction&, UIView&, Completion)>;

  static std::shared_ptr<UIContextualAction> make(UIContextualActionStyle style, std::string title,
                                                  Handler handler) {
    auto action = std::make_shared<UIContextualAction>();
    action->style = style;
    action->title = std::move(title);
    action->handler = std::move(handler);
    return action;
  }
  UIContextualActionStyle style = UIContextualActionStyle::normal;
  std::string title;
  Handler handler;
  std::optional<UIColor> backgroundColor;
  std::shared_ptr<UIImage> image;
};

struct UISwipeActionsConfiguration {
  std::vector<std::shared_ptr<UIContextualAction>> actions;
  bool performsFirstActionWithFullSwipe = true;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_CONTEXTUAL_ACTION_H_
