/*
 * Runs the group settings screen headless against a recording IM service and checks its row texts,
 * toasts, alerts and requests. Tests put the group record and the members into the fake first,
 * then open the screen and let it load them. From there a test taps through the driver, calls
 * settle() so that queued work runs, and answers the recorded request itself, so the state between
 * asking and answering can be checked too. Edits made straight to the fake's data while a screen
 * is open are followed by storeChanged().
 */
#include "Quorvel/Groups/GroupSettingsViewController.h"

#include "Quorvel/Groups/ChannelListViewController.h"
#include "Quorvel/Groups/GroupChatsViewController.h"
#include "Quorvel/Groups/GroupMemberManagementViewController.h"
#include "Quorvel/Groups/GroupsTestSession.h"

namespace {

using namespace platform::uikit;

// Values for memberType as Member() stores them. The viewer's own value decides whether the
// settings may be changed, and a member's value gives the role in that member's row.
constexpr int64_t kSettingsOwner = 2;
constexpr int64_t kSettingsManager = 1;
constexpr int64_t kSettingsPlain = 0;

class GroupSettingsTest : public GroupsTestSession {
 protected:
  // The conversation's title differs from the names the tests give the record, so a check on the
  // name cannot pass by reading the conversation instead of the record.
  std::shared_ptr<GroupSettingsViewController> open() {
    auto screen =
        std::make_shared<GroupSettingsViewController>(store_, Group("g1", "会话标题"), makers());
    show(screen);
    return screen;
  }
  // Editing the fake's maps tells nobody. The posted change makes an open screen read them again,
  // and settle() runs that update before the test looks.
  void storeChanged() {
    store_->postStateDidChange();
    settle();
  }
  // Plain(3) gives u0, u1 and u2, none of them a manager or the owner.
  static std::vector<std::shared_ptr<QuorvelGroupMember>> Plain(int count) {
    std::vector<std::shared_ptr<QuorvelGroupMember>> members;
    for (int i = 0; i < count; ++i)
      members.push_back(Member("u" + std::to_string(i), kSettingsPlain));
    return members;
  }
};

// The first two cases share mute 1 and join type 2 and differ in the viewer alone, so the added
// "仅管理员可修改" can come from nothing but the role. Join type 7 shows the text for an unknown rule,
// and a group without a record reads as not muted and open to join.
TEST_F(GroupSettingsTest, TheStatusRowTellsMuteAndJoinRuleAndWhoMayChangeThem) {
  struct Case {
    const char* what;
    bool record;
    int64_t mute, joinType, viewer;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"manager", true, 1, 2, kSettingsManager, "禁言 开启 · 加群 仅管理员"},
      {"plain member", true, 1, 2, kSettingsPlain, "禁言 开启 · 加群 仅管理员 · 仅管理员可修改"},
      {"unknown rule", true, 0, 7, kSettingsManager, "禁言 关闭 · 加群 未知"},
      {"no record", false, 0, 0, kSettingsManager, "禁言 关闭 · 加群 不限"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fake outlives a case. Without this the "no record" case would still find the record of
    // the case before it.
    deps_.im.groups.clear();
    if (c.record) {
      auto info = groupInfo("g1", "周末", "boss");
      info->mute = c.mute;
      info->joinType = c.joinType;
    }
    // "me" is the signed-in user, so this entry is what gives the viewer a role.
    deps_.im.groupMembers["g1"] = {Member("me", c.viewer), Member("boss", kSettingsOwner)};
    auto screen = open();
    EXPECT_EQ(screen->rowTexts({0, 0}).second, c.text);
    const bool mayManage = c.viewer != kSettingsPlain;
    EXPECT_EQ(screen->tableView()->cellForRowAt({0, 0})->accessoryType(),
              mayManage ? UITableViewCellAccessoryType::disclosureIndicator
                        : UITableViewCellAccessoryType::none);
  }
}

// The row count is taken through 3, 8 and 1, so the table has to insert rows and then delete them
// on a screen that stays open.
TEST_F(GroupSettingsTest, MemberRowsAreInsertedAndDeletedAsTheListChanges) {
  // 12 matches none of the member lists below, which shows that the header's summary comes from
  // the record and not from the number of members held.
  groupInfo("g1", "周末", "boss")->memberCount = 12;
  deps_.im.groupMembers["g1"] = Plain(3);
  auto screen = open();
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 3);
  deps_.im.groupMembers["g1"] = Plain(10);
  storeChanged();
  // Ten members give eight rows: the section does not grow with the whole list.
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 8);
  EXPECT_EQ(screen->headerView()->summaryLabel->text(), "12 位成员");
  deps_.im.groupMembers["g1"] = {};
  storeChanged();
  // An empty list leaves one row, which tells the person how to load the members.
  EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 1);
  EXPECT_EQ(screen->rowTexts({1, 0}),
            (std::pair<std::string, std::string>{"暂无成员信息", "请点右上角“刷新”读取群资料"}));
  // Checked last so that it covers the growth as well as the shrinking.
  EXPECT_TRUE(driver_.faults().empty());
}

