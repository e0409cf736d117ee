/*
 * Feeds messages through StnCallBack::StoreReceivedMessage and checks what it returns, what it
 * reports and what it leaves in the database. Pb and Notice build the server's messages, Receive
 * hands them over as the account alice and gathers the answers in an Outcome, and the rows are
 * then read back through store() or plain SQL. Result 1 means the message is to be reported and 0
 * that it is not; a failure also gives 0, so the error flag has to be checked to tell the two
 * apart. Within a test the order of the Receive calls matters, because a later one meets the rows
 * and waiting notices that an earlier one left.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/proto/src/Proto/protocol_message.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "core/proto/src/notice_authority.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_transport.h"

namespace core::stn {
namespace {

using testing::Query;
using testing::QueryColumn;
using testing::Rows;
using testing::StoreTest;

// The account on whose behalf everything is received. A private message to it therefore has
// "alice" as its conversation target, and a message with "alice" as sender counts as sent by the
// account itself.
constexpr char kReceivedMessageStorageMe[] = "alice";

// The conversation is given as the sender addressed it: a private message from bob carries
// convTarget "alice", and the conversion in StoreReceivedMessage turns that into target "bob". The
// line is fixed at 0, so a test that needs another one sets it afterwards.
Message Pb(int32_t convType, const std::string& convTarget, const std::string& sender, int64_t uid,
           int64_t timestamp, int32_t contentType = 1, const std::string& text = "hello") {
  Message m;
  m.conversation.conversation_type = convType;
  m.conversation.target_id = convTarget;
  m.conversation.conversation_line = 0;
  m.sender_user_id = sender;
  m.message_id = uid;
  m.server_timestamp = timestamp;
  m.content.content_type = contentType;
  m.content.searchable_content = text;
  return m;
}

// A recall (80) or delete (81) notice naming |uidText|; |claimed| is the
// operator the notice's text names, which is never trusted.
Message Notice(int32_t type, int32_t convType, const std::string& convTarget,
               const std::string& sender, const std::string& uidText, int64_t uid = 900,
               int64_t timestamp = 5000, const std::string& claimed = "") {
  // The uid passed here is the notice's own; the uid it acts on travels as text in binary_content.
  // The two must differ, or a refused notice that is stored as a message would collide with its
  // target.
  Message m = Pb(convType, convTarget, sender, uid, timestamp, type, "");
  m.content.content = claimed.empty() ? sender : claimed;
  m.content.binary_content = uidText;
  return m;
}

// The -1 is a value the routine does not return, so a result that was never assigned cannot pass
// for 0 or 1.
struct Outcome {
  int result = -1;
  bool error = false;
  TMessage message;
  std::vector<MessageNotice> notices;
};

// Opens a store with one group whose members cover the roles the permission checks tell apart:
// olga owns g1, dave manages it, carol is a plain member and rita a removed one. The senders bob
// and mallory have no member row, so bob's right to change his messages rests on having sent them.
class ReceivedMessageStorageTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    BusinessState::Instance().Reset();
    // Group look-ups of unknown groups start pulls; they go nowhere.
    transport_ = std::make_unique<qtest::FakeTransport>(*StnCallBack::Instance());
    // InsertNewMessage can answer 0 for a content type that is not stored, so the types used here
    // are registered first. The notices need it as well, since a refused one is stored as a
    // message of its own.
    store()->RegisterMessageFlag(1, 3);  // received texts stay unread
    store()->RegisterMessageFlag(80, 1);
    store()->RegisterMessageFlag(81, 1);

    TGroupInfo group;
    group.groupId = "g1";
    group.ownerUserId = "olga";
    group.updatedAt = 1;
    ASSERT_GT(store()->InsertGroupInfo(group), 0);
    TGroupMember manager;
    manager.groupId = "g1";
    manager.memberUserId = "dave";
    manager.memberType = kGroupMemberTypeManager;
    TGroupMember plain = manager;
    plain.memberUserId = "carol";
    plain.memberType = kGroupMemberTypeNormal;
    // Copied from the manager, so the member type is what sets rita apart: having a row in the
    // member table must not be enough to act on a message.
    TGroupMember removed = manager;
    removed.memberUserId = "rita";
    removed.memberType = kGroupMemberTypeRemoved;
    ASSERT_TRUE(store()->InsertGroupMember({manager, plain, removed}));
  }
  void TearDown() override {
    transport_.reset();
    StoreTest::TearDown();
  }

  MessageDB* store() { return MessageDB::Instance(); }

  // Leaves the batch arguments at their defaults and passes a notice list each time. With
  // returnStoredTarget the call acts as a history load: it answers with the stored row and leaves
  // the notice list empty.
  Outcome Receive(const Message& m, bool store = true, bool returnStoredTarget = false) {
    Outcome out;
    out.error = true;  // the routine must clear it
    out.result = hub_.StoreReceivedMessage(m, out.message, store, kReceivedMessageStorageMe,
                                           &out.error, returnStoredTarget, &out.notices);
    return out;
  }
  // A text from bob in g1 with uid 42, stored.
  int64_t StoreGroupText(int64_t uid = 42) {
    // Time 1000 lies before the 5000 that Notice uses by default, so a test can tell whether a
    // changed row kept its own time or took the notice's.
    Outcome out = Receive(Pb(kConversationTypeGroup, "g1", "bob", uid, 1000));
    EXPECT_EQ(out.result, 1);
    return out.message.messageId;
  }
  std::vector<std::string> ContentTypes() {
    // One entry per stored row, in id order. An applied notice changes the type in place, so a
    // recalled text shows as a single "80" and not as "1" followed by "80".
    return QueryColumn("select _cont_type from t_message order by _id");
  }

  StnCallBack hub_;
  std::unique_ptr<qtest::FakeTransport> transport_;
};

TEST_F(ReceivedMessageStorageTest, MapsDirectionStatusAndTarget) {
  struct Case {
    const char* name;
    int32_t convType;
    const char* convTarget;
    const char* sender;
    int32_t mentionedType;
    std::vector<std::string> mentioned;
    const char* target;
    int32_t direction;
    int32_t status;
  };
  // The last two numbers are the expected direction and status. Both private cases end up under
  // target "bob", once because he sent the message and once because alice sent it to him. In the
  // group cases a mention of alice gives status 3, a mention of all gives 4, and a mention of
  // others stays at 5 like an ordinary text.
  const std::vector<Case> cases = {
      {"private from bob", 0, "alice", "bob", 0, {}, "bob", 1, 5},
      {"own from another device", 0, "bob", "alice", 0, {}, "bob", 0, 1},
      {"group mentioning me", 1, "g1", "bob", 1, {"carol", "alice"}, "g1", 1, 3},
      {"group mentioning others", 1, "g1", "bob", 1, {"carol"}, "g1", 1, 5},
      {"group mentioning all", 1, "g1", "bob", 2, {}, "g1", 1, 4},
  };
  int64_t uid = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh uid keeps a case from being taken for a second delivery, and it also makes the times
    // rise. The bob cases share a conversation at 1101 and 1102 and the g1 cases at 1103 to 1105,
    // so the conversation's time, which is only ever raised, equals the latest message after each
    // step.
    ++uid;
    Message m = Pb(c.convType, c.convTarget, c.sender, uid, 1000 + uid);
    m.content.mentioned_type = c.mentionedType;
    m.content.mentioned_targets = c.mentioned;
    // A negative duration has to come out as 0, which is checked below.
    m.content.expire_duration = -5;
    Outcome out = Receive(m);
    EXPECT_EQ(out.result, 1);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.message.target, c.target);
    EXPECT_EQ(out.message.from, c.sender);
    EXPECT_EQ(out.message.direction, c.direction);
    EXPECT_EQ(out.message.status, c.status);
    EXPECT_EQ(out.message.messageUid, uid);
    EXPECT_EQ(out.message.content.expireDuration, 0);
    ASSERT_GT(out.message.messageId, 0);
    TMessage stored = store()->GetMessageById(out.message.messageId);
    EXPECT_EQ(stored.target, c.target);
    EXPECT_EQ(stored.status, c.status);
    EXPECT_EQ(store()->GetConversation(c.convType, c.target, 0).timestamp, 1000 + uid);
  }
  // The writer began a transaction of its own for each message and must have ended it.
  EXPECT_FALSE(db()->IsInTransaction());
}

TEST_F(ReceivedMessageStorageTest, TypingIsShownWithoutBeingStored) {
  // With store false no transaction is begun, and StoreMessage returns 1 with id 0 before it
  // touches the database. Neither a message row nor a conversation row may appear.
  Outcome out = Receive(Pb(0, "alice", "bob", 7, 1000, 91), /*store=*/false);
  EXPECT_EQ(out.result, 1);
  EXPECT_FALSE(out.error);
  EXPECT_EQ(out.message.messageId, 0);
  EXPECT_TRUE(ContentTypes().empty());
  EXPECT_TRUE(Query("select * from t_conversation").empty());
}

