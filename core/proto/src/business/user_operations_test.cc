/*
 * Runs the operations against an opened store and a faked transport. A test starts an operation,
 * or a store look-up that starts one, decodes the request the transport holds, and then feeds it
 * an answer or a failure code. The outcome is read from text lines kept by recording callbacks and
 * from raw table rows. Pulls that belong to the hub are seen through the three hub recorders,
 * other operations through the recorder passed in. Tasks are numbered from 0 in the order they
 * start, which lets a test answer them late or one by one.
 */
#include "core/proto/src/business/user_operations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/Proto/protocol_user.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/general_result_test_env.h"
#include "core/proto/src/business/mqtt_publish_task.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_transport.h"

namespace core::stn {
namespace {

using qtest::FakeTransport;
using testing::GeneralResult;
using testing::Query;
using testing::Rows;
using testing::StoreTest;

// Bytes that no message type decodes from: a varint that never ends.
const std::string kUserOperationsUndecodable = "\xff\xff\xff";

// Keeps outcomes as text, so comparing the whole list checks the result, its arguments and the
// number of calls at once. The users found are kept apart for field checks.
class RecordingSearch : public SearchUserCallback {
 public:
  void onSuccess(const std::vector<TUserInfo>& found, const std::string& keyword,
                 int page) override {
    // A search for "ann" on page 2 is recorded as "success ann 2".
    calls.push_back("success " + keyword + " " + std::to_string(page));
    users = found;
  }
  void onFailure(int errorCode) override {
    calls.push_back("failure " + std::to_string(errorCode));
  }
  std::vector<std::string> calls;
  std::vector<TUserInfo> users;
};

// Records every user-info event, from a pull's result interface or the hub.
class RecordingUsers : public GetUserInfoCallback {
 public:
  void onSuccess(const std::vector<TUserInfo>& userInfos) override {
    std::string ids;
    // The comma goes in front of an id once there is something before it, so u0 and u2 give
    // "u0,u2" and an empty list gives "users []".
    for (const TUserInfo& u : userInfos) ids += (ids.empty() ? "" : ",") + u.userId;
    calls.push_back("users [" + ids + "]");
  }
  void onFailure(int errorCode) override {
    calls.push_back("failure " + std::to_string(errorCode));
  }
  std::vector<std::string> calls;
};

class RecordingFriends : public GetMyFriendsCallback {
 public:
  void onSuccess(const std::vector<std::string>& friendIds) override {
    std::string ids;
    for (const std::string& id : friendIds) ids += (ids.empty() ? "" : ",") + id;
    calls.push_back("friends [" + ids + "]");
  }
  void onFailure(int errorCode) override {
    calls.push_back("failure " + std::to_string(errorCode));
  }
  std::vector<std::string> calls;
};

class RecordingRequests : public GetFriendRequestCallback {
 public:
  // The event carries just a flag, so tests that care which requests arrived have to query the
  // table.
  void onSuccess(bool hasNewRequest) override {
    calls.push_back(hasNewRequest ? "new" : "nothing new");
  }
  void onFailure(int errorCode) override {
    calls.push_back("failure " + std::to_string(errorCode));
  }
  std::vector<std::string> calls;
};

// The nickname equals the id, which lets a test tell a row stored beforehand from one written by a
// pull with another nickname.
TUserInfo StoredUserAt(const std::string& id, int64_t updatedAt) {
  TUserInfo u;
  u.userId = id;
  u.nickname = id;
  u.updatedAt = updatedAt;
  return u;
}

User PbUser(const std::string& id, int64_t updatedAt, const std::string& nickname = "nick") {
  User u;
  u.user_id = id;
  u.nickname = nickname;
  u.updated_at = updatedAt;
  return u;
}

// Relation and black-list flag are separate in the message but become one stored state: 0 and 0 is
// stored as 0 (friend), relation 1 as 1 (not a friend), and black-list flag 1 with relation 0 as 2
// (black-listed).
Friend PbFriend(const std::string& id, int32_t relation, int32_t blacklist, int64_t updatedAt,
                const std::string& alias = "") {
  Friend f;
  f.user_id = id;
  f.relation_state = relation;
  f.blacklist_state = blacklist;
  f.updated_at = updatedAt;
  f.alias = alias;
  return f;
}

// Sets the target's read mark only; a test that needs the requester's mark sets it on the result.
FriendRequest PbRequest(const std::string& from, const std::string& to, const std::string& reason,
                        int64_t updatedAt, bool targetRead = false) {
  FriendRequest r;
  r.requester_user_id = from;
  r.target_user_id = to;
  r.reason = reason;
  r.updated_at = updatedAt;
  r.target_read = targetRead;
  return r;
}

// An open store (account "alice") with the hub's user and friend events
// recorded, and the transport faked; store look-ups pull through it.
class UserOperationsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    // This state is shared by the whole process, so it is reset before a test as well as after it,
    // whatever ran earlier.
    BusinessState::Instance().Reset();
    NextSessionGeneration();
    SetGetUserInfoCallback(&hub_users_);
    SetGetMyFriendsCallback(&hub_friends_);
    SetGetFriendRequestCallback(&hub_requests_);
    // The transport is attached to the hub instance last, once the recorders are in place to
    // receive its events.
    transport_ = std::make_unique<FakeTransport>(*StnCallBack::Instance());
  }
  void TearDown() override {
    // The transport goes first, while the hub still has its recorders. The hub pointers are then
    // cleared because the recorders are members of the fixture and die with it.
    transport_.reset();
    SetGetUserInfoCallback(nullptr);
    SetGetMyFriendsCallback(nullptr);
    SetGetFriendRequestCallback(nullptr);
    BusinessState::Instance().Reset();
    StoreTest::TearDown();
  }

