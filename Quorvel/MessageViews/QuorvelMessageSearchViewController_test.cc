/*
 * Drives the search screen as a user would, typing into the bar and tapping rows, against a bridge
 * whose answers the tests set. answer() stores what the next searches return, type() changes the
 * bar and so starts a search, and the tests then look at the visible rows, the controller's
 * |results| and the bridge's call log. An answer therefore has to be in place before the typing
 * that should receive it. Going through the real store means that its ordering and the keyword's
 * trimming are covered as well.
 */
#include "Quorvel/MessageViews/QuorvelMessageSearchViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/PickerTestSession.h"
#include "Quorvel/MessageViews/QuorvelMessageSearchResultCell.h"

namespace {

using namespace platform::uikit;
using Kind = QuorvelMessageContentKind::Case;

// The uid matters beyond identity: it settles the order of two messages sent at the same time.
QuorvelDisplayMessage SearchedMessage(int64_t id, int64_t uid, const std::string& text,
                                      int64_t sentAt, const std::string& sender = "amy",
                                      const std::string& name = "Amy") {
  QuorvelDisplayMessage message;
  message.id = "message:" + std::to_string(id);
  message.messageId = id;
  message.messageUid = uid;
  message.senderUserId = sender;
  message.senderDisplayName = name;
  message.text = text;
  message.sentAt = sentAt;
  return message;
}

class MessageSearchScreenTest : public PickerTestSession {
 protected:
  // Send times are turned into text in Theme's zone, so it is fixed here for the run of each test.
  MessageSearchScreenTest() { Theme::setTimeZoneID("Asia/Shanghai"); }
  ~MessageSearchScreenTest() override { Theme::setTimeZoneID(""); }

  // Puts the screen on top of an opener in a navigation stack and waits for it to settle, so that
  // its view is loaded before a test looks for the bar.
  void open() {
    showOpener();
    screen_ = std::make_shared<QuorvelMessageSearchViewController>(store_, chat_);
    navigation_->pushViewController(screen_, false);
    settle();
  }
  // Filed under this conversation's id, so the screen must search the right conversation to get
  // it. The keyword plays no part: "约" also brings back an image whose text is blank.
  void answer(std::vector<QuorvelDisplayMessage> found) {
    deps_.bridge->searchResultsByConversation[chat_.id()] = std::move(found);
  }
  // Adds to what the bar already holds; it does not replace it.
  void type(const std::string& text) {
    ASSERT_TRUE(driver_.typeText("messageSearchField", text));
    driver_.pump();
  }
  // A hidden label does not count as existing, so this checks both that the line is shown and what
  // it says.
  bool promptShown(const std::string& text) {
    return driver_.exists("messageSearchEmptyState") &&
           driver_.text("messageSearchEmptyState") == text;
  }
  // Null when the table is not found or the row's cell is of another type, so callers assert the
  // result before using it.
  std::shared_ptr<QuorvelMessageSearchResultCell> row(int index) {
    auto table = std::dynamic_pointer_cast<UITableView>(driver_.find("messageSearchResults"));
    return table ? std::dynamic_pointer_cast<QuorvelMessageSearchResultCell>(
                       table->cellForRowAt({0, index}))
                 : nullptr;
  }