TEST_F(ReceivedMessageStorageTest, MessageDeliveredTwiceIsStoredAndReportedOnce) {
  Outcome first = Receive(Pb(0, "alice", "bob", 42, 1000, 1, "first"));
  ASSERT_EQ(first.result, 1);

  // Equal times count as newer (1000 >= 1000), so this copy does rewrite the content, here with
  // the same text. The result is 0 all the same, and the caller still learns the id of the stored
  // row.
  Outcome again = Receive(Pb(0, "alice", "bob", 42, 1000, 1, "first"));
  EXPECT_EQ(again.result, 0);
  EXPECT_FALSE(again.error);
  EXPECT_EQ(again.message.messageId, first.message.messageId);
  EXPECT_EQ(ContentTypes().size(), 1u);

  // An older copy keeps what is stored; a newer one refreshes the content.
  Receive(Pb(0, "alice", "bob", 42, 900, 1, "older"));
  // 900 is below the stored 1000, so the content update is skipped.
  EXPECT_EQ(store()->GetMessageById(first.message.messageId).content.searchableContent, "first");
  Receive(Pb(0, "alice", "bob", 42, 1100, 1, "edited"));
  EXPECT_EQ(store()->GetMessageById(first.message.messageId).content.searchableContent, "edited");

  // A history load gets the stored message back and reports it.
  Outcome loaded = Receive(Pb(0, "alice", "bob", 42, 900, 1, "x"), true, true);
  // The load's own text "x" is dated 900 and is not written. The result is replaced by the stored
  // row, which is why it reads "edited".
  EXPECT_EQ(loaded.result, 1);
  EXPECT_EQ(loaded.message.messageId, first.message.messageId);
  EXPECT_EQ(loaded.message.content.searchableContent, "edited");
  EXPECT_EQ(ContentTypes().size(), 1u);
}

