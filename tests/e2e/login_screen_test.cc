// The login screen end to end, in this process and offscreen: the real
// session store with its App API client, native IM bridge and network
// service over the real core, against the dev server on loopback. A person
// types the server's address and a number, asks for a code, types the code
// the server printed and logs in; the store ends logged in and connected,
// the long link caught up. The app's own start then shows the four tabs, the
// profile tab with the signed-in user and the working connection.
#include <memory>
#include <string>

#include "Quorvel/Profile/LoginViewController.h"
#include "Quorvel/Profile/ProfileConnectionCell.h"
#include "Quorvel/Profile/ProfileTabCells.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/e2e/app_dev_server_session.h"

namespace {

using namespace platform::uikit;

class LoginScreenDevServer : public AppDevServerSession {
 protected:
  // The login screen alone, counting the logins it reports.
  void showLoginScreen() {
    screen_ = std::make_shared<LoginViewController>(store_, [this] { ++logins_; });
    driver_.show(std::make_shared<UINavigationController>(screen_));
  }

  int logins_ = 0;
};

TEST_F(LoginScreenDevServer, TheTypedAddressNumberAndPrintedCodeLogInAndConnect) {
  showLoginScreen();
  ASSERT_NO_FATAL_FAILURE(typeAndLogIn("13700000002"));
  // The virtual clock stands still: the countdown the code request started shows its first step.
  EXPECT_EQ(driver_.text("sendVerificationCodeButton"), "60 秒后重试");
  EXPECT_EQ(logins_, 1);
  ASSERT_TRUE(store_->isLoggedIn());
  const QuorvelLoginSession session = *store_->loginSession.get();
  EXPECT_EQ(session.imRouteHost, "127.0.0.1");
  EXPECT_EQ(network_->userId(), session.userId);
  EXPECT_EQ(defaults_.string(QuorvelSessionStore::kAPIBaseURLDefaultsKey), address());

  // The long link logs in with the answered token and catches up; the store
  // shows the connection as working.
  ASSERT_TRUE(PumpUntil([&] {
    return network_->currentConnectionStatus() == 1 && store_->connectionState.get() == "正常连接";
  })) << "status "
      << network_->currentConnectionStatus() << ", " << store_->connectionState.get();
  EXPECT_TRUE(bridge_->hasConnected());
  EXPECT_FALSE(store_->canReconnectIM());
  EXPECT_EQ(server_->im().Count(qtest::im::ImRequest::kRoute), 1u);
}

TEST_F(LoginScreenDevServer, TheAppStartsOnTheLoginScreenAndALoginShowsTheFourTabs) {
  startApp();
  ASSERT_TRUE(driver_.exists("loginButton"));
  ASSERT_NO_FATAL_FAILURE(typeAndLogIn("13700000003"));
  ASSERT_TRUE(store_->isLoggedIn());
  driver_.advance(QuorvelApplicationCoordinator::kRootTransitionDuration);
  driver_.finishAnimations();
  driver_.pump();
  for (const char* tab :
       {"tab.icon_message_circle", "tab.icon_contacts", "tab.icon_discovery", "tab.icon_profile"}) {
    EXPECT_TRUE(driver_.exists(tab)) << tab;
  }
  EXPECT_FALSE(driver_.exists("loginButton"));
  ASSERT_TRUE(PumpUntil([&] { return store_->connectionState.get() == "正常连接"; }))
      << store_->connectionState.get();
}

TEST_F(LoginScreenDevServer, AfterLoginTheProfileTabShowsTheUserAndTheConnectedCard) {
  startApp();
  ASSERT_NO_FATAL_FAILURE(typeAndLogIn("13700000004"));
  driver_.advance(QuorvelApplicationCoordinator::kRootTransitionDuration);
  driver_.finishAnimations();
  ASSERT_TRUE(driver_.tap("tab.icon_profile"));
  driver_.pump();
  const std::string userId = store_->loginSession.get()->userId;
  ASSERT_TRUE(PumpUntil([&] {
    auto card = std::dynamic_pointer_cast<ProfileConnectionCell>(driver_.find("connectionStatus"));
    return card && card->statusValueLabel()->text() == "正常连接";
  })) << store_->connectionState.get();
  auto card = std::dynamic_pointer_cast<ProfileConnectionCell>(driver_.find("connectionStatus"));
  EXPECT_FALSE(card->statusValueLabel()->isHidden());
  EXPECT_TRUE(card->retryControl()->isHidden());
  EXPECT_EQ(card->nodeValueLabel()->text(), store_->imNodeSummary());
  auto hero = std::dynamic_pointer_cast<ProfileHeroCell>(driver_.find("profileHeader"));
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->idLabel()->text(), "Quorvel ID · " + userId);
  EXPECT_EQ(hero->nameLabel()->text(), store_->displayNameForUser(userId));
  EXPECT_EQ(hero->mobileLabel()->text(), "手机号 · 13700000004");
}

}  // namespace

// Qt paints and lays text out on a thread pool of its own; its libraries are
// not built for the race checker, which then sees their hand-offs as races.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n";
}
