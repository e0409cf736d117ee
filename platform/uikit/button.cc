/*
 * Draws a button through a Qt tool button and keeps that widget in step with the control. The
 * setters store a value and call refresh(), which works out title, colours, image and placement
 * for the current state and pushes them into the widget. A configuration, when present, overrides
 * the stored title, colours and placement. Clicks travel the other way: the widget's signal
 * becomes control events. Corners and the spinner's position depend on the bounds, so they are set
 * in layoutSubviews().
 */
#include "platform/uikit/button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "platform/uikit/activity_indicator_view.h"
#include "platform/uikit/native_host.h"

namespace platform::uikit {
namespace {

// Draws the image and the title centred, without the platform's frames
// (no hover or press frame): a press dims the content, as touch screens do.
class ButtonWidget : public QToolButton {
 public:
  // Both values feed sizeHint() as well as the drawing, so layouts are told that the hint changed
  // and a repaint is queued.
  void setPlacement(NSDirectionalRectEdge placement, double padding) {
    placement_ = placement;
    padding_ = padding;
    updateGeometry();
    update();
  }

  // Adds 8 points at each side and 6 above and below. A 20x20 icon, a gap of 4 and a 40x18 title
  // make 64x20 of content and a hint of 80x32.
  QSize sizeHint() const override {
    const QSize content = contentSize();
    return {content.width() + 16, content.height() + 12};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The opacity holds for whatever is painted after it, so it must be set before the icon and
    // the title are drawn.
    if (isDown()) painter.setOpacity(0.4);
    const QSize content = contentSize();
    const QSize icon_size = hasIcon() ? iconSize() : QSize();
    const QSize text_size = textSize();
    const bool vertical =
        placement_ == NSDirectionalRectEdge::top || placement_ == NSDirectionalRectEdge::bottom;
    const bool icon_first =
        placement_ == NSDirectionalRectEdge::top || placement_ == NSDirectionalRectEdge::leading;
    // In a button 100 wide, content of 64 starts at x = 18. Content larger than the button gives a
    // negative start and overflows equally on both sides.
    const QRectF box((width() - content.width()) / 2.0, (height() - content.height()) / 2.0,
                     content.width(), content.height());
    QRectF icon_rect, text_rect;
    if (vertical) {
      // The icon and the title are pushed to opposite ends of the box. The gap needs no term here,
      // because contentSize() already made the box longer by it.
      const double icon_y = icon_first ? box.top() : box.bottom() - icon_size.height();
      const double text_y = icon_first ? box.bottom() - text_size.height() : box.top();
      icon_rect = QRectF(box.center().x() - icon_size.width() / 2.0, icon_y, icon_size.width(),
                         icon_size.height());
      text_rect = QRectF(box.center().x() - text_size.width() / 2.0, text_y, text_size.width(),
                         text_size.height());
    } else {
      const double icon_x = icon_first ? box.left() : box.right() - icon_size.width();
      const double text_x = icon_first ? box.right() - text_size.width() : box.left();
      icon_rect = QRectF(icon_x, box.center().y() - icon_size.height() / 2.0, icon_size.width(),
                         icon_size.height());
      text_rect = QRectF(text_x, box.center().y() - text_size.height() / 2.0, text_size.width(),
                         text_size.height());
    }
    if (hasIcon()) {
      icon().paint(&painter, icon_rect.toAlignedRect(), Qt::AlignCenter,
                   isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    if (!text().isEmpty()) {
      painter.setFont(font());
      painter.setPen(palette().color(QPalette::ButtonText));
      // Wider than the button: cut at the end, as a one-line title is.
      const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
      // The widened rectangle keeps its centre, so the title stays in place while rounding, or a
      // title shortened only to the button's width, is not clipped by the measured box.
      painter.drawText(text_rect.adjusted(-width(), 0, width(), 0), Qt::AlignCenter, shown);
    }
  }

 private:
  bool hasIcon() const { return !icon().isNull(); }
  // Rounds up so that a fractional advance still fits. The height is the font's line height, so it
  // does not vary with the letters shown.
  QSize textSize() const {
    if (text().isEmpty()) return {};
    return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))),
            int(std::ceil(QFontMetricsF(font()).height()))};
  }
  // Sizes add up along the placement axis and the larger one counts across it. The gap applies
  // only when there is both an icon and a title. sizeHint() and paintEvent() share this result, so
  // the measured and the drawn layout agree.
  QSize contentSize() const {
    const QSize icon_size = hasIcon() ? iconSize() : QSize();
    const QSize text_size = textSize();
    const int gap = hasIcon() && !text().isEmpty() ? int(std::lround(padding_)) : 0;
    if (placement_ == NSDirectionalRectEdge::top || placement_ == NSDirectionalRectEdge::bottom) {
      return {std::max(icon_size.width(), text_size.width()),
              icon_size.height() + gap + text_size.height()};
    }
    return {icon_size.width() + gap + text_size.width(),
            std::max(icon_size.height(), text_size.height())};
  }

