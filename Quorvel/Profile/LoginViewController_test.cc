/*
 * Plays both the user and the server against the login screen: a test opens the screen, types and
 * taps by view identifier, then answers the request that the fake API client recorded. An answer
 * is followed by pump(), so that the main queue has run before the screen is checked. What shapes
 * the store, such as environment variables and the API address, has to be in place before open(),
 * because the store is made there. Alerts are closed by firing their action and finishing the
 * animations, which leaves the screen free to present the next one.
 */
#include "Quorvel/Profile/LoginViewController.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelClientError.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

// The token is derived from the user id, so "u-1" logs in with "tok-u-1".
QuorvelLoginSession SessionOf(const std::string& userId) {
  return QuorvelLoginSession{userId, "tok-" + userId, false, "im.example.test", 1883, std::nullopt};
}

// The screen in a navigation stack over a real store whose neighbours are
// the recording fakes; the main queue runs on the driver's virtual clock.
class LoginScreenTest : public ::testing::Test {
 protected:
  // The UI-test variables start without a value, so a shell that has them set cannot prefill the
  // form and upset the tests that expect empty fields.
  LoginScreenTest()
      : uiTest_("QUORVEL_UI_TEST", std::nullopt),
        uiMobile_("QUORVEL_UI_TEST_MOBILE", std::nullopt),
        uiCode_("QUORVEL_UI_TEST_CODE", std::nullopt) {
    // Has to precede open(), which takes its dependencies from deps_; the address field is later
    // expected to show this text.
    deps_.appShell.apiBaseURL = "https://api.example.test";
  }

  // Kept out of the constructor so that a test can change the environment first, as the preset
  // test does. The store comes before the screen, which takes it as an argument.
  void open() {
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    // Screens hear the store on the process's center.
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store_ = QuorvelSessionStore::create(std::move(d));
    // Each run of onLogin adds one, which lets a test tell a single callback from none or a
    // repeated one.
    screen_ = std::make_shared<LoginViewController>(store_, [this] { ++logins_; });
    driver_.show(std::make_shared<UINavigationController>(screen_));
  }

  // Null when the view found is of another type, since the cast then fails.
  std::shared_ptr<UITextField> field(const std::string& identifier) const {
    return std::dynamic_pointer_cast<UITextField>(driver_.find(identifier));
  }
  std::shared_ptr<UIButton> button(const std::string& identifier) const {
    return std::dynamic_pointer_cast<UIButton>(driver_.find(identifier));
  }
  // Null while nothing is presented or the presented controller is no alert, so comparing with
  // nullptr checks that the screen is quiet.
  std::shared_ptr<UIAlertController> alert() const {
    return std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  }
  // Needed between rounds because typeText() adds to what the field already holds instead of
  // replacing it.
  void clear(const std::string& identifier) { field(identifier)->setText(""); }
  // Looks only at the newest client. Null means that no client was made at all, so a test can use
  // the result to answer the call or to show that there was one.
  RecordedCall* request(const std::string& name) {
    RecordingAPIClient* client = deps_.lastAPIClient();
    return client == nullptr ? nullptr : client->log.last(name);
  }

  // Members are destroyed from the last to the first: the fixture lets go of the screen and the
  // store before the fakes and the driver, and the environment is restored last.
  qtest::ScopedEnv uiTest_, uiMobile_, uiCode_;
  quorvel::testing::UIKitDriver driver_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<LoginViewController> screen_;
  int logins_ = 0;
};

