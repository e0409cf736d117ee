/*
 * Checks the tab bar controller through a live test session: its tabs, badges, store error alert,
 * opening of conversations by key, and back swipe. A test sets values on the session's store,
 * posts the state-change notification itself, and pumps the driver before it reads what the
 * controller shows. Setting a store value is therefore only half of a step. Where a push, pop or
 * alert is involved, the animations are finished first, since the stack and the presented screen
 * are read afterwards.
 */
#include "Quorvel/App/BaseTabBarController.h"

#include <memory>
#include <string>

#include "Quorvel/App/AppTestSession.h"
#include "Quorvel/App/QuorvelScreens.h"
#include "Quorvel/AppShell/BaseNavigationController.h"
#include "Quorvel/AppShell/QuorvelPlaceholderViewController.h"
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/Discovery/DiscoveryViewController.h"
#include "Quorvel/Profile/ProfileViewController.h"
#include "Quorvel/Profile/QuorvelStorageViewController.h"
#include "gtest/gtest.h"
#include "platform/uikit/alert_controller.h"

using namespace platform::uikit;
using Placeholder = QuorvelPlaceholderViewController;

namespace {

// Every test starts with a saved session and the tabs already on screen. The logout closure only
// counts its calls, so no coordinator is needed here.
class BaseTabBarControllerTest : public ::testing::Test {
 protected:
  BaseTabBarControllerTest() : app(true) {
    // Built in the body rather than the initializer list, when the session's context and the
    // counter captured through this are both ready.
    tabs = std::make_shared<BaseTabBarController>(*app.context, [this] { ++logouts; });
    app.driver.show(tabs);
  }
  // Null when the tab's root is not a navigation controller; an index past the last tab throws
  // from at().
  std::shared_ptr<UINavigationController> stack(size_t tab) {
    return std::dynamic_pointer_cast<UINavigationController>(tabs->viewControllers().at(tab));
  }
  std::optional<std::string> badge(size_t tab) {
    return tabs->viewControllers().at(tab)->tabBarItem()->badgeValue();
  }