  NSDirectionalRectEdge placement_ = NSDirectionalRectEdge::leading;
  double padding_ = 4;
};

// Qt needs its application object before any widget is constructed, hence the toolkit call first.
ButtonWidget* MakeButton(UIView* view) {
  EnsureToolkit();
  auto* button = new Hosted<ButtonWidget>(view);
  button->setAutoRaise(true);
  // Focus comes by the Tab key only, so clicking the button does not take it from a field being
  // edited.
  button->setFocusPolicy(Qt::TabFocus);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  return button;
}

// Tries the exact state, then its single bits in the order disabled, selected, highlighted, then
// normal, then |none|. For disabled and selected together (6) with values for 0 and 4, 6 and 2
// miss and 4 is returned. A stored empty value counts as found and stops the search.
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

// The widget that draws the view.
QToolButton* NativeButton(const UIView* view) {
  return NativeAs<QToolButton>(view->nativeWidget());
}

}  // namespace

UIButton::UIButton(UIButtonType type) : UIControl(ToNative(MakeButton(this))), type_(type) {
  // The widget is also the context object, so the connection ends with it. Both events go out in
  // one call, so an action registered for both runs once per click.
  QObject::connect(NativeButton(this), &QToolButton::clicked, NativeButton(this), [this] {
    sendActionsForControlEvents(UIControlEventTouchUpInside | UIControlEventPrimaryActionTriggered);
  });
  if (type == UIButtonType::close) {
    setImage(UIImage::systemImageNamed("xmark"));
    // There is no title to read out, so the cross needs a spoken label.
    setAccessibilityLabel("关闭");
  }
  refresh();
}

void UIButton::setTitle(std::string title, unsigned state) {
  titles_[state] = std::move(title);
  refresh();
}

std::string UIButton::title(unsigned state) const { return Lookup(titles_, state, std::string()); }

std::string UIButton::currentTitle() const {
  if (configuration_ && configuration_->title) return *configuration_->title;
  return title(state());
}

void UIButton::setConfiguration(std::optional<UIButtonConfiguration> configuration) {
  configuration_ = std::move(configuration);
  // Without a configuration refresh() leaves the background alone, so the colour set by the
  // previous one has to be cleared here.
  if (!configuration_) setBackgroundColor(UIColor::clear());
  refresh();
  // Runs after refresh(), which may have just created the spinner that needs a frame. The corner
  // style can change without any change of size.
  layoutSubviews();
}

// Requires a configuration. |color| is overwritten with the foreground, so it wins over the
// per-state title colours.
void UIButton::applyConfiguration(UIColor& color) {
  const UIButtonConfiguration& c = *configuration_;
  const bool filled = c.style == UIButtonConfiguration::Style::filled;
  UIColor foreground = c.baseForegroundColor.value_or(filled ? UIColor::white() : tintColor());
  UIColor background = UIColor::clear();
  if (filled) background = c.baseBackgroundColor.value_or(tintColor());
  if (c.style == UIButtonConfiguration::Style::tinted) {
    background = foreground.withAlphaComponent(0.15);
  }
  // Halves what is there: a filled background goes from 1 to 0.5, a tinted one from 0.15 to 0.075,
  // and a clear one stays clear.
  if (!isEnabled()) background = background.withAlphaComponent(background.resolved().alpha * 0.5);
  color = foreground;
  setBackgroundColor(background);
  if (c.showsActivityIndicator) {
    // Created on first use, then kept and only stopped or restarted, so later configurations reuse
    // the same subview.
    if (!spinner_) {
      spinner_ = std::make_shared<UIActivityIndicatorView>();
      addSubview(spinner_);
    }
    static_cast<UIActivityIndicatorView&>(*spinner_).setColor(foreground);
    static_cast<UIActivityIndicatorView&>(*spinner_).startAnimating();
  } else if (spinner_) {
    static_cast<UIActivityIndicatorView&>(*spinner_).stopAnimating();
  }
}

