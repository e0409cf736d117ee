// What the tests of the conversation screen stand on: a session store on the
// recording fakes posting on the default centre (as the app's does),
// connected and signed in as "me", the app's folders under a fresh root, and
// the screen pushed on a navigation stack over a root screen, the main queue
// on the driver's virtual clock. The screens the recording makers open are
// stand-ins that record what they were made for.
#ifndef QUORVEL_CONVERSATION_CHATVIEWCONTROLLERTESTSESSION_H_
#define QUORVEL_CONVERSATION_CHATVIEWCONTROLLERTESTSESSION_H_

#include <gtest/gtest.h>

#include <chrono>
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

// What sets one family of tests apart.
struct ChatScreenSetup {
  // The zone days and times are shown in; empty keeps the process's own.
  std::string timeZone = "Asia/Shanghai";
  // The prefix of the fresh root of the app's folders.
  std::string home = "chat_screen";
  // A 390 × 844 window from the start.
  bool phoneWindow = false;
};

class ChatScreenSession : public ::testing::Test {
 public:
  static constexpr int64_t kMinute = 60000;

  static QuorvelConversationItem Conversation(int64_t type, const std::string& target,
                                              int64_t unread = 0) {
    QuorvelConversationItem item;
    item.conversationType = type;
    item.targetId = target;
    item.title = "会话 " + target;
    item.unreadCount = unread;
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
  // A text message of |sender| at |sentAt|, with a server id when the local
  // one is positive.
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

 protected:
  explicit ChatScreenSession(ChatScreenSetup setup = {})
      : timeZone_(setup.timeZone),
        home_(setup.home),
        uiTest_("QUORVEL_UI_TEST", std::nullopt),
        appHome_("QUORVEL_HOME", home_.path()) {
    if (!timeZone_.empty()) Theme::setTimeZoneID(timeZone_);
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store_ = QuorvelSessionStore::create(std::move(d));
    store_->loginSession.set(
        QuorvelLoginSession{"me", "tok", false, "im.example.test", 1883, std::nullopt});
    store_->connectionState.set("正常连接");
    deps_.bridge->currentUser = "me";
    if (setup.phoneWindow) driver_.resizeWindow(390, 844);
    driver_.pump();
  }
  ~ChatScreenSession() override {
    closeScreens();
    if (!timeZone_.empty()) Theme::setTimeZoneID("");
  }
  // The screens leave the window while the fakes they save drafts to are
  // still there. A fixture with fakes of its own calls this from its own
  // destructor, before those fakes go.
  void closeScreens() {
    if (closed_) return;
    closed_ = true;
    driver_.show(std::make_shared<platform::uikit::UIViewController>());
    driver_.pump();
    screen_.reset();
    navigation_.reset();
    deps_.dropPendingRequests();
    deps_.bridge->log.clear();
    driver_.pump();
  }

  // The makers the screens get; none by default.
  virtual ChatScreens screens() { return {}; }
  // Makers that record into opened_ what they were asked to open.
  ChatScreens recordingScreens() {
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
    return screens;
  }

  // A screen for a conversation with the fixture's makers.
  std::shared_ptr<ChatViewController> makeScreen(
      const QuorvelConversationItem& conversation,
      std::optional<bool> channelIsOwned = std::nullopt) {
    return std::make_shared<ChatViewController>(store_, conversation, channelIsOwned, screens());
  }
  // The conversation pushed with |messages| as the IM side holds them, not
  // yet settled.
  void push(const QuorvelConversationItem& conversation,
            std::vector<QuorvelDisplayMessage> messages = {},
            std::optional<bool> channelIsOwned = std::nullopt) {
    deps_.bridge->messagesByConversation[conversation.id()] = std::move(messages);
    screen_ = makeScreen(conversation, channelIsOwned);
    navigation_ = std::make_shared<platform::uikit::UINavigationController>(
        std::make_shared<platform::uikit::UIViewController>());
    driver_.show(navigation_);
    navigation_->pushViewController(screen_, false);
  }
  // The conversation opened with |messages| as the IM side holds them.
  void open(const QuorvelConversationItem& conversation,
            std::vector<QuorvelDisplayMessage> messages = {},
            std::optional<bool> channelIsOwned = std::nullopt) {
    push(conversation, std::move(messages), channelIsOwned);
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

  // The device clock now, in milliseconds since 1970.
  int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               driver_.clock().WallNow().time_since_epoch())
        .count();
  }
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

  const std::string timeZone_;
  qtest::TempDir home_;
  qtest::ScopedEnv uiTest_;
  qtest::ScopedEnv appHome_;
  quorvel::testing::UIKitDriver driver_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<platform::uikit::UINavigationController> navigation_;
  std::shared_ptr<ChatViewController> screen_;
  std::vector<std::string> opened_;

 private:
  bool closed_ = false;
  std::shared_ptr<OpenedScreen> record(std::shared_ptr<QuorvelSessionStore> store,
                                       std::string what) {
    opened_.push_back(what);
    return std::make_shared<OpenedScreen>(std::move(store), std::move(what));
  }
};

#endif  // QUORVEL_CONVERSATION_CHATVIEWCONTROLLERTESTSESSION_H_
