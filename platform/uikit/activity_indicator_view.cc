#include "platform/uikit/activity_indicator_view.h"

#include <QProgressBar>

#include "platform/uikit/native_host.h"

namespace platform::uikit {
namespace {
QProgressBar* MakeBusy(UIView* view) {
  EnsureToolkit();
  auto* bar = new Hosted<QProgressBar>(view);
  bar->setTextVisible(false);
  bar->setRange(0, 1);
  return bar;
}
}  // namespace

UIActivityIndicatorView::UIActivityIndicatorView() : UIView(MakeBusy(this), nullptr) {
  setHidden(true);
}

void UIActivityIndicatorView::startAnimating() {
  animating_ = true;
  static_cast<QProgressBar*>(nativeWidget())->setRange(0, 0);
  setHidden(false);
}

void UIActivityIndicatorView::stopAnimating() {
  animating_ = false;
  static_cast<QProgressBar*>(nativeWidget())->setRange(0, 1);
  if (hides_) setHidden(true);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hides_ = hides;
  if (!animating_) setHidden(hides);
}

}  // namespace platform::uikit