TEST_F(ReceivedMessageStorageTest, MessagesThatAreNotKept) {
  store()->RegisterMessageFlag(9301, 0);
  // The insert answers 0 for this type, which ends the writer's transaction without raising the
  // error flag. A negative id would have been a failure.
  Outcome transparent = Receive(Pb(0, "alice", "bob", 50, 1000, 9301));
  EXPECT_EQ(transparent.result, 0);
  EXPECT_FALSE(transparent.error);

  // Chatroom messages are reported under a negative id and never stored.
  Outcome chatroom = Receive(Pb(kConversationTypeChatroom, "room", "bob", 51, 1000));
  // The exit for ids of 0 or less makes an exception for chatrooms, so the negative id is not
  // taken for a failed insert. Begin opens no transaction for them either.
  EXPECT_EQ(chatroom.result, 1);
  EXPECT_FALSE(chatroom.error);
  EXPECT_LT(chatroom.message.messageId, 0);
  EXPECT_TRUE(ContentTypes().empty());
}

TEST_F(ReceivedMessageStorageTest, RecallBeforeItsMessageIsAppliedOnArrival) {
  // No row has uid 42 yet, so the notice is kept in t_message_state under that uid and nothing is
  // reported for now.
  Outcome recall = Receive(Notice(80, 1, "g1", "bob", "42", 900, 2000, "forged"));
  EXPECT_EQ(recall.result, 0);
  EXPECT_FALSE(recall.error);
  EXPECT_TRUE(recall.notices.empty());
  // The operator is the notice's sender, not the name its text carries.
  EXPECT_EQ(Query("select _message_uid,_state_type,_operator_id,_update_dt from t_message_state"),
            (Rows{{"42", "80", "bob", "2000"}}));
  EXPECT_TRUE(ContentTypes().empty());

  // The look-up finds no row but a waiting notice. The message is inserted and the notice applied
  // to the new row in the same transaction, so the caller receives it already recalled, along with
  // the entry in the notice list.
  Outcome arrived = Receive(Pb(1, "g1", "bob", 42, 1000));
  EXPECT_EQ(arrived.result, 1);
  EXPECT_EQ(arrived.message.content.type, 80);
  EXPECT_EQ(arrived.message.content.content, "bob");
  ASSERT_EQ(arrived.notices.size(), 1u);
  EXPECT_EQ(arrived.notices[0].contentType, 80);
  EXPECT_EQ(arrived.notices[0].operatorUserId, "bob");
  EXPECT_EQ(arrived.notices[0].messageUid, 42);
  EXPECT_EQ(ContentTypes(), std::vector<std::string>{"80"});
  // An applied notice must leave the waiting table, or it would stay behind for a uid that already
  // has its row.
  EXPECT_TRUE(Query("select * from t_message_state").empty());
}

