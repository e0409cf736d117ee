#include "platform/uikit/label.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextLayout>
#include <cmath>

#include "platform/uikit/native_host.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/text_layout.h"

namespace platform::uikit {
namespace {

// Draws the label's attributed text itself, where the label has one.
class LabelWidget : public QLabel {
 protected:
  void paintEvent(QPaintEvent* event) override {
    auto* host = dynamic_cast<NativeHost*>(this);
    auto* label = host != nullptr ? static_cast<UILabel*>(host->hostedView()) : nullptr;
    TextLayout* layout = label != nullptr ? label->nativeLayout() : nullptr;
    if (layout == nullptr) {
      if (label != nullptr && label->numberOfLines() != 0 &&
          label->lineBreakMode() != NSLineBreakMode::byClipping) {
        // QLabel has no ellipsis of its own: draw the shortened copy, its
        // lines as they were broken.
        const std::string drawn = label->drawnText();
        if (label->numberOfLines() != 1 && drawn == label->text()) {
          QLabel::paintEvent(event);
          return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const int flags = static_cast<int>(alignment()) & ~Qt::TextWordWrap;
        painter.drawText(contentsRect(), flags, ToQString(drawn));
        return;
      }
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const CGSize size = layout->size(label->numberOfLines());
    const CGPoint origin = label->nativeTextOrigin();
    painter.translate(origin.x, origin.y);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, width(), size.height);
    painter.setClipRect(context.clip);
    layout->document().documentLayout()->draw(&painter, context);
  }
};

QLabel* MakeLabel(UIView* view) {
  EnsureToolkit();
  return new Hosted<LabelWidget>(view);
}

// Plain text wrapped at |width|, on at most |lines| lines (0: no limit).
CGSize WrappedSize(const QString& text, const UIFont& font, int lines, double width) {
  QFontMetricsF metrics(ToQFont(font));
  QRectF bounds =
      metrics.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, text);
  double height = bounds.height();
  if (lines > 1) height = std::min(height, metrics.lineSpacing() * lines);
  return {std::ceil(bounds.width()), std::ceil(height)};
}

// |text| broken into lines at |width| as a wrapping label breaks it, on at
// most |lines| lines, the last shortened by |mode| where more text follows.
QString ShortenedLines(const QString& text, const QFont& font, double width, int lines,
                       Qt::TextElideMode mode) {
  QFontMetricsF metrics(font);
  QStringList drawn;
  qsizetype start = 0;
  while (start < text.size() && drawn.size() < lines - 1) {
    qsizetype end = text.indexOf(QChar('\n'), start);
    if (end < 0) end = text.size();
    QTextLayout layout(text.mid(start, end - start), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype consumed = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      if (drawn.size() == lines - 1) break;
      line.setLineWidth(width);
      drawn << layout.text().mid(line.textStart(), line.textLength()).trimmed();
      consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    start += consumed;
    if (start == end) ++start;  // the line feed itself
  }
  if (start < text.size()) {
    // The last line drawn ends where its own text does: a line feed after
    // it hides the lines below, which the ellipsis marks.
    QString rest = text.mid(start);
    const qsizetype feed = rest.indexOf(QChar('\n'));
    if (feed < 0) {
      drawn << metrics.elidedText(rest, mode, width);
    } else {
      rest.truncate(feed);
      const QString marked = rest + QChar(0x2026);
      drawn << (metrics.horizontalAdvance(marked) <= width
                    ? marked
                    : metrics.elidedText(marked, mode, width));
    }
  }
  return drawn.join(QChar('\n'));
}

// The widget that draws the view.
QLabel* NativeLabel(const UIView* view) { return NativeAs<QLabel>(view->nativeWidget()); }

}  // namespace

UILabel::UILabel() : UIView(ToNative(MakeLabel(this)), nullptr) {
  NativeLabel(this)->setTextFormat(Qt::PlainText);
  NativeLabel(this)->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setUserInteractionEnabled(false);
  applyLook();
}

UILabel::~UILabel() = default;

void UILabel::setText(std::string text) {
  const bool changed = text != text_ || attributed_;
  if (!changed) return;
  forgetMeasures();
  text_ = std::move(text);
  attributed_.reset();
  layout_.reset();
  NativeLabel(this)->setText(ToQString(text_));
  NativeLabel(this)->update();
  sizeMayHaveChanged();
}

void UILabel::forgetMeasures() {
  one_line_size_.reset();
  wrapped_size_.reset();
  shortened_.reset();
  attributed_size_.reset();
}

void UILabel::sizeMayHaveChanged() {
  // Whoever placed the label by its size places it again: the stacks that
  // hold it, and the first view above them that is not a stack.
  for (auto view = superview(); view; view = view->superview()) {
    view->setNeedsLayout();
    if (dynamic_cast<UIStackView*>(view.get()) == nullptr) break;
  }
}

void UILabel::setAttributedText(std::optional<NSAttributedString> text) {
  if (!text) {
    setText("");
    return;
  }
  forgetMeasures();
  text_ = text->string();
  attributed_ = std::move(text);
  // The plain copy is what QLabel would measure and read out; the layout draws.
  NativeLabel(this)->setText(ToQString(text_));
  rebuildLayout();
  sizeMayHaveChanged();
}

void UILabel::rebuildLayout() {
  if (!attributed_) return;
  // Laid out when it is measured or drawn, at the width asked then: the
  // label's width now may not be the one it is given.
  layout_ = std::make_unique<TextLayout>(*attributed_, font_, text_color_, alignment_);
  NativeLabel(this)->update();
}

TextLayout* UILabel::nativeLayout() const {
  // Wrapped at the width the label has now, whoever set it.
  if (layout_) layout_->setWidth(lines_ == 1 ? -1 : bounds().width);
  return layout_.get();
}

void UILabel::setFont(UIFont font) {
  if (font == font_ && lookIsCurrent()) return;
  forgetMeasures();
  font_ = font;
  applyLook();
}

void UILabel::setTextColor(UIColor color) {
  if (color == text_color_ && lookIsCurrent()) return;
  text_color_ = color;
  applyLook();
}

void UILabel::setNumberOfLines(int lines) {
  if (lines == lines_ && lookIsCurrent()) return;
  forgetMeasures();
  lines_ = lines;
  applyLook();
}

void UILabel::setTextAlignment(NSTextAlignment alignment) {
  if (alignment == alignment_ && lookIsCurrent()) return;
  attributed_size_.reset();
  alignment_ = alignment;
  applyLook();
}

void UILabel::setLineBreakMode(NSLineBreakMode mode) {
  shortened_.reset();
  line_break_ = mode;
  NativeLabel(this)->update();
}

std::string UILabel::drawnText() const {
  if (attributed_ || lines_ == 0 || line_break_ == NSLineBreakMode::byClipping) return text_;
  Qt::TextElideMode mode = Qt::ElideRight;
  if (line_break_ == NSLineBreakMode::byTruncatingHead) mode = Qt::ElideLeft;
  if (line_break_ == NSLineBreakMode::byTruncatingMiddle) mode = Qt::ElideMiddle;
  const double width = bounds().width;
  // Laid out at the width it measured: nothing to shorten.
  if (lines_ == 1 && one_line_size_ && one_line_size_->width <= width) return text_;
  if (!shortened_ || shortened_->first != width) {
    const QString text = ToQString(text_);
    QString drawn;
    if (lines_ == 1) {
      drawn = QFontMetricsF(ToQFont(font_)).elidedText(text, mode, width);
    } else if (WrappedSize(text, font_, 0, width).height <=
               WrappedSize(text, font_, lines_, width).height) {
      drawn = text;  // all of it fits on the lines it may take
    } else {
      drawn = ShortenedLines(text, ToQFont(font_), width, lines_, mode);
    }
    shortened_.emplace(width, FromQString(drawn));
  }
  return shortened_->second;
}

void UILabel::setLinkHandler(LinkHandler handler) {
  link_handler_ = std::move(handler);
  if (link_handler_) setUserInteractionEnabled(true);
}

bool UILabel::lookIsCurrent() const { return applied_colour_ == text_color_.resolved(); }

void UILabel::applyLook() {
  NativeLabel(this)->setFont(ToQFont(font_));
  QPalette palette = NativeLabel(this)->palette();
  applied_colour_ = text_color_.resolved();
  palette.setColor(QPalette::WindowText, ToQColor(text_color_));
  NativeLabel(this)->setPalette(palette);
  NativeLabel(this)->setWordWrap(lines_ != 1);
  Qt::Alignment h = Qt::AlignLeft;
  if (alignment_ == NSTextAlignment::center) h = Qt::AlignHCenter;
  if (alignment_ == NSTextAlignment::right) h = Qt::AlignRight;
  NativeLabel(this)->setAlignment(h | Qt::AlignVCenter);
  rebuildLayout();
}

CGSize UILabel::sizeThatFits(CGSize size) const {
  if (text_.empty()) return {0, 0};
  if (attributed_) {
    const double wrap = lines_ == 1 ? -1 : std::max(1.0, size.width);
    if (!attributed_size_ || attributed_size_->first != wrap) {
      // The layout drawn measures: it is laid out again at the label's
      // width before it is drawn.
      layout_->setWidth(wrap);
      attributed_size_.emplace(wrap, layout_->size(lines_));
    }
    const CGSize fit = attributed_size_->second;
    return {std::min(size.width, fit.width), fit.height};
  }
  if (lines_ == 1) {
    if (!one_line_size_) {
      QFontMetricsF metrics(ToQFont(font_));
      one_line_size_ = CGSize{metrics.horizontalAdvance(ToQString(text_)), metrics.height()};
    }
    return {std::ceil(std::min(size.width, one_line_size_->width)),
            std::ceil(one_line_size_->height)};
  }
  if (wrapped_size_ && wrapped_size_->first == size.width) return wrapped_size_->second;
  const CGSize fit = WrappedSize(ToQString(text_), font_, lines_, size.width);
  wrapped_size_.emplace(size.width, fit);
  return fit;
}

CGSize UILabel::wrappedSize(const std::string& text, const UIFont& font, double width) {
  if (text.empty()) return {0, 0};
  return WrappedSize(ToQString(text), font, 0, width);
}

CGPoint UILabel::nativeTextOrigin() const {
  TextLayout* layout = nativeLayout();
  if (layout == nullptr) return {};
  const CGSize size = layout->size(lines_);
  double x = 0;
  if (lines_ == 1 && alignment_ == NSTextAlignment::center) {
    x = std::max(0.0, (bounds().width - size.width) / 2);
  } else if (lines_ == 1 && alignment_ == NSTextAlignment::right) {
    x = std::max(0.0, bounds().width - size.width);
  }
  return {x, std::max(0.0, (bounds().height - size.height) / 2)};
}

std::optional<size_t> UILabel::characterIndexAtPoint(CGPoint point) const {
  TextLayout* layout = nativeLayout();
  if (layout == nullptr) return std::nullopt;
  const CGPoint origin = nativeTextOrigin();
  const CGSize size = layout->size(lines_);
  if (point.y - origin.y >= size.height) return std::nullopt;
  return CharacterIndexAt(layout->document(), QPointF(point.x - origin.x, point.y - origin.y));
}

std::optional<CGRect> UILabel::boundingRectForCharacterRange(NSRange range) const {
  TextLayout* layout = nativeLayout();
  if (layout == nullptr) return std::nullopt;
  std::optional<CGRect> rect = FirstLineRectOf(layout->document(), range);
  if (!rect) return std::nullopt;
  const CGPoint origin = nativeTextOrigin();
  rect->x += origin.x;
  rect->y += origin.y;
  return rect;
}

std::optional<std::pair<NSRange, std::string>> UILabel::linkAt(CGPoint point) const {
  if (!attributed_) return std::nullopt;
  std::optional<size_t> index = characterIndexAtPoint(point);
  return index ? attributed_->linkAt(*index) : std::nullopt;
}

bool UILabel::touchBegan(CGPoint point) {
  pressed_link_.reset();
  if (link_handler_ && isUserInteractionEnabled()) {
    if (auto link = linkAt(point)) {
      pressed_link_ = link->first;
      UIView::touchBegan(point);
      return true;
    }
  }
  return UIView::touchBegan(point);
}

bool UILabel::touchEnded(CGPoint point) {
  const bool cancels = UIView::touchEnded(point);
  if (!pressed_link_) return cancels;
  const NSRange pressed = *pressed_link_;
  pressed_link_.reset();
  auto link = linkAt(point);
  if (!link || link->first != pressed || !link_handler_) return cancels;
  // The handler may replace this label's text or let go of the label.
  std::shared_ptr<UIView> keep = shared_from_this();
  LinkHandler handler = link_handler_;
  handler(link->second, link->first);
  return true;
}

void UILabel::touchCancelled() {
  pressed_link_.reset();
  UIView::touchCancelled();
}

}  // namespace platform::uikit