TEST_F(LoginScreenTest, AFormOfTheStoresTextsWithIdleButtons) {
  open();
  EXPECT_EQ(screen_->title(), "Quorvel");
  EXPECT_EQ(field("serverAddress")->text(), "https://api.example.test");
  // Outside UI-test mode nobody is offered a sample account.
  EXPECT_EQ(field("mobile")->text(), "");
  EXPECT_EQ(field("verificationCode")->text(), "");
  // The field's own text() is the typed content, while the driver's text() is what can be read on
  // the screen; an empty field therefore gives "" above and its placeholder here.
  EXPECT_EQ(driver_.text("mobile"), "手机号") << "the placeholder shows";
  EXPECT_EQ(driver_.text("verificationCode"), "验证码");
  EXPECT_EQ(driver_.text("serverAddress"), "https://api.example.test");
  EXPECT_EQ(field("serverAddress")->keyboardType(), UIKeyboardType::URL);
  EXPECT_EQ(field("mobile")->keyboardType(), UIKeyboardType::phonePad);
  EXPECT_EQ(field("verificationCode")->keyboardType(), UIKeyboardType::numberPad);
  EXPECT_EQ(field("mobile")->autocorrectionType(), UITextAutocorrectionType::no);
  EXPECT_EQ(driver_.text("sendVerificationCodeButton"), "获取验证码");
  EXPECT_EQ(driver_.text("loginButton"), "登录 Quorvel");
  EXPECT_TRUE(button("sendVerificationCodeButton")->isEnabled());
  EXPECT_TRUE(button("loginButton")->isEnabled());
  EXPECT_TRUE(driver_.exists("quorvelLogo"));
  EXPECT_TRUE(driver_.exists("loginFormScrollView"));

  // Laid out as a column: fields 48 high, the send button 116 x 48 beside
  // the code field, the login button 50 high, all within the side insets.
  const CGRect window = driver_.window()->bounds();
  // Converting to a null view gives window coordinates, which makes frames from different parents
  // comparable with each other and with the window's width.
  const CGRect address =
      field("serverAddress")->convertRect(field("serverAddress")->bounds(), nullptr);
  const CGRect code =
      field("verificationCode")->convertRect(field("verificationCode")->bounds(), nullptr);
  auto send = button("sendVerificationCodeButton");
  const CGRect sendFrame = send->convertRect(send->bounds(), nullptr);
  auto login = button("loginButton");
  const CGRect loginFrame = login->convertRect(login->bounds(), nullptr);
  EXPECT_EQ(address.height, 48);
  EXPECT_EQ(address.x, 28);
  // The side inset of 28 is taken off twice.
  EXPECT_EQ(address.width, window.width - 56);
  EXPECT_EQ(sendFrame.size(), (CGSize{116, 48}));
  EXPECT_EQ(sendFrame.maxX(), window.width - 28);
  // The code field gets what the insets, a gap of 8 and the send button leave over: in a window
  // 390 wide, 390 - 56 - 8 - 116 = 210.
  EXPECT_EQ(code.width, window.width - 56 - 8 - 116);
  EXPECT_EQ(loginFrame.height, 50);
  EXPECT_GT(loginFrame.y, code.maxY());
  EXPECT_LT(address.y, window.height / 2) << "the form sits above the middle";
}

TEST_F(LoginScreenTest, UITestModeShowsThePresets) {
  // These values lie over the ones the fixture set and end with the test. They must come before
  // open(), as the texts are read when the store and the screen are built.
  qtest::ScopedEnv on("QUORVEL_UI_TEST", "1");
  qtest::ScopedEnv mobile("QUORVEL_UI_TEST_MOBILE", "13900000001");
  open();
  EXPECT_EQ(field("mobile")->text(), "13900000001");
  // The fixture leaves the code variable without a value and the field is filled all the same, so
  // only its being filled is checked, not its text.
  EXPECT_FALSE(field("verificationCode")->text().empty());
}

TEST_F(LoginScreenTest, AnEmptyMobileNumberIsAlertedAndNoCodeIsAsked) {
  open();
  ASSERT_TRUE(driver_.tap("sendVerificationCodeButton"));
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), "Quorvel");
  EXPECT_EQ(alert()->message(), "请输入手机号");
  ASSERT_EQ(alert()->actions().size(), 1u);
  EXPECT_EQ(alert()->actions()[0]->title(), "确定");
  EXPECT_EQ(alert()->preferredStyle(), UIAlertControllerStyle::alert);
  // The check of the number comes before any client is made, so even the list of clients stays
  // empty.
  EXPECT_TRUE(deps_.apiClients->empty()) << "nothing was sent";
  // A refused request starts neither the spinner nor the countdown.
  EXPECT_EQ(driver_.text("sendVerificationCodeButton"), "获取验证码");
  ASSERT_TRUE(driver_.fireAlertAction("确定"));
  // The alert leaves with an animation; it is run to its end before the alert is expected to be
  // gone.
  driver_.finishAnimations();
  EXPECT_EQ(alert(), nullptr);
}

