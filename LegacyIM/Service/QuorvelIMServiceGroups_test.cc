// Groups over a real store, with the fake core for what is sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelIMServiceStore_test.h"
#include "Quorvel/Model/QuorvelGroupNotificationContents.h"
#include "Quorvel/Model/QuorvelTextMessageContent.h"

namespace {

using qtest::IMServiceStoreTest;

// Setting and Member write rows directly into the store, so the reading tests do not depend on the
// service's own changes. What the service sends is seen in the fake core, and the blocks that ran
// are logged in events_.
class IMServiceGroupsTest : public IMServiceStoreTest {
 protected:
  static void Setting(int32_t scope, const std::string& key, const std::string& value) {
    core::stn::TUserSettingEntry entry;
    entry.scope = scope;
    entry.key = key;
    entry.value = value;
    ASSERT_TRUE(store().UpdateUserSettings({entry}));
  }
  // The tests below use types 0, 2 and 4; a row of type 4 is expected to be left out when the
  // members are read.
  static void Member(const std::string& group, const std::string& user, int32_t type,
                     const std::string& alias = "") {
    core::stn::TGroupMember m;
    m.groupId = group;
    m.memberUserId = user;
    m.memberType = type;
    m.alias = alias;
    m.updatedAt = 10;
    m.createdAt = 9;
    m.invitedByUserId = "alice";
    ASSERT_TRUE(store().InsertGroupMember({m}));
  }
  QuorvelIMService::CreateGroupSuccessBlock LogGroupId() {
    // Logs the id along with the word, so a test can tell that the server's id was handed on and
    // not the one requested.
    return [this](const std::string& id) { events_.push_back("success " + id); };
  }
};

// Runs every change once with the same lines and the same notice, then compares what the fake core
// recorded. A new kind of change can be covered by adding a row.
TEST_F(IMServiceGroupsTest, EachChangeSendsItsArgumentsLinesAndNotice) {
  auto notice = std::make_shared<QuorvelAddGroupMemberNotificationContent>();
  notice->operatorUserId = "alice";
  notice->memberUserIds = std::vector<std::string>{"bob"};
  // Built with the conversion that the service itself uses, so the bytes below show that the
  // notice was passed on intact, not that its encoding is right. The type is checked separately
  // against a fixed number.
  const core::stn::TMessageContent expected = QuorvelCoreConversions::contentRecord(*notice);
  // The last two values lie outside the 32-bit range, one on each side, and must arrive as its
  // largest and smallest values.
  const QuorvelIMService::NotifyLines lines = {0, 3, int64_t(1) << 33, -(int64_t(1) << 40)};
  const std::vector<int32_t> sentLines = {0, 3, INT32_MAX, INT32_MIN};

  // Pairs a call with the text that the fake core is expected to record for it, arguments
  // included.
  struct Case {
    std::function<void()> call;
    std::string sent;
  };
  auto ok = LogSuccess();
  auto err = LogError();
  const std::vector<Case> cases = {
      {[&] {
         service().createGroup("g1", "Team", "https://a/g.png", 2, {"bob", "carol"}, lines, notice,
                               LogGroupId(), err);
       },
       "CreateGroup g1|Team|https://a/g.png 2 [bob,carol]"},
      {[&] {
         service().addMembers({"dan", "erin"}, "g1", lines, notice, ok, err);
       },
       "AddMembers g1 [dan,erin]"},
      {[&] { service().kickoffMembers({"dan"}, "g1", lines, notice, ok, err); },
       "KickoffMembers g1 [dan]"},
      {[&] { service().quitGroup("g1", lines, notice, ok, err); }, "QuitGroup g1"},
      {[&] { service().dismissGroup("g1", lines, notice, ok, err); }, "DismissGroup g1"},
      {[&] { service().modifyGroupInfo("g1", 0, "New name", lines, notice, ok, err); },
       "ModifyGroupInfo g1 0 New name"},
      // The field type keeps its low 32 bits.
      {[&] {
         // The low 32 bits of this value are 3. Clamping it like the group type would send
         // 2147483647 instead.
         service().modifyGroupInfo("g1", (int64_t(1) << 32) + 3, "1", lines, notice, ok, err);
       },
       "ModifyGroupInfo g1 3 1"},
      {[&] { service().modifyGroupAlias("g1", "bob", "Bobby", lines, notice, ok, err); },
       "ModifyGroupAlias g1 bob Bobby"},
      {[&] { service().transferGroup("g1", "carol", lines, notice, ok, err); },
       "TransferGroup g1 carol"},
      {[&] {
         service().setGroupMemberMute("g1", std::vector<std::string>{"bob"}, true, lines, notice,
                                      ok, err);
       },
       "MuteGroupMember g1 [bob] 1"},
      {[&] {
         service().setGroupManager("g1", false, {"bob", "carol"}, lines, notice, ok, err);
       },
       "SetGroupManager g1 [bob,carol] 0"},
  };
  // All calls are made first and in order, so changes[i] belongs to cases[i].
  for (const Case& c : cases) c.call();

  const auto changes = core_.groupChanges();
  // Has to be fatal, because the loop below indexes changes by the number of cases.
  ASSERT_EQ(changes.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].sent);
    EXPECT_EQ(changes[i].call, cases[i].sent);
    EXPECT_EQ(changes[i].notifyLines, sentLines);
    EXPECT_EQ(changes[i].notifyContent.type, 105);
    EXPECT_EQ(changes[i].notifyContent.binaryContent, expected.binaryContent);
  }
  // The fake core has not finished any operation, so no block may have run: sending a change is
  // not reported as success.
  EXPECT_TRUE(events_.empty());
}

