/*
 * Exercises the channel detail screen by tapping its rows and reading back its cells, toasts and
 * alerts. Requests to the native bridge are recorded and stay unanswered until a test answers
 * them, so the state in between can be checked too. A test calls open() first, which builds the
 * screens, then taps an action, answers the recorded call through succeed() or fail(), and looks
 * at what the screen shows. The bridge's channel list stands for what the store reads when it
 * reloads after a change.
 */
#include "Quorvel/Groups/ChannelDetailViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/ChannelScreenTest.h"
#include "gtest/gtest.h"
#include "platform/uikit/alert_controller.h"

namespace {

using namespace platform::uikit;
using Screen = ChannelDetailViewController;

// Section 0 of the table holds the facts about the channel and section 1 its actions, so an
// action's index is its row in section 1: 0 searches, 1 enters, 2 toggles listening, 3 edits, 4
// destroys.
class ChannelDetailTest : public ChannelScreenTest {
 protected:
  // The detail of |channel| on top of a plain root screen, with the store's
  // list holding |listed|.
  void open(const QuorvelChannelItem& channel, std::vector<QuorvelChannelItem> listed) {
    // Filled before either screen exists, so a load made while they appear already finds |listed|.
    deps_.bridge->channels = std::move(listed);
    // The root has the same class and table identifier as the screen under test, so tests tell the
    // two apart by comparing pointers with top().
    root_ = std::make_shared<Screen>(store_, Channel("root", "Root"), screens_);
    show(root_);
    // The screen gets its record directly, which lets a test show a channel that |listed| leaves
    // out.
    screen_ = std::make_shared<Screen>(store_, channel, screens_);
    navigation_->pushViewController(screen_, false);
    settle();
  }
  std::shared_ptr<QuorvelDetailCardCell> row(int section, int index) {
    return cardRow(Screen::kTableIdentifier, section, index);
  }
  // A row without a cell yields "?", so the comparison fails with a readable list instead of
  // dereferencing null.
  std::vector<std::string> actionTitles() {
    std::vector<std::string> titles;
    const int rows = screen_->tableView()->numberOfRowsInSection(1);
    for (int i = 0; i < rows; ++i) {
      auto cell = row(1, i);
      titles.push_back(cell ? cell->titleLabel->text() : "?");
    }
    return titles;
  }
  // A failed ASSERT in a void helper returns from the helper alone; the calling test goes on and
  // meets its own checks.
  void tapAction(int index) {
    ASSERT_TRUE(driver_.tapRow(Screen::kTableIdentifier, {1, index}));
    settle();
  }
  // Null both when nothing is presented and when the presented controller is not an alert.
  std::shared_ptr<UIAlertController> alert() const {
    return std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  }
  // Answers the store's reload of the channel list after a change.
  void succeed(const std::string& call, std::vector<QuorvelChannelItem> listedAfter) {
    // The new list has to be in place before the call is answered, because the answer sets off the
    // reload that reads it.
    deps_.bridge->channels = std::move(listedAfter);
    ASSERT_NE(lastCall(call), nullptr) << call;
    lastCall(call)->succeed({});
    settle();
  }

