/*
 * Checks the chatroom requests through a fake transport: what goes out, what the caller hears, and
 * which room BusinessState counts as joined afterwards. The first tests follow that joined room
 * through joins, quits, logouts and account changes, where the order of request, answer and
 * session change decides the outcome. The last two cover the info and member requests, first their
 * adjusted arguments and then the decoding of good, empty, unreadable and failed answers. No
 * database is needed, because nothing here is stored.
 */
#include "core/proto/src/business/chatroom_operations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/proto/src/Proto/protocol_chatroom.h"
#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/general_result_test_env.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/im_records_pb.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_transport.h"

namespace core::stn {
namespace {

using qtest::FakeTransport;
using testing::GeneralResult;

// Truncated: a field that claims more bytes than follow.
const std::string kChatroomOperationsUnreadable(
    "\x0a\x05"
    "ab",
    4);

// Collects outcomes in lists, so both a missing and a repeated call can be seen.
class ChatroomInfoResult : public GetChatroomInfoCallback {
 public:
  void onSuccess(const TChatroomInfo& info) override { infos.push_back(info); }
  void onFailure(int errorCode) override { failures.push_back(errorCode); }
  std::vector<TChatroomInfo> infos;
  std::vector<int> failures;
};

// The same recorder for member answers; successes and failures are kept apart, each in order of
// arrival.
class MemberInfoResult : public GetChatroomMemberInfoCallback {
 public:
  void onSuccess(const TChatroomMemberInfo& info) override { infos.push_back(info); }
  void onFailure(int errorCode) override { failures.push_back(errorCode); }
  std::vector<TChatroomMemberInfo> infos;
  std::vector<int> failures;
};

class ChatroomOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset comes before the user is set, because it would clear the user again.
    BusinessState::Instance().Reset();
    BusinessState::Instance().setCurrentUserId("alice");
    NextSessionGeneration();
  }
  void TearDown() override { BusinessState::Instance().Reset(); }

