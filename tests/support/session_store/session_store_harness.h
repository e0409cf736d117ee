// A created session store for the tests of its list operations: a main
// queue on a virtual clock, every neighbour a fake, UI-test mode on (so no
// saved session or user default is read), every notification the store
// posts recorded, and makers for the records the lists are made of.
#ifndef TESTS_SUPPORT_SESSION_STORE_SESSION_STORE_HARNESS_H_
#define TESTS_SUPPORT_SESSION_STORE_SESSION_STORE_HARNESS_H_

#include <algorithm>
#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"

// Builds a session store on fakes and leaves it idle, so a test sees only the effects of its own
// steps. The constructor starts listening for notifications, creates the store, drains the main
// queue and then empties the records made so far. A test changes the bridge's fields or calls the
// store, calls run() to let queued work happen, and reads posts_ or the bridge's log. Nothing
// queued on the main queue runs between those calls by itself.
class SessionStoreHarness : public ::testing::Test {
 protected:
  struct Post {
    std::string name;
    std::map<std::string, std::any> userInfo;
  };

  SessionStoreHarness()
      : loop_(clock_),
        scoped_(loop_),
        uiTest_("QUORVEL_UI_TEST", "1"),
        uiMobile_("QUORVEL_UI_TEST_MOBILE", std::nullopt),
        uiCode_("QUORVEL_UI_TEST_CODE", std::nullopt),
        uiAuth_("QUORVEL_UI_TEST_AUTH_INVALIDATION", std::nullopt) {
    token_ = deps_.notificationCenter.AddObserver(
        "", nullptr, [this](const platform::foundation::Notification& n) {
          // The pointer form of any_cast gives null for another type instead of throwing, so
          // notifications from other senders are skipped. It checks the sender's type, not which
          // store it is.
          if (std::any_cast<QuorvelSessionStore*>(&n.object) != nullptr) {
            posts_.push_back({n.name, n.userInfo});
          }
        });
    store_ = QuorvelSessionStore::create(deps_.dependencies());
    // Work queued by creation has to finish before the records are cleared; otherwise its posts
    // and bridge calls would turn up in the test's first run() and be counted there.
    loop_.RunUntilIdle();
    posts_.clear();
    bridge().log.clear();
    deps_.registrar.clear();
  }
  ~SessionStoreHarness() override {
    // Pending requests are dropped before the last run, so that work queued by dropping them is
    // still carried out while the store and its dependencies exist.
    deps_.dropPendingRequests();
    run();
    // The observer writes to posts_ through this, and posts_ is the first member destroyed, before
    // store_. Removing the observer here keeps a late notification from reaching a dead vector.
    deps_.notificationCenter.RemoveObserver(token_);
  }

  QuorvelSessionStore& store() { return *store_; }
  RecordingNativeIMBridge& bridge() { return *deps_.bridge; }
  void run() { loop_.RunUntilIdle(); }

  size_t count(const std::string& name) const {
    return static_cast<size_t>(std::count_if(posts_.begin(), posts_.end(),
                                             [&name](const Post& p) { return p.name == name; }));
  }
  size_t stateChanges() const { return count(QuorvelSessionStore::kStateDidChange); }
  std::vector<std::string> postNames() const {
    std::vector<std::string> names;
    for (const Post& p : posts_) names.push_back(p.name);
    return names;
  }
  template <typename T>
  static T info(const Post& post, const std::string& key) {
    // Throws when the key is absent or T isn't the exact stored type, so a wrong expectation fails
    // the test instead of giving a default.
    return std::any_cast<T>(post.userInfo.at(key));
  }

  static QuorvelConversationItem Conversation(int64_t type, const std::string& targetId,
                                              const std::string& title = "") {
    QuorvelConversationItem item;
    item.conversationType = type;
    item.targetId = targetId;
    item.title = title;
    return item;
  }
  static QuorvelContactItem Contact(const std::string& userId, const std::string& name) {
    QuorvelContactItem item;
    item.userId = userId;
    item.displayName = name;
    return item;
  }
  // A display record named by |id|; a stored one when |messageId| > 0.
  static QuorvelDisplayMessage Display(const std::string& id, int64_t sentAt,
                                       int64_t messageUid = 0, int64_t messageId = 0,
                                       bool isOutgoing = false, int64_t status = 1) {
    QuorvelDisplayMessage message;
    message.id = id;
    message.sentAt = sentAt;
    message.messageUid = messageUid;
    message.messageId = messageId;
    message.isOutgoing = isOutgoing;
    message.status = status;
    return message;
  }
  // The defaults give a message with direction 1 and no content; a test that needs content must
  // pass it, since it stays null otherwise.
  static std::shared_ptr<QuorvelMessage> Received(
      int64_t type, std::optional<std::string> targetId, int64_t serverTime, int64_t messageUid,
      int64_t direction = 1, std::shared_ptr<QuorvelMessageContent> content = nullptr) {
    auto message = std::make_shared<QuorvelMessage>();
    message->conversation = QuorvelConversation::initWithConversationType(type, targetId, 0);
    message->serverTime = serverTime;
    message->messageUid = messageUid;
    message->direction = direction;
    message->content = std::move(content);
    return message;
  }
  static std::vector<std::string> Ids(const std::vector<QuorvelDisplayMessage>& messages) {
    std::vector<std::string> ids;
    for (const QuorvelDisplayMessage& m : messages) ids.push_back(m.id);
    return ids;
  }

  // Members are built in this order and destroyed in reverse: loop_ needs clock_, scoped_ needs
  // loop_, and store_ comes after deps_ so that the harness lets go of the store before its
  // dependencies and the main queue go away.
  platform::dispatch::VirtualClock clock_;
  platform::dispatch::RunLoop loop_;
  platform::dispatch::ScopedMainQueue scoped_;
  qtest::ScopedEnv uiTest_, uiMobile_, uiCode_, uiAuth_;
  SessionStoreTestDependencies deps_;
  platform::foundation::NotificationCenter::Token token_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::vector<Post> posts_;
};

#endif  // TESTS_SUPPORT_SESSION_STORE_SESSION_STORE_HARNESS_H_