TEST_F(IMServiceGroupsTest, AbsentArgumentsAndNoticeAreSentEmpty) {
  service().createGroup(std::nullopt, std::nullopt, std::nullopt, int64_t(1) << 40, {}, {}, nullptr,
                        LogGroupId(), LogError());
  // Null blocks are accepted as well; the change is still sent.
  service().quitGroup("g1", {}, nullptr, nullptr, nullptr);
  const auto changes = core_.groupChanges();
  ASSERT_EQ(changes.size(), 2u);
  // The type is clamped, not cut to its low bits (which are 0).
  EXPECT_EQ(changes[0].call, "CreateGroup || 2147483647 []");
  // Covers both calls, since createGroup and quitGroup must each turn a null notice into the same
  // empty record.
  for (const auto& change : changes) {
    EXPECT_TRUE(change.notifyLines.empty());
    const core::stn::TMessageContent& c = change.notifyContent;
    EXPECT_EQ(c.type, 0);
    EXPECT_TRUE(c.searchableContent.empty() && c.pushContent.empty() && c.pushData.empty() &&
                c.content.empty() && c.binaryContent.empty() && c.localContent.empty() &&
                c.remoteMediaUrl.empty() && c.localMediaPath.empty() && c.extra.empty() &&
                c.mentionedTargets.empty());
    EXPECT_EQ(c.mediaType, 0);
  }
}

TEST_F(IMServiceGroupsTest, CreationHandsOnTheServersGroupIdOnTheMainQueue) {
  service().createGroup(std::nullopt, "Team", std::nullopt, 0, {"bob"}, {0}, nullptr, LogGroupId(),
                        LogError());
  service().createGroup("g2", "Other", std::nullopt, 0, {"bob"}, {0}, nullptr, LogGroupId(),
                        LogError());
  // The fake finishes creations in the order they were made: the first succeeds with an id that
  // was not requested, the second fails with 250 although it asked for g2.
  ASSERT_TRUE(core_.finishCreateGroup("server-g7"));
  ASSERT_TRUE(core_.finishCreateGroup("", 250));
  // Reads the log directly. The operations are finished, but their blocks are still waiting for
  // the main queue.
  EXPECT_TRUE(events_.empty()) << "blocks run on the main queue only";
  // Events() lets the waiting blocks run before it returns the log. Later expectations list only
  // newer entries, so each call also starts the log afresh.
  EXPECT_EQ(Events(), (std::vector<std::string>{"success server-g7", "error 250"}));

  service().addMembers({"carol"}, "server-g7", {}, nullptr, LogSuccess(), LogError());
  service().kickoffMembers({"carol"}, "server-g7", {}, nullptr, LogSuccess(), LogError());
  ASSERT_TRUE(core_.finishGeneral());
  // A negative code from the core reaches the error block unchanged.
  ASSERT_TRUE(core_.finishGeneral(-1001));
  EXPECT_EQ(Events(), (std::vector<std::string>{"success", "error -1001"}));
}