  std::shared_ptr<Screen> root_;
  std::shared_ptr<Screen> screen_;
};

// The two channels differ in the flags given to Channel(): the third argument marks ownership, the
// fourth listening.
TEST_F(ChannelDetailTest, TheOwnerHasFiveActionsAndOthersThree) {
  const QuorvelChannelItem owned = Channel("c1", "Owned", true);
  open(owned, {owned});
  EXPECT_EQ(actionTitles(), (std::vector<std::string>{"搜索消息", "进入频道聊天", "收听频道",
                                                      "编辑频道资料", "销毁频道"}));
  auto destroy = row(1, 4);
  ASSERT_TRUE(destroy);
  EXPECT_TRUE(destroy->chevronImageView->isHidden());
  EXPECT_EQ(destroy->titleLabel->textColor(), Theme::danger());
  EXPECT_EQ(destroy->accessibilityIdentifier(), "channelAction.4");

  // Opening again replaces root_ and screen_, so the lookups below read the second channel's
  // screen.
  const QuorvelChannelItem listened = Channel("c2", "Listened", false, true);
  open(listened, {listened});
  EXPECT_EQ(actionTitles(), (std::vector<std::string>{"搜索消息", "进入频道聊天", "取消收听频道"}));
}

TEST_F(ChannelDetailTest, TheFactsAndHeaderFallBackOnTheIdAndPlaceholderTexts) {
  QuorvelChannelItem bare = Channel("c-bare", "");
  bare.ownerUserId = "";
  // ChannelStatusText has words for 0, 1 and 2; with 3 both the header and the status row must
  // show the general word.
  bare.status = 3;
  open(bare, {});
  EXPECT_EQ(screen_->navigationItem().title(), "c-bare");
  EXPECT_EQ(screen_->headerView()->titleLabel->text(), "c-bare");
  EXPECT_EQ(screen_->headerView()->subtitleLabel->text(), "暂无频道简介");
  EXPECT_EQ(screen_->headerView()->stateLabel->text(), "频道");
  struct Fact {
    int row;
    std::string title, subtitle;
  };
  for (const Fact& fact : std::vector<Fact>{
           {0, "频道状态", "频道"}, {1, "频道 ID", "c-bare"}, {2, "所有者", "未知"}}) {
    auto cell = row(0, fact.row);
    ASSERT_TRUE(cell) << fact.row;
    EXPECT_EQ(cell->titleLabel->text(), fact.title);
    EXPECT_EQ(cell->subtitleLabel->text(), fact.subtitle);
    EXPECT_TRUE(cell->chevronImageView->isHidden());
  }
  // Entering needs listening (or owning).
  tapAction(1);
  EXPECT_TRUE(toasted("请先收听频道，再查看频道消息"));
  EXPECT_TRUE(opened_.empty());
  // Searching is open to someone who neither owns nor listens to the channel, unlike entering it.
  tapAction(0);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].screen, "messageSearch");
  // The id joins the conversation type and the target: type 3 and "c-bare" give "3:c-bare".
  EXPECT_EQ(opened_[0].conversation.id(), "3:c-bare");
  EXPECT_EQ(opened_[0].conversation.title, "c-bare");
}

TEST_F(ChannelDetailTest, AnOwnerEntersTheConversationAsItsOwner) {
  const QuorvelChannelItem owned = Channel("c1", "Owned", true);
  open(owned, {owned});
  // The owner does not listen to this channel, so owning alone must be enough to enter.
  tapAction(1);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].screen, "chat");
  EXPECT_EQ(opened_[0].conversation.conversationType, 3);
  EXPECT_EQ(opened_[0].channelIsOwned, std::optional<bool>(true));
  EXPECT_EQ(top()->title(), "chat:3:c1");
}

TEST_F(ChannelDetailTest, ListeningShowsTheNewStateAtOnceAndTheNextTapAsksTheOpposite) {
  const QuorvelChannelItem news = Channel("c1", "News");
  open(news, {});
  tapAction(2);
  ASSERT_EQ(calls("listenChannel"), 1u);
  // Argument 1 is the state asked for: true starts listening, false stops it.
  EXPECT_EQ(lastCall("listenChannel")->arg<bool>(1), true);
  EXPECT_EQ(row(1, 2)->alpha(), 0.5) << "the row shows it takes no tap";
  tapAction(2);
  EXPECT_EQ(calls("listenChannel"), 1u) << "no second request while one runs";

  // The reload after the answer returns this record, as a server that accepted the request would.
  QuorvelChannelItem listened = news;
  listened.isListened = true;
  succeed("listenChannel", {listened});
  EXPECT_TRUE(toasted("已收听频道"));
  EXPECT_EQ(row(1, 2)->alpha(), 1);
  EXPECT_EQ(screen_->headerView()->stateLabel->text(), "已收听");
  EXPECT_EQ(row(1, 2)->titleLabel->text(), "取消收听频道");
  EXPECT_EQ(row(0, 0)->iconImageView->tintColor(), Theme::success());

  // Stopping: the store's list no longer holds a channel the user neither
  // owns nor listens to, yet the screen shows the stop.
  tapAction(2);
  ASSERT_EQ(calls("listenChannel"), 2u);
  EXPECT_EQ(lastCall("listenChannel")->arg<bool>(1), false);
  succeed("listenChannel", {});
  EXPECT_TRUE(toasted("已取消收听"));
  EXPECT_FALSE(screen_->channel().isListened);
  EXPECT_EQ(screen_->headerView()->stateLabel->text(), "公开频道");
  EXPECT_EQ(row(1, 2)->titleLabel->text(), "收听频道");
  tapAction(2);
  // The previous request carried false, so finding true here also proves that a third request went
  // out.
  EXPECT_EQ(lastCall("listenChannel")->arg<bool>(1), true);
}

