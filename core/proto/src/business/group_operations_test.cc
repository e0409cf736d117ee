/*
 * Drives each group request through a fake transport in place of a network and checks three
 * things: the bytes sent, the one result reported, and what the local store holds afterwards. A
 * test starts an operation, takes the newest task's request with Sent and DecodeSent, plays the
 * server with AnswerLast, FailLast or a direct call on the transport, then compares a recorder's
 * text log. Member pulls have no result interface of their own, so their outcome is read from the
 * fixture's member_events_, which the hub notifies. The hub, the business state and the store are
 * process-wide singletons, so SetUp and TearDown must leave nothing of one test for the next.
 */
#include "core/proto/src/business/group_operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/proto/src/Proto/protocol_group.h"
#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/operation_table.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "core/proto/src/im_records_pb.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_transport.h"

namespace core::stn {
namespace {

using qtest::FakeTransport;
using testing::QueryColumn;
using testing::StoreTest;

// Every call a result interface received, in order, as text.
class Recorder {
 public:
  // Tests compare the whole list, so a missing, repeated or extra report fails as surely as a
  // wrong one. It is read straight after an answer with no waiting, which relies on the fake
  // transport delivering before its call returns.
  std::vector<std::string> calls;

 protected:
  void Record(const std::string& call) { calls.push_back(call); }
};

class GroupGeneralResult : public GeneralOperationCallback, public Recorder {
 public:
  void onSuccess() override { Record("success"); }
  void onFailure(int errorCode) override { Record("failure " + std::to_string(errorCode)); }
};

class GroupOperationsCreateResult : public CreateGroupCallback, public Recorder {
 public:
  // The id is appended even when empty, which gives "success " with a trailing space; an
  // expectation for that case must keep the space.
  void onSuccess(const std::string& groupId) override { Record("success " + groupId); }
  void onFailure(int errorCode) override { Record("failure " + std::to_string(errorCode)); }
};

class GroupInfoResult : public GetGroupInfoCallback, public Recorder {
 public:
  // Each id brings its own leading space, so an empty list reads plain "success" and two groups
  // read "success g1 g2", in the order they were handed over.
  void onSuccess(const std::vector<TGroupInfo>& groupInfos) override {
    std::string ids;
    for (const TGroupInfo& g : groupInfos) ids += " " + g.groupId;
    Record("success" + ids);
  }
  void onFailure(int errorCode) override { Record("failure " + std::to_string(errorCode)); }
};

// What the hub's group member notifications carried to the bridge.
class MemberEvents : public GetGroupMembersCallback, public Recorder {
 public:
  // Each member is written with its own group id as well as the one passed alongside, so a member
  // record left without its group would show up as "/bob" instead of "g1/bob". No members gives
  // "success g1:".
  void onSuccess(const std::string& groupId, const std::vector<TGroupMember>& members) override {
    std::string ids;
    for (const TGroupMember& m : members) ids += " " + m.groupId + "/" + m.memberUserId;
    Record("success " + groupId + ":" + ids);
  }
  void onFailure(int errorCode) override { Record("failure " + std::to_string(errorCode)); }
};

// A fatal assertion cannot be used in a function that returns a value, so a failed decode is only
// noted and the caller goes on with whatever the message holds. Field mismatches that follow such
// a failure are its consequence.
template <typename Message>
Message DecodeSent(const FakeTransport::Request& sent) {
  Message message;
  EXPECT_TRUE(message.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
  return message;
}

// Carries no persist policy of its own. The 3 that ExpectNotice looks for comes from the flag
// SetUp registers for type 104, so the two numbers must change together.
TMessageContent Notice() {
  TMessageContent content;
  content.type = 104;
  content.content = "{\"g\":\"g1\"}";
  content.searchableContent = "joined";
  content.expireDuration = 30;
  return content;
}

// Two different values, one of them 0, show that a zero line is kept and that the order survives
// encoding.
const std::vector<int32_t> kLines = {0, 3};

// A notice as the requests carry it, checked field by field.
void ExpectNotice(const std::vector<int32_t>& lines, const MessageContent& content) {
  EXPECT_EQ(lines, kLines);
  EXPECT_EQ(content.content_type, 104);
  EXPECT_EQ(content.content, "{\"g\":\"g1\"}");
  EXPECT_EQ(content.searchable_content, "joined");
  EXPECT_EQ(content.expire_duration, 30);
  EXPECT_EQ(content.persist_policy, 3);  // the flags registered for the type
}

// The fixed fields are what the storage checks look for later. Only the id, the type and the time
// vary, since the type decides whether a member is reported and the time where the next pull
// starts.
GroupMember PBMember(const std::string& id, int32_t type, int64_t updatedAt) {
  GroupMember m;
  m.member_user_id = id;
  m.alias = "alias-" + id;
  m.member_type = type;
  m.muted = true;
  m.updated_at = updatedAt;
  m.created_at = 3;
  m.invited_by_user_id = "inviter";
  return m;
}

// The time matters most here: a stored group with a later one is not overwritten by this record.
GroupInfo PBGroup(const std::string& id, const std::string& name, int64_t updatedAt) {
  GroupInfo g;
  g.group_id = id;
  g.name = name;
  g.owner_user_id = "owner";
  g.member_count = 3;
  g.updated_at = updatedAt;
  g.mute_state = 1;
  g.max_member_count = 200;
  return g;
}

// An answer whose length prefix runs past its end.
const std::string kUndecodable = std::string(
    "\x0a\x05"
    "ab",
    4);

class GroupOperationsTest : public StoreTest {
 protected:
  // Reset runs before the setters so that their values survive it. If the store does not open, the
  // assertion leaves SetUp early and the test body is skipped, but TearDown still runs, with
  // transport_ still null.
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    BusinessState::Instance().Reset();
    BusinessState::Instance().setLongLinkPassword("secret");
    BusinessState::Instance().setImServerHost("im.test");
    MessageDB::Instance()->RegisterMessageFlag(104, 3);
    // The hub is given the address of a fixture member, so TearDown has to take it back before the
    // fixture is destroyed.
    StnCallBack::Instance()->SetGetGroupMembersCallback(&member_events_);
    transport_ = std::make_unique<FakeTransport>(*StnCallBack::Instance());
  }
  void TearDown() override {
    // The transport was built on the hub, so it goes first, while the hub and the business state
    // are still set up as the test used them.
    transport_.reset();
    StnCallBack::Instance()->SetGetGroupMembersCallback(nullptr);
    BusinessState::Instance().Reset();
    StoreTest::TearDown();
  }
  MessageDB* store() { return MessageDB::Instance(); }
  // Needs at least one started task: the count is unsigned, and 0 - 1 would wrap to a huge index.
  size_t Last() { return transport_->started_count() - 1; }
  // The newest task's request, checked to go on either link.
  FakeTransport::Request Sent(const std::string& topic) {
    EXPECT_GT(transport_->started_count(), 0u);
    Task task = transport_->task(Last());
    EXPECT_EQ(task.channel_select, 3);
    EXPECT_EQ(task.cgi, "/im");
    // Asks for the request bytes as the transport would when sending. The body is the bare topic,
    // and the encoded message travels in the extend part, which is what DecodeSent reads.
    FakeTransport::Request sent = transport_->Req2Buf(Last());
    EXPECT_TRUE(sent.ok);
    EXPECT_EQ(sent.body, topic);
    return sent;
  }
  // An empty payload is still a success, one that carries nothing.
  void AnswerLast(const std::string& payload) {
    transport_->Answer(Last(), FakeTransport::SuccessAnswer(payload));
  }
  // The code is a single byte, so a server refusal is reported as 0 to 255 and can't be mistaken
  // for the negative codes of a lost task or a local failure.
  void FailLast(uint8_t code) { transport_->Answer(Last(), FakeTransport::FailureAnswer(code)); }
  // The number comes back as text, so it is compared with "0" rather than 0.
  std::string Count(const std::string& table) {
    return QueryColumn("SELECT COUNT(*) FROM " + table).at(0);
  }

  MemberEvents member_events_;
  std::unique_ptr<FakeTransport> transport_;
};

// The eight changes whose answer carries nothing and changes nothing here.
TEST_F(GroupOperationsTest, ChangeRequestsCarryTheirFieldsAndReportTheAnswer) {
  const std::vector<std::string> ids = {"bob", "carol"};
  // The start function runs four times for each case, so it must be repeatable; check looks only
  // at the first request.
  struct Case {
    const char* topic;
    std::function<void(GeneralOperationCallback*)> start;
    std::function<void(const FakeTransport::Request&)> check;
  };
  const std::vector<Case> cases = {
      {"GAM", [&](GeneralOperationCallback* cb) { AddMembers("g1", ids, kLines, Notice(), cb); },
       [](const FakeTransport::Request& sent) {
         auto r = DecodeSent<AddGroupMemberRequest>(sent);
         EXPECT_EQ(r.group_id, "g1");
         // A fatal assertion here leaves just this lambda, protecting the indexing below. The loop
         // over the cases carries on with its answers.
         ASSERT_EQ(r.added_members.size(), 2u);
         EXPECT_EQ(r.added_members[0].member_user_id, "bob");
         EXPECT_EQ(r.added_members[1].member_user_id, "carol");
         EXPECT_EQ(r.added_members[1].member_type, 0);
         ExpectNotice(r.notify_lines, r.notify_content);
       }},
      {"GKM",
       [&](GeneralOperationCallback* cb) { KickoffMembers("g1", ids, kLines, Notice(), cb); },
       [&](const FakeTransport::Request& sent) {
         auto r = DecodeSent<RemoveGroupMemberRequest>(sent);
         EXPECT_EQ(r.group_id, "g1");
         EXPECT_EQ(r.removed_member_ids, ids);
         ExpectNotice(r.notify_lines, r.notify_content);
       }},
      {"GQ", [](GeneralOperationCallback* cb) { QuitGroup("g1", kLines, Notice(), cb); },
       [](const FakeTransport::Request& sent) {
         auto r = DecodeSent<QuitGroupRequest>(sent);
         EXPECT_EQ(r.group_id, "g1");
         ExpectNotice(r.notify_lines, r.notify_content);
       }},
      {"GD", [](GeneralOperationCallback* cb) { DismissGroup("g1", kLines, Notice(), cb); },
       [](const FakeTransport::Request& sent) {
         auto r = DecodeSent<DismissGroupRequest>(sent);
         EXPECT_EQ(r.group_id, "g1");
         ExpectNotice(r.notify_lines, r.notify_content);
       }},
      {"GMA",
       [](GeneralOperationCallback* cb) {
         ModifyGroupAlias("g1", "bob", "Bobby", kLines, Notice(), cb);
       },
       [](const FakeTransport::Request& sent) {
         auto r = DecodeSent<ModifyGroupMemberAliasRequest>(sent);
         EXPECT_EQ(r.group_id, "g1");
         EXPECT_EQ(r.member_user_id, "bob");
         EXPECT_EQ(r.alias, "Bobby");
         ExpectNotice(r.notify_lines, r.notify_content);
       }},
      {"GTG",
       [](GeneralOperationCallback* cb) { TransferGroup("g1", "carol", kLines, Notice(), cb); },
       [](const FakeTransport::Request& sent) {
         auto r = DecodeSent<TransferGroupRequest>(sent);
         EXPECT_EQ(r.group_id, "g1");
         EXPECT_EQ(r.new_owner_user_id, "carol");
         ExpectNotice(r.notify_lines, r.notify_content);
       }},
      {"GSM",
       [&](GeneralOperationCallback* cb) { SetGroupManager("g1", 1, ids, kLines, Notice(), cb); },
       [&](const FakeTransport::Request& sent) {
         auto r = DecodeSent<SetGroupManagerRequest>(sent);
         EXPECT_EQ(r.group_id, "g1");
         EXPECT_EQ(r.operation_type, 1);
         EXPECT_EQ(r.user_ids, ids);
         ExpectNotice(r.notify_lines, r.notify_content);
       }},
      {"GMMT",
       [&](GeneralOperationCallback* cb) {
         MuteGroupMember("g1", true, ids, kLines, Notice(), cb);
       },
       [&](const FakeTransport::Request& sent) {
         auto r = DecodeSent<SetGroupMemberMuteRequest>(sent);
         EXPECT_EQ(r.group_id, "g1");
         EXPECT_EQ(r.member_user_ids, ids);
         EXPECT_TRUE(r.muted);
         ExpectNotice(r.notify_lines, r.notify_content);
       }},
  };
  // Each operation is started four times: accepted, refused, lost and without a result interface.
  // Each of the first three has its own recorder, so a report that reached the wrong one would be
  // seen.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    GroupGeneralResult ok;
    c.start(&ok);
    c.check(Sent(c.topic));
    EXPECT_TRUE(ok.calls.empty());  // nothing before the answer
    AnswerLast("");
    EXPECT_EQ(ok.calls, std::vector<std::string>{"success"});

    GroupGeneralResult refused;
    c.start(&refused);
    FailLast(251);
    EXPECT_EQ(refused.calls, std::vector<std::string>{"failure 251"});

    GroupGeneralResult lost;
    c.start(&lost);
    // Ends the task with no answer at all. The transport's error code is passed on unchanged,
    // while the kind of error does not appear in the report.
    transport_->OnTaskEnd(Last(), kEctSocket, -10088);
    EXPECT_EQ(lost.calls, std::vector<std::string>{"failure -10088"});

    c.start(nullptr);  // no result interface: the answer is taken and nothing reported
    AnswerLast("");
  }
  // Checked after all eight cases, half of whose 32 requests were accepted: an accepted change
  // here writes no group or member row.
  EXPECT_EQ(Count("t_group"), "0");
  EXPECT_EQ(Count("t_group_member"), "0");
}

TEST_F(GroupOperationsTest, UnsetSetAndUnmutedGoOutAsZeroAndFalse) {
  // With no result interface and an empty notice, this test is about the encoded request alone;
  // the table above covers the values 1 and true.
  SetGroupManager("g1", 0, {"bob"}, {}, TMessageContent(), nullptr);
  auto managers = DecodeSent<SetGroupManagerRequest>(Sent("GSM"));
  EXPECT_EQ(managers.operation_type, 0);
  EXPECT_TRUE(managers.notify_lines.empty());
  EXPECT_EQ(managers.notify_content.persist_policy, 1);  // a type never registered

  MuteGroupMember("g1", false, {"bob"}, {}, TMessageContent(), nullptr);
  EXPECT_FALSE(DecodeSent<SetGroupMemberMuteRequest>(Sent("GMMT")).muted);
}

TEST_F(GroupOperationsTest, CreateGroupSendsTheGroupAndReportsTheAnsweredId) {
  GroupOperationsCreateResult result;
  // An empty id is sent as it is, and the id reported comes from the answer. The two listed
  // members are also the whole list sent: no owner is added or named.
  CreateGroup("", "Team", "http://127.0.0.1/a.png", 2, {"alice", "bob"}, kLines, Notice(), &result);
  auto r = DecodeSent<CreateGroupRequest>(Sent("GC"));
  EXPECT_EQ(r.group.group_info.group_id, "");
  EXPECT_EQ(r.group.group_info.name, "Team");
  EXPECT_EQ(r.group.group_info.avatar, "http://127.0.0.1/a.png");
  EXPECT_EQ(r.group.group_info.group_type, 2);
  EXPECT_EQ(r.group.group_info.owner_user_id, "");
  EXPECT_EQ(r.group.group_info.extra, "");
  ASSERT_EQ(r.group.members.size(), 2u);
  EXPECT_EQ(r.group.members[0].member_user_id, "alice");
  EXPECT_EQ(r.group.members[1].member_user_id, "bob");
  EXPECT_EQ(r.group.members[1].member_type, 0);
  ExpectNotice(r.notify_lines, r.notify_content);

  // The answer is the bare id, not an encoded message.
  AnswerLast("g1");
  CreateGroup("g2", "Other", "", 0, {}, {}, TMessageContent(), &result);
  EXPECT_EQ(DecodeSent<CreateGroupRequest>(Sent("GC")).group.group_info.group_id, "g2");
  // The request named "g2", yet the report is "success " with no id. This pins that the callback
  // gets the answered id and never falls back to the requested one.
  AnswerLast("");
  CreateGroup("", "Third", "", 0, {}, {}, TMessageContent(), &result);
  FailLast(5);
  EXPECT_EQ(result.calls, (std::vector<std::string>{"success g1", "success ", "failure 5"}));
  EXPECT_EQ(Count("t_group"), "0");
}

TEST_F(GroupOperationsTest, ModifyGroupInfoChangesTheStoredGroupOnceTheServerAccepts) {
  TGroupInfo group;
  group.groupId = "g1";
  group.name = "Team";
  group.updatedAt = 100;
  // The row must exist first, because the change after the server's acceptance updates a stored
  // group and does not create one. The "ghost" case below shows the failure without it.
  ASSERT_EQ(store()->InsertGroupInfo(group), 1);

  GroupGeneralResult renamed;
  ModifyGroupInfo("g1", 0, "Renamed", kLines, Notice(), &renamed);
  auto r = DecodeSent<ModifyGroupInfoRequest>(Sent("GMI"));
  EXPECT_EQ(r.group_id, "g1");
  EXPECT_EQ(r.field_type, 0);
  EXPECT_EQ(r.field_value, "Renamed");
  ExpectNotice(r.notify_lines, r.notify_content);
  // The false argument reads the stored row without starting a pull, which the task count at the
  // end of this test depends on.
  EXPECT_EQ(store()->GetGroupInfo("g1", false).name, "Team");  // not before the answer
  AnswerLast("");
  EXPECT_EQ(renamed.calls, std::vector<std::string>{"success"});
  EXPECT_EQ(store()->GetGroupInfo("g1", false).name, "Renamed");

  GroupGeneralResult refused;
  ModifyGroupInfo("g1", 0, "Refused", {}, TMessageContent(), &refused);
  FailLast(9);
  EXPECT_EQ(refused.calls, std::vector<std::string>{"failure 9"});
  EXPECT_EQ(store()->GetGroupInfo("g1", false).name, "Renamed");

  // Accepted by the server, yet the store cannot follow.
  struct Case {
    const char* name;
    std::string groupId;
    int type;
    std::string value;
  };
  // The server accepts each of these, so the failure comes from the local update alone: -100001
  // means the store did not follow, not that the server refused.
  const Case cases[] = {{"group not stored", "ghost", 0, "x"},
                        {"malformed number", "g1", 3, "1x"},
                        {"unknown type", "g1", 9, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupGeneralResult result;
    ModifyGroupInfo(c.groupId, c.type, c.value, {}, TMessageContent(), &result);
    AnswerLast("");
    EXPECT_EQ(result.calls, std::vector<std::string>{"failure -100001"});
  }
  // The malformed "1x" must be rejected whole; reading its leading digit would have left a 1 here.
  EXPECT_EQ(store()->GetGroupInfo("g1", false).mute, 0);
  // One task for the rename, one for the refusal and three for the cases make 5; a pull set off by
  // an update or a read would raise the count.
  EXPECT_EQ(transport_->started_count(), 5u);  // no pull started by the local change
}

TEST_F(GroupOperationsTest, GroupPullAsksJustBelowEachKnownTime) {
  // Called through the Operations() table, where the later group pull tests use the plain
  // function, so the table's entry is exercised too.
  Operations().PullGroupInfo({{"g1", 0}, {"g2", 1}, {"g3", 5000}, {"g4", -3}}, nullptr);
  auto r = DecodeSent<PullUserRequest>(Sent("GPGI"));
  ASSERT_EQ(r.requests.size(), 4u);
  // A time of 1 or more is sent less one and anything lower as 0: 5000 becomes 4999, 1 becomes 0,
  // -3 becomes 0. Asking from one below makes the server repeat entries changed at exactly the
  // known time, so a second change within that same time is not missed.
  const std::pair<const char*, int64_t> want[] = {{"g1", 0}, {"g2", 0}, {"g3", 4999}, {"g4", 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.requests[i].user_id, want[i].first);
    EXPECT_EQ(r.requests[i].known_updated_at, want[i].second);
  }
}

TEST_F(GroupOperationsTest, GroupPullAnswerIsStoredInOneTransactionThenReported) {
  TGroupInfo newer;
  newer.groupId = "g2";
  newer.name = "Newer";
  // Later than the 20 that the answer gives for g2, so the stored row must win.
  newer.updatedAt = 900;
  ASSERT_EQ(store()->InsertGroupInfo(newer), 1);

  GroupInfoResult result;
  PullGroupInfo({{"g1", 0}, {"g2", 0}}, &result);
  PullGroupInfoResult answer;
  answer.groups = {PBGroup("g1", "Team", 10), PBGroup("g2", "Stale", 20)};
  AnswerLast(answer.serializeToPBData());
  // The list is the answer's; the store keeps its newer row of g2.
  EXPECT_EQ(result.calls, std::vector<std::string>{"success g1 g2"});
  TGroupInfo g1 = store()->GetGroupInfo("g1", false);
  EXPECT_EQ(g1.name, "Team");
  EXPECT_EQ(g1.ownerUserId, "owner");
  EXPECT_EQ(g1.mute, 1);
  EXPECT_EQ(g1.maxMemberCount, 200);
  EXPECT_EQ(store()->GetGroupInfo("g2", false).name, "Newer");
  // A transaction left open would take in the writes that come after it, so the success path is
  // checked for it as well as the failing ones.
  EXPECT_FALSE(db()->IsInTransaction());
}

TEST_F(GroupOperationsTest, GroupPullAnswerThatCannotBeStoredLeavesNothing) {
  GroupInfoResult result;
  PullGroupInfo({{"g1", 0}}, &result);
  PullGroupInfoResult answer;
  // The group without an id stands in the middle on purpose. g1 comes before it, so an empty table
  // afterwards shows that the whole answer was undone and not merely cut short at the bad entry.
  answer.groups = {PBGroup("g1", "Team", 10), PBGroup("", "Nameless", 10),
                   PBGroup("g3", "Third", 10)};
  AnswerLast(answer.serializeToPBData());
  EXPECT_EQ(result.calls, std::vector<std::string>{"failure -100001"});
  EXPECT_EQ(Count("t_group"), "0");
  EXPECT_FALSE(db()->IsInTransaction());
}

TEST_F(GroupOperationsTest, GroupPullEmptyUndecodableAndFailedAnswers) {
  // The undecodable answer announces five bytes and holds two. It ends as a local failure, whereas
  // the empty one is a valid answer with no groups and therefore a success.
  struct Case {
    const char* name;
    std::string answer;  // as the transport hands it over
    std::string reported;
  };
  const Case cases[] = {
      {"empty", FakeTransport::SuccessAnswer(""), "success"},
      {"undecodable", FakeTransport::SuccessAnswer(kUndecodable), "failure -100001"},
      {"refused", FakeTransport::FailureAnswer(33), "failure 33"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupInfoResult result;
    PullGroupInfo({{"g1", 7}}, &result);
    transport_->Answer(Last(), c.answer);
    EXPECT_EQ(result.calls, std::vector<std::string>{c.reported});
    EXPECT_FALSE(db()->IsInTransaction());
  }
  // Storing does not depend on anyone listening: the group must reach the store even with a null
  // callback.
  PullGroupInfo({{"g1", 7}}, nullptr);  // no result interface
  PullGroupInfoResult answer;
  answer.groups = {PBGroup("g1", "Team", 10)};
  AnswerLast(answer.serializeToPBData());
  EXPECT_EQ(store()->GetGroupInfo("g1", false).name, "Team");
}

TEST_F(GroupOperationsTest, MemberPullAsksJustBelowTheKnownTime) {
  // The same one-below rule as for groups: 77 asks from 76, while 1, 0 and -5 all ask from 0.
  const std::pair<int64_t, int64_t> cases[] = {{0, 0}, {1, 0}, {-5, 0}, {77, 76}};
  for (const auto& [known, asked] : cases) {
    SCOPED_TRACE(known);
    Operations().PullGroupMembers("g1", known);
    auto r = DecodeSent<PullGroupMemberRequest>(Sent("GPGM"));
    EXPECT_EQ(r.group_id, "g1");
    EXPECT_EQ(r.known_version, asked);
  }
  // The store's entry point must apply the same step, so 10 is sent as 9.
  RefreshGroupMembers("g2", 10);
  auto r = DecodeSent<PullGroupMemberRequest>(Sent("GPGM"));
  EXPECT_EQ(r.group_id, "g2");
  EXPECT_EQ(r.known_version, 9);
}

TEST_F(GroupOperationsTest, MemberPullStoresARemovedMemberWithoutReportingIt) {
  PullGroupMembers("g1", 0);
  PullGroupMemberResult answer;
  // The removed member has the latest time, 30, and stands between the others. That shows it is
  // left out of the report without ending it, and that its time still counts for the next pull.
  answer.members = {PBMember("bob", 0, 10), PBMember("gone", kGroupMemberTypeRemoved, 30),
                    PBMember("carol", kGroupMemberTypeManager, 20)};
  AnswerLast(answer.serializeToPBData());
  EXPECT_EQ(member_events_.calls, std::vector<std::string>{"success g1: g1/bob g1/carol"});

  // Read with plain SQL because the store's own lookup hides the removed member, whose row is
  // nevertheless kept.
  EXPECT_EQ(QueryColumn("SELECT _mid FROM t_group_member WHERE _gid='g1' ORDER BY _mid"),
            (std::vector<std::string>{"bob", "carol", "gone"}));
  TGroupMember bob = store()->GetGroupMember("g1", "bob");
  EXPECT_EQ(bob.alias, "alias-bob");
  EXPECT_EQ(bob.muted, 1);
  EXPECT_EQ(bob.createdAt, 3);
  EXPECT_EQ(bob.invitedByUserId, "inviter");
  // An empty record is how the lookup says there is no such member, although the row exists.
  EXPECT_TRUE(store()->GetGroupMember("g1", "gone").memberUserId.empty());

  // The removed member's time is what the next forced pull starts from.
  store()->GetGroupMembers("g1", true);
  // The latest stored time is 30, so the pull asks from 29. Had the removed member's row been
  // dropped, carol's 20 would give 19 and the removal would be fetched again.
  EXPECT_EQ(DecodeSent<PullGroupMemberRequest>(Sent("GPGM")).known_version, 29);
}

TEST_F(GroupOperationsTest, MemberPullEmptyUndecodableUnstorableAndFailedAnswers) {
  // In SQLite, RAISE(ABORT) undoes only the failing statement and leaves the transaction and its
  // earlier inserts standing. The row for "bob", inserted before "bad", therefore disappears only
  // if the code under test rolls back itself.
  ASSERT_TRUE(
      db()->executeSql("CREATE TRIGGER refuse BEFORE INSERT ON t_group_member WHEN "
                       "NEW._mid='bad' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  PullGroupMemberResult unstorable;
  unstorable.members = {PBMember("bob", 0, 1), PBMember("bad", 0, 1)};
  struct Case {
    const char* name;
    std::string answer;  // as the transport hands it over
    std::string reported;
  };
  const Case cases[] = {
      {"empty", FakeTransport::SuccessAnswer(""), "success g1:"},
      {"undecodable", FakeTransport::SuccessAnswer(kUndecodable), "failure -100001"},
      {"unstorable", FakeTransport::SuccessAnswer(unstorable.serializeToPBData()),
       "failure -100001"},
      {"refused", FakeTransport::FailureAnswer(17), "failure 17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder belongs to the fixture and outlives each round, so the previous case's report
    // has to be cleared before the next.
    member_events_.calls.clear();
    PullGroupMembers("g1", 0);
    transport_->Answer(Last(), c.answer);
    EXPECT_EQ(member_events_.calls, std::vector<std::string>{c.reported});
    EXPECT_EQ(Count("t_group_member"), "0");
    EXPECT_FALSE(db()->IsInTransaction());
  }
}

// A member answer arriving while the store is closed cannot be kept.
TEST_F(GroupOperationsTest, AnswersAfterTheStoreClosedAreFailures) {
  GroupInfoResult groups;
  // Both pulls start while the store is open and are answered after it closes. With two tasks
  // outstanding they are addressed by index, 0 for the groups and 1 for the members, rather than
  // through Last().
  PullGroupInfo({{"g1", 0}}, &groups);
  PullGroupMembers("g1", 0);
  db()->closeDB();
  PullGroupInfoResult groupAnswer;
  groupAnswer.groups = {PBGroup("g1", "Team", 10)};
  transport_->Answer(0, FakeTransport::SuccessAnswer(groupAnswer.serializeToPBData()));
  PullGroupMemberResult memberAnswer;
  memberAnswer.members = {PBMember("bob", 0, 1)};
  transport_->Answer(1, FakeTransport::SuccessAnswer(memberAnswer.serializeToPBData()));
  // Both answers are well formed, so the failure can only come from storing them. What could not
  // be kept is not reported as a success.
  EXPECT_EQ(groups.calls, std::vector<std::string>{"failure -100001"});
  EXPECT_EQ(member_events_.calls, std::vector<std::string>{"failure -100001"});
}

}  // namespace
}  // namespace core::stn