void UIButton::layoutSubviews() {
  if (configuration_) {
    const CGSize size = bounds().size();
    switch (configuration_->cornerStyle) {
      // Leaves whatever radius the button already has.
      case UIButtonConfiguration::CornerStyle::fixed:
        break;
      case UIButtonConfiguration::CornerStyle::small:
        setCornerRadius(6);
        break;
      case UIButtonConfiguration::CornerStyle::medium:
        setCornerRadius(8);
        break;
      case UIButtonConfiguration::CornerStyle::large:
        setCornerRadius(12);
        break;
      case UIButtonConfiguration::CornerStyle::capsule:
        // Half the shorter side rounds the ends fully: 25 for a 200x50 button. It follows the
        // size, so it is computed anew at each layout.
        setCornerRadius(std::min(size.width, size.height) / 2);
        break;
    }
  }
  if (spinner_) {
    const CGSize fit = spinner_->sizeThatFits(bounds().size());
    // A 20x20 spinner in a 200x50 button lands at (90, 15).
    spinner_->setFrame({(bounds().width - fit.width) / 2, (bounds().height - fit.height) / 2,
                        fit.width, fit.height});
  }
}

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

// Safe to repeat, as it derives everything from stored values. The colour is settled in order: the
// type's default, the state's title colour, the configuration, then the fade for a disabled
// button. A later step overrides an earlier one.
void UIButton::refresh() {
  const unsigned s = state();
  const std::string shownTitle = currentTitle();
  NativeButton(this)->setText(ToQString(shownTitle));
  NativeButton(this)->setFont(ToQFont(font_));
  UIColor color = type_ == UIButtonType::custom ? UIColor::label() : tintColor();
  auto it = title_colors_.find(s);
  if (it == title_colors_.end()) it = title_colors_.find(UIControlStateNormal);
  if (it != title_colors_.end()) color = it->second;
  if (configuration_) applyConfiguration(color);
  // Sets the alpha rather than scaling it, so a colour at 0.6 also becomes 0.35.
  if (!isEnabled()) color = color.withAlphaComponent(0.35);
  // Starts from the widget's own palette so that the other roles survive. paintEvent() takes the
  // title's colour from ButtonText.
  QPalette palette = NativeButton(this)->palette();
  palette.setColor(QPalette::ButtonText, ToQColor(color));
  palette.setColor(QPalette::WindowText, ToQColor(color));
  NativeButton(this)->setPalette(palette);
  std::shared_ptr<UIImage> shown = image(s);
  QImage image = ToQImage(shown.get());
  // |shown| may be null when no image is stored. It is read only in this branch, which relies on
  // ToQImage() giving a null image for it.
  if (!image.isNull()) {
    // A template image is always recoloured; one in automatic mode only when the button is not
    // custom.
    const bool tinted = shown->renderingMode() == UIImageRenderingMode::alwaysTemplate ||
                        (type_ != UIButtonType::custom &&
                         shown->renderingMode() == UIImageRenderingMode::automatic);
    if (tinted) image = Tinted(image, ToQColor(isEnabled() ? tintColor() : color));
    NativeButton(this)->setIcon(QIcon(QPixmap::fromImage(image)));
    NativeButton(this)->setIconSize(QSize(int(shown->size().width), int(shown->size().height)));
  } else {
    NativeButton(this)->setIcon(QIcon());
  }
  NativeButton(this)->setToolButtonStyle(shownTitle.empty() ? Qt::ToolButtonIconOnly
                                                            : Qt::ToolButtonTextBesideIcon);
  // The cast holds because the constructor builds the widget with MakeButton().
  static_cast<ButtonWidget*>(NativeButton(this))
      ->setPlacement(configuration_ ? configuration_->imagePlacement : placement_,
                     configuration_ ? configuration_->imagePadding : padding_);
}

void UIButton::setImagePlacement(NSDirectionalRectEdge placement, double padding) {
  placement_ = placement;
  padding_ = padding;
  refresh();
}

// The offered size is ignored: the title is one line and reports its full width. The height is at
// least 30, so content 17 high, hinted at 29, still gets 30.
CGSize UIButton::sizeThatFits(CGSize) const {
  QSize hint = NativeButton(this)->sizeHint();
  return {double(hint.width()), double(std::max(hint.height(), 30))};
}

}  // namespace platform::uikit
