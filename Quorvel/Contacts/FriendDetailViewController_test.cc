/*
 * Drives the detail screen as a user would, with taps, alert buttons and store changes, and checks
 * the rows, toasts and navigation stack that result. The fixture opens the screen on a navigation
 * stack and finds actions by id. Requests to the IM service are recorded in a log, and a test ends
 * each one itself with succeed or fail, then pumps the driver so the result reaches the screen.
 * This lets a test look at the state before and after an answer.
 */
#include "Quorvel/Contacts/FriendDetailViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsTestSession.h"
#include "Quorvel/Contacts/FriendDetailCells.h"
#include "platform/uikit/alert_controller.h"

namespace {

using namespace platform::uikit;

// The helpers use screen_ without a null check, so a test has to call open or assign screen_
// before using them.
class FriendDetailScreenTest : public ContactsTestSession {
 protected:
  // A plain controller goes underneath first, so the detail screen has something to return to when
  // deletion pops it.
  std::shared_ptr<FriendDetailViewController> open(const std::string& userId) {
    show(std::make_shared<UIViewController>());
    screen_ = std::make_shared<FriendDetailViewController>(store_, userId, makers());
    push(screen_);
    return screen_;
  }
  // Asks the controller for its rows, not the drawn cells, so it also covers rows that are not on
  // display.
  std::vector<std::string> actionIds() {
    std::vector<std::string> ids;
    for (int row = 0; row < screen_->actionRowCount(); ++row) {
      ids.push_back(screen_->actionRow(row).id);
    }
    return ids;
  }
  // Reads the title from the cell on display. A missing cell or one of another type gives "",
  // which fails the comparison and does not crash the test.
  std::string actionTitle(const std::string& id) {
    auto cell =
        std::dynamic_pointer_cast<FriendDetailActionCell>(driver_.find("friendDetail." + id));
    return cell ? cell->titleLabel->text() : "";
  }
  // Looks the row up by id because positions differ between robots and friends; actions are
  // section 1. Returns false when the user has no such action.
  bool tapAction(const std::string& id) {
    for (int row = 0; row < screen_->actionRowCount(); ++row) {
      if (screen_->actionRow(row).id == id) return driver_.tapRow("friendDetailTable", {1, row});
    }
    return false;
  }

