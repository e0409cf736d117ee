/*
 * Wraps a QTextEdit as a UIKit-style text view and lets a delegate veto, observe and submit edits.
 * Keys, input method commits and pastes reach the widget first, which works out the range and
 * replacement and asks nativeShouldChange before Qt changes the document; edits made through
 * replaceRange ask the same question. Qt's change signals then come back through nativeTextChanged
 * and nativeSelectionChanged, which stay silent while programmatic_ is above zero. Geometry calls
 * share documentOrigin to convert between view points and document points, and the inset has to be
 * counted exactly once on each path.
 */
#include "platform/uikit/text_view.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

#include "platform/uikit/native_host.h"
#include "platform/uikit/text_layout.h"

namespace platform::uikit {
namespace {

// Asks the view before every edit a person makes.
class TextEditWidget : public Hosted<QTextEdit> {
 public:
  explicit TextEditWidget(UITextView* view) : Hosted<QTextEdit>(view), owner_(view) {
    setAcceptRichText(false);
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // Null once hostedView() is null, so handlers that can run late test this instead of using the
  // raw owner_ pointer.
  UITextView* owner() const { return hostedView() != nullptr ? owner_ : nullptr; }
  void setInset(int left, int top, int right, int bottom) {
    setViewportMargins(left, top, right, bottom);
  }

 protected:
  // Predicts what QTextEdit is about to do with the key, since the delegate must answer before the
  // document changes. Keys that match no branch, such as arrows, leave edit false and go straight
  // to the base class.
  void keyPressEvent(QKeyEvent* event) override {
    if (owner() != nullptr) {
      QTextCursor cursor = textCursor();
      NSRange range{size_t(cursor.selectionStart()),
                    size_t(cursor.selectionEnd() - cursor.selectionStart())};
      std::string replacement;
      bool edit = false;
      if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        if (range.length == 0) {
          // A copy of the cursor finds the character that would go, so the visible caret does not
          // move. At the start of the text Backspace finds nothing: the length stays 0, the
          // delegate is not asked and the base class gets the key.
          QTextCursor probe = cursor;
          probe.movePosition(event->key() == Qt::Key_Backspace ? QTextCursor::PreviousCharacter
                                                               : QTextCursor::NextCharacter,
                             QTextCursor::KeepAnchor);
          range = {size_t(probe.selectionStart()),
                   size_t(probe.selectionEnd() - probe.selectionStart())};
        }
        edit = range.length > 0;
      } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Has to come before the submit check, or Enter meant to accept a composition would send
        // the message.
        if (!composing_.isEmpty()) {
          commitComposition();
          return;
        }
        // Shift is tested first, so Shift+Enter never reaches nativeSubmit and goes on as an
        // ordinary newline edit.
        if (!(event->modifiers() & Qt::ShiftModifier) && owner()->nativeSubmit()) return;
        replacement.assign(1, '\n');
        edit = true;
      } else if (((event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) &&
                  (!owner()->isScrollEnabled() || verticalScrollBar()->maximum() == 0)) ||
                 ((event->key() == Qt::Key_Home || event->key() == Qt::Key_End) &&
                  document()->isEmpty())) {
        // Nothing to page through or move along here: the list around the
        // text takes the key.
        event->ignore();
        return;
      } else if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        replacement = FromQString(event->text());
        edit = true;
      }
      // A refused key returns without ignore(), so the event stays accepted and is not offered to
      // the parent widget.
      if (edit && !owner()->nativeShouldChange(range, replacement)) return;
    }
    QTextEdit::keyPressEvent(event);
  }
  void inputMethodEvent(QInputMethodEvent* event) override {
    // Only committed text is an edit to ask about; a preedit update has an empty commit string and
    // passes straight through.
    if (owner() != nullptr && !event->commitString().isEmpty()) {
      QTextCursor cursor = textCursor();
      NSRange range{size_t(cursor.selectionStart()),
                    size_t(cursor.selectionEnd() - cursor.selectionStart())};
      if (!owner()->nativeShouldChange(range, FromQString(event->commitString()))) return;
    }
    QTextEdit::inputMethodEvent(event);
    // Remembered so that the next Enter can tell whether a composition is open; a plain commit
    // carries no preedit and so empties it.
    composing_ = event->preeditString();
  }
  void insertFromMimeData(const QMimeData* source) override {
    if (owner() != nullptr && source->hasText()) {
      // Goes through insertText, which asks the delegate once by way of replaceRange and keeps
      // only the plain text of the clipboard.
      owner()->insertText(FromQString(source->text()));
      return;
    }
    QTextEdit::insertFromMimeData(source);
  }
  // The view's background, under the text (the scrolling area draws no
  // background of its own).
  void paintEvent(QPaintEvent* event) override {
    fillBackground(viewport(), *event);
    Hosted<QTextEdit>::paintEvent(event);
  }
  // The same around the text, in the inset.
  bool event(QEvent* event) override {
    // In a scroll area paintEvent serves the viewport, so painting of the outer widget, where the
    // margins lie, has to be caught here.
    if (event->type() == QEvent::Paint) fillBackground(this, *static_cast<QPaintEvent*>(event));
    return Hosted<QTextEdit>::event(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    QTextEdit::focusInEvent(event);
    if (owner() != nullptr) owner()->nativeFocusChanged(true);
  }
  void focusOutEvent(QFocusEvent* event) override {
    QTextEdit::focusOutEvent(event);
    // A popup such as the context menu, or a switch to another window, takes focus only for a
    // while, so the view stays first responder and editing does not end.
    if (owner() != nullptr && event->reason() != Qt::PopupFocusReason &&
        event->reason() != Qt::ActiveWindowFocusReason) {
      owner()->nativeFocusChanged(false);
    }
  }

 private:
  void fillBackground(QWidget* widget, const QPaintEvent& event) {
    if (owner() == nullptr) return;
    const QColor fill = ToQColor(owner()->backgroundColor());
    if (fill.alpha() > 0) QPainter(widget).fillRect(event.rect(), fill);
  }

  // Enter while an input method composes: what it composed goes in as typed
  // and nothing is sent. The input method is asked first; one that keeps
  // its text (or none at all, as headless) has it committed here.
  void commitComposition() {
    QGuiApplication::inputMethod()->commit();
    // commit() may deliver its event before it returns; inputMethodEvent has then emptied
    // composing_, and committing again would insert the text twice.
    if (composing_.isEmpty()) return;
    QInputMethodEvent commit;
    commit.setCommitString(composing_);
    // Calls the handler directly, so this commit also asks the delegate and, once accepted, clears
    // composing_.
    inputMethodEvent(&commit);
  }

  UITextView* owner_;
  // The preedit text now shown by the input method; empty when nothing is being composed.
  QString composing_;
};

QTextEdit* MakeEdit(UITextView* view) {
  // Comes first because Qt cannot create a widget before its application object exists.
  EnsureToolkit();
  return new TextEditWidget(view);
}

// The widget that draws the view.
QTextEdit* NativeTextEdit(const UIView* view) { return NativeAs<QTextEdit>(view->nativeWidget()); }

}  // namespace