  QuorvelConversationItem chat_ = Conversation(0, "amy", "Amy");
  std::shared_ptr<QuorvelMessageSearchViewController> screen_;
};

TEST_F(MessageSearchScreenTest, OpensWithThePromptAndSearchesNothingUntilTyped) {
  // A match is ready before the screen opens, so an empty list shows that no search ran and not
  // that nothing was found.
  answer({SearchedMessage(1, 11, "hello", 1000)});
  open();
  EXPECT_EQ(screen_->navigationItem().title(), "搜索消息");
  EXPECT_EQ(screen_->searchBar->placeholder(), "搜索聊天记录");
  EXPECT_TRUE(promptShown("输入关键词搜索聊天记录"));
  EXPECT_TRUE(driver_.visibleRows("messageSearchResults").empty());
  EXPECT_EQ(deps_.bridge->log.count("searchMessages"), 0u);
}

// Each step types into the bar as it stands after the step before.
TEST_F(MessageSearchScreenTest, TheLineUnderTheBarFollowsTheTextAndTheAnswer) {
  open();
  struct Step {
    std::string typed;   // appended to the bar
    int erase = 0;       // characters removed before typing
    bool found = false;  // whether the store answers a match
    std::string shown;   // the line shown, empty when hidden
    size_t rows = 0;
  };
  // The leading blanks stay in the bar throughout. "zz" and then "z" leave three letters after
  // them, which is why the next step erases 3 to be back at blanks only; "he" is undone by erasing
  // 2.
  const std::vector<Step> steps = {
      {"   ", 0, true, "输入关键词搜索聊天记录", 0},  // spaces only: no search at all
      {"\n", 0, true, "输入关键词搜索聊天记录", 0},
      {"zz", 0, false, "没有找到相关消息", 0},
      {"z", 0, false, "没有找到相关消息", 0},      // typing on keeps the line
      {"", 3, true, "输入关键词搜索聊天记录", 0},  // back to blank
      {"he", 0, true, "", 1},
      {"", 2, true, "输入关键词搜索聊天记录", 0},  // cleared after results
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("typed \"" + step.typed + "\" after erasing " + std::to_string(step.erase));
    // Set before the bar changes. The blank steps have a match waiting too, so the prompt and zero
    // rows there prove that the store was not asked.
    answer(step.found ? std::vector<QuorvelDisplayMessage>{SearchedMessage(1, 11, "hello", 1000)}
                      : std::vector<QuorvelDisplayMessage>{});
    for (int i = 0; i < step.erase; ++i) ASSERT_TRUE(driver_.deleteBackward("messageSearchField"));
    // A step without typed text relies on its erasing alone to change the bar.
    if (!step.typed.empty()) type(step.typed);
    driver_.pump();
    if (step.shown.empty()) {
      EXPECT_FALSE(driver_.exists("messageSearchEmptyState"));
    } else {
      EXPECT_TRUE(promptShown(step.shown)) << driver_.text("messageSearchEmptyState");
    }
    // The table and the controller's list are checked separately, so a list changed without a
    // reload would be noticed.
    EXPECT_EQ(driver_.visibleRows("messageSearchResults").size(), step.rows);
    EXPECT_EQ(screen_->results.size(), step.rows);
  }
  // Only the texts with a word in them reached the store, trimmed.
  for (const RecordedCall& call : deps_.bridge->log.calls()) {
    if (call.name != "searchMessages") continue;
    // The bar begins with three spaces, so a keyword passed on untrimmed would contain one.
    EXPECT_FALSE(call.arg<std::string>(1).find(' ') != std::string::npos)
        << call.arg<std::string>(1);
  }
}

TEST_F(MessageSearchScreenTest, RowsShowWhatStandsForEachMessageNewestFirst) {
  // Blank text makes the row fall back to the content title, and a send time of 0 leaves its time
  // label empty.
  QuorvelDisplayMessage image = SearchedMessage(2, 20, "   ", 0, "bob", "Bob");
  image.contentKind = Kind::image;
  image.contentTitle = "[图片]";
  // With neither text nor content title, the row has only the title of its kind to show.
  QuorvelDisplayMessage deleted = SearchedMessage(3, 30, "", 1700000000000, "amy", "Amy");
  deleted.contentKind = Kind::deleted;
  // Same time as the deleted one, larger server id: it comes first.
  QuorvelDisplayMessage text = SearchedMessage(4, 31, "  约在 3 点  ", 1700000000000);
  QuorvelDisplayMessage longText = SearchedMessage(
      1, 1, "约好了：周五下午三点在二楼会议室，带上电脑和上周的会议纪要，我们一起过一遍排期", 0);
  // Handed over out of order, so the order checked below has to come from sorting. The newest time
  // comes first; image and longText share time 0, and uid 20 puts the image ahead of uid 1.
  answer({image, deleted, text, longText});
  open();
  type("约");

  ASSERT_EQ(screen_->results.size(), 4u);
  EXPECT_EQ(screen_->results[0].messageId, 4);
  EXPECT_EQ(screen_->results[1].messageId, 3);
  EXPECT_EQ(screen_->results[2].messageId, 2);

  auto first = row(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->messageLabel->text(), "约在 3 点");
  EXPECT_EQ(first->senderLabel->text(), "Amy");
  EXPECT_EQ(first->timeLabel->text(), Theme::timeLabelText(1700000000000));
  EXPECT_FALSE(first->timeLabel->text().empty());
  EXPECT_EQ(first->accessibilityIdentifier(), "messageSearchResult.4");
  EXPECT_EQ(first->accessibilityLabel(), "Amy，约在 3 点，" + first->timeLabel->text());
  EXPECT_TRUE(first->avatarImageView->image());

  auto second = row(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->messageLabel->text(), "消息已被删除");

  auto third = row(2);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->messageLabel->text(), "[图片]");
  EXPECT_EQ(third->timeLabel->text(), "");
  // The empty time still leaves its comma at the end.
  EXPECT_EQ(third->accessibilityLabel(), "Bob，[图片]，");

