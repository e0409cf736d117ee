/*
 * Drives the member screen against a fake IM layer and bridge and checks what the user sees and
 * which requests go out. A test seeds group "g1" through open, acts by tapping rows, firing alert
 * actions or calling the screen, then calls settle before it looks at alerts, toasts and call
 * logs. Requests stay pending until a test answers them with success or failure, which is how the
 * result toasts are reached.
 */
#include "Quorvel/Groups/GroupMemberManagementViewController.h"

#include "Quorvel/Groups/GroupsTestSession.h"
#include "Quorvel/Groups/QuorvelGroupMemberManagementCell.h"

namespace {

using namespace platform::uikit;

constexpr int64_t kOwner = 2;
constexpr int64_t kManager = 1;
constexpr int64_t kPlain = 0;

class MemberManagementTest : public GroupsTestSession {
 protected:
  // The group record and member list go into the fakes before the screen is shown, because
  // viewDidLoad reads them. The owner named in the record is set apart from the members' types,
  // since the sheet consults both.
  std::shared_ptr<GroupMemberManagementViewController> open(
      std::vector<std::shared_ptr<QuorvelGroupMember>> members, const std::string& owner = "boss") {
    groupInfo("g1", "周末", owner);
    deps_.im.groupMembers["g1"] = std::move(members);
    auto screen = std::make_shared<GroupMemberManagementViewController>(store_, Group("g1", "周末"),
                                                                        makers());
    show(screen);
    return screen;
  }
  // Posting the store change is what makes the open screen read the new list; replacing the fake's
  // data alone wouldn't update any row.
  void setMembers(std::vector<std::shared_ptr<QuorvelGroupMember>> members) {
    deps_.im.groupMembers["g1"] = std::move(members);
    store_->postStateDidChange();
    settle();
  }
  static std::vector<std::shared_ptr<QuorvelGroupMember>> Plain(int count) {
    std::vector<std::shared_ptr<QuorvelGroupMember>> members;
    for (int i = 0; i < count; ++i) members.push_back(Member("u" + std::to_string(i), kPlain));
    return members;
  }
  // Totals the calls that the sheet's actions can cause. Muting is looked for in both the IM log
  // and the bridge log. Adding members isn't counted.
  size_t requests() {
    size_t n = 0;
    for (const char* name : {"setGroupManager", "kickoffMembers", "transferGroup",
                             "modifyGroupAlias", "setGroupMemberMute"}) {
      n += deps_.im.log.count(name);
    }
    return n + deps_.bridge->log.count("setGroupMembersMuted");
  }
};

TEST_F(MemberManagementTest, TheSheetOffersWhatTheViewersRoleAllowsOnTheTargetsRow) {
  struct Case {
    const char* what;
    int64_t viewer;    // "me"'s type
    bool ownerRecord;  // the group record names "me" as the owner
    std::string target;
    std::vector<std::string> actions;  // empty: a toast instead
  };
  // The full set for a viewer who manages the group but isn't its recorded owner, hence without
  // "转让群主".
  const std::vector<std::string> all = {"修改群昵称", "禁言成员", "设为管理员", "移出群聊", "取消"};
  const std::vector<Case> cases = {
      {"owner on a plain member",
       kOwner,
       true,
       "plain",
       {"修改群昵称", "禁言成员", "设为管理员", "移出群聊", "转让群主", "取消"}},
      {"owner on a muted manager",
       kOwner,
       true,
       "mutedManager",
       {"修改群昵称", "解除禁言", "取消管理员", "移出群聊", "转让群主", "取消"}},
      {"owner on himself", kOwner, true, "me", {"修改群昵称", "取消"}},
      {"manager on the owner", kManager, false, "boss", {"修改群昵称", "取消"}},
      {"manager on a plain member", kManager, false, "plain", all},
      {"manager on himself",
       kManager,
       false,
       "me",
       {"修改群昵称", "禁言成员", "取消管理员", "移出群聊", "取消"}},
      {"plain member on himself", kPlain, false, "me", {"修改群昵称", "取消"}},
      {"plain member on another", kPlain, false, "plain", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string owner = c.ownerRecord ? "me" : "boss";
    std::vector<std::shared_ptr<QuorvelGroupMember>> members = {
        Member("me", c.viewer), Member("plain", kPlain), Member("mutedManager", kManager, true)};
    // "boss" joins the list only when "me" isn't the recorded owner, so the case that targets the
    // owner finds a row for him.
    if (!c.ownerRecord) members.push_back(Member("boss", kOwner));
    auto screen = open(members, owner);
    std::shared_ptr<QuorvelGroupMember> target;
    for (const auto& member : screen->groupMembers()) {
      if (member->memberUserId == c.target) target = member;
    }
    ASSERT_NE(target, nullptr);
    screen->showMemberActions(target);
    settle();
    // No expected actions means the tap was refused: there must be a toast and no sheet.
    if (c.actions.empty()) {
      EXPECT_EQ(alert(), nullptr);
      EXPECT_EQ(driver_.lastToast(), "仅群主和管理员可管理其他成员");
    } else {
      ASSERT_NE(alert(), nullptr);
      EXPECT_EQ(alertActions(), c.actions);
      EXPECT_EQ(alert()->message(), "成员 ID  ·  " + c.target);
      // The cases share one session, so the sheet is closed here; otherwise the next case could
      // find this one still open.
      alert()->dismiss(false);
      settle();
    }
  }
}

// Row 1 has an id of blanks and row 2 none at all. Both taps must end silently, without even a
// toast, and the row with no id is drawn as the empty state.
TEST_F(MemberManagementTest, AMemberWithABlankIdGetsNoSheetAndNoRequest) {
  auto screen =
      open({Member("me", kOwner), Member("  ", kPlain), Member(std::nullopt, kPlain)}, "me");
  ASSERT_TRUE(driver_.tapRow("groupMemberManagementTable", {0, 1}));
  settle();
  EXPECT_EQ(alert(), nullptr);
  ASSERT_TRUE(driver_.tapRow("groupMemberManagementTable", {0, 2}));
  settle();
  EXPECT_EQ(alert(), nullptr);
  EXPECT_TRUE(driver_.exists("groupMember.empty"));
  EXPECT_EQ(requests(), 0u);
  EXPECT_TRUE(driver_.toasts().empty());
}

// Walks the row diff through its edges: 1 placeholder row to 3, to 10, and back to 1. The last
// check catches batch updates that the table found inconsistent.
TEST_F(MemberManagementTest, RowsFollowTheListAsItGrowsAndEmpties) {
  auto screen = open({});
  EXPECT_TRUE(driver_.exists("groupMember.empty"));
  EXPECT_EQ(screen->sectionTitle(), "群成员  ·  0");
  setMembers(Plain(3));
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 3);
  setMembers(Plain(10));
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 10);
  EXPECT_EQ(screen->sectionTitle(), "群成员  ·  10");
  setMembers({});
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);
  EXPECT_TRUE(driver_.exists("groupMember.empty"));
  EXPECT_TRUE(driver_.faults().empty());
}

