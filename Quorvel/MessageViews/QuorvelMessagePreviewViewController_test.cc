/*
 * Checks the screen that previews message styles: first the static functions that build its
 * samples, group them and split them by day, then the screen itself, shown through a UI driver.
 * The static functions take the clock as an argument and count sample times back from it, so a
 * test picks an hour with At() and knows which samples fall on which day. Both fixtures set
 * Theme's time zone to Shanghai, because day labels depend on it, and set it again when they end.
 * The last suite scrolls the whole list in light and dark appearance, keeps screenshots and then
 * asks for constraint faults gathered on the way.
 */
#include "Quorvel/MessageViews/QuorvelMessagePreviewViewController.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/MessageViews/QuorvelDateSeparatorCell.h"
#include "Quorvel/MessageViews/QuorvelMessageCell.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/application.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;
using Position = QuorvelMessageGroupPosition;
using Screen = QuorvelMessagePreviewViewController;

// Milliseconds of 2026-12-16 at |hour|:00 in Shanghai.
int64_t At(int hour) { return int64_t{1797350400000} + int64_t{hour} * 3600000; }

// Flattens rows to strings so that one comparison covers both the order of samples and where the
// date rows stand: a date row gives its label, another row its message id, as in "今天", "1", "2".
std::vector<std::string> DayLabels(const std::vector<ChatDisplayRow>& rows) {
  std::vector<std::string> labels;
  for (const ChatDisplayRow& row : rows) {
    labels.push_back(row.kind == ChatDisplayRow::Kind::date
                         ? row.dateText
                         : std::to_string(row.display.messageId));
  }
  return labels;
}

class PreviewTest : public ::testing::Test {
 protected:
  // The zone is set through a static call, so it is not tied to this object; the destructor has to
  // set it again for whatever runs next.
  PreviewTest() { Theme::setTimeZoneID("Asia/Shanghai"); }
  ~PreviewTest() override { Theme::setTimeZoneID(""); }
  quorvel::testing::UIKitDriver driver_;
};

// Offsets are in milliseconds: 43200000 is 12 hours, 17970000 is 4 h 59 min 30 s and 300000 is 5
// minutes. At 15:00 the first bubble is therefore from 03:00 and the last card from 14:55.
TEST_F(PreviewTest, SamplesCountBackFromNow) {
  const int64_t now = At(15);
  const auto bubbles = Screen::sampleMessages(now);
  const auto cards = Screen::sampleRows(now);
  // The sizes are asserted, not merely expected, because the checks below index up to cards[16].
  ASSERT_EQ(bubbles.size(), 6u);
  ASSERT_EQ(cards.size(), 17u);
  EXPECT_EQ(bubbles[0].sentAt, now - 43200000);
  EXPECT_EQ(bubbles[4].sentAt, now - 17970000);
  EXPECT_EQ(cards[16].sentAt, now - 300000);
  for (const auto& sample : cards) {
    // Id and uid both derive from the message id: sample 101 has "preview-101" and 101000.
    EXPECT_EQ(sample.id, "preview-" + std::to_string(sample.messageId));
    EXPECT_EQ(sample.messageUid, sample.messageId * 1000);
    EXPECT_FALSE(sample.avatarURL.has_value());
  }
  // A minute later, the samples moved with the clock.
  EXPECT_EQ(Screen::sampleRows(now + 60000)[0].sentAt, cards[0].sentAt + 60000);
  // Every picture asset is there.
  for (size_t i : {0u, 1u, 5u, 8u, 15u}) EXPECT_TRUE(cards[i].previewThumbnailData) << i;
  EXPECT_TRUE(cards[2].quote && cards[2].quote->thumbnailData);
  // The incoming poll keeps its odd order, the own vote on "Option 1".
  ASSERT_TRUE(cards[13].poll);
  EXPECT_EQ(cards[13].poll->options,
            (std::vector<std::string>{"Option 2", "Option 1", "Option 3"}));
  // The vote is a zero-based index into the options as listed, so 1 points at "Option 1" although
  // that option's own number would suggest 0.
  EXPECT_EQ(cards[13].pollVotedOptionIndexes, (std::set<int64_t>{1}));
}

