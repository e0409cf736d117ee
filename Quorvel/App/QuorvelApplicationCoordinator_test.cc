/*
 * Runs the coordinator against a test session and checks which root the window ends up with. A
 * test calls start(), which builds session and coordinator and pumps once, and then drives it as
 * the app would: answering the version check, expiring the session, tapping notifications, or
 * calling the login closure. Store changes are handled in queued tasks, so they need a pump before
 * they show. A root change that cross-fades also needs the transition time to pass before the new
 * root is examined.
 */
#include "Quorvel/App/QuorvelApplicationCoordinator.h"

#include <memory>
#include <string>

#include "Quorvel/App/AppTestSession.h"
#include "Quorvel/App/BaseTabBarController.h"
#include "Quorvel/App/QuorvelScreens.h"
#include "Quorvel/AppShell/BaseNavigationController.h"
#include "Quorvel/AppShell/QuorvelPlaceholderViewController.h"
#include "Quorvel/AppShell/QuorvelVersionUpdateViewController.h"
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/Profile/LoginViewController.h"
#include "gtest/gtest.h"
#include "platform/uikit/alert_controller.h"

using namespace platform::uikit;
using Placeholder = QuorvelPlaceholderViewController;

namespace {

// The helpers look up the current root on each call, so they follow a root change and return null
// when another kind of screen is there.
class ApplicationCoordinatorTest : public ::testing::Test {
 protected:
  // The JSON stands for the app's bundle and supplies the installed version that the update screen
  // shows; "{}" leaves it out.
  void start(bool savedSession,
             const std::string& bundle = R"({"CFBundleShortVersionString": "1.2.3"})") {
    app = std::make_unique<AppTestSession>(savedSession, bundle);
    coordinator =
        QuorvelApplicationCoordinator::create(app->driver.window(), *app->context, app->bundle);
    coordinator->start();
    app->driver.pump();
  }
  // The login screen under the root navigation stack; null when the root is
  // something else.
  std::shared_ptr<LoginViewController> loginScreen() {
    auto navigation = std::dynamic_pointer_cast<BaseNavigationController>(
        app->driver.window()->rootViewController());
    if (!navigation || navigation->viewControllers().empty()) return nullptr;
    return std::dynamic_pointer_cast<LoginViewController>(navigation->viewControllers().at(0));
  }
  std::shared_ptr<BaseTabBarController> tabs() {
    return std::dynamic_pointer_cast<BaseTabBarController>(
        app->driver.window()->rootViewController());
  }
  // Reads what the root itself presents, so an update screen whose root has been replaced no
  // longer counts.
  std::shared_ptr<QuorvelVersionUpdateViewController> updateScreen() {
    auto root = app->driver.window()->rootViewController();
    return root ? std::dynamic_pointer_cast<QuorvelVersionUpdateViewController>(
                      root->presentedViewController())
                : nullptr;
  }
  static QuorvelVersionCheck update(bool force, std::optional<std::string> url) {
    QuorvelVersionCheck check;
    check.updateAvailable = true;
    check.forceUpdate = force;
    check.latestVersion = "2.1.0";
    // The package has to exist before its address can be set. With no url the result is a package
    // without an address, which differs from having no package.
    check.packageInfo = QuorvelVersionPackage{};
    check.packageInfo->downloadURL = std::move(url);
    return check;
  }

