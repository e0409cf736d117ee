/*
 * Checks the store's group operations with a fake IM service and bridge that record the calls they
 * get. A test starts an operation, answers the recorded call with success or failure, and calls
 * run() so that the queued ending takes place. It then compares the completion's outcome, the
 * refreshing reads made and the number of state posts. Further tests cover ownership and manager
 * rights, pending aliases and the registration of a newly created group.
 */
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/Model/QuorvelTipNotificationContent.h"
#include "gtest/gtest.h"
#include "tests/support/session_store/store_on_virtual_clock.h"

namespace {

using Lines = std::vector<int32_t>;
using Ids = std::vector<std::string>;

// Records what a completion was given. The starting values look like a success, so calls has to be
// checked to know that the completion ran, and ran once.
struct GroupsTestOutcome {
  int calls = 0;
  int64_t code = 0;
  bool failed = false;
  QuorvelIMCompletion completion() {
    // Captures this, so the outcome must stay in place and outlive the operation that holds the
    // completion.
    return [this](int64_t c, bool f) {
      ++calls;
      code = c;
      failed = f;
    };
  }
};

std::shared_ptr<QuorvelGroupMember> Member(const std::string& userId, int64_t type,
                                           std::optional<std::string> alias = std::nullopt) {
  auto member = std::make_shared<QuorvelGroupMember>();
  member->memberUserId = userId;
  member->memberType = type;
  member->alias = std::move(alias);
  return member;
}

class GroupsTest : public StoreOnVirtualClockTest {
 protected:
  GroupsTest() {
    signIn("me");
    // Signing in may post as well, so counting starts after it.
    posts_ = 0;
  }