TEST_F(PreviewTest, SamplesGroupIntoRuns) {
  const auto bubbles = Screen::sampleMessages(At(15));
  std::vector<Position> positions;
  for (size_t i = 0; i < bubbles.size(); ++i)
    positions.push_back(Screen::groupPosition(i, bubbles));
  // Only the fourth and fifth bubbles form a run; the others stand alone.
  EXPECT_EQ(positions, (std::vector<Position>{Position::single, Position::single, Position::single,
                                              Position::first, Position::last, Position::single}));

  const auto cards = Screen::sampleRows(At(15));
  std::map<int64_t, Position> byId;
  for (size_t i = 0; i < cards.size(); ++i)
    byId[cards[i].messageId] = Screen::groupPosition(i, cards);
  // Listed in pairs as the runs go, for example 114 then 105. The map drops the order but not the
  // count: 17 cards must yield these 17 keys, so two cards sharing an id would fail here.
  const std::map<int64_t, Position> expected = {
      {101, Position::first},  {102, Position::last},   {103, Position::single},
      {104, Position::single}, {114, Position::first},  {105, Position::last},
      {106, Position::single}, {115, Position::first},  {107, Position::last},
      {108, Position::single}, {109, Position::first},  {116, Position::last},
      {110, Position::single}, {117, Position::first},  {111, Position::last},
      {112, Position::single}, {113, Position::single},
  };
  EXPECT_EQ(byId, expected);
}

// The same samples split differently as the hour moves. Bubble 1 is 12 hours old: opened at 15:00
// it is from 03:00 today, at 10:00 from 22:00 yesterday, at 2:00 from 14:00 yesterday. At 2:00 the
// cards straddle midnight between 102 and 103.
TEST_F(PreviewTest, DayRowsFollowTheHourOpened) {
  const struct {
    int hour;
    std::vector<std::string> bubbles;
    // Just the first labels of the card list; the rest is cut off before comparing.
    std::vector<std::string> cardsStart;
  } cases[] = {
      {15, {"今天", "1", "2", "3", "4", "5", "6"}, {"今天", "101", "102"}},
      {10, {"昨天", "1", "2", "今天", "3", "4", "5", "6"}, {"今天", "101", "102"}},
      {2, {"昨天", "1", "2", "3", "4", "5", "6"}, {"昨天", "101", "102", "今天", "103"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hour);
    const int64_t now = At(c.hour);
    EXPECT_EQ(DayLabels(Screen::dateRows(Screen::sampleMessages(now), now)), c.bubbles);
    std::vector<std::string> cards = DayLabels(Screen::dateRows(Screen::sampleRows(now), now));
    // Cuts the list to the length expected. A list that is too short would be padded with empty
    // strings and so still fail the comparison.
    cards.resize(c.cardsStart.size());
    EXPECT_EQ(cards, c.cardsStart);
  }
}

TEST_F(PreviewTest, TheScreenShowsBothSectionsAndTheMentionAlert) {
  auto screen = std::make_shared<Screen>(At(15));
  auto navigation = std::make_shared<UINavigationController>(screen);
  driver_.show(navigation);
  driver_.pump();
  EXPECT_EQ(screen->title(), "消息样式预览");
  UITableView& table = *screen->tableView;
  EXPECT_EQ(screen->numberOfSections(table), 2);
  // At 15:00 each section has a single day row on top of its samples: 6 + 1 and 17 + 1. A section
  // past the last has no rows, and the header made for one has an empty text.
  EXPECT_EQ(screen->numberOfRowsInSection(table, 0), 7);
  EXPECT_EQ(screen->numberOfRowsInSection(table, 1), 18);
  EXPECT_EQ(screen->numberOfRowsInSection(table, 2), 0);
  EXPECT_EQ(screen->titleForHeaderInSection(table, 1), "业务卡片");
  EXPECT_EQ(screen->heightForHeaderInSection(table, 0), 30);
  EXPECT_EQ(Screen::makeSectionHeader(0)->subviews().at(0)->displayedText(), "气泡消息");
  EXPECT_EQ(Screen::makeSectionHeader(3)->subviews().at(0)->displayedText(), "");

  // Rows take the height of what they hold: the day row its fixed one, a
  // one-line text less than a two-line one, the picture card more than both.
  const double dayRow = table.rectForRowAt({1, 0}).height;
  // Row 0 is the day row, so in section 0 the row number equals the sample's id: row 2 is sample 2
  // and row 4 is sample 4.
  const double twoLines = table.rectForRowAt({0, 2}).height;
  const double oneLine = table.rectForRowAt({0, 4}).height;
  const double picture = table.rectForRowAt({1, 1}).height;
  EXPECT_EQ(dayRow, QuorvelDateSeparatorCell::kRowHeight);
  EXPECT_LT(oneLine, twoLines);
  EXPECT_GT(picture, twoLines + 60);

  // The first sample's mention button is the only one.
  ASSERT_TRUE(driver_.tap("messageMentionText"));
  driver_.pump();
  auto alert = std::dynamic_pointer_cast<UIAlertController>(driver_.presentedViewController());
  ASSERT_TRUE(alert);
  // The alert must name the user tied to the tapped mention; firing its action by title also
  // proves that the button exists.
  EXPECT_EQ(alert->alertTitle(), "提及成员");
  EXPECT_EQ(alert->message(), "已关联用户：alex");
  EXPECT_TRUE(driver_.fireAlertAction("确定"));
}

TEST_F(PreviewTest, LinkSamplesOpenTheirPage) {
  std::vector<std::string> opened;
  // Records the address instead of opening it, and returns true to report it as handled.
  UIApplication::shared().setURLOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  auto screen = std::make_shared<Screen>(At(15));
  driver_.show(std::make_shared<UINavigationController>(screen));
  driver_.pump();
  // Row 17 of the cards: sample 112 after the day row.
  auto cell = std::dynamic_pointer_cast<QuorvelMessageCell>(
      screen->cellForRowAt(*screen->tableView, {1, 16}));
  ASSERT_TRUE(cell);
  ASSERT_EQ(cell->configuredMessage->messageId, 112);
  cell->attachmentView->handlePreviewTap();
  driver_.pump();
  // The recorder writes to |opened| through a reference, so it is taken out while that list is
  // still alive.
  UIApplication::shared().setURLOpener(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"https://en.wikipedia.org/wiki/Instant_messaging"});
}