// Codes and tokens travel to the typed address: it must be https, or plain
// http only to this machine.
TEST_F(LoginScreenTest, OnlyHttpsOrLoopbackHttpAddressesAreUsed) {
  struct Case {
    const char* address;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"http://api.example.test", false}, {"ftp://api.example.test", false},
      {"api.example.test", false},        {"https://", false},
      {"http://10.0.0.7:8080", false},    {"https://api.example.test", true},
      {"  http://127.0.0.1:8080 ", true}, {"http://localhost:9000/base", true},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    for (const char* action : {"sendVerificationCodeButton", "loginButton"}) {
      SCOPED_TRACE(action);
      // Forgets the clients of the round before, so that "none" and "exactly one" below speak of
      // this tap alone.
      deps_.apiClients->clear();
      // The field starts with the store's address and later holds the previous case, and typing
      // would only add to it.
      clear("serverAddress");
      ASSERT_TRUE(driver_.typeText("serverAddress", c.address));
      // Both texts are filled in for either button, which leaves the address as the only possible
      // reason for a refusal.
      ASSERT_TRUE(driver_.typeText("mobile", "13800138000"));
      ASSERT_TRUE(driver_.typeText("verificationCode", "2468"));
      ASSERT_TRUE(driver_.tap(action));
      if (c.accepted) {
        EXPECT_EQ(alert(), nullptr);
        ASSERT_EQ(deps_.apiClients->size(), 1u);
        // The action is a plain character pointer; wrapping the literal in a string compares the
        // texts and not the pointers.
        RecordedCall* call = request(action == std::string("loginButton") ? "login" : "sendCode");
        ASSERT_NE(call, nullptr);
        // Failing the accepted request ends it without a session and without a countdown, so both
        // buttons can be tapped again in the next round.
        call->failWith(QuorvelClientError::transport("offline"));
        driver_.pump();
      } else {
        EXPECT_TRUE(deps_.apiClients->empty()) << "nothing was sent";
      }
      // Both branches end here with an alert: a refused address raises it at the tap, an accepted
      // one only after the offline failure.
      ASSERT_NE(alert(), nullptr);
      if (!c.accepted) {
        EXPECT_EQ(alert()->message(), "服务地址无效");
      }
      driver_.fireAlertAction("确定");
      driver_.finishAnimations();
      clear("mobile");
      clear("verificationCode");
    }
  }
}

TEST_F(LoginScreenTest, TheSendButtonSpinsThenCountsDownASecondAtATime) {
  open();
  ASSERT_TRUE(driver_.typeText("mobile", "13800138000"));
  ASSERT_TRUE(driver_.tap("sendVerificationCodeButton"));
  auto send = button("sendVerificationCodeButton");
  EXPECT_FALSE(send->isEnabled());
  EXPECT_EQ(driver_.text("sendVerificationCodeButton"), "");
  ASSERT_TRUE(send->configuration()->showsActivityIndicator);
  EXPECT_TRUE(send->activityIndicator()->isVisibleOnScreen());
  EXPECT_TRUE(button("loginButton")->isEnabled()) << "a code request does not block a login";
  // The tap itself reports success although the button is disabled, so the count of requests is
  // what proves that nothing was sent.
  ASSERT_TRUE(driver_.tap("sendVerificationCodeButton"));
  EXPECT_EQ(deps_.lastAPIClient()->log.count("sendCode"), 1u) << "a disabled button sends nothing";

  // The countdown starts with the server's answer, not with the tap.
  request("sendCode")->succeed(std::any(QuorvelNothing{}));
  driver_.pump();
  EXPECT_EQ(driver_.text("sendVerificationCodeButton"), "60 秒后重试");
  EXPECT_FALSE(send->configuration()->showsActivityIndicator);
  driver_.advance(1);
  EXPECT_EQ(driver_.text("sendVerificationCodeButton"), "59 秒后重试");
  EXPECT_FALSE(send->isEnabled());
  // One second has passed already: 60 - 1 - 58 leaves 1. The next second ends the countdown, and
  // the idle title and the enabled state return together.
  driver_.advance(58);
  EXPECT_EQ(driver_.text("sendVerificationCodeButton"), "1 秒后重试");
  driver_.advance(1);
  EXPECT_EQ(driver_.text("sendVerificationCodeButton"), "获取验证码");
  EXPECT_TRUE(send->isEnabled());
  EXPECT_EQ(alert(), nullptr);
  EXPECT_EQ(field("mobile")->text(), "13800138000");
}

