#include "Quorvel/Profile/ProfileFormScrollView.h"

#include <algorithm>

using namespace platform::uikit;

ProfileFormScrollView::ProfileFormScrollView(std::function<double(double width)> contentHeight)
    : contentHeight_(std::move(contentHeight)), content_(std::make_shared<UIView>()) {}

void ProfileFormScrollView::layoutSubviews() {
  // Made with the scroll view, which cannot take subviews while it is being
  // made: added on the first layout.
  if (content_->superview().get() != this) addSubview(content_);
  const double width = bounds().width;
  const double height = std::max(bounds().height, contentHeight_ ? contentHeight_(width) : 0.0);
  content_->setFrame({0, 0, width, height});
  content_->layoutIfNeeded();
  setContentSize({width, height});
  UIScrollView::layoutSubviews();
}