  std::shared_ptr<FriendDetailViewController> screen_;
};

TEST_F(FriendDetailScreenTest, ARobotHasThreeActionsAndAFriendFour) {
  user("bot", 1, true);
  deps_.bridge->displayNames["bot"] = "小助手";
  open("bot");
  EXPECT_EQ(screen_->title(), "机器人详情");
  EXPECT_EQ(actionIds(), (std::vector<std::string>{"start", "alias", "blocked"}));
  EXPECT_EQ(actionTitle("start"), "Start");
  EXPECT_EQ(driver_.find("friendDetail.start")->accessibilityLabel(), "Start，开始与机器人会话");
  EXPECT_FALSE(driver_.exists("friendDetail.delete"));
  auto profile =
      std::dynamic_pointer_cast<FriendDetailProfileCell>(driver_.find("friendDetail.profile"));
  ASSERT_TRUE(profile);
  EXPECT_FALSE(profile->verifiedImageView->isHidden());
  EXPECT_EQ(profile->idLabel->text(), "Quorvel ID · bot");

  // The user turns out to be a person after all: the screen follows.
  deps_.im.users["bot"]->userType = 0;
  // Editing the user record alone does not tell the screen; this notification makes it read the
  // kind again.
  store_->postStateDidChange();
  driver_.pump();
  EXPECT_EQ(screen_->title(), "好友详情");
  EXPECT_EQ(actionIds(), (std::vector<std::string>{"conversation", "alias", "blocked", "delete"}));
  EXPECT_TRUE(driver_.exists("friendDetail.delete"));
}

// No status is known for "amy" at first, so the row is neither online nor offline and shows the
// loading text with the secondary dot.
TEST_F(FriendDetailScreenTest, TheStatusRowWaitsForTheStoresAnswer) {
  open("amy");
  auto status =
      std::dynamic_pointer_cast<FriendDetailInfoCell>(driver_.find("friendDetail.onlineStatus"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->subtitleLabel->text(), "加载中");
  EXPECT_EQ(status->statusDotView->backgroundColor(), Theme::textSecondary());
  store_->onlineStatusByUserId.set({{"amy", true}});
  store_->postStateDidChange();
  driver_.pump();
  // Fetched again because the reload may have put a different cell in this row.
  status =
      std::dynamic_pointer_cast<FriendDetailInfoCell>(driver_.find("friendDetail.onlineStatus"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->subtitleLabel->text(), "在线");
  EXPECT_EQ(driver_.find("friendDetail.onlineStatus")->accessibilityLabel(), "在线状态，在线");
}

TEST_F(FriendDetailScreenTest, BlockingAsksFirstThenShowsItsToastAndTheRowsNewTitle) {
  open("amy");
  EXPECT_EQ(actionTitle("blocked"), "加入黑名单");
  ASSERT_TRUE(tapAction("blocked"));
  // The confirmation has to be presented before its button can be fired.
  settle();
  ASSERT_TRUE(driver_.fireAlertAction("加入"));
  driver_.pump();
  RecordedCall* call = deps_.im.log.last("setBlackList");
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->arg<std::string>(0), "amy");
  EXPECT_TRUE(call->arg<bool>(1));
  // The row changes its title only after this answer, not when the request is sent.
  call->succeed({});
  driver_.pump();
  EXPECT_EQ(driver_.lastToast(), "已加入黑名单");
  EXPECT_EQ(actionTitle("blocked"), "移出黑名单");
  settle();

  // Unblocking asks nothing; a refusal keeps the row as it is.
  ASSERT_TRUE(tapAction("blocked"));
  driver_.pump();
  EXPECT_EQ(driver_.presentedViewController(), nullptr);
  // The failure code 7 reaches the toast, and the earlier confirmed block stays in force, so the
  // title still offers unblocking.
  deps_.im.log.last("setBlackList")->fail(7);
  driver_.pump();
  EXPECT_EQ(driver_.lastToast(), "黑名单操作失败（7）");
  EXPECT_EQ(actionTitle("blocked"), "移出黑名单");
}

TEST_F(FriendDetailScreenTest, AnAliasOfSpacesIsSentEmptyAndDeletingEndsTheScreen) {
  open("amy");
  ASSERT_TRUE(tapAction("alias"));
  settle();
  auto alert = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->alertTitle(), "编辑备注");
  ASSERT_EQ(alert->textFields().size(), 1u);
  // Three spaces trim to nothing, and the request is still sent, with "" as its alias argument.
  alert->textFields()[0]->setText("   ");
  ASSERT_TRUE(driver_.fireAlertAction("保存"));
  driver_.pump();
  RecordedCall* alias = deps_.im.log.last("setFriend");
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->arg<std::string>(1), "");
  alias->fail(3);
  driver_.pump();
  EXPECT_EQ(driver_.lastToast(), "备注更新失败（3）");
  settle();

  ASSERT_TRUE(tapAction("delete"));
  settle();
  ASSERT_TRUE(driver_.fireAlertAction("删除"));
  driver_.pump();
  deps_.im.log.last("deleteFriend")->succeed({});
  driver_.pump();
  EXPECT_EQ(driver_.lastToast(), "好友已删除");
  settle();
  // Root and detail screen made two; after the pop only the root is left.
  EXPECT_EQ(navigation_->viewControllers().size(), 1u);
}

TEST_F(FriendDetailScreenTest, OpeningTheConversationGoesBackToOneAlreadyOpen) {
  deps_.bridge->displayNames["amy"] = "艾米";
  show(std::make_shared<UIViewController>());
  QuorvelConversationItem chat;
  chat.conversationType = 0;
  chat.targetId = "amy";
  // Places a chat with "amy" below her detail screen, giving root, chat and detail. Opening the
  // conversation must return to that chat, leaving two controllers and not four.
  auto open = Placeholder::chat(store_, chat);
  push(open);
  screen_ = std::make_shared<FriendDetailViewController>(store_, "amy", makers());
  push(screen_);
  ASSERT_TRUE(tapAction("conversation"));
  settle();
  EXPECT_EQ(navigation_->topViewController(), open);
  EXPECT_EQ(navigation_->viewControllers().size(), 2u);

  // No chat with "bob" exists on the stack, so this time a new one has to end up on top.
  screen_ = std::make_shared<FriendDetailViewController>(store_, "bob", makers());
  push(screen_);
  ASSERT_TRUE(tapAction("conversation"));
  settle();
  ASSERT_NE(top(), nullptr);
  EXPECT_EQ(top()->conversation()->id(), "0:bob");
}

// Checks only that a screenshot is produced; its content is not compared with anything.
TEST_F(FriendDetailScreenTest, ScreenshotOfAFriend) {
  deps_.bridge->displayNames["wei"] = "张伟";
  user("wei", 0, false);
  store_->onlineStatusByUserId.set({{"wei", true}});
  open("wei");
  settle();
  EXPECT_FALSE(driver_.keepScreenshot("friend_detail").empty());
}

}  // namespace
