// The scroll view of a form page: it holds one content view that is as wide
// as the scroll view and at least as high, higher when the form asks for
// more, so that a short form can be centred and a long one scrolls.
#ifndef QUORVEL_PROFILE_PROFILEFORMSCROLLVIEW_H_
#define QUORVEL_PROFILE_PROFILEFORMSCROLLVIEW_H_

#include <functional>
#include <memory>

#include "platform/uikit/scroll_view.h"

class ProfileFormScrollView : public platform::uikit::UIScrollView {
 public:
  // |contentHeight| gives the height the form needs at a width.
  explicit ProfileFormScrollView(std::function<double(double width)> contentHeight);

  const std::shared_ptr<platform::uikit::UIView>& contentView() const { return content_; }

  void layoutSubviews() override;

 private:
  std::function<double(double)> contentHeight_;
  std::shared_ptr<platform::uikit::UIView> content_;
};

#endif  // QUORVEL_PROFILE_PROFILEFORMSCROLLVIEW_H_
