// The screen shown while no one is logged in: the App API address, the
// mobile number and the SMS code, the button that asks for a code (and
// counts down until another may be asked for) and the login button. It holds
// no login logic: the actions copy the typed texts into the session store,
// start the store's operations and alert the store's failure text; the
// buttons follow the store's working flags. onLogin runs once a login ends
// with a session.
#ifndef QUORVEL_PROFILE_LOGINVIEWCONTROLLER_H_
#define QUORVEL_PROFILE_LOGINVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <string>

#include "Quorvel/AppShell/BaseViewController.h"
#include "platform/uikit/button.h"
#include "platform/uikit/gesture_recognizer.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/text_field.h"
#include "platform/uikit/toolbar.h"

class LoginViewController : public BaseViewController,
                            public platform::uikit::UIGestureRecognizerDelegate {
 public:
  LoginViewController(std::shared_ptr<QuorvelSessionStore> store, std::function<void()> onLogin);

  void viewDidLoad() override;
  void storeDidChange() override { render(); }

  void sendVerificationCodeTapped();
  void loginTapped();
  // Closes the keyboard: the editing field of this screen resigns.
  void dismissKeyboard();
  // The background tap sees no touch that lands on a control or inside one.
  bool gestureRecognizerShouldReceiveTouch(platform::uikit::UIGestureRecognizer& recognizer,
                                           platform::uikit::UIView& touched) override;
  // One alert "Quorvel" with |message| and "确定"; dropped while this screen
  // already presents something.
  void presentAlert(const std::string& message);

 private:
  void buildForm();
  void render();
  std::shared_ptr<platform::uikit::UIToolbar> makeKeyboardToolbar();
  void configureField(platform::uikit::UITextField& field, const std::string& placeholder,
                      const std::string& text, platform::uikit::UIKeyboardType keyboard,
                      const std::string& identifier);

  std::function<void()> onLogin_;
  std::shared_ptr<platform::uikit::UITextField> apiBaseURLField_;
  std::shared_ptr<platform::uikit::UITextField> mobileField_;
  std::shared_ptr<platform::uikit::UITextField> verificationCodeField_;
  std::shared_ptr<platform::uikit::UIButton> sendCodeButton_;
  std::shared_ptr<platform::uikit::UIButton> loginButton_;
  std::shared_ptr<platform::uikit::UIScrollView> formScrollView_;
  std::shared_ptr<platform::uikit::UIStackView> formStack_;
};

#endif  // QUORVEL_PROFILE_LOGINVIEWCONTROLLER_H_
