// What the tests of the first tab's pushed screens stand on: the toolkit
// driven headless on a virtual clock, a session store on the recording
// neighbours posting on the default centre (as the app's does), signed in as
// "me", a navigation stack to push on, and the other families' screens as
// placeholders, with the user search's action kept so a test can fire it.
#ifndef QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTTESTSESSION_H_
#define QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTTESTSESSION_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/QuorvelPlaceholderViewController.h"
#include "Quorvel/ConversationList/ConversationViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/uikit_driver/uikit_driver.h"

class ConversationListTestSession : public ::testing::Test {
 protected:
  using Placeholder = QuorvelPlaceholderViewController;

  ConversationListTestSession() : uiTest_("QUORVEL_UI_TEST", std::nullopt) {
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store_ = QuorvelSessionStore::create(std::move(d));
    store_->loginSession.set(
        QuorvelLoginSession{"me", "tok", false, "im.example.test", 1883, std::nullopt});
    driver_.pump();
  }
  ~ConversationListTestSession() override {
    deps_.dropPendingRequests();
    driver_.pump();
  }

  // Every neighbour a placeholder named by its screen's title.
  ConversationListScreens screens() {
    ConversationListScreens s;
    const auto plain = [](Placeholder::Screen kind) {
      return [kind](ConversationListScreens::Store store) -> ConversationListScreens::Screen {
        return std::make_shared<Placeholder>(std::move(store), kind);
      };
    };
    s.chat = [](auto store, const QuorvelConversationItem& conversation) {
      return Placeholder::chat(std::move(store), conversation);
    };
    s.groupChats = plain(Placeholder::Screen::groupChats);
    s.friendRequests = plain(Placeholder::Screen::friendRequests);
    s.channelDetail = [](auto store, const QuorvelChannelItem& channel) {
      return Placeholder::channelDetail(std::move(store), channel);
    };
    // Screens the placeholder has no kind for: a plain screen with a title.
    const auto titled = [](const std::string& title) {
      return [title](ConversationListScreens::Store) -> ConversationListScreens::Screen {
        auto screen = std::make_shared<platform::uikit::UIViewController>();
        screen->setTitle(title);
        return screen;
      };
    };
    s.addFriend = titled("添加好友");
    s.createGroup = titled("发起群聊");
    s.chatroomJoin = titled("加入聊天室");
    s.userSearch = [this](auto store, std::function<void(const QuorvelUserSearchItem&)> onSelect) {
      onSelect_ = std::move(onSelect);
      return std::make_shared<Placeholder>(std::move(store), Placeholder::Screen::userSearch);
    };
    return s;
  }

  // |root| at the bottom of a navigation stack in the window.
  void show(std::shared_ptr<platform::uikit::UIViewController> root) {
    navigation_ = std::make_shared<platform::uikit::UINavigationController>(std::move(root));
    driver_.show(navigation_);
    driver_.pump();
  }
  void push(std::shared_ptr<platform::uikit::UIViewController> screen) {
    navigation_->pushViewController(std::move(screen), false);
    settle();
  }
  void settle() {
    driver_.pump();
    driver_.finishAnimations();
    driver_.pump();
  }
  // The titles of the navigation stack, bottom first.
  std::vector<std::string> stackTitles() const {
    std::vector<std::string> titles;
    for (const auto& screen : navigation_->viewControllers()) titles.push_back(screen->title());
    return titles;
  }
  const Placeholder* top() const {
    return dynamic_cast<const Placeholder*>(navigation_->topViewController().get());
  }
  bool toasted(const std::string& text) const {
    const std::vector<std::string> toasts = driver_.toasts();
    return std::find(toasts.begin(), toasts.end(), text) != toasts.end();
  }
  // The store reloads from the IM layer and announces it.
  void storeReloads() {
    store_->reloadSocialState(false, false);
    driver_.pump();
  }

  static QuorvelContactItem Contact(const std::string& id, const std::string& name) {
    QuorvelContactItem item;
    item.userId = id;
    item.displayName = name;
    return item;
  }
  static QuorvelConversationItem Conversation(int64_t type, const std::string& targetId,
                                              const std::string& title,
                                              const std::string& preview = "") {
    QuorvelConversationItem item;
    item.conversationType = type;
    item.targetId = targetId;
    item.title = title;
    item.preview = preview;
    return item;
  }

  qtest::ScopedEnv uiTest_;
  quorvel::testing::UIKitDriver driver_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<platform::uikit::UINavigationController> navigation_;
  std::function<void(const QuorvelUserSearchItem&)> onSelect_;
};

#endif  // QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTTESTSESSION_H_