// Covers both checks of the mute call. The refusals must come at once and never reach the core,
// while a mixed list is cleaned and sent.
TEST_F(IMServiceGroupsTest, MuteRefusesMissingGroupOrMembersAtOnceAndTrimsIds) {
  struct Case {
    std::optional<std::string> group;
    std::optional<std::vector<std::string>> members;
  };
  // The first four rows fail on a missing or empty argument. The last two hold only blank ids, so
  // they pass that check and are refused after trimming.
  const std::vector<Case> refused = {
      {std::nullopt, std::vector<std::string>{"u1"}},
      {"", std::vector<std::string>{"u1"}},
      {"g1", std::nullopt},
      {"g1", std::vector<std::string>{}},
      {"g1", std::vector<std::string>{" ", "\n"}},
      {"g1", std::vector<std::string>{"\t \r\n", ""}},
  };
  for (const Case& c : refused) {
    service().setGroupMemberMute(c.group, c.members, true, {0}, nullptr, LogSuccess(), LogError());
    // events_ is read without serving the main queue, so this passes only if the error block ran
    // before the call returned.
    EXPECT_EQ(events_, std::vector<std::string>{"error -1"}) << "on the caller's thread";
    // Without this, the next row would also see the error of the previous one.
    events_.clear();
  }
  // A refusal with no blocks must simply return.
  service().setGroupMemberMute(std::nullopt, std::nullopt, true, {}, nullptr, nullptr, nullptr);
  EXPECT_EQ(core_.count("MuteGroupMember"), 0);

  // The blank id in the middle is dropped and the others are trimmed, which leaves u1 and u2 in
  // their order.
  service().setGroupMemberMute("g1", std::vector<std::string>{" u1 ", " ", "\nu2"}, false, {},
                               nullptr, LogSuccess(), LogError());
  EXPECT_EQ(core_.calls(), std::vector<std::string>{"MuteGroupMember g1 [u1,u2] 0"});
  ASSERT_TRUE(core_.finishGeneral());
  EXPECT_EQ(Events(), std::vector<std::string>{"success"});
}

// Fills the store directly and reads it back through the service, ending with a closed store.
TEST_F(IMServiceGroupsTest, ReadsGroupsAndMembersFromTheStore) {
  EXPECT_EQ(service().getGroupInfo(std::nullopt, false), nullptr);
  core::stn::TGroupInfo g;
  g.groupId = "g1";
  g.name = "Team";
  g.ownerUserId = "alice";
  g.memberCount = 3;
  g.updatedAt = 5;
  ASSERT_GT(store().InsertGroupInfo(g), 0);
  auto info = service().getGroupInfo("g1", false);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->groupId, "g1");
  EXPECT_EQ(info->name, "Team");
  EXPECT_EQ(info->memberCount, 3);

  Member("g1", "alice", 2);
  Member("g1", "bob", 0, "Bobby");
  // Type 4 marks a member who was removed. The row stays in the store but must not appear in the
  // list.
  Member("g1", "gone", 4);
  std::vector<std::string> ids;
  for (const auto& m : service().getGroupMembers("g1", false)) ids.push_back(*m->memberUserId);
  EXPECT_EQ(ids, (std::vector<std::string>{"alice", "bob"})) << "removed members left out";

  auto bob = service().getGroupMember("g1", "bob");
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->groupId, "g1");
  EXPECT_EQ(bob->memberUserId, "bob");
  EXPECT_EQ(bob->alias, "Bobby");
  EXPECT_EQ(bob->invitedByUserId, "alice");
  EXPECT_EQ(service().getGroupMember("g1", "nobody"), nullptr);
  // Bob exists, but only in g1, so a lookup has to match the group as well as the user.
  EXPECT_EQ(service().getGroupMember("g2", "bob"), nullptr);

  // The display name of a member comes from the same read.
  EXPECT_EQ(service().cachedDisplayName("bob", "g1"), "Bobby");
  // Alice has no alias; the expected text is the Chinese word for "you", not her id.
  EXPECT_EQ(service().cachedDisplayName("alice", "g1"), "你");

  // Kept for the end, because every read after it finds no data. The service must then answer with
  // an empty list and null.
  db()->closeDB();
  EXPECT_TRUE(service().getGroupMembers("g1", false).empty());
  EXPECT_EQ(service().getGroupMember("g1", "bob"), nullptr);
}

