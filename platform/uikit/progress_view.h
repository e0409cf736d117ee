// A bar filled to a fraction 0...1.
#ifndef PLATFORM_UIKIT_PROGRESS_VIEW_H_
#define PLATFORM_UIKIT_PROGRESS_VIEW_H_

#include "platform/uikit/view.h"

namespace platform::uikit {

class UIProgressView : public UIView {
 public:
  UIProgressView();
  double progress() const { return progress_; }
  void setProgress(double progress, bool animated = false);
  CGSize sizeThatFits(CGSize size) const override { return {size.width, 4}; }

 private:
  double progress_ = 0;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_PROGRESS_VIEW_H_