TEST_F(LoginScreenTest, ALoginDisablesBothButtonsAndEndsInOneOnLogin) {
  open();
  ASSERT_TRUE(driver_.typeText("mobile", "13800138000"));
  ASSERT_TRUE(driver_.typeText("verificationCode", "2468"));
  ASSERT_TRUE(driver_.tap("loginButton"));
  auto login = button("loginButton");
  EXPECT_FALSE(login->isEnabled());
  // The blocking goes one way: a login under way disables the code button, while a code request
  // leaves the login button enabled.
  EXPECT_FALSE(button("sendVerificationCodeButton")->isEnabled());
  EXPECT_EQ(driver_.text("loginButton"), "") << "only the spinner shows";
  EXPECT_TRUE(login->activityIndicator()->isVisibleOnScreen());
  // The typed texts have to survive the redraw that the working flag sets off.
  EXPECT_EQ(field("mobile")->text(), "13800138000");
  EXPECT_EQ(field("verificationCode")->text(), "2468");
  ASSERT_TRUE(driver_.tap("loginButton"));
  EXPECT_EQ(deps_.lastAPIClient()->log.count("login"), 1u);
  const auto& sent = request("login")->arg<QuorvelLoginRequest>(0);
  EXPECT_EQ(sent.mobile, "13800138000");
  EXPECT_EQ(sent.code, "2468");

  request("login")->succeed(std::any(SessionOf("u-1")));
  driver_.pump();
  EXPECT_EQ(logins_, 1);
  EXPECT_EQ(alert(), nullptr);
  EXPECT_TRUE(store_->isLoggedIn());
  EXPECT_EQ(driver_.text("loginButton"), "登录 Quorvel");
}

TEST_F(LoginScreenTest, FailuresAreAlertedOnceAndTheTextsStay) {
  open();
  // Only the number is typed, so the login is refused for the missing code.
  ASSERT_TRUE(driver_.typeText("mobile", "13800138000"));
  ASSERT_TRUE(driver_.tap("loginButton"));
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->message(), "请输入手机号和验证码");
  driver_.fireAlertAction("确定");
  driver_.finishAnimations();

  ASSERT_TRUE(driver_.typeText("verificationCode", "1111"));
  ASSERT_TRUE(driver_.tap("loginButton"));
  request("login")->failWith(QuorvelClientError::business(1002, "验证码错误"));
  driver_.pump();
  ASSERT_NE(alert(), nullptr);
  // Compared with the store's own text and not with a literal, since the screen only passes on
  // what the store says.
  EXPECT_EQ(alert()->message(), store_->errorMessage.get());
  EXPECT_EQ(logins_, 0);
  EXPECT_EQ(field("mobile")->text(), "13800138000");
  EXPECT_EQ(field("verificationCode")->text(), "1111");
  // A second text while the first alert is up is dropped, not stacked.
  auto first = alert();
  screen_->presentAlert("登录已失效，请重新登录");
  // The same object is still presented, so the first alert was neither replaced nor covered.
  EXPECT_EQ(alert(), first);
}

