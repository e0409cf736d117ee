// What the tests of the screens a conversation opens stand on: the toolkit
// driven headless on a virtual clock, a session store on the recording
// neighbours posting on the default centre (as the app's does), signed in
// as "me", and a conversation screen stand-in (a base screen in a
// navigation stack) to push from and present over.
#ifndef QUORVEL_CONVERSATION_SUPPORT_PICKERTESTSESSION_H_
#define QUORVEL_CONVERSATION_SUPPORT_PICKERTESTSESSION_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/BaseNavigationController.h"
#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/foundation/notification_center.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/uikit_driver/uikit_driver.h"

class PickerTestSession : public ::testing::Test {
 protected:
  PickerTestSession() : uiTest_("QUORVEL_UI_TEST", std::nullopt) {
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store_ = QuorvelSessionStore::create(std::move(d));
    store_->loginSession.set(
        QuorvelLoginSession{"me", "tok", false, "im.example.test", 1883, std::nullopt});
    driver_.pump();
  }
  ~PickerTestSession() override {
    deps_.dropPendingRequests();
    driver_.pump();
  }

  // The stand-in for the conversation screen, shown at the bottom of a stack.
  std::shared_ptr<BaseViewController> showOpener() {
    opener_ = std::make_shared<BaseViewController>(store_);
    navigation_ = std::make_shared<BaseNavigationController>(opener_);
    driver_.show(navigation_);
    settle();
    return opener_;
  }
  void settle() {
    driver_.pump();
    driver_.finishAnimations();
    driver_.pump();
  }

  static QuorvelConversationItem Conversation(int64_t type, const std::string& target,
                                              const std::string& title, int64_t timestamp = 0,
                                              const std::string& preview = "") {
    QuorvelConversationItem item;
    item.conversationType = type;
    item.targetId = target;
    item.title = title;
    item.timestamp = timestamp;
    item.preview = preview;
    return item;
  }
  static QuorvelContactItem Contact(const std::string& id, const std::string& name) {
    QuorvelContactItem item;
    item.userId = id;
    item.displayName = name;
    return item;
  }

  qtest::ScopedEnv uiTest_;
  quorvel::testing::UIKitDriver driver_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<BaseViewController> opener_;
  std::shared_ptr<BaseNavigationController> navigation_;
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_PICKERTESTSESSION_H_
