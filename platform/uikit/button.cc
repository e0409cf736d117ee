#include "platform/uikit/button.h"

#include <QFontMetricsF>
#include <QPixmap>
#include <QToolButton>
#include <cmath>

#include "platform/uikit/native_host.h"

namespace platform::uikit {
namespace {

QToolButton* MakeButton(UIView* view) {
  EnsureToolkit();
  auto* button = new Hosted<QToolButton>(view);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::TabFocus);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  return button;
}

template <class V>
V Lookup(const std::map<unsigned, V>& map, unsigned state, V none) {
  auto it = map.find(state);
  if (it != map.end()) return it->second;
  // A disabled or selected button without its own value shows the normal one.
  for (unsigned part : {unsigned(UIControlStateDisabled), unsigned(UIControlStateSelected),
                        unsigned(UIControlStateHighlighted)}) {
    if (state & part) {
      it = map.find(part);
      if (it != map.end()) return it->second;
    }
  }
  it = map.find(UIControlStateNormal);
  return it != map.end() ? it->second : none;
}

}  // namespace

UIButton::UIButton(UIButtonType type) : UIControl(MakeButton(this)), type_(type) {
  button_ = static_cast<QToolButton*>(nativeWidget());
  QObject::connect(button_, &QToolButton::clicked, button_, [this] {
    sendActionsForControlEvents(UIControlEventTouchUpInside | UIControlEventPrimaryActionTriggered);
  });
  if (type == UIButtonType::close) {
    setImage(UIImage::systemImageNamed("xmark"));
    setAccessibilityLabel("关闭");
  }
  refresh();
}

void UIButton::setTitle(std::string title, unsigned state) {
  titles_[state] = std::move(title);
  refresh();
}

std::string UIButton::title(unsigned state) const { return Lookup(titles_, state, std::string()); }

void UIButton::setImage(std::shared_ptr<UIImage> image, unsigned state) {
  images_[state] = std::move(image);
  refresh();
}

std::shared_ptr<UIImage> UIButton::image(unsigned state) const {
  return Lookup(images_, state, std::shared_ptr<UIImage>());
}

void UIButton::setTitleColor(UIColor color, unsigned state) {
  title_colors_[state] = color;
  refresh();
}

void UIButton::setFont(UIFont font) {
  font_ = font;
  refresh();
}

void UIButton::refresh() {
  const unsigned s = state();
  button_->setText(ToQString(title(s)));
  button_->setFont(ToQFont(font_));
  UIColor color = type_ == UIButtonType::custom ? UIColor::label() : tintColor();
  auto it = title_colors_.find(s);
  if (it == title_colors_.end()) it = title_colors_.find(UIControlStateNormal);
  if (it != title_colors_.end()) color = it->second;
  if (!isEnabled()) color = color.withAlphaComponent(0.35);
  QPalette palette = button_->palette();
  palette.setColor(QPalette::ButtonText, ToQColor(color));
  palette.setColor(QPalette::WindowText, ToQColor(color));
  button_->setPalette(palette);
  std::shared_ptr<UIImage> shown = image(s);
  QImage image = ToQImage(shown.get());
  if (!image.isNull()) {
    const bool tinted = shown->renderingMode() == UIImageRenderingMode::alwaysTemplate ||
                        (type_ != UIButtonType::custom &&
                         shown->renderingMode() == UIImageRenderingMode::automatic);
    if (tinted) image = Tinted(image, ToQColor(isEnabled() ? tintColor() : color));
    button_->setIcon(QIcon(QPixmap::fromImage(image)));
    button_->setIconSize(QSize(int(shown->size().width), int(shown->size().height)));
  } else {
    button_->setIcon(QIcon());
  }
  button_->setToolButtonStyle(title(s).empty() ? Qt::ToolButtonIconOnly
                                               : Qt::ToolButtonTextBesideIcon);
}

CGSize UIButton::sizeThatFits(CGSize) const {
  QSize hint = button_->sizeHint();
  return {double(hint.width()), double(std::max(hint.height(), 30))};
}

}  // namespace platform::uikit