// The widget receives this before the members of UITextView are constructed, so its constructor
// may only store the pointer. The body then pushes the default font and inset to the widget.
UITextView::UITextView() : UIView(ToNative(MakeEdit(this)), nullptr) {
  NativeTextEdit(this)->viewport()->setAutoFillBackground(false);
  // Transparent through the palette: a style sheet would be consulted on
  // every paint of every keystroke.
  QPalette palette = NativeTextEdit(this)->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  NativeTextEdit(this)->setPalette(palette);
  // The widget is also the context object of these connections, so they end when it is destroyed.
  QObject::connect(NativeTextEdit(this), &QTextEdit::textChanged, NativeTextEdit(this),
                   [this] { nativeTextChanged(); });
  QObject::connect(NativeTextEdit(this), &QTextEdit::cursorPositionChanged, NativeTextEdit(this),
                   [this] { nativeSelectionChanged(); });
  // Extending a selection moves the cursor as well, so one action can reach the delegate through
  // both signals.
  QObject::connect(NativeTextEdit(this), &QTextEdit::selectionChanged, NativeTextEdit(this),
                   [this] { nativeSelectionChanged(); });
  setFont(font_);
  setTextContainerInset(inset_);
}

std::string UITextView::text() const { return FromQString(NativeTextEdit(this)->toPlainText()); }

