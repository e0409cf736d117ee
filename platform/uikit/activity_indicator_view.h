// A spinner that shows work under way; hidden while stopped unless told not
// to be.
#ifndef PLATFORM_UIKIT_ACTIVITY_INDICATOR_VIEW_H_
#define PLATFORM_UIKIT_ACTIVITY_INDICATOR_VIEW_H_

#include "platform/uikit/view.h"

namespace platform::uikit {

class UIActivityIndicatorView : public UIView {
 public:
  UIActivityIndicatorView();
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hides_; }
  void setHidesWhenStopped(bool hides);
  CGSize sizeThatFits(CGSize) const override { return {20, 20}; }

 private:
  bool animating_ = false;
  bool hides_ = true;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_ACTIVITY_INDICATOR_VIEW_H_