  // Declared before the coordinator, which keeps references to this session's context and bundle
  // and so has to be destroyed first.
  std::unique_ptr<AppTestSession> app;
  std::shared_ptr<QuorvelApplicationCoordinator> coordinator;
};

TEST_F(ApplicationCoordinatorTest, SavedSessionStartsOnTheFourTabsWithOneForcedVersionCheck) {
  start(true);
  ASSERT_TRUE(tabs());
  EXPECT_TRUE(app->driver.window()->isKeyWindow());
  EXPECT_TRUE(app->driver.window()->isVisible());
  for (const char* tab :
       {"tab.icon_message_circle", "tab.icon_contacts", "tab.icon_discovery", "tab.icon_profile"}) {
    EXPECT_TRUE(app->driver.exists(tab)) << tab;
  }
  EXPECT_TRUE(app->driver.exists("conversation.list"));
  // Start and the tabs both ask; the running check lets one through.
  EXPECT_EQ(app->versionChecks(), 1u);
  // An answer without an update must leave the tabs uncovered.
  app->answerVersionCheck({});
  EXPECT_FALSE(updateScreen());
}

TEST_F(ApplicationCoordinatorTest, NoSessionStartsOnTheLoginScreen) {
  start(false);
  ASSERT_TRUE(loginScreen());
  EXPECT_TRUE(app->driver.exists("loginButton"));
  EXPECT_TRUE(app->driver.window()->isKeyWindow());
  EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber(), 0);
  // The forced check belongs to the tabs; the login screen asks for none.
  EXPECT_EQ(app->versionChecks(), 0u);
}

TEST_F(ApplicationCoordinatorTest, KeyTappedWhileLoggedOutOpensAfterLoginOnlyTheLatest) {
  start(false);
  app->store->conversations.set(
      {AppTestSession::conversation(0, "alice"), AppTestSession::conversation(1, "g42")});
  coordinator->openConversation("1:g42");
  coordinator->openConversation("0:alice");
  coordinator->openConversation("");
  // "0:alice" replaced "1:g42", and the empty key changed nothing.
  EXPECT_EQ(coordinator->pendingConversationId(), "0:alice");
  EXPECT_FALSE(app->driver.exists("messageList"));

  // The session comes first and the closure second, as the key is opened only when the store
  // reports a login.
  app->logIn();
  // The first call returns the closure that the coordinator gave the screen, the second runs it.
  loginScreen()->onLogin()();
  // Lets the cross-fade pass; finishing the animations then completes the push of the chat.
  app->driver.advance(QuorvelApplicationCoordinator::kRootTransitionDuration);
  app->driver.finishAnimations();
  ASSERT_TRUE(tabs());
  EXPECT_EQ(coordinator->pendingConversationId(), std::nullopt);
  auto chat = std::dynamic_pointer_cast<ChatViewController>(
      tabs()->selectedViewController()->visibleChildViewController()->shared_from_this());
  ASSERT_TRUE(chat);
  EXPECT_EQ(chatConversationKey(*chat), "0:alice");
}

TEST_F(ApplicationCoordinatorTest, ExpiryReplacesTheForcedUpdateWithLoginAndItsAlert) {
  start(true);
  app->answerVersionCheck(update(true, "https://dl.example.test/q.pkg"));
  ASSERT_TRUE(updateScreen());
  // Any number but zero will do: it shows that the return to login really resets the badge.
  UIApplication::shared().setApplicationIconBadgeNumber(7);
  app->store->handleAuthenticationExpired();
  app->driver.pump();
  app->driver.advance(QuorvelApplicationCoordinator::kRootTransitionDuration);
  app->driver.finishAnimations();
  ASSERT_TRUE(loginScreen());
  // The update screen was never dismissed by its own button, so showLogin has to lower the flag
  // itself.
  EXPECT_FALSE(coordinator->isVersionUpdatePresented());
  EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber(), 0);
  auto alert =
      std::dynamic_pointer_cast<UIAlertController>(loginScreen()->presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->alertTitle(), "Quorvel");
  EXPECT_EQ(alert->message(), "登录已失效，请重新登录");
  // A single button: the alert only informs, as the login screen is already in place.
  ASSERT_EQ(alert->actions().size(), 1u);
  EXPECT_EQ(alert->actions()[0]->title(), "确定");
  EXPECT_TRUE(app->driver.fireAlertAction("确定"));
}

TEST_F(ApplicationCoordinatorTest, LoginRootReplacedWhileLoggedOutDropsThePendingKey) {
  start(false);
  coordinator->openConversation("0:alice");
  // An empty string is not the same as no message, yet it must show no alert either.
  coordinator->showLogin(true, std::string());
  EXPECT_EQ(coordinator->pendingConversationId(), std::nullopt);
  app->driver.advance(QuorvelApplicationCoordinator::kRootTransitionDuration);
  app->driver.pump();
  EXPECT_FALSE(loginScreen()->presentedViewController()) << "an empty message shows no alert";
}

