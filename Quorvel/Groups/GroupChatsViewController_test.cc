/*
 * Checks the group list from its empty state to the chats it opens: titles, spacing of information
 * requests, row order, cell texts and navigation. Groups enter the store either before the screen
 * is shown or later through change, and the tests then read the screen, the driver or the logged
 * calls. driver_.advance moves the clock, so the eight seconds between requests pass without a
 * real wait.
 */
#include "Quorvel/Groups/GroupChatsViewController.h"

#include "Quorvel/Groups/CreateGroupChatViewController.h"
#include "Quorvel/Groups/GroupsTestSession.h"
#include "Quorvel/Groups/QuorvelGroupChatCell.h"

namespace {

using namespace platform::uikit;

class GroupChatsTest : public GroupsTestSession {
 protected:
  std::shared_ptr<GroupChatsViewController> open(std::vector<QuorvelConversationItem> groups) {
    store_->groupChats.set(std::move(groups));
    auto screen = std::make_shared<GroupChatsViewController>(store_, makers());
    show(screen);
    return screen;
  }
  void change(std::vector<QuorvelConversationItem> groups) {
    store_->groupChats.set(std::move(groups));
    // Posted only once the new list is stored, so the reload it sets off reads that list.
    store_->postStateDidChange();
    settle();
  }
  // Forced (server) refreshes of group info asked so far, by group.
  size_t forcedRefreshes(const std::string& id) {
    size_t n = 0;
    for (const RecordedCall& call : deps_.im.log.calls()) {
      // Adds one for each match. The name is compared first, so the arguments are read only from
      // getGroupInfo calls; the second is the force flag.
      n += call.name == "getGroupInfo" && call.arg<std::string>(0) == id && call.arg<bool>(1);
    }
    return n;
  }
  std::vector<std::string> titles(const GroupChatsViewController& screen) {
    std::vector<std::string> shown;
    for (const auto& row : screen.groupChats()) shown.push_back(row.title);
    return shown;
  }
};

TEST_F(GroupChatsTest, WithoutGroupsTheEmptyStateAndACountOfZeroShow) {
  auto screen = open({});
  EXPECT_TRUE(driver_.exists("groupChats.emptyCreateButton"));
  EXPECT_EQ(screen->headerView()->titleLabel->text(), "群聊");
  EXPECT_EQ(screen->headerView()->subtitleLabel->text(), "共有 0 个群聊");
  EXPECT_EQ(screen->headerView()->createButton->accessibilityValue(), "当前还没有群聊");

  // Coming from no rows, this takes the full reload rather than a batch.
  change({Group("g1", "一"), Group("g2", "二"), Group("g3", "三")});
  EXPECT_FALSE(driver_.exists("groupChats.emptyCreateButton"));
  EXPECT_EQ(screen->headerView()->subtitleLabel->text(), "共有 3 个群聊");
  EXPECT_EQ(screen->headerView()->createButton->accessibilityValue(), "已有 3 个群聊");
  EXPECT_EQ(driver_.visibleRows("groupChatsList").size(), 3u);
  EXPECT_FALSE(driver_.keepScreenshot("group_chats_list").empty());

  ASSERT_TRUE(driver_.tap("groupChatsCreateButton"));
  navigated();
  EXPECT_NE(
      std::dynamic_pointer_cast<CreateGroupChatViewController>(navigation_->topViewController()),
      nullptr);
}

TEST_F(GroupChatsTest, TheTitleIsTheFirstUsableNameOfRecordCacheAndItem) {
  groupInfo("g1", "  周末 爬山 \n", "me");
  groupInfo("g2", "g2", "me");
  groupInfo("g3", "g3", "me");
  deps_.bridge->groupNames["g4"] = "缓存的名字";
  // g1 takes its record's name, trimmed outside but not inside. The records of g2 and g3 only
  // repeat the id: g2 falls back to its item title, while g3's title is the id as well and ends in
  // the general one. g4 has no record and uses the cache; g5 has nothing but a blank.
  auto screen = open({Group("g1", "旧"), Group("g2", "条目标题"), Group("g3", "g3"),
                      Group("g4", ""), Group("g5", " ")});
  EXPECT_EQ(titles(*screen),
            (std::vector<std::string>{"周末 爬山", "条目标题", "群聊", "缓存的名字", "群聊"}));
}

TEST_F(GroupChatsTest, GroupInfoIsAskedOncePerGroupWithinEightSecondsAndAtOnceOnRefresh) {
  auto screen = open({Group("g1", "一"), Group("g2", "二")});
  EXPECT_EQ(forcedRefreshes("g1"), 1u);
  // This change and the one at 7.9 s reload the rows but send no request.
  change({Group("g1", "一"), Group("g2", "二")});
  driver_.advance(7.9);
  change({Group("g1", "一"), Group("g2", "二")});
  EXPECT_EQ(forcedRefreshes("g1"), 1u);
  EXPECT_EQ(forcedRefreshes("g2"), 1u);

  // 7.9 and 0.2 make 8.1 s since the first request, so the next change asks again.
  driver_.advance(0.2);
  change({Group("g1", "一"), Group("g2", "二")});
  EXPECT_EQ(forcedRefreshes("g1"), 2u);

  // No time has passed since the last request, yet each group is asked for once more, and only
  // once, although a refresh both reloads the store and asks directly.
  screen->refreshData();
  settle();
  EXPECT_EQ(forcedRefreshes("g1"), 3u);
  EXPECT_EQ(forcedRefreshes("g2"), 3u);
}

TEST_F(GroupChatsTest, RowsGoNewestFirstAndANewerMessageMovesItsGroupUp) {
  auto screen = open({Group("a", "甲", 5), Group("b", "乙", 9), Group("c", "丙", 5)});
  EXPECT_EQ(titles(*screen), (std::vector<std::string>{"乙", "甲", "丙"}));
  // c goes from 5 to 20 and so from the last row to the first, which needs a deletion and an
  // insertion in one batch.
  change({Group("a", "甲", 5), Group("b", "乙", 9), Group("c", "丙", 20)});
  EXPECT_EQ(titles(*screen), (std::vector<std::string>{"丙", "乙", "甲"}));
  EXPECT_TRUE(driver_.faults().empty());
  // Read from the table rather than from groupChats, so the cell itself is shown to have followed
  // the move.
  auto top =
      std::dynamic_pointer_cast<QuorvelGroupChatCell>(screen->tableView()->cellForRowAt({0, 0}));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->titleLabel->text(), "丙");

