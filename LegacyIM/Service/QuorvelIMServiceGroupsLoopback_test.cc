// Group changes through the IM service over the real core, against the IM
// test server on loopback: the notices they carry reach every member.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelBridgeLoopback_test.h"
#include "LegacyIM/Service/QuorvelIMService.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"
#include "Quorvel/Model/QuorvelGroupNotificationContents.h"
#include "core/stn/stn_logic.h"
#include "tests/support/im_server/im_group_service.h"
#include "tests/support/im_server/im_sync_service.h"
#include "tests/support/wait_until.h"

namespace {

// The outcomes of one operation; shared with its blocks, which may run after
// a failed test body has returned.
struct Outcome {
  // Gains one entry each time a block runs, so a block that runs twice, or success followed by an
  // error, can be detected.
  std::vector<std::string> calls;
  // Filled only by the success block of group creation.
  std::string groupId;
};

// Runs the shared service as one user at a time against the test server. LogInAs brings a user
// online, Await turns an operation's blocks into one string to compare, and SeesNotices polls the
// local store for the messages that the server delivers.
class IMServiceGroupsLoopback : public qtest::BridgeLoopbackTest {
 protected:
  static QuorvelIMService& service() { return QuorvelIMService::sharedQuorvelIMService(); }

  void LogInAs(const qtest::im::ImUser& user) {
    // A failed assertion here leaves only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(network().connect(user.id, server_.TokenFor(user.id)));
    // A true result from connect is not yet a login; the status has to reach 1 while the main
    // queue is being served.
    ASSERT_TRUE(MainQueueUntil([] { return network().currentConnectionStatus() == 1; }))
        << Describe();
    // Waits for the core's outstanding tasks too, so that the test's own operations do not start
    // among those begun by the login.
    ASSERT_TRUE(qtest::WaitUntil([] { return core::stn::PendingTaskCount() == 0; }));
  }
  // Waits for the final call of one operation and hands it over.
  std::string Await(const std::shared_ptr<Outcome>& outcome) {
    // On a timeout the description becomes part of the result, so the failed comparison in the
    // test prints it.
    if (!MainQueueUntil([&] { return !outcome->calls.empty(); })) return "nothing" + Describe();
    // Leaves time for a wrong second call to arrive; without this wait the count below would miss
    // it.
    Settle();
    return outcome->calls.size() == 1 ? outcome->calls[0] : "more than one final call";
  }
  QuorvelIMService::SuccessBlock Success(const std::shared_ptr<Outcome>& outcome) {
    // The block holds the shared pointer by value, which keeps the outcome alive for a late call.
    return [outcome] { outcome->calls.push_back("success"); };
  }
  QuorvelIMService::ErrorBlock Error(const std::shared_ptr<Outcome>& outcome) {
    return [outcome](int code) { outcome->calls.push_back("error " + std::to_string(code)); };
  }
  // The content types of the stored messages of the group, newest first.
  static std::vector<int64_t> NoticeTypes(const std::string& groupId) {
    std::vector<int64_t> types;
    auto conversation = QuorvelConversation::initWithConversationType(1, groupId, 0);
    for (const auto& m : service().getMessages(conversation, {}, 0, 20, std::nullopt)) {
      // A message without content still takes a place, as -1, so it makes the comparison fail and
      // does not go unnoticed.
      types.push_back(m->content ? m->content->encode()->contentType : -1);
    }
    return types;
  }
  // Compares the whole list, so a missing, extra or misplaced notice ends in a timeout. It polls
  // because a notice need not be stored yet when the success block runs.
  bool SeesNotices(const std::string& groupId, const std::vector<int64_t>& types) {
    return MainQueueUntil([&] { return NoticeTypes(groupId) == types; });
  }