// Without a pull gesture each list reads from the server again through its
// bar button and on every return to it.
TEST_F(GroupSettingsTest, RefreshButtonsAndReturnsReadFromTheServerAsAPullWould) {
  groupInfo("g1", "周末", "me");
  store_->groupChats.set({Group("g1", "周末")});
  deps_.bridge->conversations = store_->groupChats.get();
  struct Case {
    const char* screen;
    const char* button;
    std::function<std::shared_ptr<UIViewController>()> make;
    // Counts of the server reads a refresh makes.
    std::function<std::vector<size_t>()> reads;
  };
  // Counts the calls of |name| for g1 whose second argument is true. The name is compared first,
  // because && then reads the arguments of matching calls only, whose types are known.
  auto imCalls = [this](const std::string& name) {
    size_t n = 0;
    for (const RecordedCall& call : deps_.im.log.calls()) {
      n += call.name == name && call.arg<std::string>(0) == "g1" && call.arg<bool>(1);
    }
    return n;
  };
  // The same count for the bridge, where the flag is the first argument and no group is named.
  auto bridgeCalls = [this](const std::string& name) {
    size_t n = 0;
    for (const RecordedCall& call : deps_.bridge->log.calls()) {
      n += call.name == name && call.arg<bool>(0);
    }
    return n;
  };
  const std::vector<Case> cases = {
      {"group list", "groupChats.refreshButton",
       [&] { return std::make_shared<GroupChatsViewController>(store_, makers()); },
       [&] {
         return std::vector<size_t>{imCalls("getGroupInfo"),
                                    deps_.bridge->log.count("loadContacts")};
       }},
      {"group settings", "groupSettings.refreshButton",
       [&] {
         return std::make_shared<GroupSettingsViewController>(store_, Group("g1", "周末"),
                                                              makers());
       },
       [&] {
         return std::vector<size_t>{imCalls("getGroupInfo"), imCalls("getGroupMembers")};
       }},
      {"channel list", "channelList.refreshButton",
       [&] { return std::make_shared<ChannelListViewController>(store_, ChannelScreens{}); },
       [&] { return std::vector<size_t>{bridgeCalls("loadChannels")}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    // Cleared before the screen is made, so that the counts start at zero and include the reads of
    // its first load.
    deps_.im.log.clear();
    deps_.bridge->log.clear();
    show(c.make());
    driver_.keepScreenshot(std::string("refresh_button_") + c.button);
    // What opening the screen reads by itself, the base that the button's reads are measured
    // against.
    const std::vector<size_t> loaded = c.reads();
    ASSERT_TRUE(driver_.tap(c.button));
    settle();
    const std::vector<size_t> refreshed = c.reads();
    ASSERT_EQ(refreshed.size(), loaded.size());
    std::vector<size_t> again;
    for (size_t i = 0; i < loaded.size(); ++i) {
      EXPECT_GT(refreshed[i], loaded[i]) << i;
      // One refresh costs refreshed minus loaded, and the return must add that once more. With 1
      // read after loading and 2 after the tap, the return has to bring the count to 3.
      again.push_back(2 * refreshed[i] - loaded[i]);
    }
    // Away to another screen and back: the same reads once more.
    push(std::make_shared<UIViewController>());
    navigation_->popViewControllerAnimated(false);
    navigated();
    // Equality, where the tap only had to raise the count: a return that reads nothing, or reads
    // twice, fails here.
    EXPECT_EQ(c.reads(), again);
  }
}

// An alias of spaces counts as none, so u1 shows its display name. The second member's id is blank
// as well: the name becomes "未知成员" and the id is left out of the detail, which keeps the role
// alone.
TEST_F(GroupSettingsTest, MemberRowsReadNameIdAndRole) {
  groupInfo("g1", "周末", "boss");
  deps_.bridge->displayNames["u1"] = "小明";
  deps_.im.groupMembers["g1"] = {Member("u1", kSettingsManager, true, "   "),
                                 Member(" ", kSettingsPlain)};
  auto screen = open();
  EXPECT_EQ(screen->rowTexts({1, 0}),
            (std::pair<std::string, std::string>{"小明", "u1 · 管理员 · 禁言"}));
  EXPECT_EQ(screen->rowTexts({1, 1}), (std::pair<std::string, std::string>{"未知成员", "成员"}));
}

// Follows one accepted value: it shows while the record still has the old name, and gives way as
// soon as the record changes to something else.
TEST_F(GroupSettingsTest, AnAcceptedRenameShowsUntilTheRecordHasItOrANewerChange) {
  groupInfo("g1", "旧名", "me");
  deps_.im.groupMembers["g1"] = {Member("me", kSettingsOwner)};
  auto screen = open();
  ASSERT_TRUE(driver_.tapRow("groupSettingsTable", {0, 3}));
  settle();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->textFields().front()->text(), "旧名");
  // The spaces around the name must be gone from the request, whose third argument is checked
  // below.
  alert()->textFields().front()->setText("  新名字 ");
  ASSERT_TRUE(driver_.fireAlertAction("保存"));
  settle();
  // Answered by hand and not through succeed(), since the argument has to be checked before the
  // answer.
  RecordedCall* call = deps_.im.log.last("modifyGroupInfo");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->arg<std::string>(2), "新名字");
  call->succeed({});
  settle();
  EXPECT_EQ(driver_.toasts().back(), "群名称已更新");
  EXPECT_EQ(screen->headerView()->titleLabel->text(), "新名字");
  EXPECT_EQ(screen->rowTexts({0, 3}).second, "新名字");
  const auto& lines = deps_.network.logLines;
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 can match at the start only, so this is a prefix test. The message is
  // searched for separately, as other text may stand between the two.
  EXPECT_EQ(lines.back().rfind("[Quorvel] Quorvel/GroupSettingsViewController:", 0), 0u);
  EXPECT_NE(lines.back().find(" Group settings UI applied: groupId=g1, type=0, value=新名字"),
            std::string::npos);

  // Another manager renames it before this change shows in the record.
  deps_.im.groups["g1"]->name = "别人改的";
  storeChanged();
  EXPECT_EQ(screen->headerView()->titleLabel->text(), "别人改的");
  // The pending value is dropped and not just covered, so it cannot return on a later update.
  EXPECT_EQ(screen->pendingGroupSettingValues().size(), 0u);
}

