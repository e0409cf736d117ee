// The conversation screen headless for the tests of its message list: a
// session store on the recording fakes posting on the default centre,
// connected and signed in as "me", the screen pushed on a navigation stack
// in a 390 × 844 window, the main queue on the driver's virtual clock.
#ifndef QUORVEL_CONVERSATION_CHATMESSAGELISTTESTFIXTURE_H_
#define QUORVEL_CONVERSATION_CHATMESSAGELISTTESTFIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/uikit_driver/uikit_driver.h"

class ChatMessageListTest : public ::testing::Test {
 protected:
  static constexpr int64_t kMinute = 60000;

  ChatMessageListTest() : uiTest_("QUORVEL_UI_TEST", std::nullopt) {
    Theme::setTimeZoneID("Asia/Shanghai");
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store_ = QuorvelSessionStore::create(std::move(d));
    store_->loginSession.set(
        QuorvelLoginSession{"me", "tok", false, "im.example.test", 1883, std::nullopt});
    store_->connectionState.set("正常连接");
    deps_.bridge->currentUser = "me";
    driver_.resizeWindow(390, 844);
    driver_.pump();
  }
  ~ChatMessageListTest() override {
    driver_.show(std::make_shared<platform::uikit::UIViewController>());
    driver_.pump();
    screen_.reset();
    navigation_.reset();
    deps_.dropPendingRequests();
    driver_.pump();
    Theme::setTimeZoneID("");
  }

  static QuorvelConversationItem Conversation(int64_t type, const std::string& target) {
    QuorvelConversationItem item;
    item.conversationType = type;
    item.targetId = target;
    item.title = "会话 " + target;
    return item;
  }
  // A text message with a local id, and a server id when the local one is
  // positive.
  static QuorvelDisplayMessage Message(int64_t messageId, int64_t sentAt,
                                       const std::string& sender = "bob",
                                       const std::string& text = "你好") {
    QuorvelDisplayMessage m;
    m.id = "message:" + std::to_string(messageId);
    m.messageId = messageId;
    m.messageUid = messageId > 0 ? 1000 + messageId : 0;
    m.senderUserId = sender;
    m.senderDisplayName = sender == "me" ? "我" : sender;
    m.text = text;
    m.sentAt = sentAt;
    m.isOutgoing = sender == "me";
    m.status = 1;
    m.contentKind = QuorvelMessageContentKind::Case::text;
    return m;
  }

  // The device clock now, in milliseconds since 1970.
  int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               driver_.clock().WallNow().time_since_epoch())
        .count();
  }

  // The conversation opened with |messages| as the IM side holds them.
  void open(const QuorvelConversationItem& conversation,
            std::vector<QuorvelDisplayMessage> messages) {
    deps_.bridge->messagesByConversation[conversation.id()] = std::move(messages);
    screen_ = std::make_shared<ChatViewController>(store_, conversation, std::nullopt);
    navigation_ = std::make_shared<platform::uikit::UINavigationController>(
        std::make_shared<platform::uikit::UIViewController>());
    driver_.show(navigation_);
    navigation_->pushViewController(screen_, false);
    settle();
  }
  void settle() {
    driver_.pump();
    driver_.advance(0.1);
    driver_.finishAnimations();
    driver_.pump();
  }
  // Lets the toasts on screen run out.
  void clearToasts() { driver_.advance(3); }

  // The table row of the message with |messageId|; -1 when it has none.
  int rowOf(int64_t messageId) const {
    const std::vector<ChatDisplayRow>& rows = screen_->renderedDisplayRows();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].kind == ChatDisplayRow::Kind::message && rows[i].display.messageId == messageId) {
        return int(i);
      }
    }
    return -1;
  }
  platform::uikit::NSIndexPath pathOf(int64_t messageId) const { return {0, rowOf(messageId)}; }

  qtest::ScopedEnv uiTest_;
  quorvel::testing::UIKitDriver driver_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<platform::uikit::UINavigationController> navigation_;
  std::shared_ptr<ChatViewController> screen_;
};

#endif  // QUORVEL_CONVERSATION_CHATMESSAGELISTTESTFIXTURE_H_
