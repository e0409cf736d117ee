// What the tests of the conversation screen's ways out stand on: a session
// store on the recording fakes posting on the default centre (as the app's
// does), connected and signed in as "me", the app's folders under a fresh
// root, and the screen pushed on a navigation stack over a root screen, the
// main queue on the driver's virtual clock. The screens it opens are
// stand-ins that record what they were made for.
#ifndef QUORVEL_CONVERSATION_CHATVIEWCONTROLLERTESTSESSION_H_
#define QUORVEL_CONVERSATION_CHATVIEWCONTROLLERTESTSESSION_H_

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/temp_dir.h"
#include "tests/support/uikit_driver/uikit_driver.h"

// A screen made by one of the conversation screen's makers: which maker and
// for what.
class OpenedScreen : public BaseViewController {
 public:
  OpenedScreen(std::shared_ptr<QuorvelSessionStore> store, std::string what)
      : BaseViewController(std::move(store)), what(std::move(what)) {}
  const std::string what;
  std::function<void(const QuorvelDisplayMessage&)> onSelectMessage;
};

class ChatScreenSession : public ::testing::Test {
 public:
  static QuorvelConversationItem Conversation(int64_t type, const std::string& target) {
    QuorvelConversationItem item;
    item.conversationType = type;
    item.targetId = target;
    item.title = "会话 " + target;
    return item;
  }
  // A text message of "bob" sent a second after the last.
  static QuorvelDisplayMessage Message(int64_t messageId, const std::string& text = "你好") {
    QuorvelDisplayMessage m;
    m.id = "message:" + std::to_string(messageId);
    m.messageId = messageId;
    m.messageUid = messageId > 0 ? 1000 + messageId : 0;
    m.senderUserId = "bob";
    m.senderDisplayName = "鲍勃";
    m.text = text;
    m.sentAt = 1741568400000 + messageId * 1000;
    m.status = 1;
    return m;
  }

 protected:
  ChatScreenSession()
      : uiTest_("QUORVEL_UI_TEST", std::nullopt), appHome_("QUORVEL_HOME", home_.path()) {
    Theme::setTimeZoneID("Asia/Shanghai");
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store_ = QuorvelSessionStore::create(std::move(d));
    store_->loginSession.set(
        QuorvelLoginSession{"me", "tok", false, "im.example.test", 1883, std::nullopt});
    store_->connectionState.set("正常连接");
    deps_.bridge->currentUser = "me";
    driver_.pump();
  }
  ~ChatScreenSession() override {
    // The screens leave the window while the fakes they save drafts to are
    // still there.
    driver_.show(std::make_shared<platform::uikit::UIViewController>());
    driver_.pump();
    screen_.reset();
    navigation_.reset();
    deps_.dropPendingRequests();
    driver_.pump();
    Theme::setTimeZoneID("");
  }

  // A screen for a conversation with the makers recording into opened_.
  std::shared_ptr<ChatViewController> makeScreen(const QuorvelConversationItem& conversation) {
    ChatScreens screens;
    screens.friendDetail = [this](auto store, const std::string& userId) {
      return record(std::move(store), "friend:" + userId);
    };
    screens.groupSettings = [this](auto store, const QuorvelConversationItem& group) {
      return record(std::move(store), "group:" + group.targetId);
    };
    screens.chatroomDetail = [this](auto store, const QuorvelChatroomItem& chatroom) {
      return record(std::move(store), "chatroom:" + chatroom.chatroomId);
    };
    screens.channelDetail = [this](auto store, const QuorvelChannelItem& channel) {
      return record(std::move(store), "channel:" + channel.channelId);
    };
    screens.conversationDetail = [this](auto store, const QuorvelConversationItem& c) {
      return record(std::move(store), "detail:" + c.id());
    };
    screens.messageSearch = [this](auto store, const QuorvelConversationItem& c,
                                   std::function<void(const QuorvelDisplayMessage&)> onSelect) {
      auto search = record(std::move(store), "search:" + c.id());
      search->onSelectMessage = std::move(onSelect);
      return search;
    };
    return std::make_shared<ChatViewController>(store_, conversation, std::nullopt, screens);
  }
  // The conversation opened with |messages| as the IM side holds them.
  void open(const QuorvelConversationItem& conversation,
            std::vector<QuorvelDisplayMessage> messages = {}) {
    deps_.bridge->messagesByConversation[conversation.id()] = std::move(messages);
    screen_ = makeScreen(conversation);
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
  // The screens on the stack above the root, as the makers named them
  // ("chat:<key>" for conversation screens).
  std::vector<std::string> stack() const {
    std::vector<std::string> names;
    const auto& shown = navigation_->viewControllers();
    for (size_t i = 1; i < shown.size(); ++i) {
      if (auto* chat = dynamic_cast<ChatViewController*>(shown[i].get())) {
        names.push_back("chat:" + chat->conversation().id());
      } else if (auto* opened = dynamic_cast<OpenedScreen*>(shown[i].get())) {
        names.push_back(opened->what);
      } else {
        names.push_back("?");
      }
    }
    return names;
  }
  std::shared_ptr<OpenedScreen> topOpened() const {
    return std::dynamic_pointer_cast<OpenedScreen>(navigation_->topViewController());
  }

  qtest::TempDir home_{"chat_screen"};
  qtest::ScopedEnv uiTest_;
  qtest::ScopedEnv appHome_;
  quorvel::testing::UIKitDriver driver_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<platform::uikit::UINavigationController> navigation_;
  std::shared_ptr<ChatViewController> screen_;
  std::vector<std::string> opened_;

 private:
  std::shared_ptr<OpenedScreen> record(std::shared_ptr<QuorvelSessionStore> store,
                                       std::string what) {
    opened_.push_back(what);
    return std::make_shared<OpenedScreen>(std::move(store), std::move(what));
  }
};

#endif  // QUORVEL_CONVERSATION_CHATVIEWCONTROLLERTESTSESSION_H_
