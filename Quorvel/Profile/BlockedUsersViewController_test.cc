/*
 * Drives the black list page through its buttons, rows, alerts and swipes, and checks the rows,
 * the toasts and the calls recorded on the IM side. The bridge's blockedUserIds is what a load
 * returns, so a test fills it before open or before a refresh. A recorded setBlackList call stays
 * pending until the test makes it succeed or fail, which lets the rows be checked before and after
 * the answer. The helpers work on page_, so open has to come first.
 */
#include "Quorvel/Profile/BlockedUsersViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Profile/ProfileScreenTest.h"
#include "platform/uikit/alert_controller.h"

namespace {

using namespace platform::uikit;

class BlackListTest : public ProfileScreenTest {
 protected:
  // The session id "me" is what the refusal of the user's own id is tested against.
  BlackListTest() { signIn("me"); }

  std::shared_ptr<BlockedUsersViewController> open() {
    page_ = std::make_shared<BlockedUsersViewController>(store_);
    push(page_);
    return page_;
  }
  // Null when nothing is presented or when the presented controller is not an alert, so tests also
  // use it to check that no dialog is open.
  std::shared_ptr<UIAlertController> alert() {
    return std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  }
  // Opens the add dialog, types |id| and confirms.
  void add(const std::string& id) {
    // A failed ASSERT ends only this helper, not the test that called it, which then carries on.
    ASSERT_TRUE(driver_.tap("addBlockedUserButton"));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->alertTitle(), "加入黑名单");
    alert()->textFields().front()->setText(id);
    ASSERT_TRUE(driver_.fireAlertAction("加入"));
    // Long enough for the alert to go, short of the toast's end.
    driver_.advance(UIViewController::kTransitionDuration + 0.01);
  }
  std::vector<std::string> rowIdentifiers() {
    std::vector<std::string> ids;
    for (const auto& cell : page_->tableView()->visibleCells()) {
      ids.push_back(cell->accessibilityIdentifier());
    }
    return ids;
  }

  std::shared_ptr<BlockedUsersViewController> page_;
};