TEST_F(LoginScreenTest, BackgroundTapsDragsAndDoneCloseTheKeyboardControlsDoNot) {
  open();
  auto mobile = field("mobile");
  ASSERT_TRUE(driver_.typeText("mobile", "1"));
  ASSERT_TRUE(mobile->isFirstResponder());
  ASSERT_TRUE(driver_.tap("verificationCode"));
  // The tap may move the focus to the other field, so the check is that some responder remains and
  // not which one.
  EXPECT_NE(UIResponder::currentFirstResponder(), nullptr) << "a tap on a field keeps the keyboard";
  ASSERT_TRUE(driver_.tap("quorvelLogo"));
  EXPECT_EQ(UIResponder::currentFirstResponder(), nullptr);

  // The Done item above the keyboard.
  ASSERT_TRUE(driver_.typeText("mobile", "2"));
  auto toolbar = std::dynamic_pointer_cast<UIToolbar>(mobile->inputAccessoryView());
  ASSERT_NE(toolbar, nullptr);
  ASSERT_EQ(toolbar->items().size(), 2u);
  EXPECT_EQ(toolbar->items()[0]->systemItem(), UIBarButtonSystemItem::flexibleSpace);
  EXPECT_EQ(toolbar->items()[1]->systemItem(), UIBarButtonSystemItem::done);
  // Calls the item's action directly, without a tap on the toolbar.
  toolbar->items()[1]->action()();
  EXPECT_FALSE(mobile->isFirstResponder());
  // "1" and "2" were typed in separate sessions of the keyboard; closing it keeps the text.
  EXPECT_EQ(mobile->text(), "12");

  // A touch that lands on a control, enabled or not, is not the
  // background's.
  ASSERT_TRUE(driver_.typeText("mobile", "3"));
  auto send = button("sendVerificationCodeButton");
  send->setEnabled(false);
  auto& scroll = *driver_.find("loginFormScrollView");
  // The touches below are handed to the scroll view itself, so the point has to be in its
  // coordinates.
  const CGPoint onSend = send->convertPoint({10, 10}, &scroll);
  // False tells that the background tap did not take the touch. The button is disabled by hand
  // because the idle store would have it enabled.
  EXPECT_FALSE(scroll.touchBegan(onSend));
  scroll.touchEnded(onSend);
  EXPECT_TRUE(mobile->isFirstResponder());
  const CGPoint onLogo = driver_.find("quorvelLogo")->convertPoint({10, 10}, &scroll);
  EXPECT_TRUE(scroll.touchBegan(onLogo));
  scroll.touchEnded(onLogo);
  EXPECT_FALSE(mobile->isFirstResponder());

  // Dragging the form closes it too, even when the form fits.
  ASSERT_TRUE(driver_.typeText("mobile", "4"));
  // The cast relies on the identifier belonging to the form's scroll view.
  static_cast<UIScrollView&>(scroll).scrollBy(-40);
  EXPECT_FALSE(mobile->isFirstResponder());
  EXPECT_EQ(mobile->text(), "1234");
}

TEST_F(LoginScreenTest, ALoginEndingAfterTheScreenIsGoneDoesNothing) {
  open();
  ASSERT_TRUE(driver_.typeText("mobile", "13800138000"));
  ASSERT_TRUE(driver_.typeText("verificationCode", "2468"));
  ASSERT_TRUE(driver_.tap("loginButton"));
  // Watches the screen without owning it. The fixture and the window are the owners dropped below,
  // and expiry proves that the pending login does not keep the screen alive.
  std::weak_ptr<LoginViewController> weak = screen_;
  screen_.reset();
  driver_.window()->setRootViewController(nullptr);
  // Lets the main queue finish what it still holds before the screen is expected to be destroyed.
  driver_.pump();
  ASSERT_TRUE(weak.expired());
  request("login")->failWith(QuorvelClientError::transport("offline"));
  driver_.pump();
  EXPECT_EQ(logins_, 0);
  // The fixture still owns the store, which takes the failure and ends its working state with no
  // screen listening.
  EXPECT_FALSE(store_->isWorking.get());
}

// The screenshot is kept for people to look at: in $QUORVEL_TEST_ARTIFACTS,
// else in the build folder's test-artifacts.
TEST_F(LoginScreenTest, ScreenshotShowsTheFormAsAPersonSeesIt) {
  open();
  ASSERT_TRUE(driver_.typeText("mobile", "13800138000"));
  // Closes the keyboard that typing opened, so the picture shows the form at rest.
  screen_->dismissKeyboard();
  const char* folder = std::getenv("QUORVEL_TEST_ARTIFACTS");
  // The environment variable wins; the folder compiled in serves when it is not set.
  const std::filesystem::path dir = folder != nullptr ? folder : QUORVEL_TEST_ARTIFACTS_DIR;
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "login_screen.png").string();
  ASSERT_TRUE(driver_.screenshot(path));
  const quorvel::testing::Screenshot image = driver_.readScreenshot(path);
  ASSERT_FALSE(image.isNull());
  // The login button is drawn in the accent colour across its width.
  auto login = button("loginButton");
  const CGRect frame = login->convertRect(login->bounds(), nullptr);
  // Six points in from the top left corner lies within the button's fill, close to its left edge.
  const quorvel::testing::ScreenPixel fill = image.pixelAt({frame.x + 6, frame.y + 6});
  EXPECT_EQ(fill.red, 13);
  EXPECT_EQ(fill.green, 110);
  EXPECT_EQ(fill.blue, 253);
}

}  // namespace
