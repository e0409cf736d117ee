/*
 * Drives the channel requests against a real store and a fake transport that records what was sent
 * and plays the server's answers. A test starts requests, decodes them by their index in start
 * order, answers them by that same index, and then checks the result recorders and the t_channel
 * table. The state, the store and the callback hub are process-wide, so the fixture resets or
 * detaches them around a test. Pulls started by the store itself report to the hub's callback, not
 * to one passed by the test.
 */
#include "core/proto/src/business/channel_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/proto/src/Proto/protocol_channel.h"
#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/general_result_test_env.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "core/proto/src/im_records_pb.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_transport.h"

namespace core::stn {
namespace {

using qtest::FakeTransport;
using testing::GeneralResult;
using testing::QueryColumn;
using testing::StoreTest;

// Bytes that the answer decoders reject, used to reach the -100001 path. The literal is split
// because a hex escape takes every hex digit that follows, so "ab" would otherwise become part of
// it.
const std::string kUnreadable(
    "\x0a\x05"
    "ab",
    4);

// Most texts are derived from the id, so a value that ends up in the wrong channel or field shows
// in a comparison.
TChannelInfo Channel(const std::string& id, const std::string& name, int64_t updatedAt) {
  TChannelInfo c;
  c.channelId = id;
  c.name = name;
  c.avatar = "avatar-" + id;
  c.ownerUserId = "owner-" + id;
  c.status = 1;
  c.channelDescription = "desc-" + id;
  c.extra = "x";
  c.updatedAt = updatedAt;
  return c;
}

// Records calls instead of checking them, so a result reported twice shows up as a second entry.
class CreateResult : public CreateChannelCallback {
 public:
  void onSuccess(const TChannelInfo& channelInfo) override { created.push_back(channelInfo); }
  void onFailure(int errorCode) override { failures.push_back(errorCode); }
  std::vector<TChannelInfo> created;
  std::vector<int> failures;
};

// Keeps the channel lists and the keywords side by side: entry n of both comes from the same
// success.
class SearchResult : public SearchChannelCallback {
 public:
  void onSuccess(const std::vector<TChannelInfo>& channels, const std::string& keyword) override {
    found.push_back(channels);
    keywords.push_back(keyword);
  }
  void onFailure(int errorCode) override { failures.push_back(errorCode); }
  std::vector<std::vector<TChannelInfo>> found;
  std::vector<std::string> keywords;
  std::vector<int> failures;
};

// Stands in for the application's listener on the hub, where the outcome of the store's own pulls
// arrives.
class ChannelEvents : public GetChannelInfoCallback {
 public:
  void onSuccess(const std::vector<TChannelInfo>& channelInfos) override {
    updates.push_back(channelInfos);
  }
  void onFailure(int errorCode) override { failures.push_back(errorCode); }
  std::vector<std::vector<TChannelInfo>> updates;
  std::vector<int> failures;
};

class ChannelOperationsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The database must be open before the tests read or write channels; ASSERT stops the setup
    // here if it is not.
    ASSERT_TRUE(OpenCurrent());
    BusinessState::Instance().Reset();
    NextSessionGeneration();
    // Sets the hook explicitly, so the tests do not depend on the static initialiser or on what an
    // earlier test left behind.
    store()->setChannelPull(PullChannelInfo);
    StnCallBack::Instance()->SetGetChannelInfoCallback(&events_);
    transport_ = std::make_unique<FakeTransport>(*StnCallBack::Instance());
  }
  void TearDown() override {
    // The transport goes first, while the hub it was built on still has its callback. The hub then
    // drops its pointer to events_, which dies with the fixture.
    transport_.reset();
    StnCallBack::Instance()->SetGetChannelInfoCallback(nullptr);
    BusinessState::Instance().Reset();
    StoreTest::TearDown();
  }
  MessageDB* store() { return MessageDB::Instance(); }
  FakeTransport& transport() { return *transport_; }
  // The topic of the task and its request decoded as T.
  template <typename T>
  std::string Sent(size_t index, T& request) {
    // The index counts started tasks from 0. The fake returns the topic in body and the serialized
    // request in extend.
    FakeTransport::Request sent = transport().Req2Buf(index);
    EXPECT_TRUE(sent.ok);
    EXPECT_TRUE(request.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
    return sent.body;
  }
  // Wraps a serialized record as a successful server answer; answers that are bare text, such as a
  // new channel id, go to SuccessAnswer directly.
  std::string Ok(const PBBase& answer) {
    return FakeTransport::SuccessAnswer(answer.serializeToPBData());
  }

  ChannelEvents events_;
  GeneralResult result_;
  std::unique_ptr<FakeTransport> transport_;
};

// Follows a creation from the request through the answer to the stored row. The owner is absent
// from the request, yet "alice" has to appear in both the result and the row, which shows that it
// comes from the local account.
TEST_F(ChannelOperationsTest, CreatedChannelIsStoredWithTheServersIdAndTheAccountAsOwner) {
  CreateResult result;
  CreateChannel("", "News", "n.png", 3, "daily", "{\"e\":1}", "", "", &result);
  ASSERT_EQ(transport().started_count(), 1u);
  ChannelInfo request;
  EXPECT_EQ(Sent(0, request), "CHC");
  EXPECT_EQ(request.channel_id, "");
  EXPECT_EQ(request.name, "News");
  EXPECT_EQ(request.avatar, "n.png");
  EXPECT_EQ(request.state_flags, 3);
  EXPECT_EQ(request.description, "daily");
  EXPECT_EQ(request.extra, "{\"e\":1}");
  EXPECT_EQ(request.automatic_state, 0);
  EXPECT_EQ(request.owner_user_id, "");  // not sent
  EXPECT_EQ(request.updated_at, 0);

  // The answer body is the bare id, not an encoded record.
  transport().Answer(0, FakeTransport::SuccessAnswer("ch-new"));
  ASSERT_EQ(result.created.size(), 1u);
  EXPECT_TRUE(result.failures.empty());
  const TChannelInfo& created = result.created[0];
  EXPECT_EQ(created.channelId, "ch-new");
  EXPECT_EQ(created.ownerUserId, "alice");
  EXPECT_EQ(created.updatedAt, 0);
  EXPECT_EQ(created.name, "News");
  EXPECT_EQ(created.status, 3);

  TChannelInfo stored = store()->GetChannelInfo("ch-new", false);
  EXPECT_EQ(stored.channelId, "ch-new");
  EXPECT_EQ(stored.ownerUserId, "alice");
  EXPECT_EQ(stored.channelDescription, "daily");
  EXPECT_EQ(transport().started_count(), 1u);  // stored, so no pull
}

// Covers three ways to fail: an answer without an id, an error from the server, and a store that
// cannot write. The server's code 12 is passed on as it is, while the two local failures give
// -100001.
TEST_F(ChannelOperationsTest, CreateFailuresStoreNothing) {
  CreateResult result;
  CreateChannel("", "A", "", 0, "", "", "", "", &result);
  CreateChannel("", "B", "", 0, "", "", "", "", &result);
  transport().Answer(0, FakeTransport::SuccessAnswer(""));  // no id: cannot be stored
  transport().Answer(1, FakeTransport::FailureAnswer(12));
  EXPECT_TRUE(result.created.empty());
  EXPECT_EQ(result.failures, (std::vector<int>{-100001, 12}));

  CreateChannel("", "C", "", 0, "", "", "", "", &result);
  // Closed only after the request went out, so the insert on the answer is the step that fails.
  db()->closeDB();
  transport().Answer(2, FakeTransport::SuccessAnswer("ch-c"));
  EXPECT_EQ(result.failures, (std::vector<int>{-100001, 12, -100001}));
  // Opened again because the row count below needs a working database.
  ASSERT_TRUE(OpenCurrent());
  EXPECT_EQ(QueryColumn("SELECT COUNT(*) FROM t_channel"), std::vector<std::string>{"0"});
}

TEST_F(ChannelOperationsTest, ModifySendsTheChangeAndStoresItOnSuccess) {
  ASSERT_EQ(store()->InsertChannelInfo(Channel("ch1", "Old", 700)), 1);
  ModifyChannelInfo("ch1", 0, "New", &result_);
  // Answered with a failure further down, so the description must keep its old text.
  ModifyChannelInfo("ch1", 2, "never stored", &result_);
  ModifyChannelInfoRequest request;
  EXPECT_EQ(Sent(0, request), "CHMI");
  EXPECT_EQ(request.channel_id, "ch1");
  EXPECT_EQ(request.field_type, 0);
  EXPECT_EQ(request.field_value, "New");

  transport().Answer(0, FakeTransport::SuccessAnswer(""));
  transport().Answer(1, FakeTransport::FailureAnswer(7));
  EXPECT_EQ(result_.calls, (std::vector<std::string>{"success", "failure 7"}));
  TChannelInfo stored = store()->GetChannelInfo("ch1", false);
  EXPECT_EQ(stored.name, "New");
  EXPECT_EQ(stored.channelDescription, "desc-ch1");
  // The answer was empty, so the step from 700 to 701 is made by the store's own update.
  EXPECT_EQ(stored.updatedAt, 701);
}

// Both modifications are sent although no such channel is stored; the store is consulted only when
// an answer arrives.
TEST_F(ChannelOperationsTest, ModifyOfAChannelNotStoredReportsTheStoreFailureAndPullsIt) {
  ModifyChannelInfo("ghost", 0, "x", &result_);
  ModifyChannelInfo("ghost", 6, "abc", &result_);
  transport().Answer(0, FakeTransport::SuccessAnswer(""));
  EXPECT_EQ(result_.calls, std::vector<std::string>{"failure -100001"});
  // Two modifications plus the pull that the failed update started, which therefore has index 2.
  ASSERT_EQ(transport().started_count(), 3u);
  PullChannelInfoRequest pull;
  EXPECT_EQ(Sent(2, pull), "CHP");
  EXPECT_EQ(pull.channel_id, "ghost");

  // With the row in place, a missing channel no longer explains the second failure; the value
  // "abc" has to cause it.
  ASSERT_EQ(store()->InsertChannelInfo(Channel("ghost", "g", 1)), 1);
  transport().Answer(1, FakeTransport::SuccessAnswer(""));  // an automatic flag that is no number
  EXPECT_EQ(result_.calls, (std::vector<std::string>{"failure -100001", "failure -100001"}));
}

TEST_F(ChannelOperationsTest, DestroyDeletesTheStoredChannelOnSuccessOnly) {
  ASSERT_EQ(store()->InsertChannelInfo(Channel("ch1", "a", 1)), 1);
  // Two requests for the same channel are started up front, one to be answered with a failure and
  // one with success, so the row can be checked between the answers.
  DestroyChannel("ch1", &result_);
  DestroyChannel("ch1", &result_);
  IDBuf request;
  EXPECT_EQ(Sent(0, request), "CHD");
  EXPECT_EQ(request.value, "ch1");

  transport().Answer(0, FakeTransport::FailureAnswer(8));
  EXPECT_EQ(store()->GetChannelInfo("ch1", false).channelId, "ch1");
  transport().Answer(1, FakeTransport::SuccessAnswer(""));
  EXPECT_EQ(result_.calls, (std::vector<std::string>{"failure 8", "success"}));
  EXPECT_EQ(QueryColumn("SELECT COUNT(*) FROM t_channel"), std::vector<std::string>{"0"});

  // The server agrees, but the closed database cannot delete, and the caller must hear of a
  // failure.
  DestroyChannel("ch2", &result_);
  db()->closeDB();
  transport().Answer(2, FakeTransport::SuccessAnswer(""));
  EXPECT_EQ(result_.calls.back(), "failure -100001");
}

// The three searches are answered in turn with a readable list, unreadable bytes and an error
// code, which gives one success and two failures.
TEST_F(ChannelOperationsTest, SearchHandsOnTheChannelsInOrderWithTheAnswersKeyword) {
  SearchResult result;
  SearchChannel("new", 1, &result);
  SearchChannel("new", 0, &result);
  SearchChannel("new", 1, &result);
  SearchChannelRequest fuzzy;
  EXPECT_EQ(Sent(0, fuzzy), "CHS");
  EXPECT_EQ(fuzzy.keyword, "new");
  EXPECT_TRUE(fuzzy.fuzzy);
  EXPECT_EQ(fuzzy.page, 0);
  SearchChannelRequest exact;
  Sent(1, exact);
  EXPECT_FALSE(exact.fuzzy);

  SearchChannelResult answer;
  // Differs from the "new" that was sent, so the check below proves that the keyword comes from
  // the answer.
  answer.keyword = "new!";
  // Listed against alphabetical order, so any sorting on the way to the caller would be noticed.
  answer.channels = {ChannelInfoToPB(Channel("z", "Zoo", 5)),
                     ChannelInfoToPB(Channel("a", "News", 6))};
  transport().Answer(0, Ok(answer));
  transport().Answer(1, FakeTransport::SuccessAnswer(kUnreadable));
  transport().Answer(2, FakeTransport::FailureAnswer(13));
  ASSERT_EQ(result.found.size(), 1u);
  ASSERT_EQ(result.found[0].size(), 2u);
  EXPECT_EQ(result.found[0][0].channelId, "z");
  EXPECT_EQ(result.found[0][0].name, "Zoo");
  EXPECT_EQ(result.found[0][1].channelId, "a");
  EXPECT_EQ(result.found[0][1].updatedAt, 6);
  EXPECT_EQ(result.keywords, std::vector<std::string>{"new!"});
  EXPECT_EQ(result.failures, (std::vector<int>{-100001, 13}));
  // Found channels are only handed on; none of them may reach the table.
  EXPECT_EQ(QueryColumn("SELECT COUNT(*) FROM t_channel"), std::vector<std::string>{"0"});
}

TEST_F(ChannelOperationsTest, ListenSendsTheSubscription) {
  struct Case {
    int listen;
    int subscribed;
  };
  const Case cases[] = {{1, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listen);
    // The count before the call is the index that the next task will get.
    size_t index = transport().started_count();
    ListenChannel("ch1", c.listen, &result_);
    ListenChannelRequest request;
    EXPECT_EQ(Sent(index, request), "CHL");
    EXPECT_EQ(request.channel_id, "ch1");
    EXPECT_EQ(request.subscribed, c.subscribed);
  }
  transport().Answer(0, FakeTransport::SuccessAnswer(""));
  transport().Answer(1, FakeTransport::FailureAnswer(14));
  EXPECT_EQ(result_.calls, (std::vector<std::string>{"success", "failure 14"}));
}

TEST_F(ChannelOperationsTest, StorePullAsksFromTheKnownVersionAndKeepsTheAnswer) {
  // A miss returns an empty channel at once and starts a pull in the background; the caller does
  // not wait for it.
  EXPECT_TRUE(store()->GetChannelInfo("ch1", false).channelId.empty());
  ASSERT_EQ(transport().started_count(), 1u);
  PullChannelInfoRequest first;
  EXPECT_EQ(Sent(0, first), "CHP");
  EXPECT_EQ(first.channel_id, "ch1");
  EXPECT_EQ(first.known_version, 0);

  transport().Answer(0, Ok(ChannelInfoToPB(Channel("ch1", "Pulled", 500))));
  ASSERT_EQ(events_.updates.size(), 1u);
  ASSERT_EQ(events_.updates[0].size(), 1u);
  EXPECT_EQ(events_.updates[0][0].name, "Pulled");
  EXPECT_EQ(store()->GetChannelInfo("ch1", false).name, "Pulled");

  // Passing true asks the server again even though the channel is stored. The stored copy is
  // returned meanwhile, and its time 500 makes the pull ask from 499.
  EXPECT_EQ(store()->GetChannelInfo("ch1", true).name, "Pulled");
  ASSERT_EQ(transport().started_count(), 2u);
  PullChannelInfoRequest refresh;
  Sent(1, refresh);
  EXPECT_EQ(refresh.known_version, 499);
}

TEST_F(ChannelOperationsTest, StorePullFailuresReachTheHub) {
  // Three ids that are not stored start three pulls, with indexes 0 to 2 in this order.
  store()->GetChannelInfo("ch1", false);
  store()->GetChannelInfo("ch2", false);
  store()->GetChannelInfo("ch3", false);
  transport().Answer(0, FakeTransport::SuccessAnswer(kUnreadable));
  transport().Answer(1, FakeTransport::FailureAnswer(15));
  // An answer without a channel id cannot be stored.
  transport().Answer(2, FakeTransport::SuccessAnswer(""));
  // No update may be announced for a channel that was not kept.
  EXPECT_TRUE(events_.updates.empty());
  EXPECT_EQ(events_.failures, (std::vector<int>{-100001, 15, -100001}));
  EXPECT_EQ(QueryColumn("SELECT COUNT(*) FROM t_channel"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace core::stn