TEST_F(ReceivedMessageStorageTest, PendingNoticeOnHistoryLoadIsAppliedWithoutAnEntry) {
  Outcome del = Receive(Notice(81, 1, "g1", "dave", "42"), true, true);
  EXPECT_EQ(del.result, 1);  // history loads report the notice itself
  Outcome recall = Receive(Notice(80, 1, "g1", "dave", "43", 901, 5000, "forged"), true, true);
  EXPECT_EQ(recall.result, 1);
  // ApplyNotice overwrites the text with the sender before it saves anything, so the answer of a
  // history load names dave too, even while the target is still unknown.
  EXPECT_EQ(recall.message.content.content, "dave");
  Outcome arrived = Receive(Pb(1, "g1", "bob", 42, 1000), true, true);
  EXPECT_EQ(arrived.result, 1);
  EXPECT_EQ(arrived.message.content.type, 81);
  EXPECT_TRUE(arrived.notices.empty());
}

TEST_F(ReceivedMessageStorageTest, MalformedNoticeUidChangesNothing) {
  int64_t id = StoreGroupText(42);
  // Each text fails a different part of the parse. "42a" leaves a character over, "0" and "-42"
  // are numbers below 1, the leading blank and the plus sign are not accepted by std::from_chars,
  // and the twenty nines do not fit 64 bits.
  for (const char* text : {"42a", "0", "", "-42", " 42", "+42", "99999999999999999999"}) {
    SCOPED_TRACE(std::string("uid text '") + text + "'");
    Outcome out = Receive(Notice(80, 1, "g1", "bob", text));
    EXPECT_EQ(out.result, 0);
    EXPECT_FALSE(out.error);
    EXPECT_TRUE(out.notices.empty());
    // The transaction is begun before the text is parsed, so the early return has to end it.
    EXPECT_FALSE(db()->IsInTransaction());
  }
  EXPECT_EQ(store()->GetMessageById(id).content.type, 1);
  EXPECT_EQ(ContentTypes().size(), 1u);
  EXPECT_TRUE(Query("select * from t_message_state").empty());
}

TEST_F(ReceivedMessageStorageTest, NoticeForStoredMessageReplacesItsContent) {
  int64_t id = StoreGroupText(42);
  Outcome del = Receive(Notice(81, 1, "g1", "bob", "42"));
  EXPECT_EQ(del.result, 0);
  EXPECT_FALSE(del.error);
  EXPECT_EQ(del.message.messageId, id);
  ASSERT_EQ(del.notices.size(), 1u);
  EXPECT_EQ(del.notices[0].contentType, 81);
  EXPECT_EQ(del.notices[0].operatorUserId, "bob");
  EXPECT_EQ(del.notices[0].messageUid, 42);
  EXPECT_EQ(store()->GetMessageById(id).content.type, 81);
  EXPECT_EQ(ContentTypes().size(), 1u);  // the notice is not a message of its own

  // A second notice for a message that already is one: not reported again,
  // except to a history load, which gets the stored notice.
  Outcome again = Receive(Notice(80, 1, "g1", "bob", "42", 901));
  EXPECT_EQ(again.result, 0);
  EXPECT_TRUE(again.notices.empty());
  // The first notice wins: the recall does not turn a deleted message into a recalled one.
  EXPECT_EQ(store()->GetMessageById(id).content.type, 81);
  Outcome loaded = Receive(Notice(80, 1, "g1", "bob", "42", 901), true, true);
  EXPECT_EQ(loaded.result, 1);
  EXPECT_EQ(loaded.message.messageId, id);
  EXPECT_EQ(loaded.message.content.type, 81);

  // The original delivered again, as a pull overlapping a push does, does not
  // bring the deleted message back.
  Outcome redelivered = Receive(Pb(kConversationTypeGroup, "g1", "bob", 42, 1000));
  // By time alone this copy would refresh the row, since 1000 is not older than 1000. The check
  // that the stored content is a notice is what keeps the text from coming back.
  EXPECT_EQ(redelivered.result, 0);
  EXPECT_EQ(store()->GetMessageById(id).content.type, 81);
}

