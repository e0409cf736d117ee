/*
 * Runs the group side of MessageDB against a real database opened by the StoreTest base, with the
 * network replaced by a fake transport. A typical test writes through the store, reads back
 * through the store or with raw SQL, then checks which pulls the reads started. Pulls are decoded
 * from the requests recorded by the transport, and a test that needs an answer supplies it by
 * request index, counted from 0 in start order. StnCallBack, BusinessState and the database are
 * singletons shared between tests, so SetUp must put them in a known state and TearDown must
 * unhook what belongs to the fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/proto/src/Proto/protocol_group.h"
#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "core/proto/src/db/t_get_group_info_callback.h"
#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/im_records_pb.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_transport.h"

namespace core::stn {
namespace {

using testing::Query;
using testing::QueryColumn;
using testing::Rows;
using testing::StoreTest;

// Fills the fields that ExpectSameGroup compares with nonempty, nonzero values, so a column lost
// on the way in or out shows up against a default. The avatar and owner are derived from the id,
// which makes a mix-up between two groups visible.
TGroupInfo Group(const std::string& id, const std::string& name, int64_t updatedAt) {
  TGroupInfo g;
  g.groupId = id;
  g.name = name;
  g.avatar = "avatar-" + id;
  g.ownerUserId = "owner-" + id;
  g.groupType = 2;
  g.extra = "{\"k\":1}";
  g.memberCount = 7;
  g.updatedAt = updatedAt;
  g.mute = 1;
  g.joinType = 2;
  g.privateChat = 1;
  g.searchable = 1;
  g.historyMessageState = 1;
  g.maxMemberCount = 500;
  return g;
}

// The alias is derived from the user id, so "bob" gets "alias-bob"; tests rely on that to tell an
// untouched row from an overwritten one.
TGroupMember Member(const std::string& gid, const std::string& mid, int32_t type,
                    int64_t updatedAt) {
  TGroupMember m;
  m.groupId = gid;
  m.memberUserId = mid;
  m.alias = "alias-" + mid;
  m.memberType = type;
  m.muted = 0;
  m.updatedAt = updatedAt;
  m.createdAt = 11;
  m.extra = "{\"e\":1}";
  m.invitedByUserId = "inviter";
  return m;
}

// Keeps the order in which the store returned the members, so comparisons against it check order
// as well as content.
std::vector<std::string> Ids(const std::vector<TGroupMember>& members) {
  std::vector<std::string> ids;
  for (const auto& m : members) ids.push_back(m.memberUserId);
  return ids;
}

using PullArgs = std::vector<std::pair<std::string, int64_t>>;

// What reached the bridge's group event interface through the hub.
class GroupEvents : public GetGroupInfoCallback {
 public:
  // Each call is kept as its own list, so a test can tell one report of two groups from two
  // reports of one group.
  void onSuccess(const std::vector<TGroupInfo>& groupInfos) override {
    successes.push_back(groupInfos);
  }
  void onFailure(int errorCode) override { failures.push_back(errorCode); }

  std::vector<std::vector<TGroupInfo>> successes;
  std::vector<int> failures;
};

// The pulls the store starts go out through a fake transport; the test reads
// what they ask for and answers them itself.
class GroupStoreTest : public StoreTest {
 protected:
  // The events receiver is registered before the transport exists, so no pull can finish without
  // it. A failed OpenCurrent returns from here early and the test body is skipped, but TearDown
  // still runs, with transport_ null.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    BusinessState::Instance().Reset();
    StnCallBack::Instance()->SetGetGroupInfoCallback(&events_);
    transport_ = std::make_unique<qtest::FakeTransport>(*StnCallBack::Instance());
  }
  void TearDown() override {
    transport_.reset();  // ends the pulls still open, which report to events_
    // events_ dies with the fixture while StnCallBack lives on, so the pointer must be cleared
    // here or it would dangle into the next test. It has to come after the transport reset, which
    // still reports through it.
    StnCallBack::Instance()->SetGetGroupInfoCallback(nullptr);
    StoreTest::TearDown();
  }
  MessageDB* store() { return MessageDB::Instance(); }
  // (group id, known update time) of every group pull, in start order.
  std::vector<PullArgs> GroupPulls() { return Pulls(kTopicPullGroupInfo); }
  // A member pull names one group, so its argument list has exactly one pair and the first pair is
  // the whole request.
  PullArgs MemberPulls() {
    PullArgs out;
    for (const PullArgs& pull : Pulls(kTopicPullGroupMember)) out.push_back(pull.at(0));
    return out;
  }
  // Reads the raw row past the store. The position of a column in this SELECT is its index in the
  // result: 0 is _uid, 7 is _update_dt and 13 is _max_member_count. The modification test
  // addresses columns by these indexes, so the order must not change on its own.
  Rows GroupRow(const std::string& id) {
    return Query(
        "SELECT _uid,_name,_avatar,_owner,_type,_extra,_member_count,_update_dt,_mute,_join_type,"
        "_private_chat,_searchable,_history_message_state,_max_member_count FROM t_group WHERE "
        "_uid='" +
        id + "'");
  }

  GroupEvents events_;
  std::unique_ptr<qtest::FakeTransport> transport_;

 private:
  // Goes through all requests started so far, not just those since the last call, so expected
  // lists grow as a test proceeds. Requests for other topics are skipped without being decoded.
  std::vector<PullArgs> Pulls(const std::string& topic) {
    std::vector<PullArgs> pulls;
    for (size_t i = 0; i < transport_->started_count(); ++i) {
      qtest::FakeTransport::Request sent = transport_->Req2Buf(i);
      if (sent.body != topic) continue;
      PullArgs args;
      if (topic == kTopicPullGroupInfo) {
        // Group info pulls use the same request type as user pulls: the group id travels in
        // user_id. One pull can ask for several groups, which is why a pull is a list of pairs.
        PullUserRequest request;
        // This is EXPECT and not ASSERT because gtest allows fatal assertions only in functions
        // that return void.
        EXPECT_TRUE(request.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
        for (const UserRequest& r : request.requests)
          args.push_back({r.user_id, r.known_updated_at});
      } else {
        PullGroupMemberRequest request;
        EXPECT_TRUE(request.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
        args.push_back({request.group_id, request.known_version});
      }
      pulls.push_back(args);
    }
    return pulls;
  }
};

// Compares field by field with EXPECT, so one run lists all the fields that differ instead of
// stopping at the first.
void ExpectSameGroup(const TGroupInfo& got, const TGroupInfo& want) {
  EXPECT_EQ(got.groupId, want.groupId);
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.avatar, want.avatar);
  EXPECT_EQ(got.ownerUserId, want.ownerUserId);
  EXPECT_EQ(got.groupType, want.groupType);
  EXPECT_EQ(got.extra, want.extra);
  EXPECT_EQ(got.memberCount, want.memberCount);
  EXPECT_EQ(got.updatedAt, want.updatedAt);
  EXPECT_EQ(got.mute, want.mute);
  EXPECT_EQ(got.joinType, want.joinType);
  EXPECT_EQ(got.privateChat, want.privateChat);
  EXPECT_EQ(got.searchable, want.searchable);
  EXPECT_EQ(got.historyMessageState, want.historyMessageState);
  EXPECT_EQ(got.maxMemberCount, want.maxMemberCount);
}

void ExpectSameMember(const TGroupMember& got, const TGroupMember& want) {
  EXPECT_EQ(got.groupId, want.groupId);
  EXPECT_EQ(got.memberUserId, want.memberUserId);
  EXPECT_EQ(got.alias, want.alias);
  EXPECT_EQ(got.memberType, want.memberType);
  EXPECT_EQ(got.muted, want.muted);
  EXPECT_EQ(got.updatedAt, want.updatedAt);
  EXPECT_EQ(got.createdAt, want.createdAt);
  EXPECT_EQ(got.extra, want.extra);
  EXPECT_EQ(got.invitedByUserId, want.invitedByUserId);
}

// An empty groupId is how the store says "not found". The pull starts although the refresh
// argument is false, because there is nothing local to show, and its known time is 0.
TEST_F(GroupStoreTest, UnknownGroupIsEmptyAndPulledFromTheStart) {
  TGroupInfo got = store()->GetGroupInfo("g1", false);
  EXPECT_TRUE(got.groupId.empty());
  EXPECT_EQ(got.updatedAt, 0);
  EXPECT_EQ(GroupPulls(), (std::vector<PullArgs>{{{"g1", 0}}}));
}

TEST_F(GroupStoreTest, StoredGroupReadsBackAndIsPulledOnlyWhenAskedFor) {
  TGroupInfo group = Group("g1", "Team", 5000);
  ASSERT_EQ(store()->InsertGroupInfo(group), 1);

  ExpectSameGroup(store()->GetGroupInfo("g1", false), group);
  // Checked between the two reads, so the pull found below can only come from the call that passes
  // true.
  EXPECT_EQ(transport_->started_count(), 0u);

  // The pull asks for what is newer than just below the stored time.
  ExpectSameGroup(store()->GetGroupInfo("g1", true), group);
  EXPECT_EQ(GroupPulls(), (std::vector<PullArgs>{{{"g1", 4999}}}));
}

// Read at once, a list of groups gives what each read alone would: the
// stored ones whole, in the list's order (repeats included), and an empty
// info for one not stored, which is pulled once.
TEST_F(GroupStoreTest, GroupsReadAtOnceComeInTheListsOrderWithTheUnknownOnesPulled) {
  // The two groups differ in name, avatar, time and member limit, so a row returned in the wrong
  // position fails the comparison.
  TGroupInfo team = Group("g1", "Team", 5000);
  TGroupInfo club = Group("g2", "Club", 7000);
  club.avatar = "http://a.test/club.png";
  club.mute = 1;
  club.maxMemberCount = 200;
  ASSERT_GT(store()->InsertGroupInfo(team), 0);
  ASSERT_GT(store()->InsertGroupInfo(club), 0);

  // Five ids with two repeats: the result must have five entries, not three, since callers can
  // match it to their list by position.
  std::vector<TGroupInfo> got = store()->GetGroupInfos({"g2", "nobody", "g1", "g2", "nobody"});
  ASSERT_EQ(got.size(), 5u);
  ExpectSameGroup(got[0], club);
  EXPECT_TRUE(got[1].groupId.empty());
  EXPECT_EQ(got[1].updatedAt, 0);
  ExpectSameGroup(got[2], team);
  ExpectSameGroup(got[3], club);
  EXPECT_TRUE(got[4].groupId.empty());
  // "nobody" is listed twice but appears in one pull with one pair, and the stored g1 and g2 are
  // not asked for.
  EXPECT_EQ(GroupPulls(), (std::vector<PullArgs>{{{"nobody", 0}}}));
  EXPECT_TRUE(store()->GetGroupInfos({}).empty());
}

// The rows are stored before closing, so the empty results come from the closed database and not
// from missing data. The reads cover both cases that would otherwise start a pull: a known group
// with refresh asked for, and an unknown one without.
TEST_F(GroupStoreTest, ClosedDatabaseGivesEmptyResultsAndStartsNoPull) {
  ASSERT_EQ(store()->InsertGroupInfo(Group("g1", "Team", 1)), 1);
  ASSERT_TRUE(store()->InsertGroupMember({Member("g1", "bob", 0, 1)}));
  db()->closeDB();
  EXPECT_TRUE(store()->GetGroupInfo("g1", true).groupId.empty());
  EXPECT_TRUE(store()->GetGroupInfo("g2", false).groupId.empty());
  EXPECT_TRUE(store()->GetGroupMembers("g1", true).empty());
  EXPECT_TRUE(store()->GetGroupMembers("g2", false).empty());
  EXPECT_EQ(transport_->started_count(), 0u);
  // The write calls report the closed database by their return value: -1 from InsertGroupInfo and
  // false from the others.
  EXPECT_EQ(store()->InsertGroupInfo(Group("g2", "x", 1)), -1);
  EXPECT_FALSE(store()->UpdateGroupInfo("g1", 0, "y"));
  EXPECT_TRUE(store()->GetGroupMember("g1", "bob").memberUserId.empty());
  EXPECT_FALSE(store()->InsertGroupMember({Member("g1", "carol", 0, 1)}));
  EXPECT_FALSE(store()->RemoveGroupAndMembers("g1"));
}

TEST_F(GroupStoreTest, NewerStoredGroupIsKeptAndEqualOrOlderIsReplaced) {
  // A group without an id is refused with -1. The row count of 1 at the end of the test also shows
  // that it left nothing behind.
  EXPECT_EQ(store()->InsertGroupInfo(Group("", "nameless", 1)), -1);
  ASSERT_EQ(store()->InsertGroupInfo(Group("g1", "v100", 100)), 1);
  // Taken before the older write, so the value expected from that write is the id of the row that
  // was already there.
  std::string storedId = QueryColumn("SELECT _id FROM t_group WHERE _uid='g1'").at(0);

  // Older: skipped, reported with the stored row's id.
  EXPECT_EQ(store()->InsertGroupInfo(Group("g1", "v50", 50)), std::stoll(storedId));
  EXPECT_EQ(store()->GetGroupInfo("g1", false).name, "v100");

  // Equal time overwrites, and so does a newer one.
  EXPECT_EQ(store()->InsertGroupInfo(Group("g1", "v100b", 100)), 1);
  EXPECT_EQ(store()->GetGroupInfo("g1", false).name, "v100b");
  EXPECT_EQ(store()->InsertGroupInfo(Group("g1", "v200", 200)), 1);
  EXPECT_EQ(store()->GetGroupInfo("g1", false).name, "v200");
  // Three accepted writes and one skipped one still leave a single row: a group is replaced, not
  // added again.
  EXPECT_EQ(QueryColumn("SELECT COUNT(*) FROM t_group"), std::vector<std::string>{"1"});
}

TEST_F(GroupStoreTest, EachModificationTypeChangesOnlyItsColumn) {
  struct Case {
    int32_t type;
    std::string value;
    int column;  // index in GroupRow
    std::string stored;
  };
  // Types 0 to 2 store the text as it is, an empty one included. Types 3 to 8 parse a 32-bit
  // integer and store its plain form: " -12" becomes -12 and "+7" becomes 7, so a leading space
  // and a sign are accepted. The last two values are the limits of the range.
  const Case cases[] = {
      {0, "Renamed", 1, "Renamed"},
      {1, "http://127.0.0.1/a.png", 2, "http://127.0.0.1/a.png"},
      {2, "{\"x\":2}", 5, "{\"x\":2}"},
      {2, "", 5, ""},
      {3, "0", 8, "0"},
      {4, "1", 9, "1"},
      {5, "0", 10, "0"},
      {6, "0", 11, "0"},
      {7, "0", 12, "0"},
      {8, "2000", 13, "2000"},
      {8, " -12", 13, "-12"},
      {8, "+7", 13, "7"},
      {8, "2147483647", 13, "2147483647"},
      {8, "-2147483648", 13, "-2147483648"},
  };
  for (const Case& c : cases) {
    // Types 2 and 8 occur more than once, so a failure message needs the value as well as the type
    // to name the case.
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.value);
    // Gives each case a fresh row. In the first round there is no g1 yet, which still counts as
    // success.
    ASSERT_TRUE(store()->RemoveGroupAndMembers("g1"));
    ASSERT_EQ(store()->InsertGroupInfo(Group("g1", "Team", 100)), 1);
    Rows before = GroupRow("g1");
    ASSERT_TRUE(store()->UpdateGroupInfo("g1", c.type, c.value));
    Rows after = GroupRow("g1");
    ASSERT_EQ(after.size(), 1u);
    // Covers the 14 columns that GroupRow selects. For type 3, for example, column 8 must read "0"
    // and the other 13 must equal the row taken before the update.
    for (int i = 0; i < 14; ++i) {
      if (i == c.column) {
        EXPECT_EQ(after[0][i], c.stored);
      } else {
        EXPECT_EQ(after[0][i], before[0][i]) << "column " << i;  // the update time included
      }
    }
  }
  // Integer fields stay numbers, not texts.
  EXPECT_EQ(QueryColumn("SELECT typeof(_max_member_count) FROM t_group"),
            std::vector<std::string>{"integer"});
  // Changing a field locally must not ask the server for the group.
  EXPECT_EQ(transport_->started_count(), 0u);
}

TEST_F(GroupStoreTest, MalformedValuesUnknownTypesAndUnknownGroupsChangeNothing) {
  ASSERT_EQ(store()->InsertGroupInfo(Group("g1", "Team", 100)), 1);
  Rows before = GroupRow("g1");
  struct Case {
    int32_t type;
    std::string value;
  };
  // These values fail for different reasons: trailing characters ("1x", "12 ", "1.5", "0x10"), no
  // digits ("", " ", "-", "abc"), two signs ("+-1"), and numbers just outside 32 bits, such as
  // 2147483648, one above the maximum. Types 9 and -1 lie outside the known 0 to 8. Note that a
  // trailing space is refused although a leading one is accepted.
  const Case cases[] = {{3, "1x"},          {3, ""},     {3, "99999999999"}, {3, "2147483648"},
                        {3, "-2147483649"}, {3, " "},    {3, "-"},           {3, "12 "},
                        {3, "1.5"},         {8, "0x10"}, {9, "1"},           {-1, "x"},
                        {4, "abc"},         {7, "+-1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.value);
    EXPECT_FALSE(store()->UpdateGroupInfo("g1", c.type, c.value));
  }
  // An unknown group is tried with a text type and with an integer type. Both must return false,
  // and no row may be created for it.
  EXPECT_FALSE(store()->UpdateGroupInfo("ghost", 0, "x"));
  EXPECT_FALSE(store()->UpdateGroupInfo("ghost", 3, "1"));
  EXPECT_EQ(GroupRow("g1"), before);
  EXPECT_TRUE(GroupRow("ghost").empty());

  // The good value of the same type goes through.
  EXPECT_TRUE(store()->UpdateGroupInfo("g1", 3, "0"));
  // Group sets mute to 1, so reading 0 proves that the value was written.
  EXPECT_EQ(store()->GetGroupInfo("g1", false).mute, 0);
}

// The flag is normalised on both sides: a 5 given to the store is written as 1, and a 3 already in
// the table is read as 1.
TEST_F(GroupStoreTest, MembersReadBackWithMutedAsOneOrZero) {
  TGroupMember bob = Member("g1", "bob", kGroupMemberTypeManager, 10);
  bob.muted = 5;
  ASSERT_TRUE(store()->InsertGroupMember({bob, Member("g1", "carol", 0, 20)}));
  EXPECT_EQ(QueryColumn("SELECT _muted FROM t_group_member WHERE _mid='bob'"),
            std::vector<std::string>{"1"});
  // Written with raw SQL because InsertGroupMember would itself turn the 3 into 1, leaving the
  // reading side untested.
  ASSERT_TRUE(db()->executeSql("UPDATE t_group_member SET _muted=3 WHERE _mid='carol'"));

  bob.muted = 1;
  ExpectSameMember(store()->GetGroupMember("g1", "bob"), bob);
  EXPECT_EQ(store()->GetGroupMember("g1", "carol").muted, 1);
  // A member is found by group and user together: an unknown user in g1 and a known user in the
  // wrong group both give an empty member.
  EXPECT_TRUE(store()->GetGroupMember("g1", "dave").memberUserId.empty());
  EXPECT_TRUE(store()->GetGroupMember("g2", "bob").memberUserId.empty());

  EXPECT_EQ(Ids(store()->GetGroupMembers("g1", false)), (std::vector<std::string>{"bob", "carol"}));
  EXPECT_EQ(transport_->started_count(), 0u);
}

// A removed member stays in the table as a row with its own type. Reads filter it out, but its
// time still counts when the next pull is built.
TEST_F(GroupStoreTest, RemovedMemberIsKeptButNeverReturned) {
  ASSERT_TRUE(store()->InsertGroupMember({Member("g1", "bob", 0, 10),
                                          Member("g1", "gone", kGroupMemberTypeRemoved, 90),
                                          Member("g1", "carol", 0, 20)}));
  EXPECT_EQ(QueryColumn("SELECT COUNT(*) FROM t_group_member WHERE _gid='g1'"),
            std::vector<std::string>{"3"});
  EXPECT_TRUE(store()->GetGroupMember("g1", "gone").memberUserId.empty());
  EXPECT_EQ(Ids(store()->GetGroupMembers("g1", false)), (std::vector<std::string>{"bob", "carol"}));
  EXPECT_EQ(transport_->started_count(), 0u);

  // The removed member's time is the newest the store knows of this group.
  store()->GetGroupMembers("g1", true);
  // The pull starts one below the newest time, 90 - 1 = 89. Had the removed row been ignored,
  // carol's 20 would have given 19.
  EXPECT_EQ(MemberPulls(), (PullArgs{{"g1", 89}}));
}

TEST_F(GroupStoreTest, MemberPullStartsFromZeroWithoutRowsAndOnlyWhenAskedOtherwise) {
  EXPECT_TRUE(store()->GetGroupMembers("g1", false).empty());
  // With no rows at all the known time is 0 itself, not one less.
  EXPECT_EQ(MemberPulls(), (PullArgs{{"g1", 0}}));

  // Only removed members: nothing to show, and rows exist, so no pull.
  ASSERT_TRUE(store()->InsertGroupMember({Member("g2", "gone", kGroupMemberTypeRemoved, 5)}));
  EXPECT_TRUE(store()->GetGroupMembers("g2", false).empty());
  EXPECT_EQ(MemberPulls(), (PullArgs{{"g1", 0}}));
  EXPECT_TRUE(store()->GetGroupMembers("g2", true).empty());
  // The second pair is the removed member's time less one, 5 - 1 = 4. The first is the earlier
  // pull of g1, since the list covers the whole test.
  EXPECT_EQ(MemberPulls(), (PullArgs{{"g1", 0}, {"g2", 4}}));
}

TEST_F(GroupStoreTest, NewerStoredMemberIsKeptAndEqualOrOlderIsReplaced) {
  TGroupMember bob = Member("g1", "bob", 0, 100);
  ASSERT_TRUE(store()->InsertGroupMember({bob}));
  bob.alias = "older";
  bob.updatedAt = 50;
  // Skipping an older member is not a failure: the call returns true and the stored alias stays.
  EXPECT_TRUE(store()->InsertGroupMember({bob}));
  EXPECT_EQ(store()->GetGroupMember("g1", "bob").alias, "alias-bob");
  bob.alias = "equal";
  bob.updatedAt = 100;
  EXPECT_TRUE(store()->InsertGroupMember({bob}));
  EXPECT_EQ(store()->GetGroupMember("g1", "bob").alias, "equal");
  // The same user in another group is another row.
  ASSERT_TRUE(store()->InsertGroupMember({Member("g2", "bob", 0, 1)}));
  EXPECT_EQ(QueryColumn("SELECT COUNT(*) FROM t_group_member"), std::vector<std::string>{"2"});
}

// A write that fails part-way leaves none of the list behind.
TEST_F(GroupStoreTest, MemberListIsStoredAllOrNothing) {
  // The trigger makes the insert of "bad" fail and lets other members through. With "bad" second
  // in the list, bob has already been written when the failure comes, so an empty table afterwards
  // proves a rollback.
  ASSERT_TRUE(
      db()->executeSql("CREATE TRIGGER refuse BEFORE INSERT ON t_group_member WHEN "
                       "NEW._mid='bad' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  EXPECT_FALSE(store()->InsertGroupMember(
      {Member("g1", "bob", 0, 1), Member("g1", "bad", 0, 1), Member("g1", "carol", 0, 1)}));
  EXPECT_EQ(QueryColumn("SELECT COUNT(*) FROM t_group_member"), std::vector<std::string>{"0"});
  // The store opened this transaction itself, so it must also have ended it on failure.
  EXPECT_FALSE(db()->IsInTransaction());
}

// When a transaction is already open, the store writes inside it and leaves both commit and
// rollback to the caller.
TEST_F(GroupStoreTest, MemberListJoinsTheCallersTransaction) {
  ASSERT_TRUE(db()->BeginTransaction());
  EXPECT_TRUE(store()->InsertGroupMember({Member("g1", "bob", 0, 1)}));
  EXPECT_TRUE(db()->IsInTransaction());  // not committed by the store
  // Undoing the outer transaction takes bob with it, which shows that his row was never committed
  // separately.
  db()->RollbackTransaction();
  EXPECT_EQ(QueryColumn("SELECT COUNT(*) FROM t_group_member"), std::vector<std::string>{"0"});

  // A failure inside the caller's transaction leaves it open for the caller.
  ASSERT_TRUE(
      db()->executeSql("CREATE TRIGGER refuse BEFORE INSERT ON t_group_member WHEN "
                       "NEW._mid='bad' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  ASSERT_TRUE(db()->BeginTransaction());
  EXPECT_TRUE(store()->InsertGroupMember({Member("g1", "bob", 0, 1)}));
  // The failed insert must not undo bob, who was written earlier in the same transaction: the
  // commit below still stores him.
  EXPECT_FALSE(store()->InsertGroupMember({Member("g1", "bad", 0, 1)}));
  EXPECT_TRUE(db()->IsInTransaction());
  ASSERT_TRUE(db()->CommitTransaction());
  EXPECT_EQ(QueryColumn("SELECT _mid FROM t_group_member"), std::vector<std::string>{"bob"});
}

TEST_F(GroupStoreTest, RemovingAGroupTakesItsMembersOnly) {
  ASSERT_EQ(store()->InsertGroupInfo(Group("g1", "a", 1)), 1);
  ASSERT_EQ(store()->InsertGroupInfo(Group("g2", "b", 1)), 1);
  // One member is of the removed type, to show that deletion also takes the rows that reads hide.
  ASSERT_TRUE(store()->InsertGroupMember(
      {Member("g1", "bob", 0, 1), Member("g1", "gone", kGroupMemberTypeRemoved, 1)}));
  ASSERT_TRUE(store()->InsertGroupMember({Member("g2", "bob", 0, 1)}));

  // An empty id is refused, while an id that matches nothing succeeds, so callers can remove a
  // group without checking that it exists.
  EXPECT_FALSE(store()->RemoveGroupAndMembers(""));
  EXPECT_TRUE(store()->RemoveGroupAndMembers("ghost"));
  EXPECT_TRUE(store()->RemoveGroupAndMembers("g1"));
  EXPECT_EQ(QueryColumn("SELECT _uid FROM t_group"), std::vector<std::string>{"g2"});
  // bob belongs to both groups; his row in g2 must survive the removal of g1.
  EXPECT_EQ(QueryColumn("SELECT _gid FROM t_group_member"), std::vector<std::string>{"g2"});
}

// The pull stores its answer itself; the store's callback only hands the list
// on to the bridge.
TEST_F(GroupStoreTest, PullAnswerIsStoredThenReportedToTheBridge) {
  // The group is unknown, so this read starts the pull that becomes request 0.
  store()->GetGroupInfo("g1", false);
  ASSERT_EQ(transport_->started_count(), 1u);
  PullGroupInfoResult answer;
  answer.groups = {GroupInfoToPB(Group("g1", "Team", 10))};
  transport_->Answer(0, qtest::FakeTransport::SuccessAnswer(answer.serializeToPBData()));
  ASSERT_EQ(events_.successes.size(), 1u);
  ASSERT_EQ(events_.successes[0].size(), 1u);
  ExpectSameGroup(events_.successes[0][0], Group("g1", "Team", 10));
  // Comes from the table, since the answer is stored by now. It starts no further pull, which is
  // why the pull for g2 below has index 1.
  ExpectSameGroup(store()->GetGroupInfo("g1", false), Group("g1", "Team", 10));

  store()->GetGroupInfo("g2", false);
  transport_->Answer(1, qtest::FakeTransport::FailureAnswer(42));
  EXPECT_EQ(events_.failures, std::vector<int>{42});
}

TEST_F(GroupStoreTest, StoreCallbackHandsOnWithoutStoring) {
  (new TGetGroupInfoCallback())->onSuccess({Group("g1", "Team", 10), Group("g2", "Other", 20)});
  // The callback is called directly, with no pull behind it. Both groups arrive in one report and
  // the table stays empty, so storing must happen elsewhere.
  ASSERT_EQ(events_.successes.size(), 1u);
  ASSERT_EQ(events_.successes[0].size(), 2u);
  EXPECT_EQ(events_.successes[0][1].groupId, "g2");
  EXPECT_EQ(QueryColumn("SELECT COUNT(*) FROM t_group"), std::vector<std::string>{"0"});

  (new TGetGroupInfoCallback())->onFailure(42);
  EXPECT_EQ(events_.failures, std::vector<int>{42});
  // The failure adds to the failures list alone; the one success is from the call above.
  EXPECT_EQ(events_.successes.size(), 1u);
}

}  // namespace
}  // namespace core::stn
