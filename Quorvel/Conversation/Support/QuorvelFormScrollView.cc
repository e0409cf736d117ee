#include "Quorvel/Conversation/Support/QuorvelFormScrollView.h"

#include <algorithm>

namespace ui = platform::uikit;

QuorvelFormScrollView::QuorvelFormScrollView(std::shared_ptr<ui::UIStackView> contentStack)
    : stack_(std::move(contentStack)) {
  setKeyboardDismissMode(ui::UIScrollViewKeyboardDismissMode::interactive);
}

void QuorvelFormScrollView::layoutSubviews() {
  // The scroll view cannot take subviews while it is being made: the stack
  // joins it on the first layout.
  if (stack_->superview().get() != this) addSubview(stack_);
  const double width = std::max(0.0, bounds().width - 40);
  const double height = stack_->sizeThatFits({width, 1e6}).height;
  stack_->setFrame({20, 20, width, height});
  stack_->layoutIfNeeded();
  setContentSize({bounds().width, 20 + height + 24});
  UIScrollView::layoutSubviews();
}