TEST_F(ChannelDetailTest, AFailedListenShowsItsCodeAndLeavesTheRecord) {
  const QuorvelChannelItem news = Channel("c1", "News");
  open(news, {});
  tapAction(2);
  lastCall("listenChannel")->fail(-5);
  settle();
  EXPECT_TRUE(toasted("收听操作失败（-5）"));
  EXPECT_FALSE(screen_->channel().isListened);
  // Had the failure left the request marked as running, this tap would be swallowed and the count
  // would stay at 1.
  tapAction(2);
  EXPECT_EQ(calls("listenChannel"), 2u) << "a finished request frees the row";
}

TEST_F(ChannelDetailTest, SavingSendsTheNameThenTheDescriptionWithTheirToasts) {
  QuorvelChannelItem owned = Channel("c1", "News", true);
  owned.channelDescription = "Old";
  open(owned, {owned});
  tapAction(3);
  auto edit = alert();
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->alertTitle(), std::optional<std::string>("编辑频道"));
  ASSERT_EQ(edit->textFields().size(), 2u);
  EXPECT_EQ(edit->textFields()[0]->text(), "News");
  EXPECT_EQ(edit->textFields()[1]->placeholder(), "频道简介");
  // The surrounding blanks and the line break must be gone when the text is sent: "Daily news" is
  // expected below.
  edit->textFields()[1]->setText("  Daily news \n");
  ASSERT_TRUE(driver_.fireAlertAction("保存"));
  settle();

  // The unchanged name goes first, and alone until it succeeded.
  ASSERT_EQ(calls("modifyChannelInfo"), 1u);
  RecordedCall* name = lastCall("modifyChannelInfo");
  EXPECT_EQ(name->arg<std::string>(0), "c1");
  // Argument 1 selects the field being changed: 0 for the name, 2 for the description. Argument 2
  // is its new value.
  EXPECT_EQ(name->arg<int32_t>(1), 0);
  EXPECT_EQ(name->arg<std::string>(2), "News");
  // Answering the name request is what releases the description request, so the count rises from 1
  // to 2 without another tap.
  succeed("modifyChannelInfo", {owned});
  EXPECT_TRUE(toasted("频道名称已更新"));
  ASSERT_EQ(calls("modifyChannelInfo"), 2u);
  RecordedCall* description = lastCall("modifyChannelInfo");
  EXPECT_EQ(description->arg<int32_t>(1), 2);
  EXPECT_EQ(description->arg<std::string>(2), "Daily news");
  QuorvelChannelItem described = owned;
  described.channelDescription = "Daily news";
  succeed("modifyChannelInfo", {described});
  EXPECT_TRUE(toasted("频道简介已更新"));
  EXPECT_EQ(screen_->headerView()->subtitleLabel->text(), "Daily news");
}

