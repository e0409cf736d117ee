// One line of editable text, with a placeholder. Ranges are UTF-16 code
// units; typed text goes through the delegate first, then sends
// editing-changed. Return sends editing-did-end-on-exit and
// primary-action-triggered when the delegate's textFieldShouldReturn agrees.
#ifndef PLATFORM_UIKIT_TEXT_FIELD_H_
#define PLATFORM_UIKIT_TEXT_FIELD_H_

#include <memory>
#include <string>

#include "platform/uikit/control.h"
#include "platform/uikit/font.h"

class QLineEdit;

namespace platform::uikit {

class UITextField;

class UITextFieldDelegate {
 public:
  virtual ~UITextFieldDelegate() = default;
  virtual bool textFieldShouldChangeCharactersIn(UITextField&, NSRange, const std::string&) {
    return true;
  }
  virtual bool textFieldShouldReturn(UITextField&) { return true; }
  virtual void textFieldDidBeginEditing(UITextField&) {}
  virtual void textFieldDidEndEditing(UITextField&) {}
};

class UITextField : public UIControl {
 public:
  UITextField();

  std::string text() const;
  void setText(const std::string& text);
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder);
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool secure);
  void setFont(UIFont font);
  void setTextColor(UIColor color);
  void setDelegate(std::weak_ptr<UITextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

  size_t textLength() const;
  NSRange selectedRange() const;
  void setSelectedRange(NSRange range);
  // Typing at the caret, as a person would.
  void insertText(const std::string& text);
  void deleteBackward();
  bool replaceRange(NSRange range, const std::string& text);
  // The return key.
  void pressReturn();

  bool canBecomeFirstResponder() const override { return isEnabled(); }
  CGSize sizeThatFits(CGSize size) const override;
  // What a person reads: the text, or the placeholder when there is none;
  // bullets for secure entry.
  std::string displayedText() const override;

  bool nativeShouldChange(NSRange range, const std::string& text);
  void nativeEdited();
  void nativeFocusChanged(bool focused);

 protected:
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

 private:
  QLineEdit* edit_;
  std::weak_ptr<UITextFieldDelegate> delegate_;
  std::string placeholder_;
  bool secure_ = false;
  int programmatic_ = 0;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TEXT_FIELD_H_