TEST_F(MemberManagementTest, ChangesReportTheirResultAndMuteSendsTheOpposite) {
  // The alias has blanks around it to show that shownName trims, and the member starts muted so
  // that the action must send false.
  auto screen = open({Member("me", kOwner), Member("u2", kPlain, true, " 小王 ")}, "me");
  const auto member = screen->groupMembers().at(1);
  EXPECT_EQ(screen->shownName(*member), "小王");
  screen->showMemberActions(member);
  settle();
  ASSERT_TRUE(driver_.fireAlertAction("解除禁言"));
  settle();
  RecordedCall* mute = deps_.bridge->log.last("setGroupMembersMuted");
  ASSERT_NE(mute, nullptr);
  // Argument 2 is the wanted mute state, false here because the member was muted.
  EXPECT_FALSE(mute->arg<bool>(2));
  mute->succeed({});
  settle();
  EXPECT_EQ(driver_.lastToast(), "已解除成员禁言");

  screen->showMemberActions(member);
  settle();
  // Transfer takes two steps, the sheet's action and then the confirmation; the request exists
  // only after the second, so only then can it be failed.
  ASSERT_TRUE(driver_.fireAlertAction("转让群主"));
  settle();
  ASSERT_TRUE(driver_.fireAlertAction("转让"));
  settle();
  fail("transferGroup", 7);
  EXPECT_EQ(driver_.lastToast(), "转让群主失败（7）");
}

// The same picker callback is used twice: "u2" is in the list and stops at a toast without a
// request, while "u9" isn't and goes through to the success toast.
TEST_F(MemberManagementTest, AContactAlreadyInTheGroupIsNotAddedAgain) {
  auto screen = open({Member("me", kOwner), Member("u2", kPlain)}, "me");
  screen->addMember();
  settle();
  ASSERT_TRUE(onPick_);
  QuorvelContactItem contact;
  contact.userId = "u2";
  onPick_(contact);
  settle();
  EXPECT_EQ(driver_.lastToast(), "该联系人已经在群内");
  EXPECT_EQ(deps_.im.log.count("addMembers"), 0u);
  contact.userId = "u9";
  onPick_(contact);
  settle();
  succeed("addMembers");
  EXPECT_EQ(driver_.lastToast(), "已添加群成员");
}

TEST_F(MemberManagementTest, ScreenshotOfTheMemberList) {
  // "u3" has no alias, so this name reaches the row through the display name fallback.
  deps_.bridge->displayNames["u3"] = "李雷";
  open({Member("me", kOwner, false, "我自己"), Member("u2", kManager, false, "韩梅梅 🌸"),
        Member("u3", kPlain, true), Member("u4", kPlain)},
       "me");
  EXPECT_FALSE(driver_.keepScreenshot("group_member_management").empty());
}

}  // namespace
