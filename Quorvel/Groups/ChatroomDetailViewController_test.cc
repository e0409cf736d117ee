/*
 * Runs the chatroom detail screen on a navigation stack above a plain root screen, with taps sent
 * through the UI driver. Server answers are given by hand: a test finds the recorded call, then
 * makes it succeed or fail and settles the UI before looking at the result. Loads are read from
 * the bridge's log and quits from the IM service's log.
 */
#include "Quorvel/Groups/ChatroomDetailViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/ChannelScreenTest.h"
#include "gtest/gtest.h"
#include "platform/uikit/alert_controller.h"

namespace {

using namespace platform::uikit;
using ChatroomDetailScreen = ChatroomDetailViewController;

// Leaves the description and member count at their defaults, which the first test sees as the
// placeholder text and "0 人".
QuorvelChatroomItem Room(const std::string& id, const std::string& title, int64_t status = 0) {
  QuorvelChatroomItem room;
  room.chatroomId = id;
  room.title = title;
  room.status = status;
  return room;
}

class ChatroomDetailTest : public ChannelScreenTest {
 protected:
  // Puts root_ below the screen so that a successful quit has somewhere to return to. Loading the
  // screen sends loadChatroom, which stays unanswered until the test answers it.
  void open(const QuorvelChatroomItem& room) {
    root_ = std::make_shared<UIViewController>();
    show(root_);
    screen_ = std::make_shared<ChatroomDetailScreen>(store_, room, screens_);
    navigation_->pushViewController(screen_, false);
    settle();
  }
  std::shared_ptr<QuorvelDetailCardCell> row(int section, int index) {
    return cardRow(ChatroomDetailScreen::kTableIdentifier, section, index);
  }
  RecordedCall* lastLoad() { return deps_.bridge->log.last("loadChatroom"); }
  // A failed ASSERT here leaves only this helper, not the test, so callers check the call count
  // afterwards. The first settle lets the alert appear before its button is fired.
  void quitConfirmed() {
    ASSERT_TRUE(driver_.tapRow(ChatroomDetailScreen::kTableIdentifier, {1, 2}));
    settle();
    ASSERT_TRUE(driver_.fireAlertAction("退出"));
    settle();
  }

  std::shared_ptr<UIViewController> root_;
  std::shared_ptr<ChatroomDetailScreen> screen_;
};

// Status 7 has no words of its own, so the state reads "聊天室" in the secondary colour, and the
// empty title falls back to the id "r1".
TEST_F(ChatroomDetailTest, ShowsTheItemAndTakesTheRefreshedOneOnlyOnSuccess) {
  QuorvelChatroomItem room = Room("r1", "", 7);
  open(room);
  ASSERT_NE(lastLoad(), nullptr);
  EXPECT_EQ(lastLoad()->arg<std::string>(0), "r1");
  EXPECT_EQ(lastLoad()->arg<std::optional<int64_t>>(1), std::optional<int64_t>(0));
  EXPECT_EQ(screen_->navigationItem().title(), "r1");
  EXPECT_EQ(screen_->headerView()->subtitleLabel->text(), "暂无聊天室简介");
  EXPECT_EQ(screen_->headerView()->stateLabel->text(), "聊天室");
  EXPECT_EQ(screen_->headerView()->stateLabel->textColor(), Theme::textSecondary());
  struct Fact {
    int section, row;
    std::string title, subtitle;
  };
  for (const Fact& f : std::vector<Fact>{{0, 0, "状态", "聊天室"},
                                         {0, 1, "成员", "0 人"},
                                         {0, 2, "聊天室 ID", "r1"},
                                         {1, 0, "搜索消息", "查找当前聊天室中的聊天记录"},
                                         {1, 1, "进入聊天室", "查看实时消息"},
                                         {1, 2, "退出聊天室", "停止接收聊天室新消息"}}) {
    auto cell = row(f.section, f.row);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel->text(), f.title);
    EXPECT_EQ(cell->subtitleLabel->text(), f.subtitle);
  }
  EXPECT_TRUE(row(1, 2)->chevronImageView->isHidden());
  EXPECT_EQ(row(1, 2)->titleLabel->textColor(), Theme::danger());

  lastLoad()->fail(3);
  settle();
  EXPECT_FALSE(toasted("3")) << "a failed refresh is silent";
  EXPECT_EQ(screen_->chatroom(), room);

  // The fixture gives up its own reference first, so that it does not keep the popped screen
  // alive.
  screen_.reset();
  navigation_->popViewControllerAnimated(false);
  settle();
  open(Room("r2", "Old"));
  QuorvelChatroomItem fresh = Room("r2", "大厅 🎉", 0);
  fresh.memberCount = 12;
  // The latest load is now the one for "r2". Both items have status 0, so it is the new title and
  // the count going from 0 to 12 that show the refresh was taken.
  lastLoad()->succeed(fresh);
  settle();
  EXPECT_EQ(screen_->navigationItem().title(), "大厅 🎉");
  EXPECT_EQ(screen_->headerView()->stateLabel->text(), "进行中");
  EXPECT_EQ(screen_->headerView()->stateLabel->textColor(), Theme::success());
  EXPECT_EQ(row(0, 1)->subtitleLabel->text(), "12 人");
}

TEST_F(ChatroomDetailTest, SearchAndEnterOpenTheChatroomsConversation) {
  open(Room("r1", ""));
  ASSERT_TRUE(driver_.tapRow(ChatroomDetailScreen::kTableIdentifier, {1, 0}));
  settle();
  navigation_->popViewControllerAnimated(false);
  settle();
  ASSERT_TRUE(driver_.tapRow(ChatroomDetailScreen::kTableIdentifier, {1, 1}));
  settle();
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0].screen, "messageSearch");
  EXPECT_EQ(opened_[1].screen, "chat");
  // The id joins conversation type 2 and the target "r1"; the title is the id because the room has
  // none.
  EXPECT_EQ(opened_[1].conversation.id(), "2:r1");
  EXPECT_EQ(opened_[1].conversation.title, "r1");
  // Tests that the optional is empty; one holding false would fail here.
  EXPECT_FALSE(opened_[1].channelIsOwned);
}

TEST_F(ChatroomDetailTest, AFailedQuitShowsItsCodeAndASuccessfulOneLeaves) {
  open(Room("r1", "Lobby"));
  quitConfirmed();
  ASSERT_EQ(calls("quitChatroom"), 1u);
  // Skips the alert and so reaches the guard inside quit() itself.
  screen_->quit();
  EXPECT_EQ(calls("quitChatroom"), 1u) << "one quit at a time";
  lastCall("quitChatroom")->fail(-4);
  settle();
  EXPECT_TRUE(toasted("退出聊天室失败（-4）"));
  EXPECT_EQ(top(), screen_);

  quitConfirmed();
  // The count reaches 2 only because the failed answer cleared the flag.
  ASSERT_EQ(calls("quitChatroom"), 2u);
  lastCall("quitChatroom")->succeed({});
  settle();
  EXPECT_EQ(top(), root_);
}

TEST_F(ChatroomDetailTest, Screenshot) {
  QuorvelChatroomItem room = Room("chatroom-1", "周末读书会 📚", 0);
  room.chatroomDescription = "每周六晚上一起聊聊这周读过的书。";
  room.memberCount = 28;
  // The load is left unanswered, so the picture shows the item given here.
  open(room);
  EXPECT_FALSE(driver_.keepScreenshot("chatroom_detail").empty());
}

}  // namespace
