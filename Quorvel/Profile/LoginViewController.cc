/*
 * Builds the login form and carries its texts to the store, which does the requests. The store's
 * texts fill the fields once while the form is built; after that text flows the other way, from
 * the fields to the store, when a button is tapped. Requests take no arguments here, so the texts
 * must be set before the call, and their outcome is read back from the store: a login leads to
 * onLogin_, an error message to an alert. render derives the look of both buttons from the store's
 * flags and countdown.
 */
#include "Quorvel/Profile/LoginViewController.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Profile/ProfileFormScrollView.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/tap_gesture_recognizer.h"

using namespace platform::uikit;

namespace {

constexpr char kLoginTitle[] = "登录 Quorvel";
constexpr double kSideInset = 28;
constexpr double kEdgeMargin = 24;
constexpr double kLiftAboveCentre = 30;

// Runs |action| on the screen while it is still there.
template <typename F>
std::function<void()> OnScreen(const std::weak_ptr<UIViewController>& weak, F action) {
  // The cast is unchecked, so the weak pointer has to come from a LoginViewController. Holding it
  // weakly lets a late answer from the store do nothing instead of keeping the screen alive.
  return [weak, action] {
    if (auto self = std::static_pointer_cast<LoginViewController>(weak.lock())) action(*self);
  };
}

// The look carries no title: render chooses one from the sending flag and the countdown.
UIButtonConfiguration SendCodeLook() {
  UIButtonConfiguration look = UIButtonConfiguration::tintedButtonConfiguration();
  look.baseForegroundColor = Theme::accent();
  look.cornerStyle = UIButtonConfiguration::CornerStyle::medium;
  return look;
}

UIButtonConfiguration LoginLook() {
  UIButtonConfiguration look = UIButtonConfiguration::filledButtonConfiguration();
  look.baseBackgroundColor = Theme::accent();
  look.cornerStyle = UIButtonConfiguration::CornerStyle::medium;
  look.title = kLoginTitle;
  return look;
}

}  // namespace

LoginViewController::LoginViewController(std::shared_ptr<QuorvelSessionStore> store,
                                         std::function<void()> onLogin)
    : BaseViewController(std::move(store)),
      onLogin_(std::move(onLogin)),
      apiBaseURLField_(std::make_shared<UITextField>()),
      mobileField_(std::make_shared<UITextField>()),
      verificationCodeField_(std::make_shared<UITextField>()),
      sendCodeButton_(UIButton::make(UIButtonType::system)),
      loginButton_(UIButton::make(UIButtonType::system)),
      formStack_(std::make_shared<UIStackView>()) {
  std::weak_ptr<UIStackView> stack = formStack_;
  // Tells the scroll view how high its content is for a given width. The sums mirror the
  // constraints in buildForm and must change with them: a width of 390 measures the stack at 390 -
  // 56 = 334, and a stack 400 high then needs 400 + 48 = 448. Without the stack the height is 0.
  formScrollView_ = std::make_shared<ProfileFormScrollView>([stack](double width) {
    auto form = stack.lock();
    if (!form) return 0.0;
    return form->sizeThatFits({width - 2 * kSideInset, 10000}).height + 2 * kEdgeMargin;
  });
}

void LoginViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("Quorvel");
  buildForm();
  // The form has to exist first; this call gives the send button its first title and both buttons
  // their enabled state.
  render();
}

void LoginViewController::configureField(UITextField& field, const std::string& placeholder,
                                         const std::string& text, UIKeyboardType keyboard,
                                         const std::string& identifier) {
  field.setPlaceholder(placeholder);
  field.setText(text);
  field.setKeyboardType(keyboard);
  field.setAccessibilityIdentifier(identifier);
  // The fields hold an address and numbers, which capitals or autocorrection would spoil.
  field.setAutocapitalizationType(UITextAutocapitalizationType::none);
  field.setAutocorrectionType(UITextAutocorrectionType::no);
  field.setBorderStyle(UITextBorderStyle::roundedRect);
  field.setClearButtonMode(UITextFieldViewMode::whileEditing);
  field.setTextColor(Theme::textPrimary());
  // UIKit's phone and number pads have no return key, so the toolbar's Done button offers a way to
  // close them. Each field gets a toolbar of its own.
  field.setInputAccessoryView(makeKeyboardToolbar());
}