TEST_F(ApplicationCoordinatorTest, ForcedUpdateShowsTheCardWithoutCloseAndOpensOnlyHttps) {
  start(true);
  app->answerVersionCheck(update(true, "https://dl.example.test/q.pkg"));
  auto screen = updateScreen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->mode(), QuorvelVersionUpdateViewController::PresentationMode::force);
  EXPECT_EQ(screen->modalPresentationStyle(), UIModalPresentationStyle::overFullScreen);
  EXPECT_EQ(screen->currentVersion(), "1.2.3");
  app->driver.finishAnimations();
  EXPECT_TRUE(app->driver.exists("versionUpdateForceCard"));
  EXPECT_FALSE(app->driver.exists(QuorvelVersionUpdateViewController::kBackButtonIdentifier));
  // Store changes while it is up present no second one.
  app->post(kQuorvelSessionStoreStateDidChange);
  app->driver.pump();
  // The same object as before, not merely another screen of the same type.
  EXPECT_EQ(updateScreen(), screen);
  app->store->dismissVersionUpdate();
  // A forced update cannot be dismissed: the store keeps its record after the call.
  EXPECT_TRUE(app->store->versionUpdate.get());

  screen->updateTapped();
  ASSERT_EQ(app->opened.size(), 1u);
  EXPECT_EQ(app->opened[0], "https://dl.example.test/q.pkg");
  // The store's current record is what opens, and only over https.
  app->store->versionUpdate.set(update(true, "http://dl.example.test/q.pkg"));
  // The screen was built with the https address, but the record has changed since. The tap follows
  // the record, and http is refused.
  screen->updateTapped();
  app->store->versionUpdate.set(update(true, "javascript:alert(1)"));
  screen->updateTapped();
  // Still the one address from the first tap; neither of the two later ones got through.
  EXPECT_EQ(app->opened.size(), 1u);
  EXPECT_TRUE(updateScreen()) << "the screen stays up";
}

TEST_F(ApplicationCoordinatorTest, DetailsPageClosesOnceAndWaitsForAFreePresenter) {
  start(true, "{}");
  // Another screen over the tabs: the update waits for a later change.
  auto other = std::make_shared<UIViewController>();
  tabs()->present(other, false);
  app->answerVersionCheck(update(false, std::nullopt));
  // The flag stays down when presenting was impossible. Were it raised here, the change posted
  // below would be turned away and the update never shown.
  EXPECT_FALSE(coordinator->isVersionUpdatePresented());
  other->dismiss(false);
  app->driver.pump();
  // Closing the other screen does not bring the update by itself; the coordinator looks again only
  // on a state change.
  app->post(kQuorvelSessionStoreStateDidChange);
  app->driver.pump();
  auto screen = updateScreen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->mode(), QuorvelVersionUpdateViewController::PresentationMode::details);
  EXPECT_EQ(screen->modalPresentationStyle(), UIModalPresentationStyle::fullScreen);
  // The bundle is "{}", so the fallback version is shown.
  EXPECT_EQ(screen->currentVersion(), "0.0.0");
  app->driver.finishAnimations();
  // The package has no address, and the button says so in place of offering a download.
  EXPECT_EQ(app->driver.text(QuorvelVersionUpdateViewController::kUpdateButtonIdentifier),
            "暂无下载地址");
  ASSERT_TRUE(app->driver.tap(QuorvelVersionUpdateViewController::kBackButtonIdentifier));
  app->driver.finishAnimations();
  EXPECT_FALSE(updateScreen());
  EXPECT_FALSE(coordinator->isVersionUpdatePresented());
  // Unlike a forced update, an optional one is cleared from the store when its page is closed.
  EXPECT_EQ(app->store->versionUpdate.get(), std::nullopt);
  // One more change after closing: with the record gone, the page must not come back.
  app->post(kQuorvelSessionStoreStateDidChange);
  app->driver.pump();
  EXPECT_FALSE(updateScreen());
}

}  // namespace