TEST_F(ReceivedMessageStorageTest, RecallOnHistoryLoadReturnsTheChangedMessage) {
  int64_t id = StoreGroupText(42);
  Outcome out = Receive(Notice(80, 1, "g1", "bob", "42", 900, 5000, "forged"), true, true);
  // The answer is read back from the changed row. It carries the notice's content with bob as
  // operator, but keeps the message's id and its time 1000 instead of the notice's 5000.
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.message.messageId, id);
  EXPECT_EQ(out.message.content.type, 80);
  EXPECT_EQ(out.message.content.content, "bob");
  EXPECT_EQ(out.message.content.binaryContent, "42");
  EXPECT_EQ(out.message.timestamp, 1000);
  EXPECT_TRUE(out.notices.empty());
}

TEST_F(ReceivedMessageStorageTest, OnlyTheSenderTheAccountOrTheGroupsOwnersChangeAMessage) {
  struct Case {
    const char* name;
    int32_t convType;
    const char* convTarget;
    const char* sender;
    int32_t line;
    const char* claimed;
    bool applies;
  };
  const std::vector<Case> cases = {
      {"the sender", 1, "g1", "bob", 0, "", true},
      {"the account itself", 1, "g1", "alice", 0, "", true},
      {"a group manager", 1, "g1", "dave", 0, "", true},
      {"the group owner", 1, "g1", "olga", 0, "", true},
      {"a plain member", 1, "g1", "carol", 0, "", false},
      {"a removed member", 1, "g1", "rita", 0, "", false},
      {"a third user naming the sender", 1, "g1", "mallory", 0, "bob", false},
      {"the sender from another group", 1, "g2", "bob", 0, "", false},
      {"the sender from a private chat", 0, "alice", "bob", 0, "", false},
      {"the sender on another line", 1, "g1", "bob", 1, "", false},
  };
  int64_t uid = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t target = ++uid;
    int64_t id = StoreGroupText(target);
    // The first case has target uid 101, notice uid 1101 and notice time 6101. Keeping the ranges
    // apart lets a look-up of the notice's uid show whether it was stored as a message.
    Message notice = Notice(80, c.convType, c.convTarget, c.sender, std::to_string(target),
                            1000 + target, 6000 + target, c.claimed);
    notice.conversation.conversation_line = c.line;
    Outcome out = Receive(notice);
    EXPECT_FALSE(out.error);
    TMessage stored = store()->GetMessageById(id);
    if (c.applies) {
      EXPECT_EQ(out.result, 0);
      EXPECT_EQ(stored.content.type, 80);
      ASSERT_EQ(out.notices.size(), 1u);
      EXPECT_EQ(out.notices[0].operatorUserId, c.sender);
      // An applied notice lives on only as the content of its target, so its own uid finds no row.
      EXPECT_EQ(store()->GetMessageByUid(1000 + target).messageId, -1);
    } else {
      // Kept as a message of its own, in its own conversation.
      EXPECT_EQ(out.result, 1);
      EXPECT_EQ(stored.content.type, 1);
      EXPECT_TRUE(out.notices.empty());
      TMessage own = store()->GetMessageByUid(1000 + target);
      EXPECT_GT(own.messageId, 0);
      EXPECT_EQ(own.content.type, 80);
      EXPECT_EQ(own.from, c.sender);
      EXPECT_EQ(own.content.content, c.sender);  // never the operator the text claims
      EXPECT_EQ(own.line, notice.conversation.conversation_line);
    }
  }
}