// The parameter is the appearance: true for dark. It is set before the test builds its screen and
// put back to light afterwards, since it is set by a free function and not on the screen.
class PreviewScreenshot : public ::testing::TestWithParam<bool> {
 protected:
  PreviewScreenshot() {
    SetDarkAppearance(GetParam());
    Theme::setTimeZoneID("Asia/Shanghai");
  }
  ~PreviewScreenshot() override {
    Theme::setTimeZoneID("");
    SetDarkAppearance(false);
  }
  quorvel::testing::UIKitDriver driver_;
};

TEST_P(PreviewScreenshot, WholeList) {
  // 2026-12-16 15:00 in Shanghai: every sample is of today.
  auto screen = std::make_shared<QuorvelMessagePreviewViewController>(int64_t{1797404400000});
  auto navigation = std::make_shared<UINavigationController>(screen);
  driver_.show(navigation);
  driver_.pump();
  for (int page = 0; page < 6; ++page) {
    // Six stops, 700 points apart, from offset 0 to 3500. The pump lets the rows at the new offset
    // be laid out before the picture is taken.
    screen->tableView->setContentOffset({0, page * 700.0});
    driver_.pump();
    const std::string path = driver_.keepScreenshot(
        std::string("message_preview_") + (GetParam() ? "dark_" : "light_") + std::to_string(page));
    EXPECT_FALSE(path.empty());
  }
  // Every row's constraints hold together.
  EXPECT_EQ(driver_.takeConstraintFaults(), std::vector<std::string>{});
}

// Bool() yields false and true, so WholeList runs once in light and once in dark.
INSTANTIATE_TEST_SUITE_P(Appearances, PreviewScreenshot, ::testing::Bool());

}  // namespace