TEST_F(BlackListTest, AnEmptyListShowsItsOneRowThatDoesNothing) {
  open();
  EXPECT_EQ(page_->title(), "黑名单");
  ASSERT_EQ(rowIdentifiers(), std::vector<std::string>{"blockedUser.emptyState"});
  auto row = std::dynamic_pointer_cast<BlockedUserCell>(driver_.find("blockedUser.emptyState"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->primaryLabel()->text(), "暂无黑名单用户");
  EXPECT_EQ(row->secondaryLabel()->text(), "点击右上角添加需要屏蔽的用户");
  EXPECT_EQ(row->accessibilityLabel(), "暂无黑名单用户，点击右上角添加需要屏蔽的用户");
  EXPECT_EQ(row->selectionStyle(), UITableViewCellSelectionStyle::none);
  EXPECT_EQ(row->iconImageView()->image()->name(), "checkmark.shield");
  // The list was read with a server refresh when the page loaded.
  EXPECT_EQ(deps_.bridge->log.count("loadBlockedUserIds"), 1u);

  driver_.tapRow("blockedUserList", {0, 0});
  EXPECT_FALSE(alert());
  auto swipe = page_->tableView()->trailingSwipeActionsForRow({0, 0});
  ASSERT_TRUE(swipe);
  // Passing no completion checks that the handler copes with a null one as well as with a row that
  // has no user.
  swipe->actions.front()->handler(*swipe->actions.front(), *row, nullptr);
  driver_.pump();
  EXPECT_EQ(deps_.im.log.count("setBlackList"), 0u);
}

TEST_F(BlackListTest, TheRefreshButtonAndEachReturnReadTheListFromTheServer) {
  open();
  // Changing the bridge's list leaves the rows alone until the page loads again.
  deps_.bridge->blockedUserIds = {"mallory"};
  ASSERT_TRUE(driver_.tap("blockedUsers.refreshButton"));
  driver_.pump();
  EXPECT_EQ(rowIdentifiers(), std::vector<std::string>{"blockedUser.mallory"});
  push(std::make_shared<UIViewController>());
  navigation_->popViewControllerAnimated(false);
  driver_.pump();
  driver_.finishAnimations();
  size_t refreshed = 0;
  for (const RecordedCall& call : deps_.bridge->log.calls()) {
    // The name is compared first, so the argument is read from load calls alone; a load counts as
    // 1 only when it asked for a server refresh.
    refreshed += call.name == "loadBlockedUserIds" && call.arg<bool>(0);
  }
  EXPECT_EQ(refreshed, 3u);  // the load, the button, the return
}

TEST_F(BlackListTest, OwnAndEmptyIdsAreRefusedWithoutAStoreCall) {
  open();
  add("me");
  EXPECT_EQ(lastToast(), "不能将自己加入黑名单");
  add(" \n ");
  EXPECT_EQ(lastToast(), "请输入用户 ID");
  EXPECT_EQ(deps_.im.log.count("setBlackList"), 0u);
}

TEST_F(BlackListTest, AnAddedIdIsTrimmedAndItsRowComesFromTheStore) {
  open();
  add("  u-9 \n");
  RecordedCall* call = deps_.im.log.last("setBlackList");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->arg<std::string>(0), "u-9");
  EXPECT_TRUE(call->arg<bool>(1));
  // The call is still pending here, so the store has no new id to show.
  EXPECT_EQ(rowIdentifiers(), std::vector<std::string>{"blockedUser.emptyState"})
      << "the page never edits its rows itself";
  call->succeed({});
  driver_.pump();
  EXPECT_EQ(lastToast(), "已加入黑名单");
  EXPECT_EQ(rowIdentifiers(), std::vector<std::string>{"blockedUser.u-9"});
  auto row = std::dynamic_pointer_cast<BlockedUserCell>(driver_.find("blockedUser.u-9"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->secondaryLabel()->text(), "u-9");
  EXPECT_EQ(row->accessibilityLabel(), row->primaryLabel()->text() + "，u-9");
}

TEST_F(BlackListTest, RemovingAsksOnTapAndAFailureKeepsTheRow) {
  // The list has to be in place before open, because the page loads it in viewDidLoad.
  deps_.bridge->blockedUserIds = {"u-2", "u-3"};
  open();
  ASSERT_EQ(rowIdentifiers(), (std::vector<std::string>{"blockedUser.u-2", "blockedUser.u-3"}));
  // Rows count from 0, so this is the second user, "u-3".
  ASSERT_TRUE(driver_.tapRow("blockedUserList", {0, 1}));
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->preferredStyle(), UIAlertControllerStyle::actionSheet);
  EXPECT_EQ(alert()->message(), "u-3");
  ASSERT_TRUE(driver_.fireAlertAction("移出黑名单"));
  driver_.finishAnimations();
  RecordedCall* call = deps_.im.log.last("setBlackList");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->arg<std::string>(0), "u-3");
  EXPECT_FALSE(call->arg<bool>(1));
  call->fail(-3);
  driver_.pump();
  EXPECT_EQ(lastToast(), "黑名单操作失败（-3）");
  EXPECT_EQ(rowIdentifiers().size(), 2u);

  // The delete swipe on a user row unblocks that user.
  auto swipe = page_->tableView()->trailingSwipeActionsForRow({0, 0});
  ASSERT_TRUE(swipe);
  swipe->actions.front()->handler(*swipe->actions.front(), *page_->tableView(), nullptr);
  // The bridge's list loses "u-2" before the call succeeds, so a load after that point agrees with
  // the unblock.
  deps_.bridge->blockedUserIds = {"u-3"};
  deps_.im.log.last("setBlackList")->succeed({});
  driver_.pump();
  EXPECT_EQ(lastToast(), "已移出黑名单");
  EXPECT_EQ(rowIdentifiers(), std::vector<std::string>{"blockedUser.u-3"});
}

TEST_F(BlackListTest, ScreenshotsOfTheEmptyAndTheFilledList) {
  open();
  EXPECT_TRUE(screenshot("black_list_empty"));
  // Leaving the first page and opening a new one makes the filled list come from a fresh load.
  popToRoot();
  deps_.bridge->blockedUserIds = {"10087", "10088"};
  open();
  EXPECT_TRUE(screenshot("black_list"));
}

}  // namespace