// Qt emits its change signals inside these calls, so the counter has to stay raised until the
// caret has been moved to the end as well. setPlainText also clears the undo history, unlike
// replaceRange.
void UITextView::setText(const std::string& text) {
  ++programmatic_;
  NativeTextEdit(this)->setPlainText(ToQString(text));
  QTextCursor cursor = NativeTextEdit(this)->textCursor();
  cursor.movePosition(QTextCursor::End);
  NativeTextEdit(this)->setTextCursor(cursor);
  --programmatic_;
}

NSAttributedString UITextView::attributedText() const {
  return AttributedFromDocument(*NativeTextEdit(this)->document());
}

void UITextView::setAttributedText(const NSAttributedString& text) {
  ++programmatic_;
  // Passes the font and color held at this moment as the defaults for the filled document.
  FillDocument(*NativeTextEdit(this)->document(), text, font_, text_color_);
  QTextCursor cursor = NativeTextEdit(this)->textCursor();
  cursor.movePosition(QTextCursor::End);
  NativeTextEdit(this)->setTextCursor(cursor);
  --programmatic_;
}

// Where the document's top left corner lies in view points. With a top inset of 8 and the text
// scrolled by 30, y is 8 - 30 = -22, so a view point at y 10 falls on document y 10 + 22 = 32.
CGPoint UITextView::documentOrigin() const {
  return {inset_.left - double(NativeTextEdit(this)->horizontalScrollBar()->value()),
          inset_.top - double(NativeTextEdit(this)->verticalScrollBar()->value())};
}

std::optional<size_t> UITextView::characterIndexAtPoint(CGPoint point) const {
  const CGPoint origin = documentOrigin();
  return CharacterIndexAt(*NativeTextEdit(this)->document(),
                          QPointF(point.x - origin.x, point.y - origin.y));
}

std::optional<CGRect> UITextView::boundingRectForCharacterRange(NSRange range) const {
  std::optional<CGRect> rect = FirstLineRectOf(*NativeTextEdit(this)->document(), range);
  if (!rect) return std::nullopt;
  const CGPoint origin = documentOrigin();
  // The reverse of characterIndexAtPoint: document points become view points by adding the origin.
  rect->x += origin.x;
  rect->y += origin.y;
  return rect;
}

std::optional<std::pair<NSRange, std::string>> UITextView::linkAt(CGPoint view_point) const {
  std::optional<size_t> index = characterIndexAtPoint(view_point);
  // Builds the attributed text of the whole document on each call, so this suits taps rather than
  // every pointer move.
  return index ? attributedText().linkAt(*index) : std::nullopt;
}

// Remembers the link under the press so that touchEnded can require the same one. Only text that
// is not editable follows links; in editable text a press just places the caret.
bool UITextView::touchBegan(CGPoint point) {
  pressed_link_.reset();
  if (!editable_) {
    // The point is relative to the viewport, while linkAt takes view points, so the inset is
    // added. With a top inset of 8, a press at y 3 becomes 11, and documentOrigin takes the 8 off
    // again.
    if (auto link = linkAt({point.x + inset_.left, point.y + inset_.top})) {
      pressed_link_ = link->first;
      // The base class still sees the press, because touchEnded passes it the release in either
      // case.
      UIView::touchBegan(point);
      return true;
    }
  }
  return UIView::touchBegan(point);
}

bool UITextView::touchEnded(CGPoint point) {
  const bool cancels = UIView::touchEnded(point);
  if (!pressed_link_) return cancels;
  const NSRange pressed = *pressed_link_;
  pressed_link_.reset();
  auto link = linkAt({point.x + inset_.left, point.y + inset_.top});
  // A release on another link, or off any link, does not open the one pressed.
  if (!link || link->first != pressed) return cancels;
  // Holds the view while the delegate runs, since opening a link may drop the last other reference
  // to it.
  std::shared_ptr<UIView> keep = shared_from_this();
  if (auto d = delegate()) d->textViewShouldInteractWithURL(*this, link->second, link->first);
  return true;
}

