/*
 * Checks which channels the list shows, how the table changes between renders, and when a search
 * is sent and its answer accepted. The tests steer three things by hand: the store's contents, the
 * driver's clock for the search delay, and the moment a recorded search is answered. open() comes
 * first in each test. Answering searches late or out of order is what exposes stale results.
 */
#include "Quorvel/Groups/ChannelListViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/ChannelDetailViewController.h"
#include "Quorvel/Groups/ChannelScreenTest.h"
#include "Quorvel/Groups/CreateChannelViewController.h"
#include "Quorvel/Groups/QuorvelChannelCell.h"
#include "gtest/gtest.h"
#include "tests/support/uikit_driver/pointer.h"

namespace {

using namespace platform::uikit;
using ChannelListScreen = ChannelListViewController;

// The screen names the search bar "channelSearchField"; the text field inside it is reached with
// the ".field" suffix.
constexpr char kSearchField[] = "channelSearchField.field";

class ChannelListTest : public ChannelScreenTest {
 protected:
  // The bridge is filled before the screen is shown, because viewDidLoad loads the channels from
  // it.
  void open(std::vector<QuorvelChannelItem> channels) {
    deps_.bridge->channels = std::move(channels);
    screen_ = std::make_shared<ChannelListScreen>(store_, screens_);
    show(screen_);
  }
  // The store reloads the list and announces it, as after a change.
  void storeLoads(std::vector<QuorvelChannelItem> channels) {
    // The list is set before the change is announced, since the announcement makes the screen read
    // it.
    store_->channels.set(std::move(channels));
    store_->postStateDidChange();
    settle();
  }
  std::vector<std::string> shownIds() const {
    std::vector<std::string> ids;
    for (const auto& channel : screen_->displayedChannels()) ids.push_back(channel.channelId);
    return ids;
  }
  std::shared_ptr<QuorvelChannelCell> cell(int row) const {
    return std::dynamic_pointer_cast<QuorvelChannelCell>(
        screen_->tableView()->cellForRowAt({0, row}));
  }
  void waitOutTheDebounce() {
    // Moves the driver's clock by exactly the screen's own delay, so the tests follow if the
    // constant changes.
    driver_.advance(ChannelListScreen::kSearchDelaySeconds);
    settle();
  }
  // Answers the last channel search with |found|.
  void answerSearch(std::vector<std::shared_ptr<QuorvelChannelInfo>> found) {
    // Guards against a null call when no search was sent. The early return leaves the rest of the
    // test running.
    ASSERT_NE(lastCall("searchChannel"), nullptr);
    lastCall("searchChannel")->succeed(std::move(found));
    settle();
  }
  // Builds a record as the bridge delivers it, a different type from the QuorvelChannelItem the
  // screen displays.
  static std::shared_ptr<QuorvelChannelInfo> Info(const std::string& id) {
    auto info = std::make_shared<QuorvelChannelInfo>();
    info->channelId = id;
    info->name = "Found " + id;
    return info;
  }

  std::shared_ptr<ChannelListScreen> screen_;
};

TEST_F(ChannelListTest, ShowsTheStoresChannelsAndRefreshesSameRowsInPlace) {
  open({});
  // One load means that showing the screen does not ask twice.
  EXPECT_EQ(deps_.bridge->log.count("loadChannels"), 1u);
  EXPECT_EQ(deps_.bridge->log.last("loadChannels")->arg<bool>(0), true) << "asks the server";
  EXPECT_TRUE(shownIds().empty());

  QuorvelChannelItem bare = Channel("c-bare", "");
  bare.status = 1;
  QuorvelChannelItem news = Channel("c-news", "News");
  news.channelDescription = "Daily";
  storeLoads({bare, news});
  EXPECT_FALSE(screen_->lastRowChange()) << "the first rows reload the table";
  ASSERT_TRUE(cell(0) && cell(1));
  EXPECT_EQ(cell(0)->titleLabel->text(), "c-bare");
  // Without a description the cell falls back on the status words, here those for status 1.
  EXPECT_EQ(cell(0)->subtitleLabel->text(), "私有频道");
  EXPECT_EQ(cell(0)->stateLabel->text(), "未收听");
  EXPECT_EQ(cell(1)->subtitleLabel->text(), "Daily");

  news.isListened = true;
  storeLoads({bare, news});
  ASSERT_TRUE(screen_->lastRowChange());
  EXPECT_EQ(*screen_->lastRowChange(), ConversationListChange{}) << "nothing moves";
  EXPECT_EQ(cell(1)->stateLabel->text(), "已收听");
  EXPECT_EQ(cell(1)->stateLabel->textColor(), Theme::accent());

  // Dropping c-bare moves c-news from row 1 to row 0, yet no move is expected: deletion 0 counts
  // in the old list, insertion 1 in the new one.
  storeLoads({news, Channel("c-new", "New")});
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"c-news", "c-new"}));
  EXPECT_EQ(screen_->lastRowChange()->deletions, std::vector<int>{0});
  EXPECT_EQ(screen_->lastRowChange()->insertions, std::vector<int>{1});
  EXPECT_TRUE(driver_.faults().empty());
}