TEST_F(ChannelDetailTest, ABlankNameOrAFailedNameSendsNoDescription) {
  const QuorvelChannelItem owned = Channel("c1", "News", true);
  open(owned, {owned});
  // Nothing is left of " \n" after trimming, so the save must stop before any request, the
  // description included.
  screen_->saveChannelInfo(" \n", "New description");
  settle();
  EXPECT_TRUE(toasted("频道名称不能为空"));
  EXPECT_EQ(calls("modifyChannelInfo"), 0u);

  screen_->saveChannelInfo("Renamed", "New description");
  // Called again before the first save is answered; it must be dropped, not queued.
  screen_->saveChannelInfo("Renamed", "New description");
  settle();
  ASSERT_EQ(calls("modifyChannelInfo"), 1u) << "one save at a time";
  lastCall("modifyChannelInfo")->fail(7);
  settle();
  EXPECT_TRUE(toasted("频道资料更新失败（7）"));
  // Still 1 after the failure: a name that was refused ends the save, and the description is not
  // sent.
  EXPECT_EQ(calls("modifyChannelInfo"), 1u);
  EXPECT_FALSE(toasted("频道名称已更新"));
}

TEST_F(ChannelDetailTest, OnlyTheOwnerMayEditOrDestroy) {
  const QuorvelChannelItem other = Channel("c1", "News", false, true);
  open(other, {other});
  // The table offers these actions to owners alone, so the methods are called directly to reach
  // their own ownership checks.
  screen_->editChannelInfo();
  screen_->confirmDestroy();
  settle();
  EXPECT_TRUE(toasted("仅频道所有者可以修改频道资料"));
  EXPECT_TRUE(toasted("仅频道所有者可以销毁频道"));
  EXPECT_FALSE(alert());
}

TEST_F(ChannelDetailTest, ADestroyedChannelLeavesTheScreenAndAFailedOneStays) {
  const QuorvelChannelItem owned = Channel("c1", "News", true);
  open(owned, {owned});
  tapAction(4);
  auto confirm = alert();
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->message(),
            std::optional<std::string>("销毁后频道将无法继续使用，确定继续吗？"));
  ASSERT_TRUE(driver_.fireAlertAction("销毁"));
  settle();
  ASSERT_EQ(calls("destroyChannel"), 1u);
  lastCall("destroyChannel")->fail(3);
  settle();
  EXPECT_TRUE(toasted("频道销毁失败（3）"));
  EXPECT_EQ(top(), screen_);

  // The second attempt works on the same screen, which shows that a failed request leaves the
  // action usable.
  tapAction(4);
  ASSERT_TRUE(driver_.fireAlertAction("销毁"));
  settle();
  succeed("destroyChannel", {});
  EXPECT_EQ(top(), root_);
  EXPECT_TRUE(toasted("频道已销毁")) << "shown on the screen the person returns to";
}

TEST_F(ChannelDetailTest, AStoreChangeTakesTheNewerRecordAndKeepsTheLastWhenItIsGone) {
  const QuorvelChannelItem news = Channel("c1", "News", true);
  open(news, {news});
  QuorvelChannelItem renamed = news;
  renamed.name = "Renamed";
  // The record sits at index 1 behind another channel, so the screen has to find it by id and not
  // by position.
  store_->channels.set({Channel("c0", "Other"), renamed});
  store_->postStateDidChange();
  settle();
  EXPECT_EQ(screen_->navigationItem().title(), "Renamed");
  // With its channel gone from the store the screen has nothing newer to take, and keeps
  // "Renamed".
  store_->channels.set({});
  store_->postStateDidChange();
  settle();
  EXPECT_EQ(screen_->channel().name, "Renamed");
}

TEST_F(ChannelDetailTest, ScreenshotsOfTheOwnerAndTheListener) {
  QuorvelChannelItem owned = Channel("c-tech", "科技前沿 🚀", true);
  owned.channelDescription = "每天一条科技新闻，欢迎收听。";
  open(owned, {owned});
  // Checks that a picture was produced, not what it looks like.
  EXPECT_FALSE(driver_.keepScreenshot("channel_detail_owner").empty());
  QuorvelChannelItem listened = Channel("c-food", "美食日记", false, true);
  listened.status = 1;
  open(listened, {listened});
  EXPECT_FALSE(driver_.keepScreenshot("channel_detail_listener").empty());
}

}  // namespace