std::shared_ptr<UIToolbar> LoginViewController::makeKeyboardToolbar() {
  auto toolbar = std::make_shared<UIToolbar>();
  // The flexible space takes up the free width and pushes Done to the trailing edge.
  toolbar->setItems(
      {UIBarButtonItem::withSystemItem(UIBarButtonSystemItem::flexibleSpace, nullptr),
       UIBarButtonItem::withSystemItem(
           UIBarButtonSystemItem::done,
           OnScreen(weak_from_this(), [](LoginViewController& s) { s.dismissKeyboard(); }))});
  toolbar->sizeToFit();
  return toolbar;
}

void LoginViewController::buildForm() {
  const std::shared_ptr<UIView>& root = view();
  // The cast holds because the constructor creates formScrollView_ as a ProfileFormScrollView; the
  // member has to keep that type.
  auto& scroll = static_cast<ProfileFormScrollView&>(*formScrollView_);

  // The whole form scrolls within the room above the keyboard.
  formScrollView_->setAccessibilityIdentifier("loginFormScrollView");
  formScrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  formScrollView_->setKeyboardDismissMode(UIScrollViewKeyboardDismissMode::interactive);
  formScrollView_->setAlwaysBounceVertical(true);
  formScrollView_->setShowsVerticalScrollIndicator(false);
  root->addSubview(formScrollView_);
  // Auto Layout needs a common ancestor for both ends of a constraint, so the scroll view is added
  // to the root before these are activated. The bottom edge is tied to the keyboard guide and
  // moves up with the keyboard, shrinking the visible part instead of covering it.
  NSLayoutConstraint::activateConstraints({
      formScrollView_->leadingAnchor().constraintEqualToAnchor(
          root->safeAreaLayoutGuide().leadingAnchor()),
      formScrollView_->trailingAnchor().constraintEqualToAnchor(
          root->safeAreaLayoutGuide().trailingAnchor()),
      formScrollView_->topAnchor().constraintEqualToAnchor(root->safeAreaLayoutGuide().topAnchor()),
      formScrollView_->bottomAnchor().constraintEqualToAnchor(
          root->keyboardLayoutGuide().topAnchor()),
  });

  const std::shared_ptr<UIView>& content = scroll.contentView();
  formStack_->setAxis(UILayoutConstraintAxis::vertical);
  formStack_->setSpacing(14);
  formStack_->setTranslatesAutoresizingMaskIntoConstraints(false);
  content->addSubview(formStack_);
  // In content 800 high the form's centre goes to 400 - 30 = 370. A form 740 high would then start
  // at 0, so the required top margin pushes it down to 24 and this weaker constraint gives way.
  auto centred = formStack_->centerYAnchor().constraintEqualToAnchor(content->centerYAnchor(),
                                                                     -kLiftAboveCentre);
  // The margins win over the centring on a small screen.
  centred->setPriority(UILayoutPriorityDefaultHigh);
  // Trailing and bottom take negative constants because offsets run right and down, so an inset
  // from those edges points backwards.
  NSLayoutConstraint::activateConstraints({
      formStack_->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor(), kSideInset),
      formStack_->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor(), -kSideInset),
      formStack_->topAnchor().constraintGreaterThanOrEqualToAnchor(content->topAnchor(),
                                                                   kEdgeMargin),
      formStack_->bottomAnchor().constraintLessThanOrEqualToAnchor(content->bottomAnchor(),
                                                                   -kEdgeMargin),
      centred,
  });

  // 1. The logo, centred in a row of its height.
  auto logoRow = std::make_shared<UIView>();
  // A vertical stack stretches its arranged views across its width by default, so the logo sits
  // inside a row that can stretch while it stays a 76 by 76 square.
  auto logo = std::make_shared<UIView>();
  logo->setBackgroundColor(UIColor::white());
  logo->setCornerRadius(18);
  // The image fills the square up to its edges; without clipping it would cover the rounded
  // corners.
  logo->setClipsToBounds(true);
  logo->setAccessibilityIdentifier("quorvelLogo");
  logo->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto logoImage = std::make_shared<UIImageView>(UIImage::imageNamed("QuorvelLogo"));
  logoImage->setContentMode(UIViewContentMode::scaleAspectFill);
  logoImage->setUserInteractionEnabled(false);
  logoImage->setTranslatesAutoresizingMaskIntoConstraints(false);
  logo->addSubview(logoImage);
  logoRow->addSubview(logo);
  formStack_->addArrangedSubview(logoRow);
  NSLayoutConstraint::activateConstraints({
      logoRow->heightAnchor().constraintEqualToConstant(76),
      logo->widthAnchor().constraintEqualToConstant(76),
      logo->heightAnchor().constraintEqualToConstant(76),
      logo->centerXAnchor().constraintEqualToAnchor(logoRow->centerXAnchor()),
      logo->centerYAnchor().constraintEqualToAnchor(logoRow->centerYAnchor()),
      logoImage->leadingAnchor().constraintEqualToAnchor(logo->leadingAnchor()),
      logoImage->trailingAnchor().constraintEqualToAnchor(logo->trailingAnchor()),
      logoImage->topAnchor().constraintEqualToAnchor(logo->topAnchor()),
      logoImage->bottomAnchor().constraintEqualToAnchor(logo->bottomAnchor()),
  });
  // Replaces the stack's spacing of 14 after the logo, bringing the subtitle closer.
  formStack_->setCustomSpacing(4, *logoRow);

  // 2. The subtitle and 3. a gap before the fields.
  auto subtitle = std::make_shared<UILabel>();
  subtitle->setText("连接你的朋友");
  subtitle->setFont(UIFont::systemFont(15));
  subtitle->setTextAlignment(NSTextAlignment::center);
  subtitle->setTextColor(UIColor::secondaryLabel());
  formStack_->addArrangedSubview(subtitle);
  // The stack's spacing applies on both sides of the spacer, so the gap from subtitle to first
  // field is 14 + 20 + 14 = 48.
  auto spacer = std::make_shared<UIView>();
  formStack_->addArrangedSubview(spacer);
  spacer->heightAnchor().constraintEqualToConstant(20)->setActive(true);

  // 4.-6. The fields, the code field beside the send button. The store's
  // texts are copied once, here.
  QuorvelSessionStore& s = *store();
  configureField(*apiBaseURLField_, "App Server 地址", s.appAPIBaseURLString.get(),
                 UIKeyboardType::URL, "serverAddress");
  configureField(*mobileField_, "手机号", s.mobile.get(), UIKeyboardType::phonePad, "mobile");
  configureField(*verificationCodeField_, "验证码", s.verificationCode.get(),
                 UIKeyboardType::numberPad, "verificationCode");
  formStack_->addArrangedSubview(apiBaseURLField_);
  formStack_->addArrangedSubview(mobileField_);
  // The send button has a fixed width of 116, so the code field gets what is left: in a form 334
  // wide, 334 - 8 - 116 = 210.
  auto codeRow = std::make_shared<UIStackView>();
  codeRow->setAxis(UILayoutConstraintAxis::horizontal);
  codeRow->setSpacing(8);
  codeRow->setAlignment(UIStackViewAlignment::fill);
  codeRow->addArrangedSubview(verificationCodeField_);
  codeRow->addArrangedSubview(sendCodeButton_);
  formStack_->addArrangedSubview(codeRow);

  sendCodeButton_->setConfiguration(SendCodeLook());
  sendCodeButton_->setAccessibilityIdentifier("sendVerificationCodeButton");
  sendCodeButton_->addAction(UIControlEventTouchUpInside,
                             OnScreen(weak_from_this(), [](LoginViewController& self) {
                               self.sendVerificationCodeTapped();
                             }));

  // 7. The login button.
  loginButton_->setConfiguration(LoginLook());
  loginButton_->setAccessibilityIdentifier("loginButton");
  loginButton_->addAction(
      UIControlEventTouchUpInside,
      OnScreen(weak_from_this(), [](LoginViewController& self) { self.loginTapped(); }));
  formStack_->addArrangedSubview(loginButton_);

  NSLayoutConstraint::activateConstraints({
      apiBaseURLField_->heightAnchor().constraintEqualToConstant(48),
      mobileField_->heightAnchor().constraintEqualToConstant(48),
      verificationCodeField_->heightAnchor().constraintEqualToConstant(48),
      sendCodeButton_->widthAnchor().constraintEqualToConstant(116),
      sendCodeButton_->heightAnchor().constraintEqualToConstant(48),
      loginButton_->heightAnchor().constraintEqualToConstant(50),
  });

  // A tap on the background closes the keyboard; fields and buttons keep
  // their own taps.
  auto tap =
      std::make_shared<UITapGestureRecognizer>([weak = weak_from_this()](UIGestureRecognizer&) {
        if (auto self = std::static_pointer_cast<LoginViewController>(weak.lock())) {
          self->dismissKeyboard();
        }
      });
  // Touches still reach the views below while the recognizer watches them. The delegate set next
  // keeps the recognizer away from controls, through gestureRecognizerShouldReceiveTouch.
  tap->setCancelsTouchesInView(false);
  tap->setDelegate(std::static_pointer_cast<LoginViewController>(shared_from_this()));
  formScrollView_->addGestureRecognizer(tap);
}