// The record goes on allowing private chat throughout. The accepted value covers it until the
// expiry, then the row falls back to what the record says.
TEST_F(GroupSettingsTest, AValueTheServerDidNotKeepGoesAfterTheExpiry) {
  groupInfo("g1", "群", "me");
  deps_.im.groupMembers["g1"] = {Member("me", kSettingsOwner)};
  auto screen = open();
  screen->togglePrivateChat();
  settle();
  succeed("modifyGroupInfo");
  EXPECT_EQ(driver_.toasts().back(), "已禁止成员私聊");
  EXPECT_EQ(screen->rowTexts({0, 1}).second, "不允许成员私聊");
  // The virtual clock steps just past the limit, so the test does not really wait.
  driver_.advance(GroupSettingPendingValues::kExpirySeconds + 0.1);
  settle();
  EXPECT_EQ(screen->rowTexts({0, 1}).second, "允许成员私聊");
}

// The name row refuses with a toast of its own, the other two share one. The last row offers
// leaving, where the owner's screen offers dismissing.
TEST_F(GroupSettingsTest, OnlyManagersChangeGroupLevelSettings) {
  groupInfo("g1", "群", "boss");
  deps_.im.groupMembers["g1"] = {Member("me", kSettingsPlain)};
  auto screen = open();
  for (const NSIndexPath row : {NSIndexPath{0, 0}, NSIndexPath{0, 1}}) {
    ASSERT_TRUE(driver_.tapRow("groupSettingsTable", row));
    settle();
    EXPECT_EQ(driver_.toasts().back(), "仅群主和管理员可修改群设置");
  }
  ASSERT_TRUE(driver_.tapRow("groupSettingsTable", {0, 3}));
  settle();
  EXPECT_EQ(driver_.toasts().back(), "仅群主和管理员可修改群名称");
  // The refusal comes before any request, not as an answer from the server.
  EXPECT_EQ(deps_.im.log.count("modifyGroupInfo"), 0u);
  EXPECT_EQ(screen->rowTexts({2, 3}).first, "退出群聊");
}

