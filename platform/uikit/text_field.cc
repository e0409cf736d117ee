/*
 * Backs a one-line text field with a frameless QLineEdit, which holds the text, caret and
 * selection, while the view keeps the modes, traits and delegate. A printable key asks
 * nativeShouldChange and then goes on to Qt; backspace and insertText go through replaceRange,
 * which asks and then sets the text itself. When allowed, both paths end in nativeEdited, which
 * sends editing-changed unless programmatic_ is raised. Focus runs both ways: Qt's focus events
 * change the first responder, and the responder callbacks move Qt's focus and redo what depends on
 * editing.
 */
#include "platform/uikit/text_field.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <cmath>

#include "platform/uikit/native_host.h"

namespace platform::uikit {
namespace {

class LineEditWidget : public Hosted<QLineEdit> {
 public:
  // Qt's own frame is off because setBorderStyle draws the border on the view.
  explicit LineEditWidget(UITextField* view) : Hosted<QLineEdit>(view), owner_(view) {
    setFrame(false);
  }
  // Null once the widget no longer hosts a view, so handlers check this before reaching the field
  // through the raw owner_ pointer.
  UITextField* owner() const { return hostedView() != nullptr ? owner_ : nullptr; }

 protected:
  // Return and backspace are handled by the field and never reach QLineEdit, which would otherwise
  // act on them a second time.
  void keyPressEvent(QKeyEvent* event) override {
    if (owner() == nullptr) return QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      owner()->pressReturn();
      return;
    }
    // The range the key would replace, in UTF-16 units: units 2 to 5 selected give {2, 3}, a bare
    // caret at 4 gives {4, 0}.
    NSRange range{size_t(hasSelectedText() ? selectionStart() : cursorPosition()),
                  size_t(hasSelectedText() ? selectedText().size() : 0)};
    if (event->key() == Qt::Key_Backspace) {
      owner()->deleteBackward();
      return;
    }
    // Keys without printable text, such as arrows, skip the delegate and go straight to Qt. For
    // the others Qt does the insertion once the delegate agrees, and its textEdited signal then
    // reports the edit.
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
      if (!owner()->nativeShouldChange(range, FromQString(event->text()))) return;
    }
    QLineEdit::keyPressEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    if (owner() != nullptr) owner()->nativeFocusChanged(true);
  }
  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    // Opening a popup, such as the context menu, or switching windows takes Qt's focus only for a
    // while, so editing doesn't end for these two reasons.
    if (owner() != nullptr && event->reason() != Qt::PopupFocusReason &&
        event->reason() != Qt::ActiveWindowFocusReason) {
      owner()->nativeFocusChanged(false);
    }
  }

 private:
  UITextField* owner_;
};

QLineEdit* MakeLineEdit(UITextField* view) {
  // Comes before the widget is built, since Qt needs its application object to exist first.
  EnsureToolkit();
  return new LineEditWidget(view);
}

// The widget that draws the view.
QLineEdit* NativeLineEdit(const UIView* view) { return NativeAs<QLineEdit>(view->nativeWidget()); }

}  // namespace

// The widget is made while the base class is still being initialised, before this class's members
// exist, so LineEditWidget's constructor must not call into the field.
UITextField::UITextField() : UIControl(ToNative(MakeLineEdit(this))) {
  NativeLineEdit(this)->setStyleSheet("QLineEdit { background: transparent; }");
  // textEdited is emitted for a person's edits but not for setText. With the line edit as context
  // object, the connection ends with the widget.
  QObject::connect(NativeLineEdit(this), &QLineEdit::textEdited, NativeLineEdit(this),
                   [this] { nativeEdited(); });
  setFont(UIFont::systemFont(17));
}

std::string UITextField::text() const { return FromQString(NativeLineEdit(this)->text()); }

void UITextField::setText(const std::string& text) {
  // While the count is above zero nativeEdited stays silent, so text set from code sends no
  // editing-changed; nor is the delegate asked. A count, unlike a flag, survives nested changes.
  ++programmatic_;
  NativeLineEdit(this)->setText(ToQString(text));
  --programmatic_;
}

