// What the contacts family's tests stand on: the toolkit driven headless on
// a virtual clock, a session store on the recording neighbours posting on
// the default centre (as the app's does), signed in as "me", a navigation
// stack to push on, and the other families' screens as placeholders, with
// the user search's and the scanner's actions kept so a test can fire them.
#ifndef QUORVEL_CONTACTS_CONTACTSTESTSESSION_H_
#define QUORVEL_CONTACTS_CONTACTSTESTSESSION_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/QuorvelPlaceholderViewController.h"
#include "Quorvel/Contacts/ContactsScreenMakers.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/uikit_driver/uikit_driver.h"

// Construction gives a signed-in store with its first work already pumped. A test then calls show
// before push or top, because the navigation stack is null until then. The helpers pump after each
// change, so a test sees the state once queued work has run.
class ContactsTestSession : public ::testing::Test {
 protected:
  using Placeholder = QuorvelPlaceholderViewController;

  ContactsTestSession() : uiTest_("QUORVEL_UI_TEST", std::nullopt) {
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store_ = QuorvelSessionStore::create(std::move(d));
    // Signing in comes after the store is created, and the pump then runs what both have queued
    // before the test body starts.
    store_->loginSession.set(
        QuorvelLoginSession{"me", "tok", false, "im.example.test", 1883, std::nullopt});
    driver_.pump();
  }
  // This body runs before the members are destroyed, so the last pump still finds the driver, the
  // store and its dependencies in place.
  ~ContactsTestSession() override {
    deps_.dropPendingRequests();
    driver_.pump();
  }

  ContactsScreenMakers makers() {
    ContactsScreenMakers m;
    const auto plain = [](Placeholder::Screen kind) {
      // The kind is copied into the inner function, which is called long after this one has
      // returned.
      return [kind](ContactsScreenMakers::Store store) -> ContactsScreenMakers::Screen {
        return std::make_shared<Placeholder>(std::move(store), kind);
      };
    };
    m.friendRequests = plain(Placeholder::Screen::friendRequests);
    m.groupChats = plain(Placeholder::Screen::groupChats);
    m.channelList = plain(Placeholder::Screen::channelList);
    m.channelDetail = [](auto store, const QuorvelChannelItem& channel) {
      return Placeholder::channelDetail(std::move(store), channel);
    };
    m.chat = [](auto store, const QuorvelConversationItem& conversation) {
      return Placeholder::chat(std::move(store), conversation);
    };
    m.chatConversationKey =
        [](const platform::uikit::UIViewController& screen) -> std::optional<std::string> {
      const auto* shown = dynamic_cast<const Placeholder*>(&screen);
      // The kind is checked before the conversation is read, so other placeholders give no key and
      // are passed over when looking for an open chat.
      if (shown == nullptr || shown->screen() != Placeholder::Screen::chat) return std::nullopt;
      return shown->conversation()->id();
    };
    m.messageSearch = [](auto store, const QuorvelConversationItem& conversation) {
      return Placeholder::messageSearch(std::move(store), conversation);
    };
    m.addFriendProfile = [](auto store, const QuorvelUserSearchItem& user) {
      return Placeholder::addFriendProfile(std::move(store), user.userId);
    };
    // This maker and the scanner's capture the fixture, so the makers must not be called after it
    // is gone. Each new screen replaces the action kept from the one before.
    m.userSearch = [this](auto store, std::function<void(const QuorvelUserSearchItem&)> onSelect) {
      onSelect_ = std::move(onSelect);
      return std::make_shared<Placeholder>(std::move(store), Placeholder::Screen::userSearch);
    };
    m.qrScanner = [this](auto store, std::function<void(const std::string&)> onScan) {
      onScan_ = std::move(onScan);
      return std::make_shared<Placeholder>(std::move(store), Placeholder::Screen::qrScanner);
    };
    return m;
  }

  // |root| at the bottom of a navigation stack in the window.
  void show(std::shared_ptr<platform::uikit::UIViewController> root) {
    navigation_ = std::make_shared<platform::uikit::UINavigationController>(std::move(root));
    driver_.show(navigation_);
    driver_.pump();
  }
  void push(std::shared_ptr<platform::uikit::UIViewController> screen) {
    navigation_->pushViewController(std::move(screen), false);
    driver_.pump();
  }
  // Null when the top screen is not a placeholder, such as a real contacts screen.
  const Placeholder* top() const {
    return dynamic_cast<const Placeholder*>(navigation_->topViewController().get());
  }
  // The first pump lets queued work start its animations; the second runs what finishing them has
  // queued.
  void settle() {
    driver_.pump();
    driver_.finishAnimations();
    driver_.pump();
  }

  // The index key is the caller's, not derived from the name, so a test can make the two differ.
  static QuorvelContactItem Contact(const std::string& id, const std::string& name,
                                    const std::string& key, bool robot = false) {
    QuorvelContactItem item;
    item.userId = id;
    item.displayName = name;
    item.sectionKey = key;
    item.isRobot = robot;
    return item;
  }
  // The object returned is the one the fake service holds, so a later change to it is seen there
  // too.
  std::shared_ptr<QuorvelUserInfo> user(const std::string& id, int64_t type, bool verified) {
    auto info = std::make_shared<QuorvelUserInfo>();
    info->userId = id;
    info->userType = type;
    info->verified = verified;
    deps_.im.users[id] = info;
    return info;
  }

  // Members are destroyed in reverse order: the kept actions and the navigation stack go first,
  // then the store, then the dependencies it was made from, and the driver and environment last.
  // Keep this order when adding members.
  qtest::ScopedEnv uiTest_;
  quorvel::testing::UIKitDriver driver_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<platform::uikit::UINavigationController> navigation_;
  std::function<void(const QuorvelUserSearchItem&)> onSelect_;
  std::function<void(const std::string&)> onScan_;
};

#endif  // QUORVEL_CONTACTS_CONTACTSTESTSESSION_H_