// The document's characters end with a paragraph separator of its own.
size_t UITextView::textLength() const {
  // The text "abc" counts 4 characters with the separator and gives 3; an empty document counts 1
  // and gives 0.
  return size_t(std::max(0, NativeTextEdit(this)->document()->characterCount() - 1));
}

NSRange UITextView::selectedRange() const {
  QTextCursor cursor = NativeTextEdit(this)->textCursor();
  // Start never exceeds end in Qt, so a selection dragged backwards yields the same range and its
  // direction is lost.
  return {size_t(cursor.selectionStart()), size_t(cursor.selectionEnd() - cursor.selectionStart())};
}

// Clamps both ends to the text: with 5 units, {3, 10} selects 3 to 5 and {9, 2} puts the caret at
// 5. programmatic_ is not raised, so the delegate hears of the new selection.
void UITextView::setSelectedRange(NSRange range) {
  const size_t length = textLength();
  const size_t start = std::min(range.location, length);
  const size_t end = std::min(range.end(), length);
  QTextCursor cursor = NativeTextEdit(this)->textCursor();
  cursor.setPosition(int(start));
  cursor.setPosition(int(end), QTextCursor::KeepAnchor);
  NativeTextEdit(this)->setTextCursor(cursor);
}

bool UITextView::replaceRange(NSRange range, const std::string& text) {
  const size_t length = textLength();
  range.location = std::min(range.location, length);
  // Clamped by subtraction, so a huge length cannot overflow: with 10 units, {8, 5} becomes {8,
  // 2}. The delegate is shown the clamped range.
  range.length = std::min(range.length, length - range.location);
  // Also false when the view is not editable, whatever the delegate would say.
  if (!nativeShouldChange(range, text)) return false;
  QTextCursor cursor = NativeTextEdit(this)->textCursor();
  cursor.setPosition(int(range.location));
  cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
  // Replaces the selected range and can be undone. textChanged fires inside this call, so the
  // delegate hears of the change before the caret is set below.
  cursor.insertText(ToQString(text));
  NativeTextEdit(this)->setTextCursor(cursor);
  return true;
}

void UITextView::insertText(const std::string& text) { replaceRange(selectedRange(), text); }

void UITextView::deleteBackward() {
  NSRange range = selectedRange();
  if (range.length == 0) {
    if (range.location == 0) return;
    QTextCursor probe = NativeTextEdit(this)->textCursor();
    probe.clearSelection();
    // Steps over a whole character, which may be several units: in "a😀" with the caret at 3 the
    // range becomes {1, 2}.
    probe.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    range = {size_t(probe.selectionStart()), size_t(probe.selectionEnd() - probe.selectionStart())};
  }
  replaceRange(range, "");
}

// The one gate for edits: text that is not editable refuses, and an editable view without a
// delegate accepts.
bool UITextView::nativeShouldChange(NSRange range, const std::string& text) {
  if (!editable_) return false;
  auto d = delegate();
  return d == nullptr || d->textViewShouldChangeTextIn(*this, range, text);
}

void UITextView::nativeTextChanged() {
  if (programmatic_ > 0) return;
  if (auto d = delegate()) d->textViewDidChange(*this);
}