void UITextField::setPlaceholder(std::string placeholder) {
  placeholder_ = std::move(placeholder);
  NativeLineEdit(this)->setPlaceholderText(ToQString(placeholder_));
}

void UITextField::setSecureTextEntry(bool secure) {
  secure_ = secure;
  // Only the drawing changes; text() still returns what was typed.
  NativeLineEdit(this)->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

// The line, bezel and roundedRect styles all get a border of width 1; roundedRect adds the fill
// and corners. The side views are placed again because the text's padding depends on whether there
// is a border.
void UITextField::setBorderStyle(UITextBorderStyle style) {
  border_style_ = style;
  const bool boxed = style != UITextBorderStyle::none;
  if (style == UITextBorderStyle::roundedRect) {
    setBackgroundColor(UIColor::dynamic(UIColor::white(), UIColor::fromHex(0x1C1C1E)));
    setCornerRadius(8);
  }
  setBorderWidth(boxed ? 1 : 0);
  setBorderColor(UIColor::dynamic(UIColor::fromHex(0xC6C6C8), UIColor::fromHex(0x38383A)));
  applySideViews();
}

void UITextField::setLeftView(std::shared_ptr<UIView> view) {
  // Must run before the move below, which empties view. Setting the same view again doesn't take
  // it out first, and null just removes the old one.
  if (left_view_ && left_view_ != view) left_view_->removeFromSuperview();
  left_view_ = std::move(view);
  if (left_view_) addSubview(left_view_);
  applySideViews();
}

void UITextField::setLeftViewMode(UITextFieldViewMode mode) {
  left_mode_ = mode;
  applySideViews();
}

void UITextField::setRightView(std::shared_ptr<UIView> view) {
  if (right_view_ && right_view_ != view) right_view_->removeFromSuperview();
  right_view_ = std::move(view);
  if (right_view_) addSubview(right_view_);
  applySideViews();
}

void UITextField::setRightViewMode(UITextFieldViewMode mode) {
  right_mode_ = mode;
  applySideViews();
}

// Editing here means being first responder, so the answer can change with focus and callers must
// ask again then.
bool UITextField::shows(UITextFieldViewMode mode) const {
  switch (mode) {
    case UITextFieldViewMode::never:
      return false;
    case UITextFieldViewMode::whileEditing:
      return isFirstResponder();
    case UITextFieldViewMode::unlessEditing:
      return !isFirstResponder();
    case UITextFieldViewMode::always:
      return true;
  }
  return false;
}

// The right view's position and the centring depend on the bounds, so they are worked out again at
// each layout.
void UITextField::layoutSubviews() {
  UIControl::layoutSubviews();
  applySideViews();
}

// A shown side view's width replaces the border padding and isn't added to it. In a borderless 240
// by 44 field, a shown 14 by 1 left view lands at {0, 21.5, 14, 1} and the text margin is 14; the
// same view on the right starts at x 226. A hidden view leaves the padding of 10 or 6, or 0
// without a border.
void UITextField::applySideViews() {
  const bool boxed = border_style_ != UITextBorderStyle::none;
  double left = boxed ? 10 : 0;
  double right = boxed ? 6 : 0;
  const CGRect b = bounds();
  // Each side view keeps its own size, against its edge, centred across.
  if (left_view_) {
    const bool shown = shows(left_mode_);
    left_view_->setHidden(!shown);
    const CGRect f = left_view_->frame();
    if (shown) {
      left_view_->setFrame({0, (b.height - f.height) / 2, f.width, f.height});
      left = f.width;
    }
  }
  if (right_view_) {
    const bool shown = shows(right_mode_);
    right_view_->setHidden(!shown);
    const CGRect f = right_view_->frame();
    if (shown) {
      right_view_->setFrame({b.width - f.width, (b.height - f.height) / 2, f.width, f.height});
      right = f.width;
    }
  }
  NativeLineEdit(this)->setTextMargins(int(std::lround(left)), 0, int(std::lround(right)), 0);
}

void UITextField::setClearButtonMode(UITextFieldViewMode mode) {
  clear_mode_ = mode;
  applyClearButton();
}

// Decides on the mode and focus alone; Qt itself hides an enabled clear button while the text is
// empty.
void UITextField::applyClearButton() {
  const bool editing = isFirstResponder();
  bool shown = false;
  switch (clear_mode_) {
    case UITextFieldViewMode::never:
      break;
    case UITextFieldViewMode::whileEditing:
      shown = editing;
      break;
    case UITextFieldViewMode::unlessEditing:
      shown = !editing;
      break;
    case UITextFieldViewMode::always:
      shown = true;
      break;
  }
  NativeLineEdit(this)->setClearButtonEnabled(shown);
}

void UITextField::setKeyboardType(UIKeyboardType type) {
  keyboard_ = type;
  applyInputHints();
}

void UITextField::setAutocapitalizationType(UITextAutocapitalizationType type) {
  capitalization_ = type;
  applyInputHints();
}

void UITextField::setAutocorrectionType(UITextAutocorrectionType type) {
  correction_ = type;
  applyInputHints();
}

// Builds the hints from all three traits each time, so changing one leaves no old hint behind. An
// emailAddress keyboard with no capitals and no correction gives three flags; other capitalization
// and correction values add none.
void UITextField::applyInputHints() {
  Qt::InputMethodHints hints = Qt::ImhNone;
  switch (keyboard_) {
    case UIKeyboardType::URL:
      hints |= Qt::ImhUrlCharactersOnly;
      break;
    case UIKeyboardType::phonePad:
      hints |= Qt::ImhDialableCharactersOnly;
      break;
    case UIKeyboardType::numberPad:
      hints |= Qt::ImhDigitsOnly;
      break;
    case UIKeyboardType::emailAddress:
      hints |= Qt::ImhEmailCharactersOnly;
      break;
    case UIKeyboardType::defaultType:
      break;
  }
  if (capitalization_ == UITextAutocapitalizationType::none) hints |= Qt::ImhNoAutoUppercase;
  if (correction_ == UITextAutocorrectionType::no) hints |= Qt::ImhNoPredictiveText;
  NativeLineEdit(this)->setInputMethodHints(hints);
}

void UITextField::setFont(UIFont font) { NativeLineEdit(this)->setFont(ToQFont(font)); }

void UITextField::setTextColor(UIColor color) {
  // Starts from a copy of the current palette so that the other colour roles are kept.
  QPalette palette = NativeLineEdit(this)->palette();
  palette.setColor(QPalette::Text, ToQColor(color));
  NativeLineEdit(this)->setPalette(palette);
}

size_t UITextField::textLength() const { return size_t(NativeLineEdit(this)->text().size()); }

NSRange UITextField::selectedRange() const {
  // Checked first because Qt reports a selectionStart of -1 when nothing is selected.
  if (NativeLineEdit(this)->hasSelectedText()) {
    return {size_t(NativeLineEdit(this)->selectionStart()),
            size_t(NativeLineEdit(this)->selectedText().size())};
  }
  return {size_t(NativeLineEdit(this)->cursorPosition()), 0};
}

// Both ends are clamped to the text: with 5 units, {3, 10} selects the last two and {9, 2} puts
// the caret at 5.
void UITextField::setSelectedRange(NSRange range) {
  const size_t length = textLength();
  const size_t start = std::min(range.location, length);
  const size_t end = std::min(range.end(), length);
  if (end > start) {
    NativeLineEdit(this)->setSelection(int(start), int(end - start));
  } else {
    NativeLineEdit(this)->setCursorPosition(int(start));
  }
}

// A disabled field refuses without asking; a missing or expired delegate counts as consent.
bool UITextField::nativeShouldChange(NSRange range, const std::string& text) {
  if (!isEnabled()) return false;
  auto d = delegate_.lock();
  return d == nullptr || d->textFieldShouldChangeCharactersIn(*this, range, text);
}

// The location is clamped first so that the subtraction can't wrap below zero: with 5 units, {4,
// 9} becomes {4, 1}. The delegate sees the clamped range, and a refusal leaves the text as it was.
bool UITextField::replaceRange(NSRange range, const std::string& text) {
  const size_t length = textLength();
  range.location = std::min(range.location, length);
  range.length = std::min(range.length, length - range.location);
  if (!nativeShouldChange(range, text)) return false;
  QString value = NativeLineEdit(this)->text();
  const QString inserted = ToQString(text);
  value.replace(qsizetype(range.location), qsizetype(range.length), inserted);
  ++programmatic_;
  NativeLineEdit(this)->setText(value);
  // setText leaves the caret at the end of the text, so it is put back just after the inserted
  // part.
  NativeLineEdit(this)->setCursorPosition(int(range.location + size_t(inserted.size())));
  --programmatic_;
  // Must follow the decrement, or the guard would swallow the editing-changed event.
  nativeEdited();
  return true;
}

void UITextField::insertText(const std::string& text) { replaceRange(selectedRange(), text); }

// A selection is deleted whole. With a bare caret after "a" and a two-unit emoji, at 3, the
// previous boundary is 1 and the range becomes {1, 2}, so no surrogate pair is split. At the very
// start nothing happens and the delegate isn't asked.
void UITextField::deleteBackward() {
  NSRange range = selectedRange();
  if (range.length == 0) {
    if (range.location == 0) return;
    // The whole character a person sees goes, as in the text view.
    const QString value = NativeLineEdit(this)->text();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, value);
    finder.setPosition(qsizetype(range.location));
    qsizetype start = finder.toPreviousBoundary();
    if (start < 0) start = 0;
    range = {size_t(start), range.location - size_t(start)};
  }
  replaceRange(range, "");
}