TEST_F(ReceivedMessageStorageTest, PendingNoticeFromAThirdUserIsDropped) {
  struct Case {
    const char* sender;
    bool applies;
  };
  int64_t uid = 200;
  for (const Case& c : {Case{"carol", false}, Case{"dave", true}, Case{"bob", true}}) {
    SCOPED_TRACE(c.sender);
    const int64_t target = ++uid;
    // Whose message the uid names is not known yet, so carol's notice is kept just like the
    // others. The operator is checked when the message arrives.
    EXPECT_EQ(Receive(Notice(81, 1, "g1", c.sender, std::to_string(target))).result, 0);
    Outcome arrived = Receive(Pb(1, "g1", "bob", target, 1000));
    EXPECT_EQ(arrived.result, 1);
    EXPECT_FALSE(arrived.error);
    EXPECT_EQ(arrived.message.content.type, c.applies ? 81 : 1);
    EXPECT_EQ(store()->GetMessageById(arrived.message.messageId).content.type, c.applies ? 81 : 1);
    EXPECT_EQ(arrived.notices.size(), c.applies ? 1u : 0u);
    // A refused notice is removed as well, so it cannot wait for the same uid again.
    EXPECT_TRUE(Query("select * from t_message_state").empty());
  }
}

// The server's copy of a send of this device whose answer was lost (the row
// failed without a uid) or has not come yet (still sending) takes that row's
// place: the row gets the uid and time and reads sent, no second row is made
// and nothing is reported as received. Anything that differs is a message of
// its own.
TEST_F(ReceivedMessageStorageTest, ServerCopyOfAnOwnUnansweredSendTakesItsRow) {
  constexpr int64_t kSentAt = 1700000000000;
  constexpr int64_t kWindow = MessageDB::kServerCopyWindowMs;
  struct Case {
    const char* name;
    int32_t row_status;
    int64_t row_uid;
    const char* row_target;
    const char* row_text;
    int64_t copy_time;
    bool takes;
  };
  // The copy's time may lie on either side of the row's, and a distance of exactly kWindow still
  // matches while one millisecond more does not. The remaining cases change one property each: the
  // text, the conversation, the status or the uid.
  const Case cases[] = {
      {"failed row", 2, 0, "bob", "hello", kSentAt + 1500, true},
      {"still sending", 0, 0, "bob", "hello", kSentAt - 800, true},
      {"at the window's edge", 2, 0, "bob", "hello", kSentAt + kWindow, true},
      {"beyond the window", 2, 0, "bob", "hello", kSentAt + kWindow + 1, false},
      {"other words", 2, 0, "bob", "hullo", kSentAt, false},
      {"other conversation", 2, 0, "carol", "hello", kSentAt, false},
      {"row already sent", 1, 0, "bob", "hello", kSentAt, false},
      {"row with a uid", 2, 77, "bob", "hello", kSentAt, false},
  };
  int64_t uid = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db()->executeSql("delete from t_message"));
    // The conversation's time only rises, so it must not carry over. The first case leaves kSentAt
    // + 1500, and the second expects kSentAt - 800 for the same conversation.
    ASSERT_TRUE(db()->executeSql("delete from t_conversation"));
    TMessage row;
    row.conversationType = 0;
    row.target = c.row_target;
    row.from = kReceivedMessageStorageMe;
    row.direction = 0;
    row.status = c.row_status;
    row.messageUid = c.row_uid;
    row.timestamp = kSentAt;
    row.content.type = 1;
    row.content.searchableContent = c.row_text;
    // Inserted directly because the row stands for a message this device sent itself, not for one
    // it received.
    const int64_t id = store()->InsertMessage(row);
    ASSERT_GT(id, 0);

    // alice as sender gives the copy the send direction, and that makes StoreMessage search for an
    // unanswered send before it inserts. The uid is new in each case, so the look-up by uid cannot
    // settle the matter first.
    Outcome out = Receive(Pb(0, "bob", kReceivedMessageStorageMe, ++uid, c.copy_time));
    EXPECT_FALSE(out.error);
    std::vector<std::string> ids = QueryColumn("select _id from t_message order by _id");
    if (c.takes) {
      EXPECT_EQ(0, out.result);
      EXPECT_EQ(std::vector<std::string>{std::to_string(id)}, ids);
      TMessage now = store()->GetMessageById(id);
      EXPECT_EQ(uid, now.messageUid);
      EXPECT_EQ(c.copy_time, now.timestamp);
      EXPECT_EQ(1, now.status);
      EXPECT_EQ(c.copy_time, store()->GetConversation(0, "bob", 0).timestamp);
    } else {
      // Without a match the copy is an ordinary new message with a second row, and the existing
      // row keeps its uid, be it 0 or 77.
      EXPECT_EQ(1, out.result);
      EXPECT_EQ(2u, ids.size());
      EXPECT_EQ(c.row_uid, store()->GetMessageById(id).messageUid);
    }
  }
}

