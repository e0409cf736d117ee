// Something that can take the keyboard. At most one responder is first at a
// time; taking that place makes the one before it resign.
#ifndef PLATFORM_UIKIT_RESPONDER_H_
#define PLATFORM_UIKIT_RESPONDER_H_

namespace platform::uikit {

class UIResponder {
 public:
  virtual ~UIResponder();

  virtual bool canBecomeFirstResponder() const { return false; }
  // False when this responder cannot take the keyboard.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const { return current_ == this; }
  static UIResponder* currentFirstResponder() { return current_; }

 protected:
  // Hooks of the responders that follow the keyboard (text inputs).
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}

 private:
  static UIResponder* current_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_RESPONDER_H_