// Each call starts from a fresh look, so a spinner or title from an earlier state cannot linger.
void LoginViewController::render() {
  const QuorvelSessionStore& s = *store();
  const bool working = s.isWorking.get();
  const bool sending = s.isSendingVerificationCode.get();
  const int64_t countdown = s.verificationCodeCountdown.get();

  // Only a running login disables this button; sending a code or counting down does not, as
  // loginTapped allows for.
  loginButton_->setEnabled(!working);
  UIButtonConfiguration login = LoginLook();
  login.showsActivityIndicator = working;
  login.title = working ? "" : kLoginTitle;
  loginButton_->setConfiguration(login);

  // Sending a code needs all three: no login running, no request under way and a countdown at 0.
  sendCodeButton_->setEnabled(!working && !sending && countdown == 0);
  UIButtonConfiguration send = SendCodeLook();
  send.showsActivityIndicator = sending;
  // Sending is tested before the countdown, so the spinner stands alone without a title. Otherwise
  // a countdown of 42 reads "42 秒后重试", and 0 brings back the normal title.
  if (sending) {
    send.title = "";
  } else if (countdown >= 1) {
    send.title = std::to_string(countdown) + " 秒后重试";
  } else {
    send.title = "获取验证码";
  }
  sendCodeButton_->setConfiguration(send);
}

