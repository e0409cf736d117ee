/*
 * Joins a text field and an optional cancel button into a search bar. Editing events of the field
 * and taps on the button go first to the delegate, if it still exists, and then through notify to
 * the one observer. The delegate is held weakly and looked up for each event. The cancel button is
 * made when it is first asked for, and layoutSubviews gives it room beside the field.
 */
#include "platform/uikit/search_bar.h"

#include <QAction>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include "platform/graphics/image.h"
#include "platform/uikit/button.h"
#include "platform/uikit/native_widget_qt.h"
#include "platform/uikit/qt_conversions.h"

namespace platform::uikit {
namespace {

// The magnifying glass a search field shows before its text, in the
// placeholder's grey, so the field reads as a search and not a plain input.
QIcon SearchGlyph() {
  // With no image to draw the icon stays null, and the constructor then leaves the field without a
  // glyph.
  QImage glyph = ToQImage(UIImage::systemImageNamed("magnifyingglass").get());
  if (glyph.isNull()) return QIcon();
  glyph = glyph.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&glyph);
  // SourceIn keeps the shape from the image's alpha and takes the colour from the fill, so the
  // whole rectangle can be painted. The fill's alpha of 153 out of 255 thins the glyph to 60
  // percent.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(glyph.rect(), QColor(0x3C, 0x3C, 0x43, 153));
  // The painter has to finish with the image before it is turned into a pixmap.
  p.end();
  return QIcon(QPixmap::fromImage(glyph));
}

}  // namespace

UISearchBar::UISearchBar() : field_(std::make_shared<UITextField>()) {
  field_->setBackgroundColor(UIColor::fromHex(0x767680, 0.12));
  field_->setCornerRadius(10);
  field_->setPlaceholder(placeholder_);
  // Not the window's first focus when it opens: that would start a search
  // nobody asked for.
  ToQWidget(field_->nativeWidget())->setFocusPolicy(Qt::ClickFocus);
  if (auto* edit = NativeAs<QLineEdit>(field_->nativeWidget())) {
    if (QIcon glyph = SearchGlyph(); !glyph.isNull()) {
      edit->addAction(glyph, QLineEdit::LeadingPosition);
    }
    edit->setTextMargins(2, 0, 6, 0);
  }
  addSubview(field_);
  field_->addAction(UIControlEventEditingDidBegin, [this] {
    if (auto d = delegate_.lock()) d->searchBarTextDidBeginEditing(*this);
    notify(Event::beganEditing);
  });
  field_->addAction(UIControlEventEditingChanged, [this] {
    if (auto d = delegate_.lock()) d->searchBarTextDidChange(*this, field_->text());
    notify(Event::textChanged);
  });
  field_->addAction(UIControlEventEditingDidEndOnExit, [this] {
    if (auto d = delegate_.lock()) d->searchBarSearchButtonClicked(*this);
    notify(Event::searched);
  });
}

// Calls a copy of the observer, since the observer may replace or clear observer_ while it runs,
// which would destroy the function being executed. Holding a reference to the bar needs the bar to
// be owned by a shared pointer.
void UISearchBar::notify(Event event) {
  if (!observer_) return;
  // The observer may take the bar out of its place.
  std::shared_ptr<UIView> keep = shared_from_this();
  std::function<void(Event)> observer = observer_;
  observer(event);
}

void UISearchBar::setPlaceholder(std::string placeholder) {
  placeholder_ = std::move(placeholder);
  field_->setPlaceholder(placeholder_);
}

void UISearchBar::setSearchBarStyle(UISearchBarStyle style) {
  setBackgroundColor(style == UISearchBarStyle::minimal ? UIColor::clear()
                                                        : UIColor::systemBackground());
}

void UISearchBar::setShowsCancelButton(bool shows) {
  shows_cancel_ = shows;
  // Made once and hidden afterwards, so that showing it again does not add a second button or a
  // second action.
  if (shows && !cancel_) {
    cancel_ = UIButton::make(UIButtonType::system);
    cancel_->setTitle("取消");
    cancel_->addAction(UIControlEventTouchUpInside, [this] { cancel(); });
    addSubview(cancel_);
  }
  if (cancel_) cancel_->setHidden(!shows);
  setNeedsLayout();
}

// Leaves the text and the button as they are; a search controller that observes the bar clears the
// one and hides the other.
void UISearchBar::cancel() {
  if (auto d = delegate_.lock()) d->searchBarCancelButtonClicked(*this);
  notify(Event::cancelled);
}

void UISearchBar::layoutSubviews() {
  // In a bar 390 wide with the button shown, the field gets 390 - 16 - 56 = 318 and ends at 326,
  // and the button runs from 330 to 386. The lower bound of zero keeps a very small bar from
  // giving a negative size.
  const double cancel = shows_cancel_ && cancel_ ? 56 : 0;
  field_->setFrame(
      {8, 6, std::max(0.0, bounds().width - 16 - cancel), std::max(0.0, bounds().height - 12)});
  if (cancel_) cancel_->setFrame({bounds().width - cancel - 4, 0, cancel, bounds().height});
  // Done at layout because the bar's identifier is set after construction. Names already given are
  // kept, so renaming the bar later does not rename its parts.
  if (!accessibilityIdentifier().empty()) {
    if (field_->accessibilityIdentifier().empty())
      field_->setAccessibilityIdentifier(accessibilityIdentifier() + ".field");
    if (cancel_ && cancel_->accessibilityIdentifier().empty())
      cancel_->setAccessibilityIdentifier(accessibilityIdentifier() + ".cancel");
  }
}

}  // namespace platform::uikit