  // Reads the state directly, so a test sees the recorded room without going through a request.
  std::string Joined() { return BusinessState::Instance().joinedChatroomId(); }
  // The topic and the chatroom id of a StringId request.
  std::pair<std::string, std::string> SentStringId(size_t index) {
    // Serves join and quit alike, since both send nothing but the room's id.
    FakeTransport::Request sent = transport_.Req2Buf(index);
    EXPECT_TRUE(sent.ok);
    IDBuf id;
    EXPECT_TRUE(id.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
    return {sent.body, id.value};
  }
  // Joins |room| and answers the join with success.
  void JoinAnswered(const std::string& room) {
    // Taken before the join, so the helper also works after other requests have been started.
    size_t index = transport_.started_count();
    JoinChatroom(room, &result_);
    ASSERT_EQ(transport_.started_count(), index + 1);
    transport_.Answer(index, FakeTransport::SuccessAnswer(""));
    ASSERT_EQ(Joined(), room);
  }

  // Declared before transport_, which is built on it: members are constructed in this order and
  // destroyed in reverse, so the hub outlives the transport.
  StnCallBack hub_;
  GeneralResult result_;
  FakeTransport transport_{hub_};
};

TEST_F(ChatroomOperationsTest, JoinSendsTheRoomAndRecordsItOnSuccess) {
  JoinChatroom("room-1", &result_);
  ASSERT_EQ(transport_.started_count(), 1u);
  EXPECT_EQ(SentStringId(0), std::make_pair(std::string("CRJ"), std::string("room-1")));
  EXPECT_TRUE(Joined().empty());  // not before the answer
  transport_.Answer(0, FakeTransport::SuccessAnswer(""));
  EXPECT_EQ(result_.calls, std::vector<std::string>{"success"});
  EXPECT_EQ(Joined(), "room-1");
}

TEST_F(ChatroomOperationsTest, SecondJoinIsRefusedAtOnceAndSendsNothing) {
  JoinAnswered("room-1");
  result_.calls.clear();
  // Another room and the joined room itself are refused alike.
  for (const char* room : {"room-2", "room-1"}) {
    SCOPED_TRACE(room);
    JoinChatroom(room, &result_);
    EXPECT_EQ(transport_.started_count(), 1u);
    EXPECT_EQ(result_.calls, std::vector<std::string>{"failure -100002"});
    // Emptied so that the next pass again expects exactly one entry.
    result_.calls.clear();
  }
  // A refusal without a callback must neither crash nor send anything.
  JoinChatroom("room-3", nullptr);
  EXPECT_EQ(transport_.started_count(), 1u);
  EXPECT_EQ(Joined(), "room-1");
}

// A failed join records no room, so the next join is sent and not refused.
TEST_F(ChatroomOperationsTest, FailedJoinLeavesNoneJoined) {
  JoinChatroom("room-1", &result_);
  transport_.Answer(0, FakeTransport::FailureAnswer(9));
  EXPECT_EQ(result_.calls, std::vector<std::string>{"failure 9"});
  EXPECT_TRUE(Joined().empty());
  JoinChatroom("room-2", &result_);
  EXPECT_EQ(transport_.started_count(), 2u);
}

TEST_F(ChatroomOperationsTest, QuitForgetsOnlyTheJoinedRoom) {
  JoinAnswered("room-1");
  result_.calls.clear();

  // Quitting a room that was never joined succeeds, but must not disturb the joined one.
  QuitChatroom("room-other", &result_);
  ASSERT_EQ(transport_.started_count(), 2u);
  EXPECT_EQ(SentStringId(1), std::make_pair(std::string("CRQ"), std::string("room-other")));
  transport_.Answer(1, FakeTransport::SuccessAnswer(""));
  EXPECT_EQ(result_.calls, std::vector<std::string>{"success"});
  EXPECT_EQ(Joined(), "room-1");

  // As long as the server has not agreed to the quit, the room stays joined.
  QuitChatroom("room-1", &result_);
  transport_.Answer(2, FakeTransport::FailureAnswer(4));
  EXPECT_EQ(Joined(), "room-1");

  QuitChatroom("room-1", &result_);
  transport_.Answer(3, FakeTransport::SuccessAnswer(""));
  EXPECT_EQ(result_.calls, (std::vector<std::string>{"success", "failure 4", "success"}));
  EXPECT_TRUE(Joined().empty());

  JoinChatroom("room-2", &result_);
  // One join, three quits and this join make five, so the last one was really sent.
  EXPECT_EQ(transport_.started_count(), 5u);
}

// A chatroom joined in one session never blocks the joins of a later one.
TEST_F(ChatroomOperationsTest, LogoutAndAnotherAccountForgetTheJoinedRoom) {
  BusinessState& state = BusinessState::Instance();
  JoinAnswered("room-1");
  // This is the call a logout makes; without it the join of room-2 would be refused and the count
  // would stay at 1.
  state.resetJoinedChatroom();
  JoinChatroom("room-2", &result_);
  EXPECT_EQ(transport_.started_count(), 2u);
  transport_.Answer(1, FakeTransport::SuccessAnswer(""));
  ASSERT_EQ(Joined(), "room-2");

  // The same account logging in again keeps it; another account does not.
  state.setCurrentUserId("alice");
  EXPECT_EQ(Joined(), "room-2");
  state.setCurrentUserId("bob");
  EXPECT_TRUE(Joined().empty());
  // Goes through for bob only because the change of user has already forgotten room-2.
  JoinAnswered("room-3");

  // The logout clears the current user.
  state.setCurrentUserId("");
  EXPECT_TRUE(Joined().empty());
}

TEST_F(ChatroomOperationsTest, JoinAnsweredAfterALoginDoesNotCount) {
  JoinChatroom("room-1", &result_);
  // Moves to a new session between request and answer, so the server's success belongs to the old
  // one and is delivered as a cancellation.
  NextSessionGeneration();
  transport_.Answer(0, FakeTransport::SuccessAnswer(""));
  // The caller hears that the join was cancelled; nothing is joined.
  EXPECT_EQ(result_.calls, std::vector<std::string>{"failure -100003"});
  EXPECT_TRUE(Joined().empty());
}

TEST_F(ChatroomOperationsTest, ChatroomInfoAsksFromTheKnownTimeAndDecodesTheAnswer) {
  struct Case {
    int64_t updateDt;
    int64_t known;
  };
  // Covers no time, a negative one, the smallest that is lowered by one (1 to 0), and a
  // millisecond-sized value that would not fit in 32 bits.
  const Case cases[] = {{0, 0}, {-5, 0}, {1, 0}, {1700000000123, 1700000000122}};
  ChatroomInfoResult result;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.updateDt);
    size_t index = transport_.started_count();
    GetChatroomInfo("room-1", c.updateDt, &result);
    FakeTransport::Request sent = transport_.Req2Buf(index);
    EXPECT_EQ(sent.body, "CRI");
    GetChatroomInfoRequest request;
    ASSERT_TRUE(request.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
    EXPECT_EQ(request.chatroom_id, "room-1");
    EXPECT_EQ(request.known_updated_at, c.known);
    transport_.OnTaskEnd(index, 0, 0);
  }