  // Appended rows only insert; a row that left is deleted.
  change({Group("a", "甲", 5), Group("b", "乙", 9), Group("c", "丙", 20), Group("d", "丁", 1)});
  // a and b leave from between c and d, so this is no longer an append and the batch has to
  // delete.
  change({Group("c", "丙", 20), Group("d", "丁", 1)});
  EXPECT_EQ(titles(*screen), (std::vector<std::string>{"丙", "丁"}));
  EXPECT_EQ(driver_.visibleRows("groupChatsList").size(), 2u);
  EXPECT_TRUE(driver_.faults().empty());
}

TEST_F(GroupChatsTest, TheCellShowsBadgeAndPreviewAsTheyCome) {
  // Zero hides the badge, numbers up to 99 show as they are, and from 100 on it reads "99+".
  const std::vector<std::pair<int64_t, std::string>> badges = {
      {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {250, "99+"}};
  QuorvelGroupChatCell cell(UITableViewCellStyle::defaultStyle,
                            QuorvelGroupChatCell::kReuseIdentifier);
  // One cell serves all the counts, as a reused one would, so the badge hidden at 0 has to come
  // back at 1.
  for (const auto& [count, badge] : badges) {
    SCOPED_TRACE(count);
    QuorvelConversationItem item = Group("g1", "群");
    item.unreadCount = count;
    // Blank counts as missing: preview and title each give way to their default text.
    item.preview = "   ";
    cell.configure(item, "  ");
    EXPECT_EQ(cell.unreadLabel->isHidden(), badge.empty());
    EXPECT_EQ(cell.unreadLabel->text(), badge);
    EXPECT_EQ(cell.titleLabel->text(), "群聊");
    EXPECT_EQ(cell.subtitleLabel->text(), "暂无消息");
    EXPECT_EQ(cell.accessibilityLabel(), "群聊 暂无消息");
  }
}

TEST_F(GroupChatsTest, TappingAGroupWhoseChatIsOnTheStackGoesBackToIt) {
  // Built without open, because here a chat has to lie beneath the list.
  auto screen = std::make_shared<GroupChatsViewController>(store_, makers());
  store_->groupChats.set({Group("g1", "一"), Group("g2", "二")});
  // What the list reads again when it shows a second time.
  deps_.bridge->conversations = store_->groupChats.get();
  show(Placeholder::chat(store_, Group("g2", "二")));
  push(screen);
  ASSERT_EQ(navigation_->viewControllers().size(), 2u);

  // Row 1 is g2, whose chat is the root, so the stack shrinks to that chat instead of gaining a
  // second one.
  ASSERT_TRUE(driver_.tapRow("groupChatsList", {0, 1}));
  navigated();
  EXPECT_EQ(navigation_->viewControllers().size(), 1u);

  push(screen);
  // g1 has no chat on the stack, so a new one is pushed: g2's chat, the list, then g1's chat.
  ASSERT_TRUE(driver_.tapRow("groupChatsList", {0, 0}));
  navigated();
  ASSERT_EQ(navigation_->viewControllers().size(), 3u);
  auto* chat = dynamic_cast<Placeholder*>(navigation_->topViewController().get());
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->conversation()->id(), "1:g1");
}

}  // namespace
