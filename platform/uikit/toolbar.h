// A bar of items in a row: buttons made from bar button items, with flexible
// spaces sharing the room left between them.
#ifndef PLATFORM_UIKIT_TOOLBAR_H_
#define PLATFORM_UIKIT_TOOLBAR_H_

#include <memory>
#include <vector>

#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/view.h"

namespace platform::uikit {

class UIToolbar : public UIView {
 public:
  static constexpr double kHeight = 44;

  UIToolbar();

  const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items);

  // The width it is given (the screen's when it has none yet), 44 high.
  CGSize sizeThatFits(CGSize size) const override;
  void layoutSubviews() override;

 private:
  std::vector<std::shared_ptr<UIBarButtonItem>> items_;
  // One per item; null for flexible spaces.
  std::vector<std::shared_ptr<UIView>> views_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TOOLBAR_H_
