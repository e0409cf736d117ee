// What the group screens' tests stand on: the toolkit driven headless on a
// virtual clock, a session store on the recording neighbours posting on the
// default centre (as the app's does), signed in as "me", a navigation stack
// to push on, and the other families' screens as placeholders.
#ifndef QUORVEL_GROUPS_GROUPSTESTSESSION_H_
#define QUORVEL_GROUPS_GROUPSTESTSESSION_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/QuorvelPlaceholderViewController.h"
#include "Quorvel/Groups/GroupsScreenMakers.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/uikit_driver/uikit_driver.h"

// The constructor builds the store on the recording dependencies and signs in. A test then calls
// show() to get a navigation stack, push() to add to it, and succeed() or fail() to answer what
// the screens asked for. Time and queued work move when the driver is pumped, so a check that
// follows an action needs settle() or navigated() first.
class GroupsTestSession : public ::testing::Test {
 protected:
  using Placeholder = QuorvelPlaceholderViewController;

  GroupsTestSession() : uiTest_("QUORVEL_UI_TEST", std::nullopt) {
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store_ = QuorvelSessionStore::create(std::move(d));
    // The id "me" is the one tests use as owner or member to give the viewer a role.
    store_->loginSession.set(
        QuorvelLoginSession{"me", "tok", false, "im.example.test", 1883, std::nullopt});
    driver_.pump();
  }
  // Runs while the store and the driver still exist, as members are destroyed after this body. The
  // pump lets work queued by then finish against live objects.
  ~GroupsTestSession() override {
    deps_.dropPendingRequests();
    driver_.pump();
  }

  GroupsScreenMakers makers() {
    GroupsScreenMakers m;
    m.chat = [](auto store, const QuorvelConversationItem& conversation) {
      return Placeholder::chat(std::move(store), conversation);
    };
    m.chatConversationKey =
        [](const platform::uikit::UIViewController& screen) -> std::optional<std::string> {
      const auto* shown = dynamic_cast<const Placeholder*>(&screen);
      // Any screen but a chat has no key, so showChat passes it by. The conversation is read only
      // after this check.
      if (shown == nullptr || shown->screen() != Placeholder::Screen::chat) return std::nullopt;
      return shown->conversation()->id();
    };
    m.messageSearch = [](auto store, const QuorvelConversationItem& conversation) {
      return Placeholder::messageSearch(std::move(store), conversation);
    };
    // Captures the fixture, so these makers must not be used after it is gone. The callback is
    // kept in onPick_, through which a test makes the choice in place of a person.
    m.contactPicker = [this](auto store, std::function<void(const QuorvelContactItem&)> onSelect) {
      onPick_ = std::move(onSelect);
      return std::make_shared<Placeholder>(std::move(store), Placeholder::Screen::userSearch);
    };
    return m;
  }

  // |root| at the bottom of a navigation stack in the window.
  void show(std::shared_ptr<platform::uikit::UIViewController> root) {
    // A second call replaces the whole stack, which lets a test with several cases start each on a
    // new screen.
    navigation_ = std::make_shared<platform::uikit::UINavigationController>(std::move(root));
    driver_.show(navigation_);
    navigated();
  }
  void push(std::shared_ptr<platform::uikit::UIViewController> screen) {
    // show() must have run before, as navigation_ is null until then.
    navigation_->pushViewController(std::move(screen), false);
    navigated();
  }
  // Runs what is due; toasts stay on screen.
  void settle() { driver_.pump(); }
  // Also ends the transitions under way (and with them the toasts).
  void navigated() {
    // The first pump starts transitions that are still queued, the finish ends them, and the
    // second pump runs what their ending has queued.
    driver_.pump();
    driver_.finishAnimations();
    driver_.pump();
  }
  // Completes the IM service's latest call of |name| with success.
  void succeed(const std::string& name, std::any value = {}) {
    RecordedCall* call = deps_.im.log.last(name);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_NE(call, nullptr) << name;
    call->succeed(std::move(value));
    settle();
  }
  void fail(const std::string& name, int64_t code) {
    RecordedCall* call = deps_.im.log.last(name);
    ASSERT_NE(call, nullptr) << name;
    call->fail(code);
    settle();
  }
  // Null when nothing is presented or when what is presented is not an alert.
  std::shared_ptr<platform::uikit::UIAlertController> alert() const {
    return std::dynamic_pointer_cast<platform::uikit::UIAlertController>(
        driver_.presentedViewController());
  }
  std::vector<std::string> alertActions() const {
    std::vector<std::string> titles;
    if (auto shown = alert()) {
      for (const auto& action : shown->actions()) titles.push_back(action->title());
    }
    return titles;
  }

  static QuorvelConversationItem Group(const std::string& id, const std::string& title,
                                       int64_t timestamp = 0) {
    QuorvelConversationItem item;
    item.conversationType = 1;
    item.targetId = id;
    item.title = title;
    item.timestamp = timestamp;
    return item;
  }
  // The returned object is the one the fake holds, so a field set afterwards, such as memberCount,
  // is seen by the next read.
  std::shared_ptr<QuorvelGroupInfo> groupInfo(const std::string& id, const std::string& name,
                                              const std::string& owner) {
    auto info = std::make_shared<QuorvelGroupInfo>();
    info->groupId = id;
    info->name = name;
    info->ownerUserId = owner;
    deps_.im.groups[id] = info;
    return info;
  }
  // The group is fixed to "g1", the group whose member list the tests fill. The id may be missing
  // or blank.
  static std::shared_ptr<QuorvelGroupMember> Member(const std::optional<std::string>& id,
                                                    int64_t type, bool muted = false,
                                                    std::optional<std::string> alias = {}) {
    auto member = std::make_shared<QuorvelGroupMember>();
    member->groupId = "g1";
    member->memberUserId = id;
    member->memberType = type;
    member->muted = muted;
    member->alias = std::move(alias);
    return member;
  }

  // The order of these members matters. They are built from the top, so the environment is set
  // before the driver starts, and destroyed from the bottom, so the fixture lets go of the
  // navigation stack before the store, and of the store before its dependencies and the driver.
  qtest::ScopedEnv uiTest_;
  quorvel::testing::UIKitDriver driver_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<platform::uikit::UINavigationController> navigation_;
  std::function<void(const QuorvelContactItem&)> onPick_;
};

#endif  // QUORVEL_GROUPS_GROUPSTESTSESSION_H_
