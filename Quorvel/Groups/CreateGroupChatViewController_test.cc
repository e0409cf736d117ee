/*
 * Drives the group creation form from typing to the opened chat, covering member ids, quick picks,
 * refusals, a failed creation and a successful one. Each test opens the form above the group list,
 * types or taps through the driver, and reads back the driver's texts or the screen's own getters.
 * A createGroup call is only recorded by the bridge's log, and the test answers it with fail or
 * succeed, so the state between request and answer can be checked too.
 */
#include "Quorvel/Groups/CreateGroupChatViewController.h"

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/GroupChatsViewController.h"
#include "Quorvel/Groups/GroupsTestSession.h"
#include "platform/uikit/toast.h"

namespace {

using namespace platform::uikit;

class CreateGroupTest : public GroupsTestSession {
 protected:
  static QuorvelContactItem Friend(const std::string& id, const std::string& name) {
    QuorvelContactItem item;
    item.userId = id;
    item.displayName = name;
    item.sectionKey = "A";
    return item;
  }
  // The group list at the bottom, this screen pushed from it.
  std::shared_ptr<CreateGroupChatViewController> open(
      std::vector<QuorvelContactItem> friends = {}) {
    // Contacts go in before the form is built, so it can read them as it loads; this helper posts
    // no store change.
    store_->contacts.set(std::move(friends));
    show(std::make_shared<GroupChatsViewController>(store_, makers()));
    auto screen = std::make_shared<CreateGroupChatViewController>(store_, makers());
    push(screen);
    return screen;
  }
  void type(const std::string& field, const std::string& text) {
    // An ASSERT in a helper ends the helper alone: the failure is recorded, but the test body goes
    // on.
    ASSERT_TRUE(driver_.typeText(field, text));
    settle();
  }
  void tapCreate() {
    ASSERT_TRUE(driver_.tap("createGroupButton"));
    settle();
  }
};

TEST_F(CreateGroupTest, TypedIdsAreTrimmedDeduplicatedAndNeverTheUserItself) {
  auto screen = open();
  EXPECT_EQ(driver_.text("groupSelectedCount"), "已选择 0 位成员");
  EXPECT_EQ(screen->selectedCountLabel()->textColor(), Theme::textSecondary());
  // Split at commas and trimmed, this gives u2, a blank, u3, a second u2 and the user's own id;
  // the last two and the blank drop out, and typing order stays.
  type("groupMembersField", " u2 ,,u3,u2,me");
  EXPECT_EQ(screen->selectedMemberIds(), (std::vector<std::string>{"u2", "u3"}));
  EXPECT_EQ(driver_.text("groupSelectedCount"), "已选择 2 位成员");
  EXPECT_EQ(screen->selectedCountLabel()->textColor(), Theme::accent());
  // Cleaning applies to the derived ids only; the typed text is left as it was.
  EXPECT_EQ(screen->membersField()->text(), " u2 ,,u3,u2,me");

  // Only the ASCII comma separates. A space inside or a full-width comma leaves one id, while
  // blanks and the user's own id alone give an empty list.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"u2 u3", {"u2 u3"}}, {"u2，u3", {"u2，u3"}}, {",, ,me,", {}}, {"", {}}};
  for (const auto& [text, ids] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(screen->parseMemberIds(text), ids);
  }
}

TEST_F(CreateGroupTest, QuickPicksToggleTheirIdsInTheField) {
  auto screen = open({Friend("f1", "阿一"), Friend("f2", "阿二"), Friend("f3", "阿三"),
                      Friend("f4", "阿四"), Friend("f5", "阿五")});
  // Of five friends the fourth still gets a quick pick and the fifth does not.
  EXPECT_TRUE(driver_.exists("groupMember.f4"));
  EXPECT_FALSE(driver_.exists("groupMember.f5"));
  EXPECT_FALSE(driver_.keepScreenshot("group_creation").empty());

  // The first tap takes f2 out and leaves "x9" without its space; the second appends it, giving
  // "x9,f2". The id x9 belongs to no listed friend, yet it survives both taps and counts as a
  // member.
  type("groupMembersField", "f2, x9");
  ASSERT_TRUE(driver_.tap("groupMember.f2"));
  settle();
  EXPECT_EQ(screen->membersField()->text(), "x9");
  EXPECT_EQ(driver_.find("groupMember.f2")->accessibilityValue(), "未选择");
  ASSERT_TRUE(driver_.tap("groupMember.f2"));
  settle();
  EXPECT_EQ(screen->membersField()->text(), "x9,f2");
  EXPECT_EQ(driver_.find("groupMember.f2")->accessibilityValue(), "已选择");
  EXPECT_EQ(driver_.text("groupSelectedCount"), "已选择 2 位成员");
}

TEST_F(CreateGroupTest, WithoutFriendsTheQuickPicksSaySo) {
  open();
  EXPECT_FALSE(driver_.exists("groupMember.f1"));
  EXPECT_EQ(driver_.text("groupQuickPickEmpty"), "暂无可选好友");
}

TEST_F(CreateGroupTest, TheNameIsCheckedFirstThenTheMembers) {
  open();
  tapCreate();
  EXPECT_EQ(driver_.text("groupCreationStatus"), "请输入群名称");
  EXPECT_EQ(driver_.toasts(), (std::vector<std::string>{"请输入群名称"}));
  // Trimmed, this name is not empty, so the check moves on to the members, where "me, ," yields no
  // id.
  type("groupNameField", "  周末  ");
  type("groupMembersField", "me, ,");
  tapCreate();
  EXPECT_EQ(driver_.text("groupCreationStatus"), "请至少输入一个成员 ID");
  // Neither refusal got as far as the bridge.
  EXPECT_EQ(deps_.bridge->log.count("createGroup"), 0u);
}

TEST_F(CreateGroupTest, AFailedCreationShowsItsTextAndKeepsTheForm) {
  // 249 and 246 have texts of their own; 5 and -1 share the general one, which carries the code.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {249, "创建群聊请求超时，请确认网络连接后重试。"},
      {246, "无法邀请该成员：双方存在黑名单限制，请先解除黑名单后重试。"},
      {5, "创建群聊失败（错误码：5），请确认成员关系和网络后重试。"},
      {-1, "创建群聊失败（错误码：-1），请确认成员关系和网络后重试。"},
  };
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(CreateGroupChatViewController::groupCreationFailureText(code), text);
  }
  auto screen = open();
  type("groupNameField", "周末");
  type("groupMembersField", "u2");
  tapCreate();
  // While the call is unanswered the button stays disabled, so a second tap cannot send a second
  // creation; the failure enables it again.
  EXPECT_FALSE(screen->createButton()->isEnabled());
  RecordedCall* call = deps_.bridge->log.last("createGroup");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->arg<std::string>(0), "周末");
  call->fail(249);
  settle();
  EXPECT_EQ(driver_.text("groupCreationStatus"), "创建群聊请求超时，请确认网络连接后重试。");
  EXPECT_NE(std::find(driver_.toasts().begin(), driver_.toasts().end(),
                      "创建群聊请求超时，请确认网络连接后重试。"),
            driver_.toasts().end());
  EXPECT_TRUE(screen->createButton()->isEnabled());
  EXPECT_EQ(screen->nameField()->text(), "周末");
  EXPECT_EQ(navigation_->topViewController(), screen);
}

