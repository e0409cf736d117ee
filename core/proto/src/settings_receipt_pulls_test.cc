// The settings, delivery and read pull streams through the fake transport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/sync_test_env.h"

namespace core::stn::testing {
namespace {

using SettingsPullTest = SyncTest;
using ReceiptPullTest = SyncTest;

// Builds a settings answer with each entry in scope 100 and its value derived from the key, so "a"
// is stored as "v-a". No head is set in it, which is why the tests expect the head to follow the
// requested target.
std::string Settings(const std::vector<std::pair<std::string, int64_t>>& entries) {
  GetUserSettingResult result;
  for (const auto& [key, updatedAt] : entries) {
    UserSettingEntry e;
    e.scope = 100;
    e.key = key;
    e.value = "v-" + key;
    e.updated_at = updatedAt;
    result.entries.push_back(e);
  }
  return result.serializeToPBData();
}

// Builds one page of deliveries: current is the version the page reaches, latest the version the
// server has. A current below latest makes the hub ask for another page.
std::string Deliveries(int64_t current, int64_t latest,
                       const std::vector<std::pair<std::string, int64_t>>& entries) {
  PullDeliveryResult result;
  result.current_version = current;
  result.latest_version = latest;
  for (const auto& [user, at] : entries) {
    Delivery d;
    d.sender_user_id = user;
    d.received_at = at;
    result.deliveries.push_back(d);
  }
  return result.serializeToPBData();
}

// Builds one read report; target is the conversation as the server names it, which for a private
// one differs from the name the hub stores.
ConvRead Read(int32_t type, const std::string& target, const std::string& reader, int64_t at) {
  ConvRead r;
  r.conversation.conversation_type = type;
  r.conversation.target_id = target;
  r.reader_user_id = reader;
  r.read_at = at;
  return r;
}

std::string Reads(int64_t current, int64_t latest, const std::vector<ConvRead>& reads) {
  PullReadResult result;
  result.current_version = current;
  result.latest_version = latest;
  result.reads = reads;
  return result.serializeToPBData();
}

// The entries end at 15 but the head must become 20: it comes from the pull's target, not from the
// newest updated_at.
TEST_F(SettingsPullTest, AnswerRaisesTheHeadToTheTargetAndStoresTheEntries) {
  hub()->PullSettings(20, false);
  ASSERT_EQ(1u, started());
  EXPECT_EQ(0, LastRequest<Version>("UG").known_version);
  AnswerLast(Settings({{"a", 12}, {"b", 15}}));
  EXPECT_EQ(20, hub()->sync_state().settings.local_head.load());
  EXPECT_EQ("v-a", store()->GetUserSetting(100, "a"));
  EXPECT_EQ("v-b", store()->GetUserSetting(100, "b"));
  EXPECT_EQ(std::vector<std::string>{"settings new"}, events_.lines);
  EXPECT_EQ(1u, started());
}

// Code 5 takes the success path: the head moves to 9, the app is told there is nothing new and no
// retry waits. Code 7 in the retry test below is a real failure.
TEST_F(SettingsPullTest, CodeFiveMeansNothingNewAndReachesTheTarget) {
  hub()->PullSettings(9, false);
  FailLast(5);
  EXPECT_EQ(9, hub()->sync_state().settings.local_head.load());
  EXPECT_EQ(std::vector<std::string>{"settings nothing new"}, events_.lines);
  EXPECT_EQ(0u, waiting_retries());
}

// The push to 30 starts no second request while the first runs. The first answer brings the head
// only to 9, the target at its sending, so the second request must carry 9 as its known version.
TEST_F(SettingsPullTest, NewerAnnouncementDuringAPullIsPulledNext) {
  hub()->PullSettings(9, false);
  Push("UN", Head(30));  // in flight: kept as the target
  ASSERT_EQ(1u, started());
  AnswerLast(Settings({{"a", 9}}));
  ASSERT_EQ(2u, started());
  EXPECT_EQ(9, LastRequest<Version>("UG").known_version);
  AnswerLast(Settings({{"b", 30}}));
  EXPECT_EQ(30, hub()->sync_state().settings.local_head.load());
  EXPECT_EQ(2u, started());
}

// Six failures are the first pull plus five retries. The sixth finds the count at 5, so it is
// reported but schedules nothing. The delays grow by 500 with each retry.
TEST_F(SettingsPullTest, FailuresAreReportedAndRetriedFiveTimes) {
  hub()->PullSettings(9, false);
  std::vector<int64_t> delays;
  for (int failure = 1; failure <= 6; ++failure) {
    if (failure == 3) {
      // Bytes that do not parse must count as a failed pull like any other; this third failure
      // shows up as -100001 in the events.
      AnswerLast("\xff\xff\xff");
    } else {
      FailLast(7);
    }
    if (failure <= 5) {
      ASSERT_EQ(1u, waiting_retries()) << failure;
      delays.push_back(RunRetry());
    }
  }
  EXPECT_EQ((std::vector<int64_t>{500, 1000, 1500, 2000, 2500}), delays);
  EXPECT_EQ(0u, waiting_retries());
  EXPECT_EQ(6u, started());
  EXPECT_EQ((std::vector<std::string>{"settings failure 7", "settings failure 7",
                                      "settings failure -100001", "settings failure 7",
                                      "settings failure 7", "settings failure 7"}),
            events_.lines);
  EXPECT_EQ(0, hub()->sync_state().settings.local_head.load());
}

// The first page reaches 5 of 8, so a second request must start by itself and carry 5 as its known
// version. The later time for bob, 3000, then replaces 1000.
TEST_F(ReceiptPullTest, DeliveriesArePulledStoredAndReported) {
  Push("RCN", Head(8));
  ASSERT_EQ(1u, started());
  EXPECT_EQ(0, LastRequest<Version>("RCP").known_version);
  AnswerLast(Deliveries(5, 8, {{"bob", 1000}, {"carol", 2000}}));
  EXPECT_EQ((std::vector<std::string>{"delivered bob 1000", "delivered carol 2000"}),
            events_.lines);
  EXPECT_EQ(5, store()->GetReceiptHead(0));
  std::map<std::string, int64_t> stored = store()->GetMessageDelivery(0, "bob");
  EXPECT_EQ(1000, stored["bob"]);
  // The rest up to 8 follows from the stored head.
  ASSERT_EQ(2u, started());
  EXPECT_EQ(5, LastRequest<Version>("RCP").known_version);
  AnswerLast(Deliveries(8, 8, {{"bob", 3000}}));
  EXPECT_EQ(8, store()->GetReceiptHead(0));
  EXPECT_EQ(3000, store()->GetMessageDelivery(0, "bob")["bob"]);
  EXPECT_EQ(2u, started());
}

// For the private conversation (type 0) the server sends target "alice" with reader "bob", and the
// hub must store and report it under "bob". The type 1 entry keeps its target "g1".
TEST_F(ReceiptPullTest, ReadsNameThePrivateConversationByItsReader) {
  Push("RDN", Head(4));
  ASSERT_EQ(1u, started());
  AnswerLast(Reads(4, 4, {Read(0, "alice", "bob", 1500), Read(1, "g1", "carol", 1600)}));
  EXPECT_EQ((std::vector<std::string>{"read 0/bob/0 by bob 1500", "read 1/g1/0 by carol 1600"}),
            events_.lines);
  EXPECT_EQ(1500, store()->GetConversationRead(0, "bob", 0)["bob"]);
  EXPECT_EQ(1600, store()->GetConversationRead(1, "g1", 0)["carol"]);
  EXPECT_EQ(4, store()->GetReceiptHead(1));
  EXPECT_EQ(1u, started());
}

// Mixes three ways to fail: 1 and 4 are publish failures, 2 and 5 unreadable bytes, 3 and 6
// answers that are refused. They share one retry count, so the sixth failure ends the series
// whatever its kind.
TEST_F(ReceiptPullTest, FailingPullsAreRetriedFiveTimesThenWaitForTheNextNotice) {
  Push("RCN", Head(8));
  std::vector<int64_t> delays;
  for (int failure = 1; failure <= 6; ++failure) {
    switch (failure % 3) {
      case 0:
        // Current stays at 0, the version already held, while an entry is present. Such an answer
        // is refused, so bob's delivery is neither stored nor reported.
        AnswerLast(Deliveries(0, 8, {{"bob", 1}}));  // entries that move nothing
        break;
      case 1:
        FailLast(9);
        break;
      default:
        AnswerLast("\xff\xff\xff");
        break;
    }
    if (failure <= 5) {
      ASSERT_EQ(1u, waiting_retries()) << failure;
      delays.push_back(RunRetry());
      // No failure may move the head, so each retry asks from 0 again.
      EXPECT_EQ(0, LastRequest<Version>("RCP").known_version);
    }
  }
  EXPECT_EQ((std::vector<int64_t>{500, 1000, 1500, 2000, 2500}), delays);
  EXPECT_EQ(0u, waiting_retries());
  EXPECT_EQ(6u, started());
  EXPECT_TRUE(events_.lines.empty());
  EXPECT_EQ(0, store()->GetReceiptHead(0));
  // A new notice starts afresh.
  Push("RCN", Head(9));
  EXPECT_EQ(7u, started());
}

// The session changes between request and answer. The answer itself is well formed, so only the
// generation check can keep it from being stored and reported.
TEST_F(ReceiptPullTest, AnswerOfAnOlderSessionIsDropped) {
  Push("RDN", Head(4));
  NextSessionGeneration();
  AnswerLast(Reads(4, 4, {Read(0, "alice", "bob", 1500)}));
  EXPECT_TRUE(events_.lines.empty());
  EXPECT_EQ(0, store()->GetReceiptHead(1));
}

}  // namespace
}  // namespace core::stn::testing