// Each group is found in a different way: g1 because its name "Reading club" matches "read" in
// spite of the capital, g2 only through a member's name.
TEST_F(IMServiceGroupsTest, SearchesGroupsByNameAndMemberName) {
  core::stn::TGroupInfo g;
  g.groupId = "g1";
  g.name = "Reading club";
  ASSERT_GT(store().InsertGroupInfo(g), 0);
  // The same record is reused with a new id and name, which makes a second row.
  g.groupId = "g2";
  g.name = "Team";
  ASSERT_GT(store().InsertGroupInfo(g), 0);
  core::stn::TUserInfo u;
  u.userId = "bob";
  u.username = "reader_bob";
  ASSERT_GT(store().InsertUserInfo(u), 0);
  // Links the matching user name "reader_bob" to g2, whose own name "Team" does not contain the
  // keyword.
  Member("g2", "bob", 0);

  const auto hits = service().searchGroups("read");
  ASSERT_EQ(hits.size(), 2u);
  for (const auto& hit : hits) {
    ASSERT_NE(hit->groupInfo, nullptr);
    EXPECT_EQ(hit->keyword, "read");
    // Branches on the id because the order of the hits is not part of what is tested.
    if (hit->groupInfo->groupId == "g1") {
      EXPECT_EQ(hit->matchType, 0);
      EXPECT_EQ(hit->matchedMemberNames, std::nullopt) << "only set when there are some";
    } else {
      // Match type 1 goes with a hit through a member and lists the matching names; type 0 goes
      // with a hit on the group's name.
      EXPECT_EQ(hit->matchType, 1);
      EXPECT_EQ(hit->matchedMemberNames, std::vector<std::string>{"reader_bob"});
    }
  }
  EXPECT_TRUE(service().searchGroups("nothing").empty());
}

// Scope 6 holds the favourites and scope 5 the hidden member names, so the same group id can be on
// in one and off in the other.
TEST_F(IMServiceGroupsTest, FavouriteGroupsAndHiddenMemberNamesAreSettings) {
  Setting(6, "g1", "1");
  Setting(6, "g2", "0");
  Setting(6, "g3", "1");
  Setting(5, "g1", "1");
  // Only the exact text "1" counts as on, so this group must read as not hidden.
  Setting(5, "g2", "true");
  EXPECT_EQ(service().getFavGroups(), (std::vector<std::string>{"g1", "g3"}));
  EXPECT_TRUE(service().isFavGroup("g1"));
  EXPECT_FALSE(service().isFavGroup("g2"));
  // A group with no entry at all reads as off.
  EXPECT_FALSE(service().isFavGroup("g4"));
  EXPECT_TRUE(service().isHiddenGroupMemberName("g1"));
  EXPECT_FALSE(service().isHiddenGroupMemberName("g2"));

  service().setFavGroup("g2", true, LogSuccess(), LogError());
  service().setHiddenGroupMemberName(false, "g1", LogSuccess(), LogError());
  service().setHiddenGroupMemberName(true, "g9", nullptr, nullptr);
  // Shows the scope, key and value of each write. Switching off is sent as the value 0, and null
  // blocks do not stop a write.
  EXPECT_EQ(core_.calls(),
            (std::vector<std::string>{"ModifyUserSetting 6 g2 1", "ModifyUserSetting 5 g1 0",
                                      "ModifyUserSetting 5 g9 1"}));
  // Operations finish in the order they were sent. The last one has no blocks, so three results
  // leave only two events.
  ASSERT_TRUE(core_.finishGeneral());
  ASSERT_TRUE(core_.finishGeneral(-3));
  ASSERT_TRUE(core_.finishGeneral());
  EXPECT_EQ(Events(), (std::vector<std::string>{"success", "error -3"}));
}

}  // namespace