// Two sends of the same words, the first failed and the second still going:
// the server's copies come in the order the sends went out and take the rows
// in that order.
TEST_F(ReceivedMessageStorageTest, ServerCopiesTakeTheOwnSendsInTheOrderTheyWentOut) {
  std::vector<int64_t> ids;
  // Both rows have the same text and the same time 5000, so neither tells them apart; what remains
  // is the order in which they were inserted. Status 2 is the failed send and 0 the one still
  // going.
  for (int32_t status : {2, 0}) {
    TMessage row;
    row.target = "bob";
    row.from = kReceivedMessageStorageMe;
    row.status = status;
    row.timestamp = 5000;
    row.content.type = 1;
    row.content.searchableContent = "hello";
    ids.push_back(store()->InsertMessage(row));
    ASSERT_GT(ids.back(), 0);
  }
  EXPECT_EQ(0, Receive(Pb(0, "bob", kReceivedMessageStorageMe, 3201, 5100)).result);
  // The first row now has uid 3201 and no longer counts as unanswered, which leaves the second row
  // for this copy.
  EXPECT_EQ(0, Receive(Pb(0, "bob", kReceivedMessageStorageMe, 3202, 5200)).result);
  EXPECT_EQ(3201, store()->GetMessageById(ids[0]).messageUid);
  EXPECT_EQ(3202, store()->GetMessageById(ids[1]).messageUid);
  EXPECT_EQ(2u, QueryColumn("select _id from t_message").size());
}

// A recall that reached the server before the copy of one's own lost send
// waits for that uid; it applies to the sender's row when the copy takes it.
TEST_F(ReceivedMessageStorageTest, RecallWaitingForAnOwnSendReachesItsRow) {
  TMessage row;
  row.target = "bob";
  row.from = kReceivedMessageStorageMe;
  row.status = 2;
  row.timestamp = 5000;
  row.content.type = 1;
  row.content.searchableContent = "hello";
  const int64_t id = store()->InsertMessage(row);
  ASSERT_GT(id, 0);
  EXPECT_EQ(0, Receive(Notice(80, 0, "bob", kReceivedMessageStorageMe, "3100")).result);
  Outcome out = Receive(Pb(0, "bob", kReceivedMessageStorageMe, 3100, 5200));
  // Result 0 says that the message itself is not reported as received. The recall still is,
  // through the notice list, because the sender's view already shows the message and has to
  // change.
  EXPECT_EQ(0, out.result);
  EXPECT_EQ(std::vector<std::string>{"80"}, ContentTypes());
  EXPECT_EQ(3100, store()->GetMessageById(id).messageUid);
  ASSERT_EQ(1u, out.notices.size());
  EXPECT_EQ(80, out.notices[0].contentType);
  EXPECT_TRUE(Query("select * from t_message_state").empty());
}

// A notice that a third user sent later for the same message waits beside
// the legitimate one instead of replacing it, so the legitimate one is still
// applied when the message arrives.
TEST_F(ReceivedMessageStorageTest, ThirdUsersLaterNoticeDoesNotPushOutTheLegitimateOne) {
  EXPECT_EQ(Receive(Notice(80, 1, "g1", "bob", "310", 900, 2000)).result, 0);
  EXPECT_EQ(Receive(Notice(81, 1, "g1", "carol", "310", 901, 3000)).result, 0);
  Outcome arrived = Receive(Pb(1, "g1", "bob", 310, 1000));
  EXPECT_EQ(arrived.result, 1);
  EXPECT_EQ(arrived.message.content.type, 80);
  EXPECT_EQ(store()->GetMessageById(arrived.message.messageId).content.type, 80);
  ASSERT_EQ(arrived.notices.size(), 1u);
  EXPECT_EQ(arrived.notices[0].operatorUserId, "bob");
  // Both waiting notices are gone, the applied one from bob and the refused one from carol.
  EXPECT_TRUE(Query("select * from t_message_state").empty());
}