void UITextView::nativeSelectionChanged() {
  if (programmatic_ > 0) return;
  if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

bool UITextView::nativeSubmit() {
  if (!editable_) return false;
  // The delegate may close the screen as it sends, so the view is held until the call has
  // returned.
  std::shared_ptr<UIView> keep = shared_from_this();
  auto d = delegate();
  return d != nullptr && d->textViewShouldSubmit(*this);
}

void UITextView::nativeFocusChanged(bool focused) {
  if (focused) {
    becomeFirstResponder();
  } else {
    resignFirstResponder();
  }
}

void UITextView::didBecomeFirstResponder() {
  // Needed when code made the view first responder; when the widget's own focus event led here, it
  // has the focus already.
  NativeTextEdit(this)->setFocus(Qt::OtherFocusReason);
  if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

void UITextView::didResignFirstResponder() {
  if (NativeTextEdit(this)->hasFocus()) NativeTextEdit(this)->clearFocus();
  if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

void UITextView::setFont(UIFont font) {
  font_ = font;
  NativeTextEdit(this)->setFont(ToQFont(font));
  // The document needs the font too: sizeThatFits compares its default font with font_ before
  // trusting the layout on screen.
  NativeTextEdit(this)->document()->setDefaultFont(ToQFont(font));
}

void UITextView::setBackgroundColor(UIColor color) {
  UIView::setBackgroundColor(color);
  const UIColor& shown = backgroundColor();
  // Opaque only if both appearances are. A color with alpha 1 in one and 0.9 in the other leaves
  // the attribute off, since Qt would otherwise skip what shows through.
  const bool opaque = shown.resolved(false).alpha >= 1 && shown.resolved(true).alpha >= 1;
  // What an opaque widget covers, the toolkit does not paint beneath it.
  QTextEdit* edit = NativeTextEdit(this);
  // Set on both widgets because the inset belongs to the outer one and the text to the viewport;
  // fillBackground covers each.
  edit->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
  edit->viewport()->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
  edit->viewport()->update();
}

void UITextView::setTextColor(UIColor color) {
  text_color_ = color;
  QPalette palette = NativeTextEdit(this)->palette();
  palette.setColor(QPalette::Text, ToQColor(color));
  NativeTextEdit(this)->setPalette(palette);
}

void UITextView::setTextAlignment(NSTextAlignment alignment) {
  alignment_ = alignment;
  // Every alignment other than center and right, natural included, ends up as left.
  Qt::Alignment h = Qt::AlignLeft;
  if (alignment == NSTextAlignment::center) h = Qt::AlignHCenter;
  if (alignment == NSTextAlignment::right) h = Qt::AlignRight;
  // The document's own option: the text set later, typed or pasted, keeps it.
  QTextDocument* doc = NativeTextEdit(this)->document();
  QTextOption option = doc->defaultTextOption();
  option.setAlignment(h);
  doc->setDefaultTextOption(option);
}

void UITextView::setEditable(bool editable) {
  // Changed before resigning, so a delegate told that editing ended already finds the view not
  // editable.
  editable_ = editable;
  NativeTextEdit(this)->setReadOnly(!editable);
  if (!editable && isFirstResponder()) resignFirstResponder();
}

void UITextView::setScrollEnabled(bool enabled) {
  scroll_enabled_ = enabled;
  // The policy only hides the bar. The text can still have a scroll range, which is why the paging
  // keys test isScrollEnabled as well as the bar's maximum.
  NativeTextEdit(this)->setVerticalScrollBarPolicy(enabled ? Qt::ScrollBarAsNeeded
                                                           : Qt::ScrollBarAlwaysOff);
}

void UITextView::setTextContainerInset(UIEdgeInsets inset) {
  inset_ = inset;
  // The cast holds because the constructor creates a TextEditWidget in every case. Fractions of a
  // point are dropped here.
  static_cast<TextEditWidget*>(NativeTextEdit(this))
      ->setInset(int(inset.left), int(inset.top), int(inset.right), int(inset.bottom));
  // Qt's default document margin would add to the inset and shift both measuring and hit testing.
  NativeTextEdit(this)->document()->setDocumentMargin(0);
}

CGSize UITextView::sizeThatFits(CGSize size) const {
  // At least 1, so insets wider than the offered size still leave a width to lay out at.
  const double width = std::max(1.0, size.width - inset_.left - inset_.right);
  // At the width it is shown at, the widget's own document is laid out
  // already: measuring a copy would lay the whole text out again.
  const QTextDocument* shown = NativeTextEdit(this)->document();
  if (shown->textWidth() == width && shown->documentMargin() == 0 &&
      shown->defaultFont() == ToQFont(font_)) {
    return {size.width, std::ceil(shown->size().height() + inset_.top + inset_.bottom)};
  }
  // Any other width is measured on a copy, since setting it on the shown document would wrap the
  // visible text anew. The copy has no parent and is deleted below.
  QTextDocument* doc = shown->clone();
  doc->setDefaultFont(ToQFont(font_));
  doc->setDocumentMargin(0);
  doc->setTextWidth(width);
  double height = doc->size().height() + inset_.top + inset_.bottom;
  delete doc;
  // Keeps the offered width and rounds the height up: text 19.2 high with insets of 8 and 8 gives
  // 35.2, returned as 36.
  return {size.width, std::ceil(height)};
}

}  // namespace platform::uikit