  // Both services use the server inherited from the base class, which is built before them and
  // destroyed after them.
  qtest::im::ImSyncService sync_{server_};
  qtest::im::ImGroupService groups_{server_};
};

TEST_F(IMServiceGroupsLoopback, BothMembersSeeTheNoticesOfCreationAddingAndRemoving) {
  ASSERT_NO_FATAL_FAILURE(LogInAs(qtest::kAlice));
  const std::string alice = qtest::kAlice.id;
  const std::string bob = qtest::kBob.id;

  auto created = std::make_shared<QuorvelCreateGroupNotificationContent>();
  created->creatorUserId = alice;
  created->groupName = "Team";
  auto createOutcome = std::make_shared<Outcome>();
  // No group id is given, so the one used from here on is the one handed to the success block.
  service().createGroup(
      std::nullopt, "Team", std::nullopt, 0, {alice, bob}, {0}, created,
      [createOutcome](const std::string& id) {
        createOutcome->groupId = id;
        createOutcome->calls.push_back("success");
      },
      Error(createOutcome));
  ASSERT_EQ(Await(createOutcome), "success");
  const std::string groupId = createOutcome->groupId;
  ASSERT_FALSE(groupId.empty());
  // Reads the member list held by the server's group service, independently of the client's store.
  EXPECT_EQ(groups_.members(groupId), (std::vector<std::string>{alice, bob}));

  auto added = std::make_shared<QuorvelAddGroupMemberNotificationContent>();
  added->operatorUserId = alice;
  added->memberUserIds = std::vector<std::string>{"carol"};
  auto addOutcome = std::make_shared<Outcome>();
  service().addMembers({"carol"}, groupId, {0}, added, Success(addOutcome), Error(addOutcome));
  ASSERT_EQ(Await(addOutcome), "success");
  EXPECT_EQ(groups_.members(groupId), (std::vector<std::string>{alice, bob, "carol"}));

  auto kicked = std::make_shared<QuorvelKickoffGroupMemberNotificationContent>();
  kicked->operatorUserId = alice;
  kicked->kickedMemberUserIds = std::vector<std::string>{"carol"};
  auto kickOutcome = std::make_shared<Outcome>();
  service().kickoffMembers({"carol"}, groupId, {0}, kicked, Success(kickOutcome),
                           Error(kickOutcome));
  ASSERT_EQ(Await(kickOutcome), "success");
  EXPECT_EQ(groups_.members(groupId), (std::vector<std::string>{alice, bob}));

  // Newest first, the reverse of the order in which the changes were made.
  const std::vector<int64_t> notices = {
      QuorvelKickoffGroupMemberNotificationContent::getContentType(),
      QuorvelAddGroupMemberNotificationContent::getContentType(),
      QuorvelCreateGroupNotificationContent::getContentType()};
  ASSERT_TRUE(SeesNotices(groupId, notices)) << "alice" << Describe();
  auto conversation = QuorvelConversation::initWithConversationType(1, groupId, 0);
  auto stored = service().getMessages(conversation, {}, 0, 20, std::nullopt);
  // Must stop the test on failure, since stored[0] is read next.
  ASSERT_EQ(stored.size(), 3u);
  // The cast gives null unless the stored message was decoded into this very kind of notice.
  auto removal =
      std::dynamic_pointer_cast<QuorvelKickoffGroupMemberNotificationContent>(stored[0]->content);
  ASSERT_NE(removal, nullptr);
  EXPECT_EQ(removal->kickedMemberUserIds, std::vector<std::string>{"carol"});

  // Bob, who was not online, finds the same notices when he logs in.
  network().disconnect(true);
  // Lets the disconnect finish before another user logs in through the same shared service.
  Settle();
  ASSERT_NO_FATAL_FAILURE(LogInAs(qtest::kBob));
  ASSERT_TRUE(SeesNotices(groupId, notices)) << "bob" << Describe();
  stored = service().getMessages(conversation, {}, 0, 20, std::nullopt);
  ASSERT_EQ(stored.size(), 3u);
  // Index 1 is the notice of adding carol. Alice sent it, and in Bob's store it must have
  // direction 1.
  EXPECT_EQ(stored[1]->fromUser, alice);
  EXPECT_EQ(stored[1]->direction, 1);

  // Someone outside the group cannot change it.
  auto refused = std::make_shared<Outcome>();
  network().disconnect(true);
  Settle();
  ASSERT_NO_FATAL_FAILURE(LogInAs(qtest::kAlice));
  // The id names no group made by this test, and there is no notice. The server's refusal status
  // must reach the error block unchanged.
  service().kickoffMembers({bob}, "no-such-group", {0}, nullptr, Success(refused), Error(refused));
  EXPECT_EQ(Await(refused), "error " + std::to_string(qtest::im::kStatusGroupRefused));
}

}  // namespace