  // Declared before the tabs, which are built from its context, so the fixture lets go of the tabs
  // before the session is destroyed.
  AppTestSession app;
  std::shared_ptr<BaseTabBarController> tabs;
  int logouts = 0;
};

TEST_F(BaseTabBarControllerTest, FourTabsInOrderEachInItsOwnStack) {
  ASSERT_EQ(tabs->viewControllers().size(), 4u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"消息", "tab.icon_message_circle"},
      {"好友", "tab.icon_contacts"},
      {"发现", "tab.icon_discovery"},
      {"个人", "tab.icon_profile"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(stack(i)) << i;
    EXPECT_TRUE(std::dynamic_pointer_cast<BaseNavigationController>(stack(i)));
    const auto& item = tabs->viewControllers()[i]->tabBarItem();
    EXPECT_EQ(item->title(), expected[i].first);
    EXPECT_EQ(item->accessibilityLabel(), expected[i].first);
    EXPECT_EQ(item->accessibilityIdentifier(), expected[i].second);
    EXPECT_EQ(stack(i)->viewControllers().at(0)->title(), expected[i].first);
  }
  auto discovery =
      std::dynamic_pointer_cast<DiscoveryViewController>(stack(2)->viewControllers().at(0));
  ASSERT_TRUE(discovery);
  // Compares addresses: the discovery page must work on the session's own settings object, not on
  // a copy of it.
  EXPECT_EQ(&discovery->settings(), &app.settings);
  // The profile's logout leads back through the coordinator's closure.
  ASSERT_TRUE(std::dynamic_pointer_cast<ProfileViewController>(stack(3)->viewControllers().at(0)));
  tabs->setSelectedIndex(3);
  app.driver.pump();
  // Its pages come from the screens' functions.
  ASSERT_TRUE(app.driver.tapRow("profileTable", {ProfileViewController::storage, 0}));
  app.driver.finishAnimations();
  EXPECT_TRUE(
      std::dynamic_pointer_cast<QuorvelStorageViewController>(stack(3)->topViewController()));
  // Back to the profile list, because the next tap needs its table on screen again.
  stack(3)->popViewControllerAnimated(false);
  app.driver.finishAnimations();
  ASSERT_TRUE(app.driver.tapRow("profileTable", {ProfileViewController::account, 0}));
  app.driver.finishAnimations();
  // Tapping the account row does not log out by itself; the closure runs only after this alert
  // action is fired.
  ASSERT_TRUE(app.driver.fireAlertAction("退出"));
  app.driver.finishAnimations();
  EXPECT_EQ(logouts, 1);
}

TEST_F(BaseTabBarControllerTest, BadgesCapAtNinetyNineAndTheIconBadgeIsTheWholeSum) {
  struct Case {
    std::vector<int64_t> unread;
    int64_t requests;
    std::optional<std::string> messages, friends;
    long icon;
  };
  // The first row adds 40 + 70 = 110 unread, past 99, so the tab shows "99+", while the icon takes
  // the uncapped 110 + 3 = 113. The third sits on the edge: 99 is still written out, 100 becomes
  // "99+", and the icon gets 199. The empty second row follows one with badges, so it also proves
  // that zero removes a badge instead of showing "0".
  const std::vector<Case> cases = {
      {{40, 70}, 3, "99+", "3", 113},
      {{}, 0, std::nullopt, std::nullopt, 0},
      {{99}, 100, "99", "99+", 199},
      {{1, 0}, 1, "1", "1", 2},
  };
  for (const Case& c : cases) {
    std::vector<QuorvelConversationItem> rows;
    for (size_t i = 0; i < c.unread.size(); ++i) {
      // A muted row counts too.
      rows.push_back(AppTestSession::conversation(0, "p" + std::to_string(i), c.unread[i], i == 1));
    }
    // Replaces the whole list, so no case inherits unread counts from the one before.
    app.store->conversations.set(rows);
    app.store->friendRequestUnreadCount.set(c.requests);
    app.post(kQuorvelSessionStoreStateDidChange);
    app.driver.pump();
    // The icon sum differs in each case and so names the failing one.
    EXPECT_EQ(badge(0), c.messages) << c.icon;
    EXPECT_EQ(badge(1), c.friends) << c.icon;
    EXPECT_EQ(UIApplication::shared().applicationIconBadgeNumber(), c.icon);
  }
}

TEST_F(BaseTabBarControllerTest, StoreErrorShowsOnceAndItsButtonClearsIt) {
  app.store->errorMessage.set("网络不可用");
  app.post(kQuorvelSessionStoreStateDidChange);
  // A second post before the pump: the same error must not raise a second alert.
  app.post(kQuorvelSessionStoreStateDidChange);
  app.driver.pump();
  auto alert = std::dynamic_pointer_cast<UIAlertController>(tabs->presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->alertTitle(), "Quorvel");
  EXPECT_EQ(alert->message(), "网络不可用");
  EXPECT_EQ(tabs->displayedError(), "网络不可用");
  app.driver.finishAnimations();
  ASSERT_TRUE(app.driver.fireAlertAction("确定"));
  app.driver.finishAnimations();
  // The button has to clear both the store's message and the controller's record of it; the repeat
  // below relies on that.
  EXPECT_EQ(app.store->errorMessage.get(), std::nullopt);
  EXPECT_EQ(tabs->displayedError(), std::nullopt);
  EXPECT_FALSE(tabs->presentedViewController());

  // The same text again is shown again.
  app.store->errorMessage.set("网络不可用");
  app.post(kQuorvelSessionStoreStateDidChange);
  app.driver.pump();
  EXPECT_TRUE(std::dynamic_pointer_cast<UIAlertController>(tabs->presentedViewController()));
}

TEST_F(BaseTabBarControllerTest, ErrorWhileAnotherScreenIsUpWaitsForALaterChange) {
  auto other = std::make_shared<UIViewController>();
  tabs->present(other, false);
  app.store->errorMessage.set("失败");
  app.post(kQuorvelSessionStoreStateDidChange);
  app.driver.pump();
  // An error that could not be presented is not recorded as displayed, otherwise the later change
  // would skip it.
  EXPECT_EQ(tabs->displayedError(), std::nullopt);
  other->dismiss(false);
  app.driver.pump();
  // Dismissing the other screen is not what brings the alert; this new post is.
  app.post(kQuorvelSessionStoreStateDidChange);
  app.driver.pump();
  EXPECT_EQ(tabs->displayedError(), "失败");
}

TEST_F(BaseTabBarControllerTest, OpenConversationSelectsMessagesPopsWithoutAnimationAndPushes) {
  app.store->conversations.set(
      {AppTestSession::conversation(0, "alice"), AppTestSession::conversation(1, "g42")});
  // Starts away from the messages tab, so that the selection checked below is a real change.
  tabs->setSelectedIndex(1);
  tabs->openConversation("0:alice");
  app.driver.finishAnimations();
  EXPECT_EQ(tabs->selectedIndex(), 0u);
  ASSERT_EQ(stack(0)->viewControllers().size(), 2u);

  tabs->openConversation("1:g42");
  app.driver.finishAnimations();
  // Still the list and one chat: the earlier chat was popped before the new one was pushed,
  // otherwise there would be three screens.
  ASSERT_EQ(stack(0)->viewControllers().size(), 2u);
  auto chat = std::dynamic_pointer_cast<ChatViewController>(stack(0)->topViewController());
  ASSERT_TRUE(chat);
  // The key is the conversation's number, a colon and its name: conversation(1, "g42") answers to
  // "1:g42".
  EXPECT_EQ(chatConversationKey(*chat), "1:g42");
  EXPECT_TRUE(chat->hidesBottomBarWhenPushed());
  EXPECT_TRUE(tabs->isTabBarHidden());

  // A key the store does not list still names a conversation to open.
  tabs->openConversation("0:nobody");
  app.driver.finishAnimations();
  ASSERT_EQ(stack(0)->viewControllers().size(), 2u);
  chat = std::dynamic_pointer_cast<ChatViewController>(stack(0)->topViewController());
  ASSERT_TRUE(chat);
  EXPECT_EQ(chatConversationKey(*chat), "0:nobody");

  // A malformed key leaves the list showing.
  tabs->openConversation("nobody");
  app.driver.finishAnimations();
  // The pop happens even though the key has no colon and nothing can be pushed, so the chat for
  // "0:nobody" is gone.
  EXPECT_EQ(stack(0)->viewControllers().size(), 1u);
}

TEST_F(BaseTabBarControllerTest, PushedScreensHideTheBarAndOnlyThemSwipeBack) {
  auto navigation = std::dynamic_pointer_cast<BaseNavigationController>(stack(1));
  ASSERT_TRUE(navigation);
  // With only the root in the stack there is nothing to go back to, so the gesture must refuse to
  // begin.
  EXPECT_FALSE(navigation->interactivePopGestureShouldBegin());
  EXPECT_FALSE(navigation->swipeBack());
  auto pushed = std::make_shared<UIViewController>();
  navigation->pushViewController(pushed, false);
  app.driver.pump();
  // The test never sets this flag; the navigation controller does so on push, and leaves the
  // root's alone.
  EXPECT_TRUE(pushed->hidesBottomBarWhenPushed());
  EXPECT_FALSE(navigation->viewControllers().at(0)->hidesBottomBarWhenPushed());
  // Read from the root because UIKit takes the back button's look from the screen underneath, not
  // from the pushed one.
  EXPECT_EQ(navigation->viewControllers().at(0)->navigationItem().backButtonDisplayMode(),
            UINavigationItemBackButtonDisplayMode::minimal);
  EXPECT_TRUE(navigation->interactivePopGestureShouldBegin());
  EXPECT_TRUE(navigation->swipeBack());
  app.driver.finishAnimations();
  EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