TEST_F(ChannelListTest, TypingSearchesOnceForTheLastTrimmedTextAndShowsOnlyItsAnswer) {
  open({Channel("c-mine", "Mine")});
  // The two pieces make " tech " in the field, and the second restarts the delay begun by the
  // first.
  ASSERT_TRUE(driver_.typeText(kSearchField, " te"));
  ASSERT_TRUE(driver_.typeText(kSearchField, "ch "));
  EXPECT_EQ(calls("searchChannel"), 0u) << "waits for the typing to pause";
  waitOutTheDebounce();
  ASSERT_EQ(calls("searchChannel"), 1u);
  EXPECT_EQ(lastCall("searchChannel")->arg<std::string>(0), "tech");
  // Kept so that the first search can be answered after the second one has been sent.
  RecordedCall* first = lastCall("searchChannel");

  // A newer text makes the answer for the old one stale.
  ASSERT_TRUE(driver_.typeText(kSearchField, "x"));
  waitOutTheDebounce();
  ASSERT_EQ(calls("searchChannel"), 2u);
  // The field now reads " tech x", so an answer for "tech" no longer matches and the rows must
  // stay as they are.
  first->succeed(std::vector<std::shared_ptr<QuorvelChannelInfo>>{Info("stale")});
  settle();
  EXPECT_EQ(shownIds(), std::vector<std::string>{"c-mine"}) << "the stale answer changes nothing";
  answerSearch({Info("t2"), Info("t1")});
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"t2", "t1"})) << "in the server's order";
  EXPECT_EQ(cell(0)->titleLabel->text(), "Found t2");

  // Clearing the text brings the user's own channels back, with no request.
  for (int i = 0; i < 8; ++i) driver_.deleteBackward(kSearchField);
  settle();
  EXPECT_EQ(shownIds(), std::vector<std::string>{"c-mine"});
  // Still the two earlier searches: emptying the field must not send a third.
  EXPECT_EQ(calls("searchChannel"), 2u);
}

TEST_F(ChannelListTest, BlankTextSendsNothingAndAFailedSearchToastsItsCode) {
  open({Channel("c-mine", "Mine")});
  ASSERT_TRUE(driver_.typeText(kSearchField, "   "));
  waitOutTheDebounce();
  EXPECT_EQ(calls("searchChannel"), 0u);
  // The three blanks make the stored text non-empty, which hides c-mine, although after trimming
  // there is nothing to ask the server.
  EXPECT_TRUE(shownIds().empty()) << "a search text shows only the server's answer";

  // The field holds "   news" by now; the blanks are trimmed before sending.
  ASSERT_TRUE(driver_.typeText(kSearchField, "news"));
  waitOutTheDebounce();
  lastCall("searchChannel")->fail(5);
  settle();
  EXPECT_TRUE(toasted("频道搜索失败（5）"));
  EXPECT_TRUE(shownIds().empty());

  // A refresh reloads the channels and searches the text again.
  screen_->refreshData();
  // The repeated search waits out the same delay as a typed one, so the clock has to move before
  // it is counted.
  waitOutTheDebounce();
  EXPECT_EQ(calls("searchChannel"), 2u);
  EXPECT_EQ(lastCall("searchChannel")->arg<std::string>(0), "news");
}

TEST_F(ChannelListTest, ARowOpensItsDetailAndThePlusOpensCreation) {
  open({Channel("c1", "One"), Channel("c2", "Two", true)});
  ASSERT_TRUE(driver_.tapRow(ChannelListScreen::kTableIdentifier, {0, 1}));
  settle();
  auto detail = std::dynamic_pointer_cast<ChannelDetailViewController>(top());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->channel().channelId, "c2");
  EXPECT_FALSE(screen_->tableView()->indexPathForSelectedRow());
  // Back to the list, since the create button belongs to its navigation bar.
  navigation_->popViewControllerAnimated(false);
  settle();

  ASSERT_TRUE(driver_.tap("createChannelNavigationButton"));
  settle();
  EXPECT_TRUE(std::dynamic_pointer_cast<CreateChannelViewController>(top()));
}

TEST_F(ChannelListTest, AChannelFoundByTheSearchOpensWithATouchOnItsRow) {
  open({Channel("c-mine", "Mine")});
  ASSERT_TRUE(driver_.typeText(kSearchField, "tech"));
  waitOutTheDebounce();
  answerSearch({Info("t1"), Info("t2")});
  ASSERT_EQ(shownIds(), (std::vector<std::string>{"t1", "t2"}));
  driver_.keepScreenshot("channel_list_search");
  // A person's touch on the second row, where it is drawn: nothing of the
  // search lies over the results.
  UITableView& table = *screen_->tableView();
  // The rectangle is in content coordinates, so the scroll offset is subtracted to get the point
  // where the row is drawn. With rows 72 high, row 1 spans 72 to 144 and its middle is 108; an
  // offset of -8 puts the press at 116.
  const CGRect row = table.rectForRowAt({0, 1});
  ASSERT_TRUE(quorvel::testing::PressThroughWindow(
      driver_, ChannelListScreen::kTableIdentifier,
      {row.x + row.width / 2, row.y + row.height / 2 - table.contentOffset().y}));
  settle();
  auto detail = std::dynamic_pointer_cast<ChannelDetailViewController>(top());
  ASSERT_TRUE(detail) << "the touch ended the search instead";
  // The id proves that the touch landed on the second result and that the row maps to the search
  // results, not to the store's channels.
  EXPECT_EQ(detail->channel().channelId, "t2");
}

TEST_F(ChannelListTest, Screenshot) {
  // The three records cover the cell's variants: owned and listened with a description, private
  // without one, and a nameless channel with status 2.
  QuorvelChannelItem tech = Channel("c-tech", "科技前沿 🚀", true, true);
  tech.channelDescription = "每天一条科技新闻";
  QuorvelChannelItem food = Channel("c-food", "美食日记");
  food.status = 1;
  QuorvelChannelItem old = Channel("c-old", "");
  old.status = 2;
  open({tech, food, old});
  EXPECT_FALSE(driver_.keepScreenshot("channel_list").empty());
}

}  // namespace