void UITextField::pressReturn() {
  auto d = delegate_.lock();
  if (d != nullptr && !d->textFieldShouldReturn(*this)) return;
  sendActionsForControlEvents(UIControlEventEditingDidEndOnExit |
                              UIControlEventPrimaryActionTriggered);
}

void UITextField::nativeEdited() {
  if (programmatic_ > 0) return;
  sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::nativeFocusChanged(bool focused) {
  if (focused) {
    becomeFirstResponder();
  } else {
    resignFirstResponder();
  }
}

// The button and side views are updated before the delegate and then the event handlers hear of
// it. When Qt's focus event led here, the widget already has focus and setFocus changes nothing.
void UITextField::didBecomeFirstResponder() {
  NativeLineEdit(this)->setFocus(Qt::OtherFocusReason);
  applyClearButton();
  applySideViews();
  if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(UIControlEventEditingDidBegin);
}

void UITextField::didResignFirstResponder() {
  // Focus is already gone when Qt's focus-out event led here; it needs clearing when code resigned
  // the field.
  if (NativeLineEdit(this)->hasFocus()) NativeLineEdit(this)->clearFocus();
  applyClearButton();
  applySideViews();
  if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(UIControlEventEditingDidEnd);
}

// Takes the whole width offered and at least 34 in height: a hint of 27 gives 34, one of 40 stays
// 40.
CGSize UITextField::sizeThatFits(CGSize size) const {
  return {size.width, double(std::max(NativeLineEdit(this)->sizeHint().height(), 34))};
}

std::string UITextField::displayedText() const {
  if (NativeLineEdit(this)->text().isEmpty()) return placeholder_;
  // One star for each UTF-16 unit, not each UTF-8 byte. An empty secure field still shows its
  // placeholder.
  if (secure_) return std::string(size_t(NativeLineEdit(this)->text().size()), '*');
  return text();
}

}  // namespace platform::uikit