  // What a success set going: members read again from the server, group
  // info refreshed, the social reload, and how many posts came of it.
  std::string followUp() {
    // Words follow the order of the recorded calls, so "members info posts=1" also fixes that
    // members are reloaded before the info. Reads without the refresh flag are left out.
    std::string done;
    for (RecordedCall& call : deps_.im.log.calls()) {
      if (call.name == "getGroupMembers" && call.arg<bool>(1)) done += "members ";
      if (call.name == "getGroupInfo" && call.arg<bool>(1)) done += "info ";
    }
    if (deps_.bridge->log.count("loadConversations") > 0) done += "reload ";
    return done + "posts=" + std::to_string(posts_);
  }
  void clearLogs() {
    deps_.im.log.clear();
    deps_.bridge->log.clear();
    posts_ = 0;
  }
};

TEST_F(GroupsTest, EachOperationSendsItsLinesAndTipAndRunsItsFollowUp) {
  using Start = std::function<void(QuorvelSessionStore&, QuorvelIMCompletion)>;
  struct Row {
    const char* call;
    Start start;
    // Zero marks calls whose lines and content aren't checked. For setGroupManager the arguments
    // are group, isSet, ids, lines, content, so the lines are at 3 and the tip at 4.
    size_t linesArg;  // where the call takes the lines; the content comes next
    Lines lines;
    std::optional<std::string> tip;
    std::string followUp;
  } rows[] = {
      {"setFavGroup",
       [](auto& s, auto c) { s.setGroupFavorite("g1", true, c); },
       0,
       {},
       std::nullopt,
       "posts=1"},
      {"setHiddenGroupMemberName",
       [](auto& s, auto c) { s.setGroupMemberNamesHidden("g1", true, c); },
       0,
       {},
       std::nullopt,
       "posts=0"},
      {"modifyGroupInfo",
       [](auto& s, auto c) { s.modifyGroupInfo("g1", 0, "New", c); },
       3,
       {},
       std::nullopt,
       "info posts=1"},
      {"dismissGroup",
       [](auto& s, auto c) { s.dismissGroup("g1", c); },
       1,
       {0},
       "解散群聊",
       "reload posts=1"},
      {"quitGroup",
       [](auto& s, auto c) { s.quitGroup("g1", c); },
       1,
       {0},
       "退出群聊",
       "reload posts=1"},
      {"setGroupManager",
       [](auto& s, auto c) { s.setGroupManagers("g1", true, {"m1"}, c); },
       3,
       {0},
       "设置管理员",
       "members posts=1"},
      {"setGroupManager",
       [](auto& s, auto c) { s.setGroupManagers("g1", false, {"m1"}, c); },
       3,
       {0},
       "取消管理员",
       "members posts=1"},
      {"addMembers",
       [](auto& s, auto c) { s.addGroupMembers("g1", {"m1"}, c); },
       2,
       {0},
       "添加群成员",
       "members info posts=1"},
      {"kickoffMembers",
       [](auto& s, auto c) { s.removeGroupMembers("g1", {"m1"}, c); },
       2,
       {0},
       "移出群聊",
       "members info posts=1"},
      {"transferGroup",
       [](auto& s, auto c) { s.transferGroupOwner("g1", "m1", c); },
       2,
       {0},
       "转移群主",
       "members info posts=1"},
      {"modifyGroupAlias",
       [](auto& s, auto c) { s.setGroupMemberAlias("g1", "m1", "Al", c); },
       3,
       {},
       std::nullopt,
       "members posts=1"},
  };
  // Every row runs twice, first answered with success and then with a failure, with the logs
  // cleared before each run.
  for (const Row& row : rows) {
    // setGroupManager has two rows, so the tip is added to the trace to tell them apart.
    SCOPED_TRACE(row.call + std::string(" ") + row.tip.value_or(""));
    clearLogs();
    GroupsTestOutcome outcome;
    row.start(store(), outcome.completion());
    RecordedCall* call = deps_.im.log.last(row.call);
    ASSERT_NE(call, nullptr);
    if (row.linesArg > 0) {
      EXPECT_EQ(call->arg<Lines>(row.linesArg), row.lines);
      auto content = call->arg<std::shared_ptr<QuorvelMessageContent>>(row.linesArg + 1);
      auto tip = std::dynamic_pointer_cast<QuorvelTipNotificationContent>(content);
      EXPECT_EQ(tip ? tip->tip : std::nullopt, row.tip);
      // Checked apart from the text: a content of another type would also give no tip, but only a
      // null content is right for the silent operations.
      EXPECT_EQ(content == nullptr, !row.tip.has_value());
    }
    call->succeed({});
    // The answer has arrived, but the ending sits in a main actor task until run().
    EXPECT_EQ(outcome.calls, 0) << "never inside the IM callback";
    run();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(followUp(), row.followUp);

    // A refusal: only the completion, with the IM code.
    clearLogs();
    // A new outcome, so the success before it can't hide a missing or wrong result.
    GroupsTestOutcome refused;
    row.start(store(), refused.completion());
    // The code 31 is arbitrary; what counts is that it reaches the completion unchanged.
    deps_.im.log.last(row.call)->fail(31);
    run();
    EXPECT_EQ(refused.code, 31);
    EXPECT_TRUE(refused.failed);
    EXPECT_EQ(followUp(), "posts=0");
  }
}

TEST_F(GroupsTest, WithoutIMServiceOrWithBlankIdsNothingIsCalled) {
  using Start = std::function<void(QuorvelSessionStore&, QuorvelIMCompletion)>;
  // These are refused by leaving the call empty, so they end with -1 although an IM service is
  // present.
  const std::vector<Start> blank = {
      [](auto& s, auto c) { s.transferGroupOwner("g1", "", c); },
      [](auto& s, auto c) { s.setGroupMemberAlias(" ", "m1", "Al", c); },
      [](auto& s, auto c) { s.setGroupMemberAlias("g1", "\n", "Al", c); },
  };
  for (const Start& start : blank) {
    clearLogs();
    GroupsTestOutcome outcome;
    start(store(), outcome.completion());
    run();
    EXPECT_EQ(outcome.code, -1);
    EXPECT_TRUE(deps_.im.log.calls().empty());
  }

  // From here on the service itself is missing. Muting is tried along with dismissing because it
  // goes through the bridge and makes its own check.
  deps_.bridge->im = nullptr;
  clearLogs();
  GroupsTestOutcome dismissed, muted;
  store().dismissGroup("g1", dismissed.completion());
  store().muteGroupMembers("g1", {"m1"}, true, muted.completion());
  run();
  EXPECT_EQ(dismissed.code, -1);
  EXPECT_EQ(muted.code, -1);
  EXPECT_EQ(deps_.bridge->log.count("loadConversations"), 0u) << "no reload";
  EXPECT_EQ(deps_.bridge->log.count("setGroupMembersMuted"), 0u);
}

TEST_F(GroupsTest, CompletionRunsAfterTheStoreIsGoneButTheFollowUpDoesNot) {
  GroupsTestOutcome outcome;
  store().dismissGroup("g1", outcome.completion());
  // The store goes away while the IM answer is still out; the recorded call keeps its callbacks
  // and can be answered later.
  store_.reset();
  run();
  // Clears loads made before the answer, so the count at the end can come only from a follow-up.
  deps_.bridge->log.clear();
  deps_.im.log.last("dismissGroup")->succeed({});
  run();
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_FALSE(outcome.failed);
  EXPECT_EQ(deps_.bridge->log.count("loadConversations"), 0u);
}

TEST_F(GroupsTest, ModifyGroupInfoLogsItsResultAndCachesTheName) {
  auto info = std::make_shared<QuorvelGroupInfo>();
  info->groupId = "g1";
  // The spaces show that the name is trimmed before it is cached.
  info->name = "  New name ";
  deps_.im.groups["g1"] = info;
  GroupsTestOutcome outcome;
  store().modifyGroupInfo("g1", 0, "New name", outcome.completion());
  deps_.im.log.last("modifyGroupInfo")->succeed({});
  run();
  EXPECT_TRUE(deps_.network.logLines.size() >= 1);
  EXPECT_NE(deps_.network.logLines.back().find(
                "Group setting result: groupId=g1, type=0, value=New name, result=success"),
            std::string::npos);
  EXPECT_EQ(deps_.bridge->groupNames.at("g1"), "New name");
  EXPECT_EQ(posts_, 1);

  // The same outcome is passed again, as this part looks at the log line and the post count, not
  // at the completion.
  store().modifyGroupInfo("g1", 3, "1", outcome.completion());
  deps_.im.log.last("modifyGroupInfo")->fail(5);
  run();
  EXPECT_NE(deps_.network.logLines.back().find("type=3, value=1, result=failure(5)"),
            std::string::npos);
  EXPECT_EQ(posts_, 1) << "a failure posts nothing";
}

TEST_F(GroupsTest, OwnershipAndManagementRights) {
  auto owned = std::make_shared<QuorvelGroupInfo>();
  owned->groupId = "g1";
  owned->ownerUserId = "me";
  // The info names the owner here, while g2 and g3 below have member records only, which brings
  // the second source into play.
  deps_.im.groups["g1"] = owned;
  EXPECT_TRUE(store().isGroupOwner("g1"));
  EXPECT_EQ(deps_.im.log.count("getGroupMember"), 0u) << "no member read needed";

  deps_.im.groupMembers["g2"] = {Member("me", 2)};
  deps_.im.groupMembers["g3"] = {Member("other", 2), Member("me", 1)};
  EXPECT_TRUE(store().isGroupOwner("g2"));
  // A manager isn't an owner: type 1 in g3 passes canManageGroup but not isGroupOwner, and another
  // member's type 2 doesn't help. Group g4 is unknown and gives no rights.
  EXPECT_FALSE(store().isGroupOwner("g3"));
  EXPECT_TRUE(store().canManageGroup("g3"));
  EXPECT_FALSE(store().canManageGroup("g4"));

  // Rights granted a moment ago are gone without a login, though the group data is still there.
  store().loginSession.set(std::nullopt);
  EXPECT_FALSE(store().isGroupOwner("g1"));
  EXPECT_FALSE(store().canManageGroup("g3"));
}

TEST_F(GroupsTest, PendingAliasesShowUntilTheIMLayerCatchesUp) {
  // One alias to show and one to clear. m1 comes back as "Al ", equal after trimming, so it
  // settles; m2 still has "Shown", so it stays pending.
  store().pendingGroupMemberAliases.set({{"g1", {{"m1", "Al"}, {"m2", ""}}}});
  auto members = store().applyPendingGroupMemberAliases(
      {Member("m1", 0, "Al "), Member("m2", 0, "Shown"), Member("m3", 0, "Kept")}, "g1");
  EXPECT_EQ(members[0]->alias, std::optional<std::string>("Al ")) << "caught up: unchanged";
  EXPECT_EQ(members[1]->alias, std::nullopt) << "a pending clear hides the alias";
  EXPECT_EQ(members[2]->alias, std::optional<std::string>("Kept"));
  EXPECT_EQ(store().pendingGroupMemberAliases.get().at("g1"),
            (std::map<std::string, std::string>{{"m2", ""}}));

  // m2 now has no alias, which matches the pending empty one, and the group's key goes away with
  // it.
  store().applyPendingGroupMemberAliases({Member("m2", 0)}, "g1");
  EXPECT_EQ(store().pendingGroupMemberAliases.get().count("g1"), 0u) << "the last one settles";

  // A successful alias is recorded for the group.
  GroupsTestOutcome outcome;
  store().setGroupMemberAlias("g1", "m1", "Bo", outcome.completion());
  deps_.im.log.last("modifyGroupAlias")->succeed({});
  run();
  EXPECT_EQ(store().pendingGroupMemberAliases.get().at("g1").at("m1"), "Bo");
}

TEST_F(GroupsTest, CreatedGroupIsReportedByIdAndRegisteredInBothLists) {
  std::optional<QuorvelIMResult<std::string>> created;
  store().createGroup("Team", {"m1"}, [&](QuorvelIMResult<std::string> r) { created = r; });
  // Only the bridge can give the id, so both the completion and the refresh of g9 show that it was
  // passed on.
  deps_.bridge->log.last("createGroup")->succeed(std::string("g9"));
  run();
  ASSERT_TRUE(created && created->ok());
  EXPECT_EQ(*created->value, "g9");
  EXPECT_GT(deps_.bridge->log.count("loadConversations"), 0u);
  ASSERT_NE(deps_.im.log.last("getGroupInfo"), nullptr);
  EXPECT_EQ(deps_.im.log.last("getGroupInfo")->arg<std::string>(0), "g9");

  QuorvelConversationItem other;
  other.conversationType = 1;
  other.targetId = "g0";
  QuorvelConversationItem item;
  item.conversationType = 1;
  item.targetId = "g9";
  item.title = "Team";
  QuorvelConversationItem stale = item;
  stale.title = "old";
  // The two lists differ on purpose: the stale row in one has to be replaced in place, while the
  // other lacks the group and gets it at the end.
  store().conversations.set({other, stale});
  store().groupChats.set({other});
  posts_ = 0;
  store().registerCreatedGroupConversation(item);
  EXPECT_EQ(store().conversations.get(), (std::vector<QuorvelConversationItem>{other, item}));
  EXPECT_EQ(store().groupChats.get(), (std::vector<QuorvelConversationItem>{other, item}));
  EXPECT_EQ(store().pendingCreatedGroupConversations.get().at("1:g9"), item);
  EXPECT_EQ(posts_, 1);

  // The conversation type is left at its default, which isn't the group type, so the early return
  // is taken before anything is stored.
  QuorvelConversationItem privateChat;
  privateChat.targetId = "p";
  store().registerCreatedGroupConversation(privateChat);
  EXPECT_EQ(posts_, 1) << "not a group: nothing at all";
  EXPECT_EQ(store().pendingCreatedGroupConversations.get().size(), 1u);
}

}  // namespace
