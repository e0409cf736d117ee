/*
 * Shows a fraction on a hosted QProgressBar and colours it through the bar's palette. Both tint
 * setters store their value and run applyColors, which rebuilds the colours from what is stored.
 * Progress goes its own way: it is limited, stored, then sent to the bar and to the accessibility
 * value.
 */
#include "platform/uikit/progress_view.h"

#include <QApplication>
#include <QPalette>
#include <QProgressBar>
#include <algorithm>
#include <cmath>

#include "platform/uikit/native_host.h"
#include "platform/uikit/qt_conversions.h"

namespace platform::uikit {
namespace {
QProgressBar* MakeBar(UIView* view) {
  EnsureToolkit();
  auto* bar = new Hosted<QProgressBar>(view);
  bar->setTextVisible(false);
  // The bar counts in thousandths, matching the factor in setProgress: 0.256 sets 256.
  bar->setRange(0, 1000);
  return bar;
}
}  // namespace

UIProgressView::UIProgressView() : UIView(ToNative(MakeBar(this)), nullptr) {}

void UIProgressView::setProgressTintColor(std::optional<UIColor> color) {
  progress_tint_ = std::move(color);
  applyColors();
}

void UIProgressView::setTrackTintColor(std::optional<UIColor> color) {
  track_tint_ = std::move(color);
  applyColors();
}

void UIProgressView::applyColors() {
  auto* bar = static_cast<QProgressBar*>(ToQWidget(nativeWidget()));
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Highlight, ToQColor(progress_tint_.value_or(tintColor())));
  if (track_tint_) {
    palette.setColor(QPalette::Base, ToQColor(*track_tint_));
    palette.setColor(QPalette::Window, ToQColor(*track_tint_));
  } else {
    // Puts back the style's colours, since the bar's own palette, copied above, may still hold an
    // earlier track tint.
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
  }
  bar->setPalette(palette);
}

void UIProgressView::setProgress(double progress, bool) {
  // NaN is replaced first because clamp's comparisons would let it through; 1.7 becomes 1.
  progress_ = std::clamp(std::isnan(progress) ? 0.0 : progress, 0.0, 1.0);
  static_cast<QProgressBar*>(ToQWidget(nativeWidget()))
      ->setValue(int(std::lround(progress_ * 1000)));
  setAccessibilityValue(std::to_string(int(std::lround(progress_ * 100))) + "%");
}

}  // namespace platform::uikit
