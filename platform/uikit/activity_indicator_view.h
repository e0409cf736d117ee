// A spinner that shows work under way: spokes of its colour (grey unless
// set) turning while it animates; hidden while stopped unless told not to be.
#ifndef PLATFORM_UIKIT_ACTIVITY_INDICATOR_VIEW_H_
#define PLATFORM_UIKIT_ACTIVITY_INDICATOR_VIEW_H_

#include "platform/uikit/view.h"

namespace platform::uikit {

enum class UIActivityIndicatorViewStyle { medium, large };

class UIActivityIndicatorView : public UIView {
 public:
  UIActivityIndicatorView();
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  bool hidesWhenStopped() const { return hides_; }
  void setHidesWhenStopped(bool hides);
  const UIColor& color() const { return color_; }
  void setColor(UIColor color);
  UIActivityIndicatorViewStyle style() const { return style_; }
  void setStyle(UIActivityIndicatorViewStyle style);
  CGSize sizeThatFits(CGSize) const override {
    return style_ == UIActivityIndicatorViewStyle::large ? CGSize{37, 37} : CGSize{20, 20};
  }

 private:
  UIColor color_ = UIColor::fromHex(0x787880);
  UIActivityIndicatorViewStyle style_ = UIActivityIndicatorViewStyle::medium;
  bool animating_ = false;
  bool hides_ = true;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_ACTIVITY_INDICATOR_VIEW_H_