  // A text of two lines makes its row taller than one of one line.
  ASSERT_TRUE(driver_.scrollToRow("messageSearchResults", {0, 3}));
  driver_.pump();
  auto oneLine = driver_.rowHeight("messageSearchResults", {0, 0});
  auto twoLines = driver_.rowHeight("messageSearchResults", {0, 3});
  ASSERT_TRUE(oneLine && twoLines);
  // The margin of 10 points asks for a real second line, not a rounding difference.
  EXPECT_GT(*twoLines, *oneLine + 10);
}

TEST_F(MessageSearchScreenTest, ATapHandsTheMatchToTheOpenerAndTheSearchKeyOnlyHidesTheKeyboard) {
  answer({SearchedMessage(7, 70, "hello", 1000), SearchedMessage(6, 60, "hello again", 900)});
  open();
  type("hello");
  // No handler is set at this point, so this tap must pass without effect beyond clearing the
  // selection.
  ASSERT_TRUE(driver_.tapRow("messageSearchResults", {0, 0}));
  driver_.pump();
  // Without a handler (a detail screen opened it) the row is only unmarked.
  auto table = std::dynamic_pointer_cast<UITableView>(driver_.find("messageSearchResults"));
  ASSERT_TRUE(table);
  EXPECT_FALSE(table->indexPathForSelectedRow());

  std::vector<int64_t> chosen;
  screen_->onSelectMessage = [&](const QuorvelDisplayMessage& message) {
    chosen.push_back(message.messageId);
  };
  ASSERT_TRUE(driver_.tapRow("messageSearchResults", {0, 1}));
  driver_.pump();
  // Holds only the second tap: row 1 is message 6, while the earlier tap on message 7 had no
  // handler to reach.
  EXPECT_EQ(chosen, (std::vector<int64_t>{6}));
  EXPECT_FALSE(table->indexPathForSelectedRow());

  // Typing has already caused searches, so the count is taken now and must be the same after the
  // search key.
  const size_t searches = deps_.bridge->log.count("searchMessages");
  screen_->searchBarSearchButtonClicked(*screen_->searchBar);
  driver_.pump();
  EXPECT_EQ(deps_.bridge->log.count("searchMessages"), searches);
  EXPECT_EQ(screen_->results.size(), 2u);
  EXPECT_FALSE(screen_->searchBar->searchTextField()->isFirstResponder());
}

// Keeps pictures of the three states of the screen: prompt, results and no match. The results mix
// a long text, a file shown by its title and a short text, sent 100 seconds apart.
TEST_F(MessageSearchScreenTest, Screenshots) {
  QuorvelDisplayMessage file = SearchedMessage(9, 90, "", 1700000300000, "bob", "Bob 李");
  file.contentKind = Kind::file;
  file.contentTitle = "季度报告.pdf";
  answer({SearchedMessage(10, 100, "周五一起吃饭吗？🍜 顺便把会议纪要带上，我们再对一下下周的排期",
                          1700000400000),
          file, SearchedMessage(8, 80, "吃饭的地方我来订 👍", 1700000200000, "me", "我")});
  open();
  driver_.keepScreenshot("message_search_prompt");
  type("吃饭");
  settle();
  driver_.keepScreenshot("message_search_results");
  // The bar still holds "吃饭", so typing one more character searches for "吃饭呀", now with nothing to
  // find.
  answer({});
  type("呀");
  settle();
  driver_.keepScreenshot("message_search_no_result");
}

}  // namespace