TEST_F(GroupSettingsTest, TheFavouriteMarkTogglesWithItsToastAndHeaderButton) {
  groupInfo("g1", "群", "me");
  deps_.im.groupMembers["g1"] = {Member("me", kSettingsOwner)};
  auto screen = open();
  EXPECT_EQ(driver_.text("groupSettingsFavouriteButton"), "收藏群聊");
  ASSERT_TRUE(driver_.tap("groupSettingsFavouriteButton"));
  settle();
  // Put in before the call is answered, so that whatever is read again on success already finds
  // the group marked.
  deps_.im.favouriteGroups.insert("g1");
  succeed("setFavGroup");
  EXPECT_EQ(driver_.toasts().back(), "已收藏群聊");
  EXPECT_EQ(driver_.text("groupSettingsFavouriteButton"), "已收藏");
  EXPECT_EQ(screen->rowTexts({0, 2}).second, "已收藏");
}

// The settings are pushed over a group list, as the dismissal needs a screen below to land on.
TEST_F(GroupSettingsTest, TheOwnerDismissesAndLandsOnTheGroupList) {
  groupInfo("g1", "群", "me");
  deps_.im.groupMembers["g1"] = {Member("me", kSettingsOwner)};
  show(std::make_shared<GroupChatsViewController>(store_, makers()));
  auto screen = std::make_shared<GroupSettingsViewController>(store_, Group("g1", "群"), makers());
  push(screen);
  EXPECT_EQ(screen->rowTexts({2, 3}).first, "解散群聊");
  ASSERT_TRUE(driver_.tapRow("groupSettingsTable", {2, 3}));
  settle();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(alert()->alertTitle(), "解散群聊");
  // The tap on the row only asks. The request is answered after this confirming action, which
  // bears the same title as the alert.
  ASSERT_TRUE(driver_.fireAlertAction("解散群聊"));
  settle();
  succeed("dismissGroup");
  settle();
  EXPECT_EQ(driver_.toasts().back(), "群聊已解散");
  navigated();
  // One controller left means the settings are gone and the list is on top. navigated() has to run
  // first to end the pop.
  ASSERT_EQ(navigation_->viewControllers().size(), 1u);
  // The removal may go through the IM service or the bridge. The sum of 1 asks for one removal in
  // all, whichever takes it.
  EXPECT_EQ(
      deps_.im.log.count("removeConversation") + deps_.bridge->log.count("removeConversation"), 1u);
}

// The members mix the forms a row can take: aliases, one with an emoji, a display name without an
// alias, a muted member, and u4 with neither name.
TEST_F(GroupSettingsTest, ScreenshotOfTheSettings) {
  auto info = groupInfo("g1", "周末爬山小分队 ⛰️", "me");
  info->memberCount = 4;
  info->mute = 1;
  info->joinType = 1;
  deps_.bridge->displayNames["u3"] = "李雷";
  deps_.im.groupMembers["g1"] = {Member("me", kSettingsOwner, false, "我自己"),
                                 Member("u2", kSettingsManager, false, "韩梅梅 🌸"),
                                 Member("u3", kSettingsPlain, true), Member("u4", kSettingsPlain)};
  auto screen = open();
  EXPECT_FALSE(driver_.keepScreenshot("group_settings").empty());
  ASSERT_TRUE(driver_.tap("groupSettingsMembersButton"));
  navigated();
  // The cast gives null for any other kind of screen, so this checks where the members button
  // leads.
  EXPECT_NE(std::dynamic_pointer_cast<GroupMemberManagementViewController>(
                navigation_->topViewController()),
            nullptr);
}

}  // namespace
