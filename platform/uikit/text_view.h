// Editable text of several lines. Selections and the caret are ranges of
// UTF-16 code units; typed text goes through the delegate's
// textViewShouldChangeTextIn first and is announced by textViewDidChange.
// Setting text in code announces nothing. Enter asks the delegate first (see
// textViewShouldSubmit); while an input method composes, Enter only commits
// what it composed. Page Up and Page Down go on to the views around it when
// the text does not scroll (or has nothing to scroll), Home and End while it
// is empty.
#ifndef PLATFORM_UIKIT_TEXT_VIEW_H_
#define PLATFORM_UIKIT_TEXT_VIEW_H_

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/font.h"
#include "platform/uikit/attributed_string.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

namespace platform::uikit {

class UITextView;

class UITextViewDelegate {
 public:
  virtual ~UITextViewDelegate() = default;
  virtual bool textViewShouldChangeTextIn(UITextView&, NSRange, const std::string&) { return true; }
  virtual void textViewDidChange(UITextView&) {}
  virtual void textViewDidChangeSelection(UITextView&) {}
  virtual void textViewDidBeginEditing(UITextView&) {}
  virtual void textViewDidEndEditing(UITextView&) {}
  // Enter (Ctrl+Enter, the keypad's Enter) pressed while no input method is
  // composing: true when the delegate took it as a send, and no new line
  // goes in. Shift+Enter always types a new line.
  virtual bool textViewShouldSubmit(UITextView&) { return false; }
  // A tap on a link's characters in a text view that is not editable.
  virtual bool textViewShouldInteractWithURL(UITextView&, const std::string& /*url*/,
                                             NSRange /*range*/) {
    return true;
  }
};

class UITextView : public UIView {
 public:
  UITextView();

  std::string text() const;
  void setText(const std::string& text);
  // The text with its attributes (fonts as sizes and weights); setting it
  // announces nothing, as setText.
  NSAttributedString attributedText() const;
  void setAttributedText(const NSAttributedString& text);
  // In UTF-16 code units.
  size_t textLength() const;
  // The character drawn under |point| of the view, if any, and where the part
  // of |range| on its first line is drawn, in the view's points.
  std::optional<size_t> characterIndexAtPoint(CGPoint point) const;
  std::optional<CGRect> boundingRectForCharacterRange(NSRange range) const;
  NSRange selectedRange() const;
  void setSelectedRange(NSRange range);

  // Typing: |text| replaces the selection (when the delegate agrees) and the
  // caret follows it. deleteBackward removes the selection or the character
  // before the caret as a person sees it (an emoji with its modifiers).
  void insertText(const std::string& text);
  void deleteBackward();
  // Replaces |range| as typing does; false when the delegate refused.
  bool replaceRange(NSRange range, const std::string& text);

  void setDelegate(std::weak_ptr<UITextViewDelegate> delegate) { delegate_ = std::move(delegate); }
  const UIFont& font() const { return font_; }
  void setFont(UIFont font);
  void setTextColor(UIColor color);
  // Where each line of the text lies across the view.
  NSTextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(NSTextAlignment alignment);
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool isScrollEnabled() const { return scroll_enabled_; }
  void setScrollEnabled(bool enabled);
  UIEdgeInsets textContainerInset() const { return inset_; }
  void setTextContainerInset(UIEdgeInsets inset);

  // Drawn under the text; an opaque one (in both appearances) spares the
  // views beneath from being painted again on every keystroke.
  void setBackgroundColor(UIColor color) override;

  bool canBecomeFirstResponder() const override { return editable_; }
  CGSize sizeThatFits(CGSize size) const override;
  std::string displayedText() const override { return text(); }
  // Presses arrive in the points of the widget's viewport (inside the inset).
  bool touchBegan(CGPoint point) override;
  bool touchEnded(CGPoint point) override;

  // Toolkit calls from the widget.
  bool nativeShouldChange(NSRange range, const std::string& text);
  void nativeTextChanged();
  void nativeSelectionChanged();
  void nativeFocusChanged(bool focused);
  // True when the delegate took Enter as a send.
  bool nativeSubmit();

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  std::shared_ptr<UITextViewDelegate> delegate() const { return delegate_.lock(); }

  std::weak_ptr<UITextViewDelegate> delegate_;
  std::optional<std::pair<NSRange, std::string>> linkAt(CGPoint view_point) const;
  CGPoint documentOrigin() const;

  UIFont font_ = UIFont::systemFont(17);
  UIColor text_color_ = UIColor::label();
  NSTextAlignment alignment_ = NSTextAlignment::natural;
  std::optional<NSRange> pressed_link_;
  UIEdgeInsets inset_{8, 0, 8, 0};
  bool editable_ = true;
  bool scroll_enabled_ = true;
  int programmatic_ = 0;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TEXT_VIEW_H_