TEST_F(ReceivedMessageStorageTest, MayRecallOrDeleteForPushesWithoutAConversation) {
  TMessage group;
  group.conversationType = kConversationTypeGroup;
  group.target = "g1";
  group.from = "bob";
  TMessage single;
  single.conversationType = kConversationTypeSingle;
  single.target = "bob";
  single.from = "bob";
  TMessage unknownGroup = group;
  // Nothing is stored about this group, so there is no role that could entitle dave. bob is still
  // allowed, because being the sender needs no look-up of the group.
  unknownGroup.target = "g-unknown";
  struct Case {
    const TMessage* target;
    const char* op;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {&group, "bob", true},          {&group, "alice", true},      {&group, "dave", true},
      {&group, "olga", true},         {&group, "carol", false},     {&group, "", false},
      {&single, "bob", true},         {&single, "alice", true},     {&single, "dave", false},
      {&unknownGroup, "dave", false}, {&unknownGroup, "bob", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target->target + " by '" + c.op + "'");
    // Only the message, the operator and the current account are passed in. The conversation a
    // notice came from, which StoreReceivedMessage also takes into account, plays no part here,
    // and an empty operator is refused.
    EXPECT_EQ(MayRecallOrDelete(*c.target, c.op, kReceivedMessageStorageMe), c.allowed);
  }
}

TEST_F(ReceivedMessageStorageTest, StoreFailureRollsBackTheWholeMessage) {
  // The conversation's row cannot be written: the inserted message goes too.
  ASSERT_TRUE(db()->executeSql(
      "CREATE TRIGGER refuse_conversation BEFORE INSERT ON t_conversation BEGIN SELECT "
      "RAISE(ABORT, 'refused'); END"));
  // The message row is inserted first and the conversation's time follows in the same transaction.
  // The trigger makes that second step fail, and the rollback takes the message row with it.
  Outcome out = Receive(Pb(0, "alice", "bob", 42, 1000));
  EXPECT_EQ(out.result, 0);
  EXPECT_TRUE(out.error);
  EXPECT_FALSE(db()->IsInTransaction());
  EXPECT_TRUE(ContentTypes().empty());
}

TEST_F(ReceivedMessageStorageTest, ClosedStoreIsAFailure) {
  // Begin does not treat a closed database as an error, it just opens no transaction. The failure
  // has to come from the database calls after it, in StoreMessage for the text and in ApplyNotice
  // for the recall.
  db()->closeDB();
  Outcome text = Receive(Pb(0, "alice", "bob", 42, 1000));
  EXPECT_EQ(text.result, 0);
  EXPECT_TRUE(text.error);
  Outcome recall = Receive(Notice(80, 0, "alice", "bob", "42"));
  EXPECT_EQ(recall.result, 0);
  EXPECT_TRUE(recall.error);
}

TEST_F(ReceivedMessageStorageTest, BatchCallersTransactionIsJoined) {
  // Begin finds this transaction open and starts none of its own, so Finish leaves it alone. The
  // caller's rollback therefore still removes a message that was already answered with 1.
  ASSERT_TRUE(db()->BeginTransaction());
  Outcome out = Receive(Pb(0, "alice", "bob", 42, 1000));
  EXPECT_EQ(out.result, 1);
  EXPECT_TRUE(db()->IsInTransaction());
  db()->RollbackTransaction();
  EXPECT_TRUE(ContentTypes().empty());
}

TEST_F(ReceivedMessageStorageTest, NoticeListIsOptional) {
  StoreGroupText(42);
  TMessage result;
  // Called without an error flag or a notice list. The routine then uses a local flag, and
  // AddNotice drops its entry, but the stored message must be recalled all the same.
  EXPECT_EQ(hub_.StoreReceivedMessage(Notice(80, 1, "g1", "bob", "42"), result, true,
                                      kReceivedMessageStorageMe),
            0);
  EXPECT_EQ(store()->GetMessageByUid(42).content.type, 80);
}

}  // namespace
}  // namespace core::stn
