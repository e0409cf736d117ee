#include "platform/uikit/progress_view.h"

#include <QProgressBar>
#include <algorithm>
#include <cmath>

#include "platform/uikit/native_host.h"

namespace platform::uikit {
namespace {
QProgressBar* MakeBar(UIView* view) {
  EnsureToolkit();
  auto* bar = new Hosted<QProgressBar>(view);
  bar->setTextVisible(false);
  bar->setRange(0, 1000);
  return bar;
}
}  // namespace

UIProgressView::UIProgressView() : UIView(MakeBar(this), nullptr) {}

void UIProgressView::setProgress(double progress, bool) {
  progress_ = std::clamp(std::isnan(progress) ? 0.0 : progress, 0.0, 1.0);
  static_cast<QProgressBar*>(nativeWidget())->setValue(int(std::lround(progress_ * 1000)));
  setAccessibilityValue(std::to_string(int(std::lround(progress_ * 100))) + "%");
}

}  // namespace platform::uikit
