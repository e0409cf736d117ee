// One line of editable text, with a placeholder. Ranges are UTF-16 code
// units; typed text goes through the delegate first, then sends
// editing-changed. Return sends editing-did-end-on-exit and
// primary-action-triggered when the delegate's textFieldShouldReturn agrees.
#ifndef PLATFORM_UIKIT_TEXT_FIELD_H_
#define PLATFORM_UIKIT_TEXT_FIELD_H_

#include <memory>
#include <string>

#include "platform/graphics/font.h"
#include "platform/uikit/control.h"
#include "platform/uikit/text_input_traits.h"

namespace platform::uikit {

class UITextField;

enum class UITextBorderStyle { none, line, bezel, roundedRect };
enum class UITextFieldViewMode { never, whileEditing, unlessEditing, always };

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

  // A rounded rectangle is a white box with a thin grey border.
  UITextBorderStyle borderStyle() const { return border_style_; }
  void setBorderStyle(UITextBorderStyle style);
  // Views at the field's left and right edges, shown as their modes say
  // (never unless set): the text runs between them. An empty view of some
  // width is a text inset.
  const std::shared_ptr<UIView>& leftView() const { return left_view_; }
  void setLeftView(std::shared_ptr<UIView> view);
  UITextFieldViewMode leftViewMode() const { return left_mode_; }
  void setLeftViewMode(UITextFieldViewMode mode);
  const std::shared_ptr<UIView>& rightView() const { return right_view_; }
  void setRightView(std::shared_ptr<UIView> view);
  UITextFieldViewMode rightViewMode() const { return right_mode_; }
  void setRightViewMode(UITextFieldViewMode mode);
  // The clear button shows while there is text and the mode allows it.
  UITextFieldViewMode clearButtonMode() const { return clear_mode_; }
  void setClearButtonMode(UITextFieldViewMode mode);
  UIKeyboardType keyboardType() const { return keyboard_; }
  void setKeyboardType(UIKeyboardType type);
  UITextAutocapitalizationType autocapitalizationType() const { return capitalization_; }
  void setAutocapitalizationType(UITextAutocapitalizationType type);
  UITextAutocorrectionType autocorrectionType() const { return correction_; }
  void setAutocorrectionType(UITextAutocorrectionType type);
  // Kept for the screens that give one; the desktop has no on-screen
  // keyboard to show it over.
  const std::shared_ptr<UIView>& inputAccessoryView() const { return accessory_; }
  void setInputAccessoryView(std::shared_ptr<UIView> view) { accessory_ = std::move(view); }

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
  void layoutSubviews() override;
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
  void applyInputHints();
  void applyClearButton();
  bool shows(UITextFieldViewMode mode) const;
  // Places the side views and keeps the text clear of them.
  void applySideViews();

  std::weak_ptr<UITextFieldDelegate> delegate_;
  std::string placeholder_;
  bool secure_ = false;
  int programmatic_ = 0;
  UITextBorderStyle border_style_ = UITextBorderStyle::none;
  UITextFieldViewMode clear_mode_ = UITextFieldViewMode::never;
  std::shared_ptr<UIView> left_view_;
  std::shared_ptr<UIView> right_view_;
  UITextFieldViewMode left_mode_ = UITextFieldViewMode::never;
  UITextFieldViewMode right_mode_ = UITextFieldViewMode::never;
  UIKeyboardType keyboard_ = UIKeyboardType::defaultType;
  UITextAutocapitalizationType capitalization_ = UITextAutocapitalizationType::sentences;
  UITextAutocorrectionType correction_ = UITextAutocorrectionType::defaultType;
  std::shared_ptr<UIView> accessory_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TEXT_FIELD_H_
