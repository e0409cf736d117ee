// A view that lays out its subviews with a function of its bounds, run at
// every layout pass: the body of the pages that place their parts by hand.
#ifndef QUORVEL_PROFILE_PROFILELAYOUTVIEW_H_
#define QUORVEL_PROFILE_PROFILELAYOUTVIEW_H_

#include <functional>
#include <memory>
#include <utility>

#include "platform/uikit/view.h"

class ProfileLayoutView : public platform::uikit::UIView {
 public:
  explicit ProfileLayoutView(std::function<void(platform::uikit::CGRect bounds)> layout)
      : layout_(std::move(layout)) {}
  // A body that fills |parent| and follows its size.
  static std::shared_ptr<ProfileLayoutView> fill(
      platform::uikit::UIView& parent, std::function<void(platform::uikit::CGRect)> layout) {
    auto body = std::make_shared<ProfileLayoutView>(std::move(layout));
    body->setFrame(parent.bounds());
    body->setAutoresizingMask(platform::uikit::UIViewAutoresizingFill);
    parent.addSubview(body);
    return body;
  }
  void layoutSubviews() override {
    if (layout_) layout_(bounds());
  }

 private:
  std::function<void(platform::uikit::CGRect)> layout_;
};

#endif  // QUORVEL_PROFILE_PROFILELAYOUTVIEW_H_
