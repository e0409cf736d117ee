/*
 * Runs the user, friend and friend request methods of MessageDB against a real database and checks
 * both their results and the rows they leave behind. The fixture replaces the three server pulls
 * with hooks that record their calls, so a test can tell whether a look-up asked the server, and
 * for what. Most expectations read the tables directly with SQL, which keeps a fault in a getter
 * from hiding one in an insert. The hooks are shared by the whole process, so they are set before
 * each test and cleared after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"

namespace core::stn {
namespace {

using testing::Query;
using testing::QueryColumn;
using testing::Rows;
using testing::StoreTest;

// The default nickname is not empty, so a stored user can be told from a placeholder, whose
// nickname is empty.
TUserInfo StoredUser(const std::string& id, const std::string& name, int64_t updatedAt,
                     const std::string& nickname = "nick") {
  TUserInfo u;
  u.userId = id;
  u.username = name;
  u.nickname = nickname;
  u.updatedAt = updatedAt;
  return u;
}

TFriendRequest Request(int32_t direction, const std::string& target, const std::string& reason,
                       int32_t status, int32_t readStatus, int64_t timestamp) {
  TFriendRequest r;
  r.direction = direction;
  r.targetUserId = target;
  r.reason = reason;
  r.status = status;
  r.readStatus = readStatus;
  r.timestamp = timestamp;
  return r;
}

// Records the server pulls the store starts.
class UserStoreTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The hooks are in place before the database is opened, so no look-up in a test can reach the
    // protocol's own operations.
    MessageDB::SocialRefreshHooks hooks;
    hooks.refreshUserInfo = [this](const MessageDB::UserRefreshList& list) {
      refreshes_.push_back(list);
    };
    hooks.loadFriendFromRemote = [this] { ++friend_loads_; };
    hooks.syncFriendRequestUnreadStatus = [this](int64_t time) { unread_syncs_.push_back(time); };
    MessageDB::setSocialRefreshHooks(std::move(hooks));
    ASSERT_TRUE(OpenCurrent());
  }
  void TearDown() override {
    // The lambdas capture this fixture, which is destroyed after the test. Left installed, they
    // would write into a dead object at the next pull.
    MessageDB::setSocialRefreshHooks({});
    StoreTest::TearDown();
  }
  MessageDB* store() { return MessageDB::Instance(); }
  // A failing ASSERT returns from this helper alone. The test is marked as failed but goes on with
  // its next line.
  void Exec(const std::string& sql) { ASSERT_TRUE(db()->executeSql(sql)) << sql; }

  // One element per call, not per user, so the size counts the requests made.
  std::vector<MessageDB::UserRefreshList> refreshes_;
  int friend_loads_ = 0;
  // The times passed on when unread requests are cleared, in call order.
  std::vector<int64_t> unread_syncs_;
};

// ---- newer wins ----

// Each insert keeps a stored row that is newer than the incoming one and still
// reports success; the same time overwrites.
TEST_F(UserStoreTest, InsertsKeepNewerRowsAndOverwriteOnTheSameTime) {
  struct Case {
    const char* kind;  // "user", "friend", "request"
    bool stored;       // a row with time 100 and old texts exists
    int64_t incoming;
    bool succeeds;
    bool written;            // the incoming texts are stored
    const char* storedTime;  // afterwards; "" for no row
  };
  // The kinds differ for times that are not positive. A friend with -5 is refused, while a request
  // with -5 is written and keeps the stored 100. With 0 both overwrite the texts and keep 100, and
  // without a stored row the time becomes 0.
  const Case cases[] = {
      {"user", true, 50, true, false, "100"},    {"user", true, 100, true, true, "100"},
      {"user", true, 150, true, true, "150"},    {"user", false, 0, true, true, "0"},
      {"friend", true, 50, true, false, "100"},  {"friend", true, 100, true, true, "100"},
      {"friend", true, 150, true, true, "150"},  {"friend", true, 0, true, true, "100"},
      {"friend", true, -5, false, false, "100"}, {"friend", false, 0, true, true, "0"},
      {"friend", false, -1, false, false, ""},   {"request", true, 50, true, false, "100"},
      {"request", true, 100, true, true, "100"}, {"request", true, 150, true, true, "150"},
      {"request", true, 0, true, true, "100"},   {"request", true, -5, true, true, "100"},
      {"request", false, 0, true, true, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " stored:" + (c.stored ? "yes" : "no") +
                 " incoming:" + std::to_string(c.incoming));
    // The cases share one database, so each starts from empty tables. A row left by the case
    // before would count as stored.
    Exec("delete from t_user");
    Exec("delete from t_friend");
    Exec("delete from t_friend_request");
    std::string kind = c.kind;
    int64_t result = 0;
    std::string sql;
    if (kind == "user") {
      if (c.stored) {
        ASSERT_GT(store()->InsertUserInfo(StoredUser("bob", "bobby", 100, "old")), 0);
      }
      result = store()->InsertUserInfo(StoredUser("bob", "bobby", c.incoming, "new"));
      sql = "select _nickname, _update_dt from t_user";
    } else if (kind == "friend") {
      if (c.stored) {
        ASSERT_GT(store()->InsertFriend("bob", 0, 100, "old", "x"), 0);
      }
      result = store()->InsertFriend("bob", 0, c.incoming, "new", "x");
      sql = "select _alias, _update_dt from t_friend";
    } else {
      if (c.stored) {
        ASSERT_GT(store()->InsertFriendRequestOrReplace(Request(1, "bob", "old", 0, 0, 100)), 0);
      }
      result = store()->InsertFriendRequestOrReplace(Request(1, "bob", "new", 0, 0, c.incoming));
      sql = "select _reason, _update_dt from t_friend_request";
    }
    // Just the sign is compared, because a success may return 1 or a row id depending on the
    // method and the path taken.
    EXPECT_EQ(result > 0, c.succeeds) << result;
    Rows rows = Query(sql);
    if (std::string(c.storedTime).empty()) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    // This has to be an ASSERT: the lines below index the first row and would read past the end of
    // an empty result.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], c.written ? "new" : "old");
    EXPECT_EQ(rows[0][1], c.storedTime);
  }
}

TEST_F(UserStoreTest, SkippedInsertsReturnTheStoredRowId) {
  // The extra user takes the first row, so bob's id differs from the plain 1 that a written user
  // returns. Without it the test could not tell the two results apart.
  ASSERT_GT(store()->InsertUserInfo(StoredUser("x", "", 1)), 0);
  ASSERT_GT(store()->InsertUserInfo(StoredUser("bob", "", 100)), 0);
  int64_t bobId = std::stoll(QueryColumn("select _id from t_user where _uid='bob'")[0]);
  EXPECT_EQ(store()->InsertUserInfo(StoredUser("bob", "", 50)), bobId);

  // The same arrangement for friends: the first row goes to x, so bob's id is at least 2 and
  // cannot be mistaken for the lower limit of 1.
  ASSERT_GT(store()->InsertFriend("x", 0, 1, "", ""), 0);
  int64_t friendId = store()->InsertFriend("bob", 0, 100, "", "");
  EXPECT_GE(friendId, 2);
  EXPECT_EQ(store()->InsertFriend("bob", 0, 50, "", ""), friendId);
}

// ---- user names ----

TEST_F(UserStoreTest, AnAbsentUserNameIsStoredAsNull) {
  ASSERT_GT(store()->InsertUserInfo(StoredUser("bob", "", 1)), 0);
  // The second user without a name must not push out the first, which would happen if both were
  // stored as equal empty names.
  ASSERT_GT(store()->InsertUserInfo(StoredUser("carol", "", 1)), 0);
  EXPECT_EQ(QueryColumn("select _uid from t_user where _username is null order by _uid"),
            (std::vector<std::string>{"bob", "carol"}));
  EXPECT_EQ(store()->getUserInfo("bob", "", false).username, "");
}

TEST_F(UserStoreTest, TwoUsersWithOneUserNameBothSurvive) {
  TUserInfo bob = StoredUser("bob", "sam", 10, "Bob");
  bob.mobile = "555";
  ASSERT_GT(store()->InsertUserInfo(bob), 0);
  std::string bobId = QueryColumn("select _id from t_user where _uid='bob'")[0];
  // Carol's time is older than bob's, 5 against 10, and she still takes the name. Times are
  // compared between records of one user, not across users.
  ASSERT_GT(store()->InsertUserInfo(StoredUser("carol", "sam", 5, "Carol")), 0);
  std::string carolId = QueryColumn("select _id from t_user where _uid='carol'")[0];
  // The name moved to carol; bob keeps his row and everything else.
  EXPECT_EQ(Query("select _id, _uid, _username, _nickname, _mobile from t_user order by _uid"),
            (Rows{{bobId, "bob", "", "Bob", "555"}, {carolId, "carol", "sam", "Carol", ""}}));
  // Query shows NULL as an empty string, so the comparison above cannot tell the two apart. This
  // count proves that the released name really is NULL.
  EXPECT_EQ(QueryColumn("select count(*) from t_user where _username is null"),
            (std::vector<std::string>{"1"}));

  // Taking the name back updates bob's own row in place.
  ASSERT_GT(store()->InsertUserInfo(StoredUser("bob", "sam", 20, "Bob2")), 0);
  EXPECT_EQ(Query("select _id, _username, _nickname from t_user where _uid='bob'"),
            (Rows{{bobId, "sam", "Bob2"}}));
  EXPECT_EQ(store()->getUserInfo("carol", "", false).nickname, "Carol");
  // The name moved back to bob, so carol is now the one without it, while her row and nickname
  // remain.
  EXPECT_EQ(store()->getUserInfo("carol", "", false).username, "");
}

TEST_F(UserStoreTest, AUserInsertJoinsTheCallersTransaction) {
  ASSERT_GT(store()->InsertUserInfo(StoredUser("bob", "sam", 1)), 0);
  ASSERT_TRUE(db()->BeginTransaction());
  ASSERT_GT(store()->InsertUserInfo(StoredUser("carol", "sam", 1)), 0);
  // The insert committed its own part without ending the transaction that the test opened.
  ASSERT_TRUE(db()->IsInTransaction());
  db()->RollbackTransaction();
  // The rollback undoes both steps of the insert: carol's row is gone and bob has his user name
  // back.
  EXPECT_EQ(Query("select _uid, _username from t_user"), (Rows{{"bob", "sam"}}));
}

TEST_F(UserStoreTest, AllUserFieldsRoundTrip) {
  TUserInfo u;
  u.userId = "bob";
  u.username = "bobby";
  u.nickname = "Bob";
  u.avatar = "a.png";
  u.gender = 2;
  u.mobile = "555";
  u.email = "b@x";
  u.address = "street";
  u.company = "co";
  u.social = "soc";
  u.extra = "{}";
  u.userType = 3;
  // Any non-zero value will do here; it is expected back as 1, both from the getter and in the
  // table.
  u.verified = 7;
  // The time needs more than 32 bits, so a narrowing bind or read would show.
  u.updatedAt = 1234567890123;
  ASSERT_GT(store()->InsertUserInfo(u), 0);
  TUserInfo got = store()->getUserInfo("bob", "", false);
  EXPECT_EQ(got.userId, "bob");
  EXPECT_EQ(got.username, "bobby");
  EXPECT_EQ(got.nickname, "Bob");
  EXPECT_EQ(got.avatar, "a.png");
  EXPECT_EQ(got.gender, 2);
  EXPECT_EQ(got.mobile, "555");
  EXPECT_EQ(got.email, "b@x");
  EXPECT_EQ(got.address, "street");
  EXPECT_EQ(got.company, "co");
  EXPECT_EQ(got.social, "soc");
  EXPECT_EQ(got.extra, "{}");
  EXPECT_EQ(got.userType, 3);
  EXPECT_EQ(got.verified, 1);
  EXPECT_EQ(got.updatedAt, 1234567890123);
  EXPECT_EQ(QueryColumn("select _verified from t_user"), (std::vector<std::string>{"1"}));
  // A record without a user id is refused with 0, whatever its other fields hold.
  EXPECT_EQ(store()->InsertUserInfo(StoredUser("", "x", 1)), 0);
}

// ---- look-ups ----

TEST_F(UserStoreTest, GetUserInfoReturnsTheStoredStateAndAsksTheServerWhenNeeded) {
  ASSERT_GT(store()->InsertUserInfo(StoredUser("bob", "", 77, "Bob")), 0);

  EXPECT_EQ(store()->getUserInfo("bob", "", false).nickname, "Bob");
  EXPECT_TRUE(refreshes_.empty());

  EXPECT_EQ(store()->getUserInfo("bob", "", true).nickname, "Bob");
  ASSERT_EQ(refreshes_.size(), 1u);
  // The request carries the stored time 77, not 0, because the user is known.
  EXPECT_EQ(refreshes_[0], (MessageDB::UserRefreshList{{"bob", 77}}));

  TUserInfo unknown = store()->getUserInfo("zed", "", false);
  // A single look-up that misses returns an empty record without even the id, unlike GetUserInfos,
  // which fills the id into its placeholders.
  EXPECT_EQ(unknown.userId, "");
  EXPECT_EQ(unknown.updatedAt, 0);
  ASSERT_EQ(refreshes_.size(), 2u);
  EXPECT_EQ(refreshes_[1], (MessageDB::UserRefreshList{{"zed", 0}}));
}

TEST_F(UserStoreTest, GetUserInfoReadsFriendAndGroupAliases) {
  ASSERT_GT(store()->InsertUserInfo(StoredUser("bob", "", 1)), 0);
  ASSERT_GT(store()->InsertUserInfo(StoredUser("carol", "", 1)), 0);
  // State 2 is the blacklisted one, so this also shows that the alias is read whatever the friend
  // state.
  ASSERT_GT(store()->InsertFriend("bob", 2, 1, "blocked bob", ""), 0);
  Exec("insert into t_group_member(_gid,_mid,_alias,_type) values('g1','bob','bob in g1',0)");
  // Type 4 is the member type that the query leaves out. Carol must still be found through g1,
  // with an empty group alias.
  Exec("insert into t_group_member(_gid,_mid,_alias,_type) values('g1','carol','gone',4)");
  Exec("insert into t_group_member(_gid,_mid,_alias,_type) values('g2','carol','carol g2',0)");

  TUserInfo bob = store()->getUserInfo("bob", "g1", false);
  EXPECT_EQ(bob.friendAlias, "blocked bob");
  EXPECT_EQ(bob.groupAlias, "bob in g1");
  EXPECT_EQ(store()->getUserInfo("bob", "", false).groupAlias, "");
  EXPECT_EQ(store()->getUserInfo("carol", "g1", false).groupAlias, "");
  EXPECT_EQ(store()->getUserInfo("carol", "g2", false).groupAlias, "carol g2");

  std::vector<TUserInfo> both = store()->GetUserInfos({"bob", "carol"}, "g1");
  ASSERT_EQ(both.size(), 2u);
  // The order of stored users is up to the engine, so the expected alias is chosen by id and not
  // by position.
  for (const TUserInfo& u : both) {
    EXPECT_EQ(u.groupAlias, u.userId == "bob" ? "bob in g1" : "");
  }
  // All the users were stored and no refresh was asked for, so the server is left alone.
  EXPECT_TRUE(refreshes_.empty());
}

TEST_F(UserStoreTest, SixHundredUnknownIdsGivePlaceholdersAndOneRefreshOfTheFirst500) {
  std::vector<std::string> ids;
  for (int i = 0; i < 600; ++i) ids.push_back("u" + std::to_string(i));
  std::vector<TUserInfo> users = store()->GetUserInfos(ids, "");
  ASSERT_EQ(users.size(), 600u);
  for (size_t i = 0; i < users.size(); ++i) {
    // With no stored user in the list, the result is nothing but placeholders, and these follow
    // the request order.
    EXPECT_EQ(users[i].userId, ids[i]);
    EXPECT_EQ(users[i].nickname, "");
    EXPECT_EQ(users[i].updatedAt, 0);
  }
  ASSERT_EQ(refreshes_.size(), 1u);
  // The limit cuts the server request to 500 entries, while the result above still has all 600.
  ASSERT_EQ(refreshes_[0].size(), 500u);
  for (size_t i = 0; i < 500; ++i) {
    EXPECT_EQ(refreshes_[0][i], (std::pair<std::string, int64_t>(ids[i], 0)));
  }
}

TEST_F(UserStoreTest, GetUserInfosListsStoredUsersOnceThenEveryMissingId) {
  ASSERT_GT(store()->InsertUserInfo(StoredUser("bob", "", 1, "Bob")), 0);
  ASSERT_GT(store()->InsertUserInfo(StoredUser("carol", "", 1, "Carol")), 0);
  std::vector<TUserInfo> users = store()->GetUserInfos({"x", "bob", "y", "bob", "x", "carol"}, "");
  std::vector<std::string> got;
  for (const TUserInfo& u : users) got.push_back(u.userId + ":" + u.nickname);
  // Bob is asked for twice but listed once, since his row is read once. x is missing and asked for
  // twice, so it gets two placeholders, placed around y as in the request.
  EXPECT_EQ(got, (std::vector<std::string>{"bob:Bob", "carol:Carol", "x:", "y:", "x:"}));
  ASSERT_EQ(refreshes_.size(), 1u);
  // The repeated x is sent twice as well; the refresh list is not reduced to distinct ids.
  EXPECT_EQ(refreshes_[0], (MessageDB::UserRefreshList{{"x", 0}, {"y", 0}, {"x", 0}}));

  // Clearing the record lets the last check cover just the two calls that follow: a list of stored
  // users and an empty list, neither of which needs the server.
  refreshes_.clear();
  EXPECT_EQ(store()->GetUserInfos({"bob", "carol"}, "").size(), 2u);
  EXPECT_TRUE(store()->GetUserInfos({}, "").empty());
  EXPECT_TRUE(refreshes_.empty());
}

// A list longer than the engine binds at once still finds the stored users.
TEST_F(UserStoreTest, GetUserInfosReadsListsLongerThanOneStatementBinds) {
  std::vector<std::string> ids;
  // The 1250 inserts join this transaction. Without it each would commit on its own, which is slow
  // in SQLite.
  ASSERT_TRUE(db()->BeginTransaction());
  for (int i = 0; i < 2500; ++i) {
    ids.push_back("u" + std::to_string(i));
    // Even numbers are stored and odd ones are missing, so both kinds occur in every piece of the
    // list.
    if (i % 2 == 0) {
      ASSERT_GT(store()->InsertUserInfo(StoredUser(ids.back(), "", 1)), 0);
    }
  }
  ASSERT_TRUE(db()->CommitTransaction());
  // The group id takes up a parameter in each statement, so this also covers the smaller piece
  // size. No member of g1 exists, and the users must be found all the same.
  std::vector<TUserInfo> users = store()->GetUserInfos(ids, "g1");
  ASSERT_EQ(users.size(), 2500u);
  // Stored users from all pieces come before the first placeholder, so the first 1250 entries
  // carry the default nickname and the other 1250 have none.
  for (size_t i = 0; i < 1250; ++i) EXPECT_EQ(users[i].nickname, "nick") << i;
  for (size_t i = 1250; i < 2500; ++i) EXPECT_EQ(users[i].nickname, "") << i;
  ASSERT_EQ(refreshes_.size(), 1u);
  EXPECT_EQ(refreshes_[0].size(), 500u);
  // u0 is stored, so u1 is the first missing id and leads the request.
  EXPECT_EQ(refreshes_[0][0].first, "u1");
}

// ---- own profile ----

TEST_F(UserStoreTest, UpdateMyInfoChangesOnlyTheAccountsRow) {
  ASSERT_GT(store()->InsertUserInfo(StoredUser("alice", "", 40, "Alice")), 0);
  ASSERT_GT(store()->InsertUserInfo(StoredUser("bob", "", 40, "Bob")), 0);

  // Neither 9 nor -1 names a column, so nothing is left to update and the result is 0, not an
  // error.
  EXPECT_EQ(store()->UpdateMyInfo({{9, "x"}, {-1, "y"}}), 0);
  EXPECT_EQ(store()->UpdateMyInfo({}), 0);

  EXPECT_EQ(store()->UpdateMyInfo({{MessageDB::kModifyNickname, "Al"},
                                   {42, "ignored"},
                                   {MessageDB::kModifyGender, "2"},
                                   {MessageDB::kModifyExtra, "{\"a\":1}"}}),
            1);
  // Alice is the account's own user, so bob's row must stay as it was. typeof shows that the
  // gender text "2" was stored as a number, and the time stays at 40 because an own edit does not
  // change it.
  EXPECT_EQ(Query("select _uid, _nickname, _gender, typeof(_gender), _extra, _update_dt from "
                  "t_user order by _uid"),
            (Rows{{"alice", "Al", "2", "integer", "{\"a\":1}", "40"},
                  {"bob", "Bob", "0", "integer", "", "40"}}));

  // "  -7x" skips the blanks, takes the sign and stops at x. "abc" and the empty text have no
  // leading digits and give 0, and eleven nines are cut to the largest 32-bit value.
  const std::pair<std::string, std::string> genders[] = {
      {"  -7x", "-7"}, {"+3", "3"}, {"abc", "0"}, {"", "0"}, {"99999999999", "2147483647"}};
  for (const auto& [text, stored] : genders) {
    SCOPED_TRACE(text);
    EXPECT_EQ(store()->UpdateMyInfo({{MessageDB::kModifyGender, text}}), 1);
    EXPECT_EQ(QueryColumn("select _gender from t_user where _uid='alice'"),
              (std::vector<std::string>{stored}));
  }
  // The later of two entries for one column wins.
  EXPECT_EQ(
      store()->UpdateMyInfo({{MessageDB::kModifyMobile, "1"}, {MessageDB::kModifyMobile, "2"}}), 1);
  EXPECT_EQ(QueryColumn("select _mobile from t_user where _uid='alice'"),
            (std::vector<std::string>{"2"}));
}

// ---- friends ----

TEST_F(UserStoreTest, FriendStatesListsAndTexts) {
  // State 0 is a friend and 2 is blacklisted. Dave's state 1 is neither, so he must be missing
  // from both lists.
  ASSERT_GT(store()->InsertFriend("bob", 0, 10, "Bobby", "e1"), 0);
  ASSERT_GT(store()->InsertFriend("carol", 2, 20, "", "e2"), 0);
  ASSERT_GT(store()->InsertFriend("dave", 1, 30, "Dave", ""), 0);

  EXPECT_TRUE(store()->IsMyFriend("bob"));
  EXPECT_FALSE(store()->IsMyFriend("carol"));
  EXPECT_FALSE(store()->IsMyFriend("dave"));
  EXPECT_TRUE(store()->IsBlackListed("carol"));
  EXPECT_FALSE(store()->IsBlackListed("bob"));
  EXPECT_EQ(store()->GetFriendAlias("bob"), "Bobby");
  EXPECT_EQ(store()->GetFriendExtra("carol"), "e2");
  EXPECT_EQ(store()->GetFriendAlias("nobody"), "");
  // The head covers all states: the 30 comes from dave, who is not a friend.
  EXPECT_EQ(store()->GetFriendHead(), 30);

  EXPECT_EQ(store()->GetMyFriendList(false), (std::vector<std::string>{"bob"}));
  EXPECT_EQ(store()->GetBlackList(false), (std::vector<std::string>{"carol"}));
  // Both lists had entries and no refresh was asked for, so no pull has started yet.
  EXPECT_EQ(friend_loads_, 0);
  EXPECT_EQ(store()->GetMyFriendList(true), (std::vector<std::string>{"bob"}));
  EXPECT_EQ(friend_loads_, 1);

  EXPECT_TRUE(store()->DeleteFriend("bob"));
  // The second delete finds no row and still reports success. An empty id is refused.
  EXPECT_TRUE(store()->DeleteFriend("bob"));
  EXPECT_FALSE(store()->DeleteFriend(""));
  // Bob was the one friend, so the list is now empty, and that alone starts a pull without a
  // refresh.
  EXPECT_TRUE(store()->GetMyFriendList(false).empty());
  EXPECT_EQ(friend_loads_, 2);
  EXPECT_TRUE(store()->DeleteFriend("carol"));
  EXPECT_TRUE(store()->GetBlackList(false).empty());
  EXPECT_EQ(friend_loads_, 3);
}

TEST_F(UserStoreTest, AFriendRowIsOnePerUser) {
  ASSERT_GT(store()->InsertFriend("bob", 0, 10, "a", "e"), 0);
  // The second insert has no time of its own, so it changes the state and alias but keeps the time
  // 10.
  ASSERT_GT(store()->InsertFriend("bob", 2, 0, "b", "e"), 0);
  EXPECT_EQ(Query("select _friend_uid, _state, _update_dt, _alias from t_friend"),
            (Rows{{"bob", "2", "10", "b"}}));
  EXPECT_EQ(store()->GetFriendHead(), 10);
  Exec("delete from t_friend");
  // An empty table gives 0 and not an error.
  EXPECT_EQ(store()->GetFriendHead(), 0);
}

// ---- friend requests ----

TEST_F(UserStoreTest, FriendRequestChangeDetection) {
  ASSERT_GT(store()->InsertFriendRequestOrReplace(Request(1, "bob", "hi", 0, 0, 100)), 0);
  struct Case {
    TFriendRequest incoming;
    bool changed;
  };
  // The request with time 99 differs in every text and status but is older than the stored row, so
  // it is no change. The one with 101 differs in its time alone, and that is enough. Direction 0
  // and carol have no row, which counts as changed.
  const Case cases[] = {
      {Request(1, "bob", "hi", 0, 0, 100), false}, {Request(1, "bob", "Hi", 0, 0, 100), true},
      {Request(1, "bob", "hi", 1, 0, 100), true},  {Request(1, "bob", "hi", 0, 1, 100), true},
      {Request(1, "bob", "hi", 0, 0, 101), true},  {Request(1, "bob", "other", 1, 1, 99), false},
      {Request(0, "bob", "hi", 0, 0, 100), true},  {Request(1, "carol", "hi", 0, 0, 100), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.incoming.direction) + c.incoming.targetUserId +
                 c.incoming.reason + std::to_string(c.incoming.timestamp));
    EXPECT_EQ(store()->IsFriendRequestChanged(c.incoming), c.changed);
  }
}

TEST_F(UserStoreTest, FriendRequestsByDirectionNewestRowFirst) {
  ASSERT_GT(store()->InsertFriendRequestOrReplace(Request(1, "bob", "b", 0, 0, 300)), 0);
  ASSERT_GT(store()->InsertFriendRequestOrReplace(Request(1, "carol", "c", 1, 1, 100)), 0);
  ASSERT_GT(store()->InsertFriendRequestOrReplace(Request(0, "dave", "d", 0, 0, 200)), 0);
  // Replacing bob's request makes it the newest row.
  ASSERT_GT(store()->InsertFriendRequestOrReplace(Request(1, "bob", "b2", 0, 0, 400)), 0);

  std::vector<TFriendRequest> received = store()->GetFriendRequests(1);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].targetUserId, "bob");
  EXPECT_EQ(received[0].reason, "b2");
  EXPECT_EQ(received[0].timestamp, 400);
  // Carol's row was written after bob's first one, yet she comes second, because replacing bob's
  // request gave it a new row id.
  EXPECT_EQ(received[1].targetUserId, "carol");
  EXPECT_EQ(received[1].status, 1);
  EXPECT_EQ(received[1].readStatus, 1);
  for (const TFriendRequest& r : received) EXPECT_EQ(r.direction, 1);
  std::vector<TFriendRequest> sent = store()->GetFriendRequests(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].direction, 0);
  EXPECT_EQ(sent[0].targetUserId, "dave");
  // The head is the highest time over both directions.
  EXPECT_EQ(store()->GetFriendRequestHead(), 400);
}

TEST_F(UserStoreTest, UnreadFriendRequestsAndTheirClearing) {
  EXPECT_EQ(store()->UnreadFriendRequest(), 0);
  // 0 means that nothing is unread; -1 is kept for a closed database, as the last test checks.
  EXPECT_EQ(store()->GetUnreadFriendRequestMaxDt(), 0);
  EXPECT_TRUE(store()->ClearUnreadFriendRequestStatus());
  EXPECT_TRUE(unread_syncs_.empty());

  ASSERT_GT(store()->InsertFriendRequestOrReplace(Request(1, "bob", "", 0, 0, 300)), 0);
  ASSERT_GT(store()->InsertFriendRequestOrReplace(Request(1, "carol", "", 0, 0, 200)), 0);
  // Dave's request is already read and erin's has the other direction. Both have later times than
  // 300, so they would show up in the maximum if the condition let them through.
  ASSERT_GT(store()->InsertFriendRequestOrReplace(Request(1, "dave", "", 0, 1, 900)), 0);
  ASSERT_GT(store()->InsertFriendRequestOrReplace(Request(0, "erin", "", 0, 0, 800)), 0);
  EXPECT_EQ(store()->UnreadFriendRequest(), 2);
  EXPECT_EQ(store()->GetUnreadFriendRequestMaxDt(), 300);

  EXPECT_TRUE(store()->ClearUnreadFriendRequestStatus());
  EXPECT_EQ(unread_syncs_, (std::vector<int64_t>{300}));
  EXPECT_EQ(store()->UnreadFriendRequest(), 0);
  // Erin's row stays at 0, because clearing touches received requests alone.
  EXPECT_EQ(Query("select _target_user_id, _read_status from t_friend_request order by _id"),
            (Rows{{"bob", "1"}, {"carol", "1"}, {"dave", "1"}, {"erin", "0"}}));
  EXPECT_TRUE(store()->ClearUnreadFriendRequestStatus());
  // The second clearing finds nothing unread, so it succeeds without telling the server again.
  EXPECT_EQ(unread_syncs_.size(), 1u);
}

// ---- closed database ----

TEST_F(UserStoreTest, AClosedDatabaseGivesEmptyResultsAndAsksNothing) {
  ASSERT_GT(store()->InsertUserInfo(StoredUser("bob", "", 1)), 0);
  ASSERT_GT(store()->InsertFriendRequestOrReplace(Request(1, "bob", "", 0, 0, 5)), 0);
  // The rows are stored before closing, so the empty results below come from the closed database
  // and not from missing data.
  db()->closeDB();

  EXPECT_EQ(store()->getUserInfo("bob", "", true).userId, "");
  EXPECT_TRUE(store()->GetUserInfos({"bob", "x"}, "").empty());
  EXPECT_EQ(store()->InsertUserInfo(StoredUser("carol", "", 1)), 0);
  // The entry has a known type, so the call gets as far as the database check and returns -1. With
  // unknown types it would return 0.
  EXPECT_EQ(store()->UpdateMyInfo({{MessageDB::kModifyNickname, "x"}}), -1);
  EXPECT_FALSE(store()->IsMyFriend("bob"));
  EXPECT_FALSE(store()->IsBlackListed("bob"));
  EXPECT_TRUE(store()->GetMyFriendList(true).empty());
  EXPECT_TRUE(store()->GetBlackList(true).empty());
  EXPECT_EQ(store()->GetFriendAlias("bob"), "");
  EXPECT_EQ(store()->InsertFriend("bob", 0, 1, "", ""), 0);
  EXPECT_FALSE(store()->DeleteFriend("bob"));
  EXPECT_EQ(store()->GetFriendHead(), 0);
  EXPECT_EQ(store()->GetFriendRequestHead(), 0);
  EXPECT_EQ(store()->InsertFriendRequestOrReplace(Request(1, "x", "", 0, 0, 1)), 0);
  // On an open database a request without a stored row counts as changed; here the closed database
  // is checked first.
  EXPECT_FALSE(store()->IsFriendRequestChanged(Request(1, "x", "", 0, 0, 1)));
  EXPECT_TRUE(store()->GetFriendRequests(1).empty());
  EXPECT_EQ(store()->UnreadFriendRequest(), 0);
  EXPECT_EQ(store()->GetUnreadFriendRequestMaxDt(), -1);
  EXPECT_FALSE(store()->ClearUnreadFriendRequestStatus());

  // Several calls above asked for a refresh or missed their row, and still none of the three hooks
  // may have run.
  EXPECT_TRUE(refreshes_.empty());
  EXPECT_EQ(friend_loads_, 0);
  EXPECT_TRUE(unread_syncs_.empty());
}

}  // namespace
}  // namespace core::stn
