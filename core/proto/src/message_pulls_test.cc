// The message and chatroom pull streams through the fake transport.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace core::stn::testing
