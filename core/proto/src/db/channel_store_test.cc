/*
 * Runs the channel and web-site methods of MessageDB against a real store, with the server's side
 * played by the test. The fixture installs a pull that only records the request and keeps its
 * callback, so a test decides whether and when an answer arrives. An answer given to such a
 * callback is written to the store and then reported through the StnCallBack hub to a recording
 * listener. Tests check both ends: rows are read with plain SQL or through GetChannelInfo, and
 * events from the listener's lists. The store has to be open before the pull and listener are set,
 * and both are removed before the fixture goes away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "core/proto/src/db/t_get_channel_info_callback.h"
#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {
namespace {

using testing::Query;
using testing::QueryColumn;
using testing::Rows;
using testing::StoreTest;

// Every field gets a value different from the others, so two columns swapped between writing and
// reading show up in ExpectSameChannel.
TChannelInfo ChannelStoreChannel(const std::string& id, const std::string& name,
                                 int64_t updatedAt) {
  TChannelInfo c;
  c.channelId = id;
  c.name = name;
  c.avatar = "avatar-" + id;
  c.ownerUserId = "owner-" + id;
  c.status = 2;
  c.channelDescription = "desc-" + id;
  c.extra = "{\"k\":1}";
  c.secret = "s3";
  c.callbackUrl = "http://127.0.0.1/cb";
  c.updatedAt = updatedAt;
  c.automatic = 1;
  return c;
}

// One request as the store made it, with the update time it claimed to hold.
struct Pull {
  std::string channelId;
  int64_t updatedAt = 0;
};

// What reached the bridge's channel event interface through the hub.
class ChannelStoreChannelEvents : public GetChannelInfoCallback {
 public:
  // Each call adds an entry, so tests can check how many reports came as well as what they held.
  void onSuccess(const std::vector<TChannelInfo>& channelInfos) override {
    successes.push_back(channelInfos);
  }
  void onFailure(int errorCode) override { failures.push_back(errorCode); }

  std::vector<std::vector<TChannelInfo>> successes;
  std::vector<int> failures;
};

class ChannelStoreTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    // The pull's answer is the test's to give: the callback is kept.
    store()->setChannelPull(
        [this](const std::string& id, int64_t updatedAt, GetChannelInfoCallback* callback) {
          pulls_.push_back({id, updatedAt});
          callbacks_.push_back(callback);
        });
    StnCallBack::Instance()->SetGetChannelInfoCallback(&events_);
  }
  void TearDown() override {
    // The listener and the pull both refer to this fixture, so they are detached first; finishing
    // the leftover callbacks then reports nothing into events_.
    StnCallBack::Instance()->SetGetChannelInfoCallback(nullptr);
    store()->setChannelPull(nullptr);
    // Pulls the test left unanswered are ended here. Those handed out by TakeCallback have already
    // left the list, so none is ended twice.
    for (GetChannelInfoCallback* callback : callbacks_) callback->onFailure(0);
    StoreTest::TearDown();
  }
  MessageDB* store() { return MessageDB::Instance(); }
  // Answers the oldest pull still waiting, as the protocol would.
  GetChannelInfoCallback* TakeCallback() {
    // Gives null when no pull is waiting; otherwise the caller takes over the callback and has to
    // answer it.
    if (callbacks_.empty()) return nullptr;
    GetChannelInfoCallback* callback = callbacks_.front();
    callbacks_.erase(callbacks_.begin());
    return callback;
  }
  // Reads the row with plain SQL, so looking at a missing channel starts no pull. The columns
  // follow the store's own order, which puts _update_dt at index 9 and _automatic at 10. The id is
  // pasted into the text and must not contain a quote.
  Rows ChannelRow(const std::string& id) {
    return Query(
        "SELECT _uid,_name,_avatar,_owner,_status,_desc,_extra,_secret,_callback,_update_dt,"
        "_automatic FROM t_channel WHERE _uid='" +
        id + "'");
  }

  // Grows together with callbacks_, but keeps its entries when a callback is taken, so it remains
  // the full list of requests.
  std::vector<Pull> pulls_;
  std::vector<GetChannelInfoCallback*> callbacks_;
  ChannelStoreChannelEvents events_;
};

// Uses EXPECT throughout so that one run names every field that differs.
void ExpectSameChannel(const TChannelInfo& got, const TChannelInfo& want) {
  EXPECT_EQ(got.channelId, want.channelId);
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.avatar, want.avatar);
  EXPECT_EQ(got.ownerUserId, want.ownerUserId);
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.channelDescription, want.channelDescription);
  EXPECT_EQ(got.extra, want.extra);
  EXPECT_EQ(got.secret, want.secret);
  EXPECT_EQ(got.callbackUrl, want.callbackUrl);
  EXPECT_EQ(got.updatedAt, want.updatedAt);
  EXPECT_EQ(got.automatic, want.automatic);
}

TEST_F(ChannelStoreTest, UnknownChannelIsEmptyAndPulledFromTheStart) {
  // Refresh is false here: the missing row alone is enough to start the pull.
  TChannelInfo got = store()->GetChannelInfo("ch1", false);
  EXPECT_TRUE(got.channelId.empty());
  EXPECT_EQ(got.updatedAt, 0);
  ASSERT_EQ(pulls_.size(), 1u);
  EXPECT_EQ(pulls_[0].channelId, "ch1");
  EXPECT_EQ(pulls_[0].updatedAt, 0);
}

TEST_F(ChannelStoreTest, StoredChannelReadsBackAndIsPulledOnlyWhenAskedFor) {
  TChannelInfo channel = ChannelStoreChannel("ch1", "News", 5000);
  ASSERT_EQ(store()->InsertChannelInfo(channel), 1);

  ExpectSameChannel(store()->GetChannelInfo("ch1", false), channel);
  EXPECT_TRUE(pulls_.empty());

  // The stored record is returned at once even with refresh, and the pull carries its time, 5000,
  // rather than 0.
  ExpectSameChannel(store()->GetChannelInfo("ch1", true), channel);
  ASSERT_EQ(pulls_.size(), 1u);
  EXPECT_EQ(pulls_[0].channelId, "ch1");
  EXPECT_EQ(pulls_[0].updatedAt, 5000);
}

TEST_F(ChannelStoreTest, ClosedDatabaseGivesEmptyResultsAndStartsNoPull) {
  // Stored before closing, so the empty result for ch1 below comes from the closed database and
  // not from a missing row.
  ASSERT_EQ(store()->InsertChannelInfo(ChannelStoreChannel("ch1", "News", 1)), 1);
  db()->closeDB();
  EXPECT_TRUE(store()->GetChannelInfo("ch1", true).channelId.empty());
  EXPECT_TRUE(store()->GetChannelInfo("ch2", false).channelId.empty());
  EXPECT_TRUE(pulls_.empty());
  EXPECT_EQ(store()->InsertChannelInfo(ChannelStoreChannel("ch2", "x", 1)), 0);
  EXPECT_FALSE(store()->UpdateChannelInfo("ch1", 0, "y"));
  EXPECT_FALSE(store()->DeleteChannelInfo("ch1"));
  EXPECT_EQ(store()->SaveWebsite("http://127.0.0.1/site"), 0);
  EXPECT_EQ(store()->GetWebsiteUrl(), "");
}

TEST_F(ChannelStoreTest, NewerStoredRowIsKeptAndEqualOrOlderIsReplaced) {
  // A record without an id is refused before any statement is prepared.
  EXPECT_EQ(store()->InsertChannelInfo(ChannelStoreChannel("", "nameless", 1)), 0);
  ASSERT_EQ(store()->InsertChannelInfo(ChannelStoreChannel("ch1", "v100", 100)), 1);
  // The _id is read before the older insert because that is the value the insert must return when
  // it skips.
  std::string storedId = QueryColumn("SELECT _id FROM t_channel WHERE _uid='ch1'").at(0);

  // Older: skipped, reported with the stored row's id.
  EXPECT_EQ(store()->InsertChannelInfo(ChannelStoreChannel("ch1", "v50", 50)),
            std::stoll(storedId));
  EXPECT_EQ(store()->GetChannelInfo("ch1", false).name, "v100");

  // Equal time overwrites, and so does a newer one.
  EXPECT_EQ(store()->InsertChannelInfo(ChannelStoreChannel("ch1", "v100b", 100)), 1);
  EXPECT_EQ(store()->GetChannelInfo("ch1", false).name, "v100b");
  EXPECT_EQ(store()->InsertChannelInfo(ChannelStoreChannel("ch1", "v200", 200)), 1);
  EXPECT_EQ(store()->GetChannelInfo("ch1", false).name, "v200");
  // The accepted inserts replaced the row instead of adding to it.
  EXPECT_EQ(QueryColumn("SELECT COUNT(*) FROM t_channel"), std::vector<std::string>{"1"});
}

TEST_F(ChannelStoreTest, EachModificationTypeChangesItsColumn) {
  struct Case {
    int32_t type;
    std::string value;
    // Index 9 is missing from the cases because every successful change moves the update time as
    // well.
    int column;  // index in ChannelRow
    std::string stored;
  };
  const Case cases[] = {
      {0, "Renamed", 1, "Renamed"},
      {1, "http://127.0.0.1/a.png", 2, "http://127.0.0.1/a.png"},
      {2, "About", 5, "About"},
      {3, "{\"x\":2}", 6, "{\"x\":2}"},
      {4, "new-secret", 7, "new-secret"},
      {5, "http://127.0.0.1/hook", 8, "http://127.0.0.1/hook"},
      {6, "-7", 10, "-7"},
      {6, "2147483647", 10, "2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Each case needs a fresh row: the previous one left update time 101, and an insert at 100
    // would be skipped as older. On the first round there is nothing to delete, which still counts
    // as success.
    ASSERT_TRUE(store()->DeleteChannelInfo("ch1"));
    ASSERT_EQ(store()->InsertChannelInfo(ChannelStoreChannel("ch1", "News", 100)), 1);
    Rows before = ChannelRow("ch1");
    ASSERT_TRUE(store()->UpdateChannelInfo("ch1", c.type, c.value));
    Rows after = ChannelRow("ch1");
    ASSERT_EQ(after.size(), 1u);
    for (int i = 0; i < 11; ++i) {
      if (i == c.column) {
        EXPECT_EQ(after[0][i], c.stored);
      } else if (i == 9) {
        // The row was inserted at 100 and a change adds one.
        EXPECT_EQ(after[0][i], "101");
      } else {
        EXPECT_EQ(after[0][i], before[0][i]) << "column " << i;
      }
    }
  }
  // The automatic flag is stored as a number, not as text.
  EXPECT_EQ(QueryColumn("SELECT typeof(_automatic) FROM t_channel"),
            std::vector<std::string>{"integer"});
  // UpdateChannelInfo looks the channel up without refresh, and the row was there each time, so
  // nothing was requested.
  EXPECT_TRUE(pulls_.empty());
}

TEST_F(ChannelStoreTest, RefusedModificationsChangeNothing) {
  ASSERT_EQ(store()->InsertChannelInfo(ChannelStoreChannel("ch1", "News", 100)), 1);
  Rows before = ChannelRow("ch1");
  struct Case {
    int32_t type;
    std::string value;
  };
  // Type 6 takes only a whole decimal int32: 2147483648 is one too large, "1.5" and "0x10" stop
  // after their first digit, and " 12" fails on the space. Types 7 and -1 lie just outside the
  // known range 0 to 6.
  const Case cases[] = {{6, "abc"}, {6, ""},  {6, "12x"}, {6, " 12"}, {6, "2147483648"},
                        {6, "1.5"}, {7, "x"}, {-1, "x"},  {6, "0x10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_FALSE(store()->UpdateChannelInfo("ch1", c.type, c.value));
  }
  EXPECT_FALSE(store()->UpdateChannelInfo("", 0, "x"));
  // The comparison covers the update time too, so a refused change must not move it either.
  EXPECT_EQ(ChannelRow("ch1"), before);
  EXPECT_TRUE(pulls_.empty());
}

TEST_F(ChannelStoreTest, ModifyingAnUnknownChannelFailsAndPullsIt) {
  EXPECT_FALSE(store()->UpdateChannelInfo("ghost", 0, "x"));
  // The pull comes from the lookup inside UpdateChannelInfo, which finds no row and asks from time
  // 0.
  ASSERT_EQ(pulls_.size(), 1u);
  EXPECT_EQ(pulls_[0].channelId, "ghost");
  EXPECT_EQ(pulls_[0].updatedAt, 0);
  EXPECT_TRUE(ChannelRow("ghost").empty());
}

// The local change moves the update time one past the server's, never to the
// device clock: an old server row stays old, a stale answer of the same version
// cannot undo the change, and the server's next version still replaces it.
TEST_F(ChannelStoreTest, ModificationKeepsTheServerTimeline) {
  ASSERT_EQ(store()->InsertChannelInfo(ChannelStoreChannel("ch1", "News", 1000)), 1);
  ASSERT_TRUE(store()->UpdateChannelInfo("ch1", 0, "Local"));
  EXPECT_EQ(store()->GetChannelInfo("ch1", false).updatedAt, 1001);
  // The second change counts on from the first, 1001 to 1002, not from the server's 1000.
  ASSERT_TRUE(store()->UpdateChannelInfo("ch1", 2, "About"));
  EXPECT_EQ(store()->GetChannelInfo("ch1", false).updatedAt, 1002);

  // The row, now at 1002, is newer than 1000, so the insert is skipped and returns the row's _id;
  // hence the check for any positive number.
  EXPECT_GT(store()->InsertChannelInfo(ChannelStoreChannel("ch1", "Stale", 1000)), 0);
  EXPECT_EQ(store()->GetChannelInfo("ch1", false).name, "Local");

  // An equal time is enough to replace the row, so a server record at 1002 wins over two local
  // changes.
  EXPECT_EQ(store()->InsertChannelInfo(ChannelStoreChannel("ch1", "Server", 1002)), 1);
  EXPECT_EQ(store()->GetChannelInfo("ch1", false).name, "Server");
}

TEST_F(ChannelStoreTest, DeleteRemovesOnlyThatChannel) {
  ASSERT_EQ(store()->InsertChannelInfo(ChannelStoreChannel("ch1", "a", 1)), 1);
  ASSERT_EQ(store()->InsertChannelInfo(ChannelStoreChannel("ch2", "b", 1)), 1);
  EXPECT_FALSE(store()->DeleteChannelInfo(""));
  EXPECT_TRUE(store()->DeleteChannelInfo("ch1"));
  EXPECT_TRUE(store()->DeleteChannelInfo("ch1"));  // nothing left to delete still ran
  // Reading the ids directly shows that ch2 survived both deletes of ch1.
  EXPECT_EQ(QueryColumn("SELECT _uid FROM t_channel"), std::vector<std::string>{"ch2"});
}

TEST_F(ChannelStoreTest, WebsiteIsOnePerAccount) {
  EXPECT_EQ(store()->GetWebsiteUrl(), "");
  EXPECT_EQ(store()->SaveWebsite("http://127.0.0.1/one"), 1);
  EXPECT_EQ(store()->SaveWebsite("http://127.0.0.1/two"), 1);
  EXPECT_EQ(store()->GetWebsiteUrl(), "http://127.0.0.1/two");
  // The second save replaced the first, and _update_dt reads 0 because SaveWebsite writes only the
  // user id and the address.
  EXPECT_EQ(Query("SELECT _uid,_url,_update_dt FROM t_website"),
            (Rows{{"alice", "http://127.0.0.1/two", "0"}}));

  // The user id is looked up on every call, so bob starts without an address, and alice's is found
  // again, untouched by bob's save, after switching back.
  ASSERT_TRUE(app_->SetAccount("bob"));
  EXPECT_EQ(store()->GetWebsiteUrl(), "");
  EXPECT_EQ(store()->SaveWebsite("http://127.0.0.1/bob"), 1);
  ASSERT_TRUE(app_->SetAccount("alice"));
  EXPECT_EQ(store()->GetWebsiteUrl(), "http://127.0.0.1/two");
}

TEST_F(ChannelStoreTest, PullAnswerIsStoredThenReported) {
  // Called only to start a pull; the empty record it returns is of no interest here.
  store()->GetChannelInfo("ch1", false);
  GetChannelInfoCallback* callback = TakeCallback();
  ASSERT_NE(callback, nullptr);
  callback->onSuccess(
      {ChannelStoreChannel("ch1", "News", 10), ChannelStoreChannel("ch2", "Sport", 20)});

  // Both channels arrive in a single report, although only ch1 was asked for, and both are stored.
  ASSERT_EQ(events_.successes.size(), 1u);
  EXPECT_EQ(events_.successes[0].size(), 2u);
  EXPECT_TRUE(events_.failures.empty());
  EXPECT_EQ(store()->GetChannelInfo("ch1", false).name, "News");
  EXPECT_EQ(store()->GetChannelInfo("ch2", false).name, "Sport");
}

TEST_F(ChannelStoreTest, PullAnswerThatCannotBeStoredLeavesNoneOfIt) {
  (new TGetChannelInfoCallback())
      ->onSuccess({ChannelStoreChannel("ch1", "News", 10), ChannelStoreChannel("", "broken", 20),
                   ChannelStoreChannel("ch3", "c", 1)});
  // The record with an empty id makes InsertChannelInfo return 0, which fails the whole answer:
  // the listener hears one failure and no success.
  EXPECT_TRUE(events_.successes.empty());
  EXPECT_EQ(events_.failures, std::vector<int>{-100001});
  // The valid ch1 came before the broken record, so a count of 0 shows that its insert was undone
  // too.
  EXPECT_EQ(QueryColumn("SELECT COUNT(*) FROM t_channel"), std::vector<std::string>{"0"});
  // A transaction left open here would take in whatever the store wrote next.
  EXPECT_FALSE(db()->IsInTransaction());
}

TEST_F(ChannelStoreTest, EmptyPullAnswerAndPullFailureAreHandedOn) {
  (new TGetChannelInfoCallback())->onSuccess({});
  // An answer without channels is still a success and reaches the listener as one empty list.
  ASSERT_EQ(events_.successes.size(), 1u);
  EXPECT_TRUE(events_.successes[0].empty());

  (new TGetChannelInfoCallback())->onFailure(42);
  // The code of a failed pull is passed on unchanged.
  EXPECT_EQ(events_.failures, std::vector<int>{42});
}

// An answer arriving while the store is closed cannot be stored.
TEST_F(ChannelStoreTest, PullAnswerAfterCloseIsAFailure) {
  // The callback is created directly, since a closed store starts no pull that could supply one.
  db()->closeDB();
  (new TGetChannelInfoCallback())->onSuccess({ChannelStoreChannel("ch1", "News", 10)});
  EXPECT_TRUE(events_.successes.empty());
  // The listener gets the same code as for an answer holding a record that cannot be stored.
  EXPECT_EQ(events_.failures, std::vector<int>{-100001});
}

}  // namespace
}  // namespace core::stn
