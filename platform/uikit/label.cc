#include "platform/uikit/label.h"

#include <QFontMetricsF>
#include <QLabel>
#include <cmath>

#include "platform/uikit/native_host.h"

namespace platform::uikit {
namespace {

QLabel* MakeLabel(UIView* view) {
  EnsureToolkit();
  return new Hosted<QLabel>(view);
}

}  // namespace

UILabel::UILabel() : UIView(MakeLabel(this), nullptr) {
  label_ = static_cast<QLabel*>(nativeWidget());
  label_->setTextFormat(Qt::PlainText);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setUserInteractionEnabled(false);
  applyLook();
}

void UILabel::setText(std::string text) {
  text_ = std::move(text);
  label_->setText(ToQString(text_));
}

void UILabel::setFont(UIFont font) {
  font_ = font;
  applyLook();
}

void UILabel::setTextColor(UIColor color) {
  text_color_ = color;
  applyLook();
}

void UILabel::setNumberOfLines(int lines) {
  lines_ = lines;
  applyLook();
}

void UILabel::setTextAlignment(NSTextAlignment alignment) {
  alignment_ = alignment;
  applyLook();
}

void UILabel::applyLook() {
  label_->setFont(ToQFont(font_));
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, ToQColor(text_color_));
  label_->setPalette(palette);
  label_->setWordWrap(lines_ != 1);
  Qt::Alignment h = Qt::AlignLeft;
  if (alignment_ == NSTextAlignment::center) h = Qt::AlignHCenter;
  if (alignment_ == NSTextAlignment::right) h = Qt::AlignRight;
  label_->setAlignment(h | Qt::AlignVCenter);
}

CGSize UILabel::sizeThatFits(CGSize size) const {
  if (text_.empty()) return {0, 0};
  QFontMetricsF metrics(ToQFont(font_));
  const QString text = ToQString(text_);
  if (lines_ == 1) {
    return {std::ceil(std::min(size.width, metrics.horizontalAdvance(text))),
            std::ceil(metrics.height())};
  }
  QRectF bounds =
      metrics.boundingRect(QRectF(0, 0, std::max(1.0, size.width), 1e6), Qt::TextWordWrap, text);
  double height = bounds.height();
  if (lines_ > 1) height = std::min(height, metrics.lineSpacing() * lines_);
  return {std::ceil(bounds.width()), std::ceil(height)};
}

}  // namespace platform::uikit
