/*
 * Runs the store's message actions against a recording IM service and bridge, with a virtual clock
 * fixing message ages to the millisecond. A typical test builds a display message, stores a
 * matching IM record, calls the action, and then answers the logged call with succeed or fail.
 * Actions that answer in a task need run() before their outcome is checked; deletes do not, and
 * the tests pin down that difference. Notifications are counted from after sign-in, so each test
 * starts at zero.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/session_store/store_on_virtual_clock.h"

namespace {

using Case = QuorvelMessageContentKind::Case;

// Records what a completion was given and how often it ran, so a test can tell "not yet called"
// from "called with zero".
struct MessageActionsTestOutcome {
  int calls = 0;
  int64_t code = 0;
  bool failed = false;
  QuorvelIMCompletion completion() {
    // Captures this, so the outcome object must stay in place until the last pending callback has
    // run.
    return [this](int64_t c, bool f) {
      ++calls;
      code = c;
      failed = f;
    };
  }
};

class MessageActionsTest : public StoreOnVirtualClockTest {
 protected:
  MessageActionsTest() {
    signIn("me");
    // Signing in may post notifications of its own; resetting here lets the tests assert exact
    // counts for the action alone.
    posts_ = 0;
  }

  // Has to read the same clock as the store's age check, otherwise the one-millisecond edges of
  // the recall window could not be tested.
  int64_t nowMillis() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               clock_.WallNow().time_since_epoch())
        .count();
  }
  // A stored, sent message of |sender| that is |ageMillis| old.
  QuorvelDisplayMessage sent(const std::string& sender, int64_t ageMillis, int64_t messageId = 12) {
    QuorvelDisplayMessage message;
    message.id = "message:" + std::to_string(messageId);
    message.messageId = messageId;
    // Positive and different for each local id: 12 gives 9012. Tests that need a message unknown
    // to the server set it to 0 themselves.
    message.messageUid = 9000 + messageId;
    message.senderUserId = sender;
    // A negative age puts the message in the future: -1 gives a sentAt one millisecond after now.
    message.sentAt = nowMillis() - ageMillis;
    message.status = 1;
    return message;
  }
  // Puts a stored copy of |message| where the IM service finds it.
  void store_in_im(const QuorvelDisplayMessage& message) {
    // Copies the id, uid and status because deleteMessage chooses between the local and the server
    // delete by the stored record, not by the display message. Change the message before calling
    // this, or the two will disagree.
    auto stored = std::make_shared<QuorvelMessage>();
    stored->messageId = message.messageId;
    stored->messageUid = message.messageUid;
    stored->status = message.status;
    deps_.im.messages[message.messageId] = stored;
  }
  // Gives the group a member list holding just the signed-in user, with the member type that makes
  // canManageGroup answer true in the rights table.
  void manageGroup(const std::string& groupId) {
    auto member = std::make_shared<QuorvelGroupMember>();
    member->memberUserId = "me";
    member->memberType = 1;
    deps_.im.groupMembers[groupId] = {member};
  }
  static QuorvelConversationItem Chat(int64_t type, const std::string& target) {
    QuorvelConversationItem item;
    item.conversationType = type;
    item.targetId = target;
    return item;
  }

  // Zero stands for both a missing entry and an empty one, so tests that care about the difference
  // check the map's count directly.
  size_t failedCount(const std::string& key) {
    const auto& all = store().failedMessagesByConversation.get();
    auto it = all.find(key);
    return it == all.end() ? 0 : it->second.size();
  }

  const QuorvelConversationItem privateChat_ = Chat(0, "peer");
  const QuorvelConversationItem group_ = Chat(1, "g1");
};

TEST_F(MessageActionsTest, RecallWindowIsInclusiveAndRefusesTheFuture) {
  struct Row {
    int64_t age;
    // The limit in force is 180000 ms. The rows test both edges and the first value beyond each: 0
    // and 180000 pass, 180001 and -1 do not.
    bool recallable;
  } rows[] = {{0, true}, {180000, true}, {180001, false}, {-1, false}};
  for (const Row& row : rows) {
    EXPECT_EQ(store().canRecallMessage(sent("me", row.age), privateChat_), row.recallable)
        << "age " << row.age;
  }
}

TEST_F(MessageActionsTest, RightsFollowSenderGroupRoleKindAndSession) {
  manageGroup("g1");
  QuorvelDisplayMessage failed = sent("me", 10);
  // Keeps its uid 9012, so the failed status alone refuses the recall. The next message is the
  // opposite case: status 1 but no uid.
  failed.status = 2;
  QuorvelDisplayMessage unsent = sent("me", 10);
  unsent.messageUid = 0;
  QuorvelDisplayMessage recalledNotice = sent("me", 10);
  recalledNotice.contentKind = Case::recalled;
  // Written by the user and checked in the managed group, so both ownership and role would allow
  // it; the refusal can come only from its kind.
  QuorvelDisplayMessage systemRow = sent("me", 10);
  systemRow.contentKind = Case::system;
  struct Row {
    const char* what;
    QuorvelDisplayMessage message;
    QuorvelConversationItem conversation;
    bool manage;
    bool recall;
  } rows[] = {
      {"own message", sent("me", 10), privateChat_, true, true},
      {"own failed message", failed, privateChat_, true, false},
      {"own message without uid", unsent, privateChat_, true, false},
      {"other's message in a managed group", sent("other", 10), group_, true, true},
      {"other's message in a private chat", sent("other", 10), privateChat_, false, false},
      {"recall notice", recalledNotice, privateChat_, false, false},
      {"system row", systemRow, group_, false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(store().canManageMessage(row.message, row.conversation), row.manage) << row.what;
    EXPECT_EQ(store().canRecallMessage(row.message, row.conversation), row.recall) << row.what;
  }
  // Without a session neither way is left: the sender cannot match, and the group role no longer
  // counts although the member list still names the user as manager.
  store().loginSession.set(std::nullopt);
  EXPECT_FALSE(store().canManageMessage(sent("me", 10), group_));
  EXPECT_FALSE(store().canRecallMessage(sent("me", 10), group_));
}

TEST_F(MessageActionsTest, RecallReloadsOnSuccessAndReportsRefusals) {
  MessageActionsTestOutcome refused;
  // One millisecond past the limit. No run() follows, which shows that the refusal is synchronous
  // and comes before the IM service is asked.
  store().recallMessage(sent("me", 180001), privateChat_, refused.completion());
  EXPECT_EQ(refused.calls, 1) << "refused at once";
  EXPECT_EQ(refused.code, -403);
  EXPECT_EQ(deps_.im.log.count("recall"), 0u);

  MessageActionsTestOutcome missing;
  // Nothing has been stored under id 12 yet, so the message passes the rights check and fails at
  // the lookup.
  store().recallMessage(sent("me", 10), privateChat_, missing.completion());
  EXPECT_EQ(missing.calls, 0) << "the answer comes in a task";
  run();
  EXPECT_EQ(missing.code, -1);
  EXPECT_TRUE(missing.failed);

  QuorvelDisplayMessage message = sent("me", 10);
  store_in_im(message);
  MessageActionsTestOutcome done;
  store().recallMessage(message, privateChat_, done.completion());
  // Cleared so that the loadMessages count below covers the reload after the recall and nothing
  // earlier.
  deps_.bridge->log.clear();
  deps_.im.log.last("recall")->succeed({});
  EXPECT_EQ(done.calls, 0) << "never inside the IM callback";
  run();
  EXPECT_EQ(done.calls, 1);
  EXPECT_FALSE(done.failed);
  EXPECT_EQ(deps_.bridge->log.count("loadMessages"), 1u);
  // The two refused recalls above must not have posted either, as the count runs over the whole
  // test.
  EXPECT_EQ(posts_, 1) << "the reload's own notification";

  MessageActionsTestOutcome refusedByIM;
  store().recallMessage(message, privateChat_, refusedByIM.completion());
  deps_.bridge->log.clear();
  deps_.im.log.last("recall")->fail(7);
  run();
  EXPECT_EQ(refusedByIM.code, 7);
  EXPECT_EQ(deps_.bridge->log.count("loadMessages"), 0u);
  // A failed recall hands its code to the caller and sets no error text, unlike a failed forward.
  EXPECT_FALSE(store().errorMessage.get().has_value());
}

TEST_F(MessageActionsTest, ForwardNeedsTheConnectionAndWordsItsFailure) {
  const QuorvelConversationItem target = Chat(0, "friend");
  store().connectionState.set("正在连接");
  MessageActionsTestOutcome offline;
  store().forwardMessage(sent("me", 10), target, offline.completion());
  EXPECT_TRUE(offline.failed);
  EXPECT_EQ(store().errorMessage.get(), std::optional<std::string>("IM 服务尚未连接"));
  // The refusal comes before beginWork, so the store must not be left looking busy.
  EXPECT_FALSE(store().isWorking.get());
  EXPECT_EQ(deps_.bridge->log.count("forwardMessagesAsComposite"), 0u);

  store().connectionState.set("正常连接");
  MessageActionsTestOutcome failed;
  store().forwardMessage(sent("me", 10), target, failed.completion());
  EXPECT_TRUE(store().isWorking.get());
  // The notification for the started work comes at once, before any answer; the offline attempt
  // posted none.
  EXPECT_EQ(posts_, 1);
  deps_.bridge->log.last("forwardMessagesAsComposite")->fail(7);
  run();
  EXPECT_FALSE(store().isWorking.get());
  EXPECT_EQ(store().errorMessage.get(), std::optional<std::string>("消息转发失败（7）"));
  EXPECT_EQ(deps_.bridge->log.count("loadMessages"), 0u) << "the target is not reloaded";
  EXPECT_EQ(failed.code, 7);

  MessageActionsTestOutcome done;
  store().forwardMessage(sent("me", 10), target, done.completion());
  deps_.bridge->log.last("forwardMessagesAsComposite")->succeed({});
  run();
  EXPECT_FALSE(done.failed);
  ASSERT_NE(deps_.bridge->log.last("loadMessages"), nullptr);
  // The conversation reloaded is the one forwarded to, since that is where the new message
  // appears.
  EXPECT_EQ(deps_.bridge->log.last("loadMessages")->arg<QuorvelConversationItem>(0), target);
}

TEST_F(MessageActionsTest, DeleteRemovesTheRecordBeforeTheReload) {
  QuorvelDisplayMessage message = sent("me", 10, 12);
  store_in_im(message);
  QuorvelDisplayMessage kept = sent("me", 5, 13);
  store().messagesByConversation.set({{"0:peer", {message, kept}}});
  // The message sits in both lists on purpose. The page loaded later lacks it, so a failed entry
  // not removed first would be merged back and leave two messages instead of one.
  store().failedMessagesByConversation.set({{"0:peer", {{message.id, message}}}});

  MessageActionsTestOutcome done;
  store().deleteMessage(message, privateChat_, done.completion());
  // The server's success must lead to the local mark; the completion waits for the answer to that
  // second call.
  deps_.im.log.last("deleteRemoteMessage")->succeed({});
  ASSERT_NE(deps_.bridge->log.last("markMessageDeleted"), nullptr);
  EXPECT_EQ(deps_.bridge->log.last("markMessageDeleted")->arg<int64_t>(0), 12);
  deps_.bridge->messagesByConversation["0:peer"] = {kept};  // what the reload finds
  deps_.bridge->log.last("markMessageDeleted")->succeed({});
  EXPECT_EQ(done.calls, 1) << "handled inside the callback";
  EXPECT_FALSE(done.failed);
  const auto& list = store().messagesByConversation.get().at("0:peer");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].messageId, 13);
  EXPECT_EQ(failedCount("0:peer"), 0u);
}

TEST_F(MessageActionsTest, DeleteCompletesAfterTheStoreIsGone) {
  QuorvelDisplayMessage message = sent("me", 10, 12);
  store_in_im(message);
  MessageActionsTestOutcome done;
  store().deleteMessage(message, privateChat_, done.completion());
  std::weak_ptr<QuorvelSessionStore> weak = store_;
  store_.reset();
  run();
  // Proves that the waiting delete callbacks hold the store weakly. If one kept it alive, the rest
  // of the test would not exercise the missing store.
  ASSERT_TRUE(weak.expired());
  deps_.im.log.last("deleteRemoteMessage")->succeed({});
  // The bridge outlives the store here, so the local mark still happens.
  deps_.bridge->log.last("markMessageDeleted")->succeed({});
  // A delete still reports after the store is gone, with no list to update. Recall and the pin
  // setting drop their completion in that case.
  EXPECT_EQ(done.calls, 1);
  EXPECT_FALSE(done.failed);
}

TEST_F(MessageActionsTest, DeleteRefusalsComeAtOnce) {
  MessageActionsTestOutcome notMine;
  store().deleteMessage(sent("other", 10), privateChat_, notMine.completion());
  EXPECT_EQ(notMine.code, -403);
  MessageActionsTestOutcome notStored;
  // Id 40 was never stored, so the sender's right is accepted and the lookup gives -1.
  store().deleteMessage(sent("me", 10, 40), privateChat_, notStored.completion());
  EXPECT_EQ(notStored.code, -1);
  EXPECT_EQ(notStored.calls, 1);

  QuorvelDisplayMessage message = sent("me", 10, 12);
  store_in_im(message);
  store().messagesByConversation.set({{"0:peer", {message}}});
  MessageActionsTestOutcome refused;
  store().deleteMessage(message, privateChat_, refused.completion());
  deps_.im.log.last("deleteRemoteMessage")->fail(9);
  EXPECT_EQ(refused.code, 9);
  EXPECT_EQ(store().messagesByConversation.get().at("0:peer").size(), 1u) << "lists untouched";
}

TEST_F(MessageActionsTest, FailedMessageWithoutUidIsDeletedLocally) {
  QuorvelDisplayMessage failed = sent("me", 10, 21);
  // Both values are needed for the local path: no uid and status 2. Either alone would send the
  // delete to the server.
  failed.messageUid = 0;
  failed.status = 2;
  store_in_im(failed);
  store().messagesByConversation.set({{"0:peer", {failed}}});
  store().failedMessagesByConversation.set({{"0:peer", {{failed.id, failed}}}});

  MessageActionsTestOutcome done;
  store().deleteMessage(failed, privateChat_, done.completion());
  EXPECT_EQ(done.calls, 1);
  EXPECT_FALSE(done.failed);
  EXPECT_EQ(deps_.im.log.count("deleteRemoteMessage"), 0u) << "the server is not asked";
  ASSERT_NE(deps_.im.log.last("deleteMessage"), nullptr);
  EXPECT_EQ(deps_.im.log.last("deleteMessage")->arg<int64_t>(0), 21) << "the local delete";
  EXPECT_EQ(deps_.im.messages.count(21), 0u);
  // at() also requires the list's entry to survive: deleting the last message empties the list but
  // does not drop its key.
  EXPECT_TRUE(store().messagesByConversation.get().at("0:peer").empty());
  EXPECT_EQ(failedCount("0:peer"), 0u);
  EXPECT_EQ(posts_, 1) << "the reload's notification";
}

TEST_F(MessageActionsTest, DeleteConversationDropsItsListsAndRebuilds) {
  store().messagesByConversation.set({{"0:peer", {sent("me", 1)}}, {"0:other", {}}});
  // An empty entry still counts as present, so the test can tell an erased key from one that
  // merely has no failed messages.
  store().failedMessagesByConversation.set({{"0:peer", {}}});
  store().deleteConversation(privateChat_, true);
  ASSERT_NE(deps_.bridge->log.last("removeConversation"), nullptr);
  EXPECT_TRUE(deps_.bridge->log.last("removeConversation")->arg<bool>(1));
  EXPECT_EQ(store().messagesByConversation.get().count("0:peer"), 0u);
  // The neighbouring conversation must keep its entry, even though its list is empty.
  EXPECT_EQ(store().messagesByConversation.get().count("0:other"), 1u);
  EXPECT_EQ(store().failedMessagesByConversation.get().count("0:peer"), 0u);
  // Both lists are dropped without a notification of their own; the one counted comes from the
  // rebuild at the end.
  EXPECT_EQ(posts_, 1);
}

}  // namespace
