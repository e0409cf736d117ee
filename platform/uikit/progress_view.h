// A bar filled to a fraction 0...1, the filled part in the progress tint
// (else the view's tint), the rest in the track tint (else the style's).
#ifndef PLATFORM_UIKIT_PROGRESS_VIEW_H_
#define PLATFORM_UIKIT_PROGRESS_VIEW_H_

#include <optional>

#include "platform/uikit/view.h"

namespace platform::uikit {

class UIProgressView : public UIView {
 public:
  UIProgressView();
  double progress() const { return progress_; }
  void setProgress(double progress, bool animated = false);
  CGSize sizeThatFits(CGSize size) const override { return {size.width, 4}; }
  const std::optional<UIColor>& progressTintColor() const { return progress_tint_; }
  void setProgressTintColor(std::optional<UIColor> color);
  const std::optional<UIColor>& trackTintColor() const { return track_tint_; }
  void setTrackTintColor(std::optional<UIColor> color);

 protected:
  void tintColorDidChange() override { applyColors(); }
  void didMoveToWindow() override { applyColors(); }

 private:
  void applyColors();

  double progress_ = 0;
  std::optional<UIColor> progress_tint_;
  std::optional<UIColor> track_tint_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_PROGRESS_VIEW_H_