  MessageDB* store() { return MessageDB::Instance(); }
  void Exec(const std::string& sql) { ASSERT_TRUE(db()->executeSql(sql)) << sql; }
  // The last started task's request, decoded as |T| after checking its topic.
  template <typename T>
  T LastRequest(const std::string& topic) {
    // A function that returns a value cannot use ASSERT, and EXPECT carries on after a failure.
    // The explicit return therefore keeps the index below, count minus one, from wrapping round
    // when nothing was started.
    T decoded;
    EXPECT_GT(transport_->started_count(), 0u);
    if (transport_->started_count() == 0) return decoded;
    // The fake gives back the topic as the body and the encoded message as the extend bytes.
    FakeTransport::Request sent = transport_->Req2Buf(transport_->started_count() - 1);
    EXPECT_TRUE(sent.ok);
    EXPECT_EQ(sent.body, topic);
    EXPECT_TRUE(decoded.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
    return decoded;
  }
  // Answers the task started last. When several are open, or a look-up may have started another,
  // the test has to name the index itself.
  void AnswerLast(const std::string& payload) {
    transport_->Answer(transport_->started_count() - 1, FakeTransport::SuccessAnswer(payload));
  }
  void FailLast(uint8_t code) {
    transport_->Answer(transport_->started_count() - 1, FakeTransport::FailureAnswer(code));
  }
  // Makes inserts of the row whose |column| is |value| fail.
  void RefuseInsert(const std::string& table, const std::string& column, const std::string& value) {
    // ABORT undoes just the failing statement and leaves the surrounding transaction open with its
    // earlier rows. A table left unchanged therefore shows that the pull rolled back itself. The
    // trigger is named after the table, so a second one for the same table would clash, and the
    // value is pasted between single quotes and must not contain one.
    Exec("CREATE TEMP TRIGGER refuse_" + table + " BEFORE INSERT ON " + table + " WHEN NEW." +
         column + "='" + value + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }

  RecordingUsers hub_users_;
  RecordingFriends hub_friends_;
  RecordingRequests hub_requests_;
  GeneralResult result_;
  RecordingSearch search_;
  std::unique_ptr<FakeTransport> transport_;
};

// ---- request bodies ----

TEST_F(UserOperationsTest, EachRequestGoesOutOnItsTopicWithItsBody) {
  // Mode 2 and page 3 differ from each other and from zero, so swapped or forgotten fields would
  // show.
  SearchUser("ann", 2, 3, &search_);
  SearchUserRequest sent = LastRequest<SearchUserRequest>("US");
  EXPECT_EQ(sent.keyword, "ann");
  EXPECT_EQ(sent.search_mode, 2);
  EXPECT_EQ(sent.page, 3);
  SendFriendRequest("bob", "hello", &result_);
  AddFriendRequest add = LastRequest<AddFriendRequest>("FAR");
  EXPECT_EQ(add.target_user_id, "bob");
  EXPECT_EQ(add.reason, "hello");

  // Both answers to a friend request are tried: accepting must send status 1 and declining status
  // 2.
  const std::pair<bool, int32_t> handles[] = {{true, 1}, {false, 2}};
  for (const auto& [accept, status] : handles) {
    HandleFriendRequest("carol", accept, &result_);
    HandleFriendRequestRequest handle = LastRequest<HandleFriendRequestRequest>("FHR");
    EXPECT_EQ(handle.target_user_id, "carol");
    EXPECT_EQ(handle.request_status, status) << accept;
  }

  DeleteFriend("dave", &result_);
  EXPECT_EQ(LastRequest<IDBuf>("FDL").value, "dave");

  SetFriendAlias("erin", "Erin E.", &result_);
  AddFriendRequest alias = LastRequest<AddFriendRequest>("FALS");
  EXPECT_EQ(alias.target_user_id, "erin");
  // The alias is expected in the reason field of the friend-request message.
  EXPECT_EQ(alias.reason, "Erin E.");

  SetBlackList("fred", 1, &result_);
  BlackUserRequest black = LastRequest<BlackUserRequest>("BLU");
  EXPECT_EQ(black.target_user_id, "fred");
  EXPECT_EQ(black.blacklist_state, 1);

  // Three update times cover the lowering and its floor: 10 becomes 9, 0 stays 0, and 1 gives 0
  // because 1 - 1 is below 1.
  PullUserInfo({{"gus", 10}, {"hal", 0}, {"ida", 1}}, nullptr);
  PullUserRequest pull = LastRequest<PullUserRequest>("UPUI");
  ASSERT_EQ(pull.requests.size(), 3u);
  EXPECT_EQ(pull.requests[0].user_id, "gus");
  EXPECT_EQ(pull.requests[0].known_updated_at, 9);
  EXPECT_EQ(pull.requests[1].user_id, "hal");
  EXPECT_EQ(pull.requests[1].known_updated_at, 0);
  EXPECT_EQ(pull.requests[2].known_updated_at, 0);

  // A read mark is a time up to which requests were read, so 777 must arrive as 777 and not as
  // 776.
  SyncFriendRequestUnreadStatus(777);
  EXPECT_EQ(LastRequest<Version>("FRUS").known_version, 777);
  EXPECT_EQ(transport_->context<MQTTPublishTask>(transport_->started_count() - 1)->callback,
            nullptr);
}

// The pulls ask for what is newer than one below the newest stored time.
TEST_F(UserOperationsTest, PullsSendTheKnownVersionOfTheStore) {
  // With no rows stored the version is 0, which asks for everything.
  LoadFriendFromRemote();
  EXPECT_EQ(LastRequest<Version>("FP").known_version, 0);
  LoadFriendRequestFromRemote();
  EXPECT_EQ(LastRequest<Version>("FRP").known_version, 0);

  // The arguments after the id are state, update time, alias and extra. A newest time of 100 must
  // lead to a request from 99.
  ASSERT_GT(store()->InsertFriend("bob", 0, 100, "", ""), 0);
  TFriendRequest request;
  request.targetUserId = "bob";
  // The smallest time that still reaches the floor: 1 - 1 is 0, so this pull asks from 0 just as
  // it did with an empty table.
  request.timestamp = 1;
  ASSERT_GT(store()->InsertFriendRequestOrReplace(request), 0);
  LoadFriendFromRemote();
  EXPECT_EQ(LastRequest<Version>("FP").known_version, 99);
  LoadFriendRequestFromRemote();
  EXPECT_EQ(LastRequest<Version>("FRP").known_version, 0);
}

TEST_F(UserOperationsTest, HeadChecksPullOnlyForANewerHead) {
  ASSERT_GT(store()->InsertFriend("bob", 0, 100, "", ""), 0);
  TFriendRequest request;
  request.targetUserId = "bob";
  request.timestamp = 50;
  ASSERT_GT(store()->InsertFriendRequestOrReplace(request), 0);

  // Heads equal to the stored times, 100 and 50, must start nothing; one more on either side
  // starts a pull from one below the stored time.
  CheckFriendListHead(100);
  CheckFriendRequestHead(50);
  EXPECT_EQ(transport_->started_count(), 0u);
  CheckFriendListHead(101);
  EXPECT_EQ(LastRequest<Version>("FP").known_version, 99);
  CheckFriendRequestHead(51);
  EXPECT_EQ(LastRequest<Version>("FRP").known_version, 49);
  EXPECT_EQ(transport_->started_count(), 2u);
}

// ---- answers without data ----

TEST_F(UserOperationsTest, EveryOperationReportsSuccessOrTheFailureCode) {
  // The lambdas capture nothing, so they convert to plain function pointers and fit in the table.
  // The name is also the topic the request must go out on.
  struct Case {
    const char* name;
    void (*start)(GeneralOperationCallback* callback);
  };
  const Case cases[] = {
      {"FAR", [](GeneralOperationCallback* c) { SendFriendRequest("bob", "hi", c); }},
      {"FHR", [](GeneralOperationCallback* c) { HandleFriendRequest("bob", true, c); }},
      {"FDL", [](GeneralOperationCallback* c) { DeleteFriend("bob", c); }},
      {"FALS", [](GeneralOperationCallback* c) { SetFriendAlias("bob", "B", c); }},
      {"BLU", [](GeneralOperationCallback* c) { SetBlackList("bob", 1, c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder for the success and another for the failure prove exactly one call for each
    // request.
    GeneralResult ok;
    c.start(&ok);
    EXPECT_EQ(transport_->Req2Buf(transport_->started_count() - 1).body, c.name);
    // These operations carry no data in their answer, so an empty payload counts as success.
    AnswerLast("");
    EXPECT_EQ(ok.calls, std::vector<std::string>{"success"});

    GeneralResult failed;
    c.start(&failed);
    // The code must reach the caller unchanged, unlike a local failure, which is reported as
    // -100001.
    FailLast(245);
    EXPECT_EQ(failed.calls, std::vector<std::string>{"failure 245"});
  }
}

TEST_F(UserOperationsTest, AStoreWriteThatFailsReportsDecodeFailure) {
  ASSERT_GT(store()->InsertFriend("bob", 0, 5, "", ""), 0);
  DeleteFriend("bob", &result_);
  SetFriendAlias("bob", "B", &result_);
  SetBlackList("bob", 1, &result_);
  // The requests are made while the store is open and answered after it is closed. The server's
  // success then meets a failing local write, and the caller must hear a failure.
  db()->closeDB();
  for (size_t i = 0; i < 3; ++i) transport_->Answer(i, FakeTransport::SuccessAnswer(""));
  EXPECT_EQ(result_.calls,
            (std::vector<std::string>{"failure -100001", "failure -100001", "failure -100001"}));
}

TEST_F(UserOperationsTest, DeletingAFriendRemovesItsRow) {
  ASSERT_GT(store()->InsertFriend("bob", 0, 5, "", ""), 0);
  DeleteFriend("bob", &result_);
  // Starting the request leaves the row alone; the success answer is what removes it.
  EXPECT_TRUE(store()->IsMyFriend("bob"));
  AnswerLast("");
  EXPECT_FALSE(store()->IsMyFriend("bob"));
  EXPECT_EQ(result_.calls, std::vector<std::string>{"success"});
}

// The alias keeps the user's state and the row's update time and extra.
TEST_F(UserOperationsTest, AnAliasKeepsTheFriendState) {
  // Rows with states 0, 2 and 1 stand for a friend, a black-listed user and a stranger. The fourth
  // user, erin, has no row at all.
  ASSERT_GT(store()->InsertFriend("bob", 0, 5, "old", "xb"), 0);
  ASSERT_GT(store()->InsertFriend("carol", 2, 6, "", "xc"), 0);
  ASSERT_GT(store()->InsertFriend("dave", 1, 7, "", ""), 0);
  for (const char* user : {"bob", "carol", "dave", "erin"}) {
    SetFriendAlias(user, std::string("alias of ") + user, &result_);
    AnswerLast("");
  }
  // The existing rows change in the alias column alone. For erin a row is created as a stranger:
  // state 1, update time 0 and an empty extra.
  EXPECT_EQ(Query("select _friend_uid, _state, _update_dt, _alias, _extra from t_friend order by "
                  "_friend_uid"),
            (Rows{{"bob", "0", "5", "alias of bob", "xb"},
                  {"carol", "2", "6", "alias of carol", "xc"},
                  {"dave", "1", "7", "alias of dave", ""},
                  {"erin", "1", "0", "alias of erin", ""}}));
  EXPECT_EQ(result_.calls.size(), 4u);
}

TEST_F(UserOperationsTest, BlackListingAndLiftingItFollowTheStateAtTheRequest) {
  ASSERT_GT(store()->InsertFriend("bob", 0, 5, "Bobby", "xb"), 0);
  // Both requests are made while bob is still a friend: lifting the
  // black-listing makes him a friend again.
  SetBlackList("bob", 1, &result_);
  // Made before the first answer is in, so this request still notes bob as a friend. That noted
  // state, not the state 2 stored by the time its own answer arrives, decides what the lifting
  // writes.
  SetBlackList("bob", 0, &result_);
  // Answers go by index here because both tasks are open: 0 is the black-listing and 1 is the
  // lifting.
  transport_->Answer(0, FakeTransport::SuccessAnswer(""));
  EXPECT_TRUE(store()->IsBlackListed("bob"));
  EXPECT_EQ(store()->GetMyFriendList(false), std::vector<std::string>{});
  transport_->Answer(1, FakeTransport::SuccessAnswer(""));
  // State is back to 0, and the update time, alias and extra have come through both writes
  // untouched.
  EXPECT_EQ(Query("select _state, _update_dt, _alias, _extra from t_friend"),
            (Rows{{"0", "5", "Bobby", "xb"}}));

  // A stranger black-listed and released stays a stranger.
  SetBlackList("carol", 1, &result_);
  AnswerLast("");
  EXPECT_TRUE(store()->IsBlackListed("carol"));
  SetBlackList("carol", 0, &result_);
  AnswerLast("");
  // No friendship was noted for carol, so lifting gives state 1. Her row stays in the table; it is
  // not deleted.
  EXPECT_EQ(Query("select _state from t_friend where _friend_uid='carol'"), (Rows{{"1"}}));
  EXPECT_EQ(result_.calls, std::vector<std::string>(4, "success"));
}

// ---- search ----

TEST_F(UserOperationsTest, SearchReportsTheUsersWithTheKeywordAndPageAsked) {
  RecordingSearch search;
  SearchUser("ann", 4, 2, &search);
  SearchUserResult answer;
  answer.users = {PbUser("u1", 1, "Ann"), PbUser("u2", 2, "Anna")};
  AnswerLast(answer.serializeToPBData());
  EXPECT_EQ(search.calls, std::vector<std::string>{"success ann 2"});
  ASSERT_EQ(search.users.size(), 2u);
  EXPECT_EQ(search.users[0].nickname, "Ann");
  EXPECT_EQ(search.users[1].userId, "u2");
  // Search results go to the caller and are not written to the user table.
  EXPECT_EQ(Query("select count(*) from t_user"), (Rows{{"0"}}));

  RecordingSearch broken;
  SearchUser("x", 0, 0, &broken);
  // Two kinds of failure are told apart: an answer that cannot be decoded gives -100001, while a
  // transport failure keeps its own code, 7.
  AnswerLast(kUserOperationsUndecodable);
  RecordingSearch failed;
  SearchUser("x", 0, 0, &failed);
  FailLast(7);
  EXPECT_EQ(broken.calls, std::vector<std::string>{"failure -100001"});
  EXPECT_EQ(failed.calls, std::vector<std::string>{"failure 7"});

  // Without a callback the count of started tasks must not move, since nothing may be sent.
  size_t started = transport_->started_count();
  SearchUser("x", 0, 0, nullptr);
  EXPECT_EQ(transport_->started_count(), started);
}

// ---- friend pull ----

TEST_F(UserOperationsTest, AFriendPullStoresEveryFriendAndListsTheFriends) {
  // This friend is missing from the answer below. Its row must survive, because a pull brings
  // changes and is not the full list.
  ASSERT_GT(store()->InsertFriend("old", 0, 1, "", ""), 0);
  LoadFriendFromRemote();
  GetFriendsResult answer;
  answer.friends = {PbFriend("bob", 0, 0, 10, "B"), PbFriend("carol", 0, 1, 11),
                    PbFriend("dave", 1, 0, 12)};
  answer.friends[0].extra = "e";
  AnswerLast(answer.serializeToPBData());
  // The event names the friends within the answer. It leaves out carol (black-listed), dave (not a
  // friend) and also "old", who is a stored friend but was not in this answer.
  EXPECT_EQ(hub_friends_.calls, std::vector<std::string>{"friends [bob]"});
  EXPECT_EQ(Query("select _friend_uid, _state, _update_dt, _alias, _extra from t_friend order by "
                  "_friend_uid"),
            (Rows{{"bob", "0", "10", "B", "e"},
                  {"carol", "2", "11", "", ""},
                  {"dave", "1", "12", "", ""},
                  {"old", "0", "1", "", ""}}));
}

TEST_F(UserOperationsTest, FriendPullAnswersWithoutFriendsOrThatFail) {
  struct Case {
    const char* name;
    bool fail;
    std::string payload;
    std::string reported;
  };
  // An answer with no bytes is treated like one with an empty list: a success that reports no
  // friends. Bytes that cannot be decoded are a failure.
  const Case cases[] = {
      {"empty answer", false, "", "friends []"},
      {"no friends", false, GetFriendsResult().serializeToPBData(), "friends []"},
      {"undecodable", false, kUserOperationsUndecodable, "failure -100001"},
      {"failure code", true, "", "failure 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The hub recorder belongs to the fixture and outlives a case, so its lines are dropped before
    // the next one.
    hub_friends_.calls.clear();
    LoadFriendFromRemote();
    if (c.fail) {
      FailLast(3);
    } else {
      AnswerLast(c.payload);
    }
    EXPECT_EQ(hub_friends_.calls, std::vector<std::string>{c.reported});
  }
  EXPECT_FALSE(db()->IsInTransaction());
}

TEST_F(UserOperationsTest, AFriendThatCannotBeStoredRollsTheWholePullBack) {
  // The existing row makes the rollback visible. The answer would turn bob into a friend at time
  // 10 before carol's insert fails, so finding state 1, time 5 and "keep" shows that his update
  // was undone too.
  ASSERT_GT(store()->InsertFriend("bob", 1, 5, "keep", ""), 0);
  RefuseInsert("t_friend", "_friend_uid", "carol");
  LoadFriendFromRemote();
  GetFriendsResult answer;
  answer.friends = {PbFriend("bob", 0, 0, 10), PbFriend("carol", 0, 0, 11),
                    PbFriend("dave", 0, 0, 12)};
  AnswerLast(answer.serializeToPBData());
  EXPECT_EQ(hub_friends_.calls, std::vector<std::string>{"failure -100001"});
  EXPECT_EQ(Query("select _friend_uid, _state, _update_dt, _alias from t_friend"),
            (Rows{{"bob", "1", "5", "keep"}}));
  // The rollback must also end the transaction, or later writes would land inside a dead pull's
  // transaction.
  EXPECT_FALSE(db()->IsInTransaction());
}

// ---- friend-request pull ----

TEST_F(UserOperationsTest, AFriendRequestPullStoresBothSidesAndTellsOfNewUnreadOnes) {
  LoadFriendRequestFromRemote();
  GetFriendRequestResult answer;
  // The account is alice, so a request from her is stored as direction 0 and one to her as
  // direction 1. In both cases the stored user is the other side: bob, carol and dave.
  answer.requests = {PbRequest("alice", "bob", "to bob", 10),
                     PbRequest("carol", "alice", "from carol", 11),
                     PbRequest("dave", "alice", "from dave", 12, true)};
  // The read mark comes from the account's own side: requester_read for the request to bob,
  // target_read for those from carol and dave. Hence the stored marks 1, 0 and 1.
  answer.requests[0].requester_read = true;
  answer.requests[1].request_status = 1;
  AnswerLast(answer.serializeToPBData());
  // One unread received request, carol's, is enough for "new".
  EXPECT_EQ(hub_requests_.calls, std::vector<std::string>{"new"});
  EXPECT_EQ(Query("select _direction, _target_user_id, _reason, _status, _read_status, _update_dt "
                  "from t_friend_request order by _id"),
            (Rows{{"0", "bob", "to bob", "0", "1", "10"},
                  {"1", "carol", "from carol", "1", "0", "11"},
                  {"1", "dave", "from dave", "0", "1", "12"}}));

  // The same requests again: stored and unchanged, so nothing is new even
  // though carol's is still unread.
  LoadFriendRequestFromRemote();
  // The newest stored time is 12, so the pull asks from 11 and the row at 12 comes again. This
  // repeat is why unchanged rows must not count as new.
  EXPECT_EQ(LastRequest<Version>("FRP").known_version, 11);
  AnswerLast(answer.serializeToPBData());
  // A received request that was read, or one the account sent, is never new.
  LoadFriendRequestFromRemote();
  GetFriendRequestResult others;
  others.requests = {PbRequest("erin", "alice", "read", 20, true),
                     PbRequest("alice", "fred", "sent", 21)};
  AnswerLast(others.serializeToPBData());
  // The first pull, the repeat and the read or sent requests each add one event, in that order.
  EXPECT_EQ(hub_requests_.calls, (std::vector<std::string>{"new", "nothing new", "nothing new"}));
}

TEST_F(UserOperationsTest, FriendRequestPullAnswersWithoutRequestsOrThatFail) {
  struct Case {
    const char* name;
    bool fail;
    std::string payload;
    std::string reported;
  };
  const Case cases[] = {
      {"empty answer", false, "", "nothing new"},
      {"no requests", false, GetFriendRequestResult().serializeToPBData(), "nothing new"},
      {"undecodable", false, kUserOperationsUndecodable, "failure -100001"},
      {"failure code", true, "", "failure 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so a report left by the previous case cannot satisfy this one.
    hub_requests_.calls.clear();
    LoadFriendRequestFromRemote();
    if (c.fail) {
      FailLast(12);
    } else {
      AnswerLast(c.payload);
    }
    EXPECT_EQ(hub_requests_.calls, std::vector<std::string>{c.reported});
  }
}

TEST_F(UserOperationsTest, ARequestThatCannotBeStoredRollsTheWholePullBack) {
  // For a received request this column holds the requester, so the trigger hits the second row,
  // from dave, after carol's has gone in.
  RefuseInsert("t_friend_request", "_target_user_id", "dave");
  LoadFriendRequestFromRemote();
  GetFriendRequestResult answer;
  answer.requests = {PbRequest("carol", "alice", "", 11), PbRequest("dave", "alice", "", 12)};
  AnswerLast(answer.serializeToPBData());
  EXPECT_EQ(hub_requests_.calls, std::vector<std::string>{"failure -100001"});
  EXPECT_EQ(Query("select count(*) from t_friend_request"), (Rows{{"0"}}));
  EXPECT_FALSE(db()->IsInTransaction());
}

// ---- user pulls ----

TEST_F(UserOperationsTest, AUserPullReportsTheUsersOfTheResultsThatSucceeded) {
  struct Case {
    const char* name;
    // Code 0 marks a usable result and any other code a skipped one: {0, 1, 0} leaves u0 and u2.
    std::vector<int32_t> codes;  // one result per code, users u0, u1, ...
    std::string reported;
  };
  const Case cases[] = {
      {"mixed", {0, 1, 0}, "users [u0,u2]"},
      {"all refused", {5, 1}, "users []"},
      {"none", {}, "users []"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUsers result;
    // The request names just u0; the users reported come from the answer, not from the list asked
    // for.
    PullUserInfo({{"u0", 0}}, &result);
    PullUserResult answer;
    for (size_t i = 0; i < c.codes.size(); ++i) {
      UserResult entry;
      entry.user = PbUser("u" + std::to_string(i), 1);
      entry.result_code = c.codes[i];
      answer.results.push_back(entry);
    }
    AnswerLast(answer.serializeToPBData());
    EXPECT_EQ(result.calls, std::vector<std::string>{c.reported});
  }
  RecordingUsers broken;
  PullUserInfo({{"u0", 0}}, &broken);
  AnswerLast(kUserOperationsUndecodable);
  RecordingUsers failed;
  PullUserInfo({{"u0", 0}}, &failed);
  FailLast(9);
  EXPECT_EQ(broken.calls, std::vector<std::string>{"failure -100001"});
  EXPECT_EQ(failed.calls, std::vector<std::string>{"failure 9"});
  // Nothing of a pull with its own result interface is stored.
  EXPECT_EQ(Query("select count(*) from t_user"), (Rows{{"0"}}));
  // A pull with its own result interface must stay silent on the hub, for its successes and its
  // failures alike.
  EXPECT_TRUE(hub_users_.calls.empty());
}

// The result codes are left at their default, which the pull accepts as success, so all the users
// given here are reported.
PullUserResult UsersAnswer(const std::vector<User>& users) {
  PullUserResult answer;
  for (const User& u : users) {
    UserResult entry;
    entry.user = u;
    answer.results.push_back(entry);
  }
  return answer;
}

// A look-up that misses pulls the user, stores the answer and tells the app.
TEST_F(UserOperationsTest, AnUnknownUserIsPulledStoredAndReported) {
  ASSERT_GT(store()->InsertUserInfo(StoredUserAt("carol", 50)), 0);
  // The look-up returns at once with an empty user; the pull it starts fills the store later.
  EXPECT_EQ(store()->getUserInfo("bob", "", false).userId, "");
  PullUserRequest sent = LastRequest<PullUserRequest>("UPUI");
  ASSERT_EQ(sent.requests.size(), 1u);
  EXPECT_EQ(sent.requests[0].user_id, "bob");
  EXPECT_EQ(sent.requests[0].known_updated_at, 0);

  // carol's stored row is newer than the answer's and stays.
  AnswerLast(
      UsersAnswer({PbUser("bob", 7, "Bob"), PbUser("carol", 40, "stale")}).serializeToPBData());
  // The event lists the users of the answer, carol included, even though her row at time 50 was
  // kept over the answer's 40.
  EXPECT_EQ(hub_users_.calls, std::vector<std::string>{"users [bob,carol]"});
  EXPECT_EQ(store()->getUserInfo("bob", "", false).nickname, "Bob");
  EXPECT_EQ(store()->getUserInfo("carol", "", false).nickname, "carol");

  // With the last argument true, a pull starts although bob is stored. His update time 7 is sent
  // as 6.
  store()->getUserInfo("bob", "", true);
  EXPECT_EQ(LastRequest<PullUserRequest>("UPUI").requests[0].known_updated_at, 6);
  FailLast(4);
  EXPECT_EQ(hub_users_.calls, (std::vector<std::string>{"users [bob,carol]", "failure 4"}));
}

TEST_F(UserOperationsTest, AUserThatCannotBeStoredRollsTheWholeRefreshBack) {
  RefuseInsert("t_user", "_uid", "carol");
  // Both users are unknown, so one look-up starts one pull for the two. The trigger then refuses
  // carol after bob has been written.
  store()->GetUserInfos({"bob", "carol"}, "");
  AnswerLast(UsersAnswer({PbUser("bob", 7), PbUser("carol", 8)}).serializeToPBData());
  EXPECT_EQ(hub_users_.calls, std::vector<std::string>{"failure -100001"});
  // A count of 0 shows that bob's insert was undone along with carol's refused one.
  EXPECT_EQ(Query("select count(*) from t_user"), (Rows{{"0"}}));
  EXPECT_FALSE(db()->IsInTransaction());

  // An answer without users is reported without touching the store.
  store()->GetUserInfos({"zed"}, "");
  // An empty payload is a success with no users, so the second event is an empty list and not
  // another failure.
  AnswerLast("");
  EXPECT_EQ(hub_users_.calls, (std::vector<std::string>{"failure -100001", "users []"}));
}

TEST_F(UserOperationsTest, SixHundredUnknownUsersArePulledInOneRequestOfTheFirst500) {
  std::vector<std::string> ids;
  for (int i = 0; i < 600; ++i) ids.push_back("u" + std::to_string(i));
  // The look-up still returns 600 entries, one per id asked, although a pull takes 500 users at
  // most.
  EXPECT_EQ(store()->GetUserInfos(ids, "").size(), 600u);
  ASSERT_EQ(transport_->started_count(), 1u);
  PullUserRequest sent = LastRequest<PullUserRequest>("UPUI");
  ASSERT_EQ(sent.requests.size(), 500u);
  // The cut keeps the order: u0 to u499 are asked for, and this call starts no second request for
  // u500 to u599.
  for (size_t i = 0; i < 500; ++i) EXPECT_EQ(sent.requests[i].user_id, ids[i]);
}

// ---- friend lists and read marks ----

TEST_F(UserOperationsTest, StoreLookUpsStartTheFriendPullAndTheReadSync) {
  // Reading the friend list from an empty store starts a friend pull, which asks from version 0.
  store()->GetMyFriendList(false);
  EXPECT_EQ(LastRequest<Version>("FP").known_version, 0);

  TFriendRequest request;
  // Direction 1 makes this a received request, and its read mark is still unset, so there is
  // something to clear.
  request.direction = 1;
  request.targetUserId = "bob";
  request.timestamp = 300;
  ASSERT_GT(store()->InsertFriendRequestOrReplace(request), 0);
  ASSERT_TRUE(store()->ClearUnreadFriendRequestStatus());
  // The newest request time goes out as it is, 300 and not 299: it says what has been read, not
  // what to send again.
  EXPECT_EQ(LastRequest<Version>("FRUS").known_version, 300);
  // One friend pull and one read sync; storing the request in between started nothing.
  EXPECT_EQ(transport_->started_count(), 2u);
}

}  // namespace
}  // namespace core::stn