  TChatroomInfo info;
  info.title = "Lobby";
  info.chatroomDescription = "talk";
  info.avatar = "a.png";
  info.memberCount = 12;
  info.createdAt = 100;
  info.updatedAt = 200;
  info.extra = "{}";
  info.status = 1;
  // Drops whatever the tasks of the loop reported, so the lists below cover only the four requests
  // that follow.
  result = ChatroomInfoResult();
  GetChatroomInfo("room-1", 0, &result);
  GetChatroomInfo("room-1", 0, &result);
  GetChatroomInfo("room-1", 0, &result);
  GetChatroomInfo("room-1", 0, &result);
  // The four requests just started are the last four indexes.
  size_t first = transport_.started_count() - 4;
  transport_.Answer(first,
                    FakeTransport::SuccessAnswer(ChatroomInfoToPB(info).serializeToPBData()));
  // An empty body counts as undecodable here, not as a room with default values, and gives the
  // first -100001.
  transport_.Answer(first + 1, FakeTransport::SuccessAnswer(""));
  transport_.Answer(first + 2, FakeTransport::SuccessAnswer(kChatroomOperationsUnreadable));
  transport_.Answer(first + 3, FakeTransport::FailureAnswer(30));
  ASSERT_EQ(result.infos.size(), 1u);
  EXPECT_EQ(result.infos[0].title, "Lobby");
  EXPECT_EQ(result.infos[0].chatroomDescription, "talk");
  EXPECT_EQ(result.infos[0].avatar, "a.png");
  EXPECT_EQ(result.infos[0].memberCount, 12);
  EXPECT_EQ(result.infos[0].createdAt, 100);
  EXPECT_EQ(result.infos[0].updatedAt, 200);
  EXPECT_EQ(result.infos[0].extra, "{}");
  EXPECT_EQ(result.infos[0].status, 1);
  EXPECT_EQ(result.failures, (std::vector<int>{-100001, -100001, 30}));
}

TEST_F(ChatroomOperationsTest, MemberInfoAsksForTenByDefaultAndKeepsTheOrder) {
  struct Case {
    int maxCount;
    int asked;
  };
  // Values below 1 fall back to 10; from 1 upwards the number is sent unchanged.
  const Case cases[] = {{0, 10}, {-3, 10}, {1, 1}, {25, 25}};
  MemberInfoResult result;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxCount);
    size_t index = transport_.started_count();
    GetChatroomMemberInfo("room-1", c.maxCount, &result);
    FakeTransport::Request sent = transport_.Req2Buf(index);
    EXPECT_EQ(sent.body, "CRMI");
    GetChatroomMemberInfoRequest request;
    ASSERT_TRUE(request.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
    EXPECT_EQ(request.chatroom_id, "room-1");
    EXPECT_EQ(request.max_count, c.asked);
    transport_.OnTaskEnd(index, 0, 0);
  }

  TChatroomMemberInfo members;
  // Larger than the three names listed, so the total has to come from its own field and not from
  // the length of the list.
  members.memberCount = 40;
  // Deliberately unsorted, so the comparison below also checks that the server's order is kept.
  members.members = {"zed", "amy", "kim"};
  result = MemberInfoResult();
  // Read before the four requests start, so it is the index of the first of them.
  size_t first = transport_.started_count();
  for (int i = 0; i < 4; ++i) GetChatroomMemberInfo("room-1", 3, &result);
  transport_.Answer(
      first, FakeTransport::SuccessAnswer(ChatroomMemberInfoToPB(members).serializeToPBData()));
  transport_.Answer(first + 1, FakeTransport::SuccessAnswer(""));
  transport_.Answer(first + 2, FakeTransport::SuccessAnswer(kChatroomOperationsUnreadable));
  transport_.Answer(first + 3, FakeTransport::FailureAnswer(31));
  ASSERT_EQ(result.infos.size(), 1u);
  EXPECT_EQ(result.infos[0].memberCount, 40);
  EXPECT_EQ(result.infos[0].members, members.members);
  EXPECT_EQ(result.failures, (std::vector<int>{-100001, -100001, 31}));
}

}  // namespace
}  // namespace core::stn
