// Pushes on the notify topics through the hub, with the transport faked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/Proto/protocol_message.h"
#include "core/proto/src/sync_test_env.h"

namespace core::stn::testing {
namespace {

using PushTest = SyncTest;

// The payload of an "RMN" push: which message is recalled and by whom.
std::string Recall(int64_t uid, const std::string& sender) {
  NotifyRecallMessage recall;
  recall.message_id = uid;
  recall.sender_user_id = sender;
  return recall.serializeToPBData();
}

// Each case pairs a notice topic with the topic of the request it must start.
TEST_F(PushTest, HeadNoticesStartThePullOfTheirStream) {
  struct Case {
    std::string topic;
    std::string pull;
  };
  const Case cases[] = {
      {"UN", "UG"}, {"RCN", "RCP"}, {"RDN", "RDP"}, {"FN", "FP"}, {"FRN", "FRP"},
  };
  for (const Case& c : cases) {
    // Counted before the malformed pushes, so a pull started by the seven-byte or the nine-byte
    // head would show.
    size_t before = started();
    // A head that is not exactly eight bytes is no head.
    Push(c.topic, Head(3).substr(1));
    Push(c.topic, Head(3) + "x");
    EXPECT_EQ(before, started()) << c.topic;
    // The transport may hand the topic over with its final zero byte.
    Push(c.topic + std::string(1, '\0'), Head(3));
    // Fatal on failure, because LastTopic is only meaningful once this push has started its
    // request.
    ASSERT_EQ(before + 1, started()) << c.topic;
    EXPECT_EQ(c.pull, LastTopic()) << c.topic;
  }
  // Neither an unknown topic nor an empty one adds to the five requests, one for each case.
  Push("XYZ", Head(3));
  Push("", Head(3));
  EXPECT_EQ(5u, started());
}

// The stored head is 12: a notice of 12 brings nothing new, while 13 starts a pull.
TEST_F(PushTest, NoticeOfAHeadAlreadyReachedStartsNothing) {
  ASSERT_TRUE(store()->UpdateReceiptHead(0, 12));
  // Called after 12 is in the store, so that the hub works from that head.
  ResetHeads();
  Push("RCN", Head(12));
  EXPECT_EQ(0u, started());
  Push("RCN", Head(13));
  ASSERT_EQ(1u, started());
  // The request names the head already reached, 12, not the 13 that was announced; otherwise the
  // server would take the new entry as known.
  EXPECT_EQ(12, LastRequest<Version>("RCP").known_version);
}

// The late 30 leaves 40 in place and 41 replaces it. No request goes out, as this notice only
// records a version.
TEST_F(PushTest, GroupApplicationVersionOnlyGrows) {
  Push("GAN", Head(40));
  Push("GAN", Head(30));
  EXPECT_EQ(40, hub()->sync_state().group_application_version.load());
  Push("GAN", Head(41));
  EXPECT_EQ(41, hub()->sync_state().group_application_version.load());
  EXPECT_EQ(0u, started());
}

// Adds group g1 with one owner, one manager and two ordinary members, bob and nina. Carol is left
// out on purpose, to serve as the outsider in the refusal cases.
class RecallPushTest : public PushTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, since the lines below already write to the store.
    PushTest::SetUp();
    TGroupInfo group;
    group.groupId = "g1";
    group.name = "g1";
    group.ownerUserId = "olga";
    group.updatedAt = 1;
    ASSERT_GT(store()->InsertGroupInfo(group), 0);
    std::vector<TGroupMember> members;
    for (auto [id, type] :
         std::vector<std::pair<std::string, int32_t>>{{"olga", kGroupMemberTypeOwner},
                                                      {"mia", kGroupMemberTypeManager},
                                                      {"nina", kGroupMemberTypeNormal},
                                                      {"bob", kGroupMemberTypeNormal}}) {
      TGroupMember m;
      m.groupId = "g1";
      m.memberUserId = id;
      m.memberType = type;
      m.updatedAt = 1;
      members.push_back(m);
    }
    ASSERT_TRUE(store()->InsertGroupMember(members));
  }

  // A text from bob, stored under |uid|.
  int64_t StoreText(int64_t uid, int32_t conversationType) {
    // Type 0 puts the text in the conversation with bob, another type in g1; bob is the sender
    // either way. The result is the local row id, not the uid, and is positive when the insert
    // worked.
    TMessage m;
    m.conversationType = conversationType;
    m.target = conversationType == 0 ? "bob" : "g1";
    m.from = "bob";
    m.content.type = 1;
    m.content.searchableContent = "hello";
    m.messageUid = uid;
    m.direction = 1;
    m.status = 5;
    m.timestamp = 1000 + uid;
    return store()->InsertMessage(m);
  }
};

