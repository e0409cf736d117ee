// The message and chatroom pull streams through the fake transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/pull_version_check.h"
#include "core/proto/src/sync_test_env.h"

namespace core::stn::testing {
namespace {

std::string Batch(int64_t current, int64_t latest, const std::vector<Message>& messages = {}) {
  PullMessageResult result;
  result.current_version = current;
  result.latest_version = latest;
  result.messages = messages;
  return result.serializeToPBData();
}

std::string Notify(int64_t latest, int32_t pullType = 0) {
  NotifyMessage notify;
  notify.latest_version = latest;
  notify.pull_type = pullType;
  return notify.serializeToPBData();
}

using MessagePullTest = SyncTest;

TEST(PullVersionCheck, AcceptsOnlyAnswersThatFitTheLocalHead) {
  struct Case {
    int64_t local, current, latest;
    bool entries, usable;
  };
  const Case cases[] = {
      {5, 5, 5, false, true},    // nothing new
      {5, 7, 9, true, true},     // a batch, more to come
      {5, 7, 7, false, true},    // moved without entries
      {0, 0, 0, false, true},    // empty store, empty server
      {5, 4, 9, true, false},    // current below the local head
      {5, 7, 6, true, false},    // latest below current
      {5, 5, 5, true, false},    // entries that move nothing
      {5, 5, 8, false, false},   // announces more but moves nothing
      {-1, 0, 0, false, false},  // negative versions
      {0, -1, 0, false, false}, {0, 0, -1, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.usable, IsUsablePullAnswer(c.local, c.current, c.latest, c.entries))
        << c.local << " " << c.current << " " << c.latest << " " << c.entries;
  }
}

// A CONNACK announcing settings head 10 while the store holds 7 and the
// message head is current: one "MP", then status 1 and "UG" from 7.
TEST_F(MessagePullTest, CaughtUpPullSetsStatusOneAndPullsTheSettings) {
  ASSERT_TRUE(store()->UpdateMessageTimeline(5));
  ASSERT_TRUE(store()->UpdateUserSettings({[] {
    TUserSettingEntry e;
    e.scope = 100;
    e.key = "k";
    e.value = "v";
    e.updateDt = 7;
    return e;
  }()}));
  ResetHeads();
  ASSERT_EQ(7, hub()->sync_state().settings.local_head.load());

  hub()->PullMessages(kPullToLatest, 0, false, 10);
  ASSERT_EQ(1u, started());
  PullMessageRequest sent = LastRequest<PullMessageRequest>("MP");
  EXPECT_EQ(5, sent.current_version);
  EXPECT_EQ(0, sent.pull_type);

  AnswerLast(Batch(5, 5));
  EXPECT_EQ(std::vector<int>{kConnectionStatusReceiving}, events_.statuses);
  EXPECT_EQ(std::vector<std::string>{"received []"}, events_.lines);
  ASSERT_EQ(2u, started());
  EXPECT_EQ(7, LastRequest<Version>("UG").known_version);
  EXPECT_EQ(5, store()->GetMessageHead());
}

TEST_F(MessagePullTest, NoticeStartsOnePullAtATimeAndBatchesFollowToTheHead) {
  Push("MN", Notify(8));
  Push("MN", Notify(9));  // in flight: nothing more
  ASSERT_EQ(1u, started());
  EXPECT_EQ(0, LastRequest<PullMessageRequest>("MP").current_version);

  AnswerLast(Batch(3, 9));
  EXPECT_EQ(3, store()->GetMessageHead());
  EXPECT_EQ(3, hub()->sync_state().messages.local_head.load());
  ASSERT_EQ(2u, started());
  EXPECT_EQ(3, LastRequest<PullMessageRequest>("MP").current_version);
  AnswerLast(Batch(9, 9));
  EXPECT_EQ((std::vector<std::string>{"received [] more", "received []"}), events_.lines);
  EXPECT_EQ(std::vector<int>{kConnectionStatusReceiving}, events_.statuses);
  // Caught up: a notice of what is stored starts nothing.
  Push("MN", Notify(9));
  EXPECT_EQ(2u, started());
  EXPECT_EQ(9, store()->GetMessageHead());
}

// Ten retries after 500, 1000, ... 5000 ms; the eleventh failure in a row
// shows the link as down and nothing is tried again.
TEST_F(MessagePullTest, FailingPullsWaitLongerEachTimeAndTheEleventhFailureGivesUp) {
  ASSERT_TRUE(store()->UpdateMessageTimeline(5));
  ResetHeads();
  hub()->PullMessages(kPullToLatest, 0, false, 0);
  std::vector<int64_t> delays;
  for (int failure = 1; failure <= 11; ++failure) {
    ASSERT_EQ(static_cast<size_t>(failure), started()) << failure;
    EXPECT_EQ(5, LastRequest<PullMessageRequest>("MP").current_version);
    // Alternate the ways a pull fails: an answer behind the local head, a
    // server code, an answer that does not decode.
    if (failure % 3 == 0) {
      AnswerLast(Batch(4, 9));
    } else if (failure % 3 == 1) {
      FailLast(9);
    } else {
      AnswerLast("\xff\xff\xff");
    }
    if (failure <= 10) {
      EXPECT_TRUE(events_.statuses.empty()) << failure;
      ASSERT_EQ(1u, waiting_retries()) << failure;
      delays.push_back(RunRetry());
    }
  }
  EXPECT_EQ((std::vector<int64_t>{500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000}),
            delays);
  EXPECT_EQ(std::vector<int>{kConnectionStatusUnconnected}, events_.statuses);
  EXPECT_EQ(0u, waiting_retries());
  EXPECT_EQ(11u, started());
  EXPECT_EQ(5, store()->GetMessageHead());
}

TEST_F(MessagePullTest, SuccessStartsTheRetryCountAfresh) {
  hub()->PullMessages(kPullToLatest, 0, false, 0);
  FailLast(9);
  EXPECT_EQ(500, RunRetry());
  FailLast(9);
  EXPECT_EQ(1000, RunRetry());
  AnswerLast(Batch(2, 4));
  FailLast(9);
  EXPECT_EQ(500, RunRetry());
  EXPECT_EQ(2, LastRequest<PullMessageRequest>("MP").current_version);
}

TEST_F(MessagePullTest, PullsOfAnotherSessionOrWithoutAuthStopQuietly) {
  hub()->SetAuthed(false);
  Push("MN", Notify(8));
  EXPECT_EQ(0u, started());
  hub()->SetAuthed(true);

  Push("MN", Notify(8));
  ASSERT_EQ(1u, started());
  // A failure waits for its retry; a login comes in between.
  FailLast(9);
  ASSERT_EQ(1u, waiting_retries());
  NextSessionGeneration();
  RunRetry();
  EXPECT_EQ(1u, started());

  // An answer to a pull of an older session is not taken.
  hub()->PullMessages(kPullToLatest, 0, false, 0);
  ASSERT_EQ(2u, started());
  NextSessionGeneration();
  AnswerLast(Batch(4, 4));
  EXPECT_EQ(0, store()->GetMessageHead());
  EXPECT_TRUE(events_.lines.empty());
  EXPECT_TRUE(events_.statuses.empty());
}

TEST_F(MessagePullTest, ChatroomStreamKeepsItsTargetAndGivesUpQuietlyAfterFiveRetries) {
  Push("MN", Notify(6, 1));
  ASSERT_EQ(1u, started());
  PullMessageRequest sent = LastRequest<PullMessageRequest>("MP");
  EXPECT_EQ(1, sent.pull_type);
  EXPECT_EQ(0, sent.current_version);
  AnswerLast(Batch(2, 4));
  EXPECT_EQ(2, store()->GetChatroomHead());
  // The next batch runs to the announced 6, beyond the answer's 4.
  ASSERT_EQ(2u, started());
  EXPECT_EQ(6, hub()->sync_state().chatroom.target_head.load());
  std::vector<int64_t> delays;
  for (int failure = 1; failure <= 6; ++failure) {
    FailLast(9);
    if (failure <= 5) {
      ASSERT_EQ(1u, waiting_retries());
      delays.push_back(RunRetry());
      EXPECT_EQ(2, LastRequest<PullMessageRequest>("MP").current_version);
    }
  }
  EXPECT_EQ((std::vector<int64_t>{500, 1000, 1500, 2000, 2500}), delays);
  EXPECT_EQ(0u, waiting_retries());
  EXPECT_EQ(7u, started());
  // The chatroom stream never changes the connection status.
  EXPECT_TRUE(events_.statuses.empty());
}

// A message of |sender| in the private conversation with alice, or in group
// g1 when |group|.
Message Text(int64_t uid, const std::string& sender, bool group = false, int32_t type = 1) {
  Message m;
  m.conversation.conversation_type = group ? 1 : 0;
  m.conversation.target_id = group ? "g1" : "alice";
  m.sender_user_id = sender;
  m.content.content_type = type;
  m.content.searchable_content = "text " + std::to_string(uid);
  m.message_id = uid;
  m.server_timestamp = 1000 + uid;
  return m;
}

TEST_F(MessagePullTest, BatchIsStoredReportedOnceAndWholeOrNotAtAll) {
  Push("MN", Notify(3));
  AnswerLast(Batch(3, 3, {Text(1, "bob"), Text(2, "bob"), Text(3, "carol")}));
  EXPECT_EQ(3u, Query("SELECT _id FROM t_message").size());
  EXPECT_EQ((std::vector<std::string>{"received [1,2,3]"}), events_.lines);
  EXPECT_EQ(3, store()->GetMessageHead());

  // A batch whose third message cannot be stored leaves nothing behind.
  ASSERT_TRUE(db()->executeSql(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON t_message WHEN NEW._uid=6 BEGIN SELECT "
      "RAISE(ABORT, 'refused'); END"));
  Push("MN", Notify(6));
  AnswerLast(Batch(6, 6, {Text(4, "bob"), Text(5, "bob"), Text(6, "bob")}));
  EXPECT_EQ(3u, Query("SELECT _id FROM t_message").size());
  EXPECT_EQ(3, store()->GetMessageHead());
  EXPECT_EQ(1u, waiting_retries());
  // Pulled again from the stored head, the repeat of a known message is not
  // reported twice.
  ASSERT_TRUE(db()->executeSql("DROP TRIGGER refuse"));
  RunRetry();
  EXPECT_EQ(3, LastRequest<PullMessageRequest>("MP").current_version);
  AnswerLast(Batch(6, 6, {Text(3, "carol"), Text(4, "bob"), Text(5, "bob"), Text(6, "bob")}));
  EXPECT_EQ(6u, Query("SELECT _id FROM t_message").size());
  EXPECT_EQ("received [4,5,6]", events_.lines.back());
}

// A batch learns up front which of its uids are new; what its own earlier
// messages stored or left waiting for a uid is still found by the later ones.
TEST_F(MessagePullTest, BatchFindsWhatItsEarlierMessagesDidToAUid) {
  store()->RegisterMessageFlag(80, 1);
  auto recall = [](int64_t uid, int64_t target) {
    Message m = Text(uid, "bob", false, 80);
    m.content.content = "bob";
    m.content.binary_content = std::to_string(target);
    return m;
  };
  Push("MN", Notify(1));
  AnswerLast(Batch(1, 1, {Text(1, "bob")}));
  Push("MN", Notify(9));
  AnswerLast(Batch(9, 9,
                   {Text(1, "bob"), Text(2, "bob"), Text(2, "bob"), recall(3, 2), recall(4, 5),
                    Text(5, "bob"), Text(6, "bob")}));
  // Stored once each; the recalled ones as recall notices.
  EXPECT_EQ((Rows{{"1", "1"}, {"2", "80"}, {"5", "80"}, {"6", "1"}}),
            Query("SELECT _uid,_cont_type FROM t_message ORDER BY _uid"));
  EXPECT_TRUE(Query("SELECT * FROM t_message_state").empty());
  EXPECT_EQ((std::vector<std::string>{"received [1]", "recall 2 by bob", "recall 5 by bob",
                                      "received [2,5,6]"}),
            events_.lines);
}

// A batch and the head it reaches are kept together or not at all: kept
// without its head, the batch would be found stored by the retry and never
// reported.
TEST_F(MessagePullTest, BatchWhoseHeadCannotBeSavedIsNotKeptAndItsRetryReportsIt) {
  ASSERT_TRUE(
      db()->executeSql("CREATE TEMP TRIGGER refuse_head BEFORE UPDATE ON t_timeline BEGIN SELECT "
                       "RAISE(ABORT, 'refused'); END"));
  Push("MN", Notify(2));
  AnswerLast(Batch(2, 2, {Text(1, "bob"), Text(2, "carol")}));
  EXPECT_TRUE(Query("SELECT _id FROM t_message").empty());
  EXPECT_TRUE(Query("SELECT * FROM t_conversation").empty());
  EXPECT_EQ(0, store()->GetMessageHead());
  EXPECT_TRUE(events_.lines.empty());
  ASSERT_EQ(1u, waiting_retries());

  ASSERT_TRUE(db()->executeSql("DROP TRIGGER refuse_head"));
  RunRetry();
  EXPECT_EQ(0, LastRequest<PullMessageRequest>("MP").current_version);
  AnswerLast(Batch(2, 2, {Text(1, "bob"), Text(2, "carol")}));
  EXPECT_EQ(2u, Query("SELECT _id FROM t_message").size());
  EXPECT_EQ(2, store()->GetMessageHead());
  EXPECT_EQ((std::vector<std::string>{"received [1,2]"}), events_.lines);
}

// An answer that does not fit the local head is refused before its messages
// are stored, so the retry that brings them again still reports them.
TEST_F(MessagePullTest, BatchFailingTheVersionCheckIsNotStoredAndItsRetryReportsIt) {
  Push("MN", Notify(3));
  AnswerLast(Batch(3, 3, {Text(1, "bob"), Text(2, "bob"), Text(3, "bob")}));
  ASSERT_EQ(3, store()->GetMessageHead());
  Push("MN", Notify(5));
  AnswerLast(Batch(2, 5, {Text(4, "bob"), Text(5, "bob")}));  // from below the local head
  EXPECT_EQ(3u, Query("SELECT _id FROM t_message").size());
  EXPECT_EQ(3, store()->GetMessageHead());
  EXPECT_EQ((std::vector<std::string>{"received [1,2,3]"}), events_.lines);
  ASSERT_EQ(1u, waiting_retries());
  RunRetry();
  EXPECT_EQ(3, LastRequest<PullMessageRequest>("MP").current_version);
  AnswerLast(Batch(5, 5, {Text(4, "bob"), Text(5, "bob")}));
  EXPECT_EQ(5u, Query("SELECT _id FROM t_message").size());
  EXPECT_EQ("received [4,5]", events_.lines.back());
}

// A batch moves each conversation's time once, to its newest message; a
// dismiss notice removes the conversation its earlier messages moved, and a
// later message of the group makes it again. Rows come in the order of each
// conversation's first message.
TEST_F(MessagePullTest, BatchLeavesEachConversationAtItsNewestMessage) {
  auto from = [](int64_t uid, const std::string& sender) {
    Message m = Text(uid, sender);
    m.conversation.target_id = sender;
    return m;
  };
  Push("MN", Notify(6));
  AnswerLast(Batch(6, 6,
                   {from(1, "carol"), from(2, "bob"), Text(3, "bob", true), from(4, "carol"),
                    Text(5, "olga", true, 108), from(6, "bob")}));
  EXPECT_EQ((Rows{{"carol", "1004"}, {"bob", "1006"}}),
            Query("SELECT _conv_target,_timestamp FROM t_conversation ORDER BY rowid"));

  Push("MN", Notify(8));
  AnswerLast(Batch(8, 8, {Text(7, "olga", true, 108), Text(8, "bob", true)}));
  EXPECT_EQ((Rows{{"carol", "1004"}, {"bob", "1006"}, {"g1", "1008"}}),
            Query("SELECT _conv_target,_timestamp FROM t_conversation ORDER BY rowid"));
  EXPECT_EQ(8u, Query("SELECT _id FROM t_message").size());
}

// A quit notice removes the group only when the account itself quit; anyone
// else's quit leaves the group, its members and its conversation.
TEST_F(MessagePullTest, QuitNoticeRemovesTheGroupOnlyWhenTheAccountSentIt) {
  struct Case {
    const char* sender;
    bool removed;
  };
  int64_t uid = 0;
  for (const Case& c : {Case{"bob", false}, Case{"alice", true}}) {
    SCOPED_TRACE(c.sender);
    TGroupInfo group;
    group.groupId = "g1";
    group.name = "g1";
    group.updatedAt = 1;
    ASSERT_GT(store()->InsertGroupInfo(group), 0);
    TGroupMember member;
    member.groupId = "g1";
    member.memberUserId = "carol";
    member.updatedAt = 1;
    ASSERT_TRUE(store()->InsertGroupMember({member}));
    ++uid;
    Push("MN", Notify(uid));
    AnswerLast(Batch(uid, uid, {Text(uid, c.sender, true, 107)}));
    EXPECT_EQ(c.removed ? "" : "g1", store()->GetGroupInfo("g1", false).groupId);
    EXPECT_EQ(c.removed ? 0u : 1u, Query("SELECT * FROM t_group_member").size());
    EXPECT_EQ(c.removed ? 0u : 1u,
              Query("SELECT * FROM t_conversation WHERE _conv_target='g1'").size());
    EXPECT_EQ(static_cast<size_t>(uid), Query("SELECT _id FROM t_message").size());
  }
}

// A fresh chatroom pull (a new notice, not a retry) starts its count of
// retries again: after four failures and a notice, five more retries follow,
// the first again after the shortest wait.
TEST_F(MessagePullTest, ChatroomRetriesStartAfreshWithANewNotice) {
  Push("MN", Notify(6, 1));
  for (int failure = 1; failure <= 4; ++failure) {
    FailLast(9);
    ASSERT_EQ(1u, waiting_retries());
    RunRetry();
  }
  Push("MN", Notify(8, 1));  // the retry under way is still in flight: nothing new starts
  EXPECT_EQ(5u, started());
  std::vector<int64_t> delays;
  for (int failure = 1; failure <= 6; ++failure) {
    FailLast(9);
    if (waiting_retries() == 0) break;
    delays.push_back(RunRetry());
  }
  EXPECT_EQ((std::vector<int64_t>{500, 1000, 1500, 2000, 2500}), delays);
  EXPECT_EQ(8, hub()->sync_state().chatroom.target_head.load());
}

TEST_F(MessagePullTest, GroupNoticesRefreshTheGroupOrRemoveIt) {
  TGroupInfo group;
  group.groupId = "g1";
  group.name = "g1";
  group.updatedAt = 1;
  ASSERT_GT(store()->InsertGroupInfo(group), 0);
  TGroupMember member;
  member.groupId = "g1";
  member.memberUserId = "bob";
  member.updatedAt = 1;
  ASSERT_TRUE(store()->InsertGroupMember({member}));

  Push("MN", Notify(3));
  // Name changed (info), member added (members), created (both).
  AnswerLast(Batch(
      3, 3, {Text(1, "bob", true, 110), Text(2, "bob", true, 105), Text(3, "bob", true, 104)}));
  std::vector<std::string> topics;
  for (size_t i = 1; i < started(); ++i) topics.push_back(transport_->Req2Buf(i).body);
  std::sort(topics.begin(), topics.end());
  EXPECT_EQ((std::vector<std::string>{"GPGI", "GPGM"}), topics);
  size_t before = started();

  // Dismissed: the group, its members and its conversation go; its messages stay.
  Push("MN", Notify(4));
  ASSERT_EQ(before + 1, started());
  AnswerLast(Batch(4, 4, {Text(4, "olga", true, 108)}));
  EXPECT_EQ("", store()->GetGroupInfo("g1", false).groupId);
  EXPECT_TRUE(Query("SELECT * FROM t_group_member").empty());
  EXPECT_TRUE(Query("SELECT * FROM t_conversation WHERE _conv_target='g1'").empty());
  EXPECT_EQ(4u, Query("SELECT _id FROM t_message").size());
}

}  // namespace
}  // namespace core::stn::testing