void LoginViewController::sendVerificationCodeTapped() {
  QuorvelSessionStore& s = *store();
  // Checked again at the tap, so the store's texts stay unchanged while a login or a code request
  // is running.
  if (s.isWorking.get() || s.isSendingVerificationCode.get()) return;
  dismissKeyboard();
  // Untrimmed: trimming and checking the texts are the store's.
  s.appAPIBaseURLString.set(apiBaseURLField_->text());
  s.mobile.set(mobileField_->text());
  // The callback receives no result, so a failure is recognised by the store's error message; with
  // none set, nothing is shown here.
  s.sendVerificationCode(OnScreen(weak_from_this(), [](LoginViewController& self) {
    if (const std::optional<std::string>& message = self.store()->errorMessage.get()) {
      self.presentAlert(*message);
    }
  }));
}

void LoginViewController::loginTapped() {
  QuorvelSessionStore& s = *store();
  // A code request under way does not hold a login back.
  if (s.isWorking.get()) return;
  dismissKeyboard();
  // All three texts are copied, including the address and number, since they may have been edited
  // after the code was requested.
  s.appAPIBaseURLString.set(apiBaseURLField_->text());
  s.mobile.set(mobileField_->text());
  s.verificationCode.set(verificationCodeField_->text());
  s.login(OnScreen(weak_from_this(), [](LoginViewController& self) {
    // Being logged in is tested first, so an error message still in the store cannot raise an
    // alert after a successful login. onLogin_ may be empty, and calling an empty std::function
    // would throw.
    if (self.store()->isLoggedIn()) {
      if (self.onLogin_) self.onLogin_();
    } else if (const std::optional<std::string>& message = self.store()->errorMessage.get()) {
      self.presentAlert(*message);
    }
  }));
}

void LoginViewController::dismissKeyboard() {
  // In UIKit, asking for the view loads it, so the check avoids building the form just to close a
  // keyboard.
  if (isViewLoaded()) view()->endEditing(true);
}

// Walks from the touched view up through its parents until one is a control or there is no parent
// left. A touch on a label inside a button thus finds the button and is refused, leaving the
// keyboard to the button's own action; a touch on the logo finds no control and closes the
// keyboard.
bool LoginViewController::gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&,
                                                              UIView& touched) {
  for (std::shared_ptr<UIView> v = touched.shared_from_this(); v; v = v->superview()) {
    if (dynamic_cast<UIControl*>(v.get()) != nullptr) return false;
  }
  return true;
}

void LoginViewController::presentAlert(const std::string& message) {
  // While something is already presented, a further message is dropped, not queued.
  if (presentedViewController()) return;
  auto alert = UIAlertController::make("Quorvel", message, UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("确定", UIAlertActionStyle::defaultStyle));
  present(alert, true);
}