TEST_F(RecallPushTest, RecallBySomeoneWhoMayRecallReplacesTheMessage) {
  struct Case {
    int32_t conversationType;
    std::string operatorId;
  };
  const Case cases[] = {
      {0, "bob"},                 // the sender
      {0, "alice"},               // this account
      {1, "bob"},   {1, "olga"},  // the group's owner
      {1, "mia"},                 // a manager
  };
  int64_t uid = 100;
  for (const Case& c : cases) {
    // Each case gets a message of its own, 101 to 105, because one already recalled would be
    // skipped before the permission check.
    ++uid;
    int64_t id = StoreText(uid, c.conversationType);
    ASSERT_GT(id, 0);
    // Emptied for each case, so the comparison below can demand exactly one event.
    events_.lines.clear();
    Push("RMN", Recall(uid, c.operatorId));
    TMessage stored = store()->GetMessageById(id);
    EXPECT_EQ(80, stored.content.type) << c.operatorId;
    EXPECT_EQ(c.operatorId, stored.content.content);
    EXPECT_EQ(std::to_string(uid), stored.content.binaryContent);
    EXPECT_EQ(std::vector<std::string>{"recall " + std::to_string(uid) + " by " + c.operatorId},
              events_.lines);
    // Already a recall notice: a second push changes nothing.
    Push("RMN", Recall(uid, c.operatorId));
    // Still the single line from the first push.
    EXPECT_EQ(1u, events_.lines.size());
  }
}

// Nobody here is the sender, this account, or the owner or a manager of the group, so the text
// must stay as it was. Nina shows that membership alone is not enough.
TEST_F(RecallPushTest, RecallByAnyoneElseIsRefused) {
  struct Case {
    int32_t conversationType;
    std::string operatorId;
  };
  const Case cases[] = {
      {0, "carol"},  // a third user
      {1, "nina"},   // an ordinary member
      {1, "carol"},  // not in the group
      {0, ""},
  };
  int64_t uid = 200;
  for (const Case& c : cases) {
    ++uid;
    int64_t id = StoreText(uid, c.conversationType);
    ASSERT_GT(id, 0);
    Push("RMN", Recall(uid, c.operatorId));
    TMessage stored = store()->GetMessageById(id);
    EXPECT_EQ(1, stored.content.type) << c.operatorId;
    EXPECT_EQ("hello", stored.content.searchableContent);
  }
  // Checked once after the loop, since no case may report anything.
  EXPECT_TRUE(events_.lines.empty());
}

TEST_F(RecallPushTest, RecallOfAMessageNotYetStoredWaitsForIt) {
  // A fixed clock makes the saved time in the row below predictable.
  hub()->SetClock([] { return int64_t{1700000000123}; });
  Push("RMN", Recall(42, "bob"));
  EXPECT_EQ((Rows{{"42", "80", "bob", "1700000000123"}}),
            Query("SELECT _message_uid,_state_type,_operator_id,_update_dt FROM t_message_state"));
  EXPECT_TRUE(events_.lines.empty());
  // Every byte has its continuation bit set, so the first varint never ends and decoding fails;
  // the table keeps its one row.
  Push("RMN", "\xff\xff\xff");
  EXPECT_EQ(1u, Query("SELECT * FROM t_message_state").size());
}

// An encoded one-to-one text to alice, ready for an "MS" push; the uid also moves the timestamp,
// so uid 7 gives 1007.
std::string PushedText(int64_t uid, const std::string& sender) {
  Message m;
  m.conversation.conversation_type = 0;
  m.conversation.target_id = "alice";
  m.sender_user_id = sender;
  m.content.content_type = 1;
  m.content.searchable_content = "hello";
  m.message_id = uid;
  m.server_timestamp = 1000 + uid;
  return m.serializeToPBData();
}

// The second push finds uid 7 stored, so there is one row and one event.
TEST_F(PushTest, MessagePushedTwiceIsStoredAndReportedOnce) {
  Push("MS", PushedText(7, "bob"));
  Push("MS", PushedText(7, "bob"));
  EXPECT_EQ(1u, Query("SELECT _id FROM t_message WHERE _uid=7").size());
  EXPECT_EQ(std::vector<std::string>{"received [7]"}, events_.lines);
}

// The message arrives as an ordinary text of type 1 but is stored as a recall notice naming bob.
TEST_F(PushTest, RecallPushedBeforeItsMessageIsAppliedWhenTheMessageComes) {
  Push("RMN", Recall(42, "bob"));
  Push("MS", PushedText(42, "bob"));
  TMessage stored = store()->GetMessageByUid(42);
  ASSERT_GT(stored.messageId, 0);
  EXPECT_EQ(80, stored.content.type);
  EXPECT_EQ("bob", stored.content.content);
  // The waiting recall is removed once it has been applied.
  EXPECT_TRUE(Query("SELECT * FROM t_message_state").empty());
}

}  // namespace
}  // namespace core::stn::testing