TEST_F(CreateGroupTest, ACreatedGroupOpensItsChatOverTheRootAlone) {
  open();
  type("groupNameField", " 周末爬山 ");
  type("groupMembersField", "u2,u3");
  tapCreate();
  RecordedCall* call = deps_.bridge->log.last("createGroup");
  ASSERT_NE(call, nullptr);
  // Argument 0 is the name, argument 1 the cleaned member ids in typing order.
  EXPECT_EQ(call->arg<std::vector<std::string>>(1), (std::vector<std::string>{"u2", "u3"}));
  call->succeed(std::string("g42"));
  settle();
  EXPECT_EQ(driver_.toasts().back(), "群聊已创建");
  // Over the conversation the person goes on to, not the form that leaves.
  const auto shown = platform::uikit::Toast::visibleToasts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0]->isDescendantOfView(*navigation_->topViewController()->view()));
  navigated();
  // The list and the new chat remain; the form between them is gone, so going back from the chat
  // leads to the list.
  ASSERT_EQ(navigation_->viewControllers().size(), 2u);
  EXPECT_NE(std::dynamic_pointer_cast<GroupChatsViewController>(navigation_->viewControllers()[0]),
            nullptr);
  auto* chat = dynamic_cast<Placeholder*>(navigation_->topViewController().get());
  ASSERT_NE(chat, nullptr);
  // The id the bridge answered with follows "1:" in the conversation id, and the title is the
  // typed name without its outer blanks.
  EXPECT_EQ(chat->conversation()->id(), "1:g42");
  EXPECT_EQ(chat->conversation()->title, "周末爬山");
  ASSERT_EQ(store_->groupChats.get().size(), 1u);
  EXPECT_EQ(store_->groupChats.get()[0].title, "周末爬山");
}

}  // namespace
