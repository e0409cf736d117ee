/*
 * Shows the picker at 390 by 224 points in a plain view controller and checks its grid, its taps
 * and a screenshot. The fixture lays the picker out before a test body runs, because the grid does
 * not exist until a layout with a height. Taps are recorded in order in chosen through onSelect.
 */
#include "Quorvel/Conversation/Support/QuorvelEmojiPickerView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/button.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

class EmojiPickerTest : public ::testing::Test {
 protected:
  EmojiPickerTest() {
    screen = std::make_shared<UIViewController>();
    driver.show(screen);
    screen->view()->setBackgroundColor(Theme::background());
    picker = QuorvelEmojiPickerView::make({0, 500, 390, 224});
    picker->onSelect = [this](const std::string& e) { chosen.push_back(e); };
    screen->view()->addSubview(picker);
    driver.pump();
    picker->layoutIfNeeded();
  }

  quorvel::testing::UIKitDriver driver;
  std::shared_ptr<UIViewController> screen;
  std::shared_ptr<QuorvelEmojiPickerView> picker;
  std::vector<std::string> chosen;
};

TEST_F(EmojiPickerTest, FourFullRowsOfEightInListOrder) {
  EXPECT_EQ(picker->preferredHeight, 224);
  ASSERT_EQ(picker->emojis().size(), 32u);
  EXPECT_EQ(picker->emojis().front(), "\U0001F600");
  // With eight to a row, index 8 is the first emoji of the second row.
  EXPECT_EQ(picker->emojis()[8], "\U0001F60A");
  EXPECT_EQ(picker->emojis().back(), "\U0001F914");
  const auto& rows = picker->gridStack()->arrangedSubviews();
  ASSERT_EQ(rows.size(), 4u);
  // Runs on across the rows without a reset, so cell c of row r is compared with emoji 8 * r + c
  // and the grid has to read in list order.
  size_t n = 0;
  for (const auto& row : rows) {
    const auto& cells = std::dynamic_pointer_cast<UIStackView>(row)->arrangedSubviews();
    ASSERT_EQ(cells.size(), 8u);
    for (const auto& cell : cells) {
      const std::string& emoji = picker->emojis()[n++];
      EXPECT_EQ(cell->accessibilityIdentifier(), "emoji." + emoji);
      EXPECT_EQ(cell->accessibilityLabel(), "表情 " + emoji);
      EXPECT_EQ(std::dynamic_pointer_cast<UIButton>(cell)->title(), emoji);
    }
  }
  // Only up and down: the grid is as wide as the visible width.
  EXPECT_EQ(picker->gridStack()->frame().width, 390 - 24);
  EXPECT_EQ(picker->scrollView()->contentSize().width, 390);
}

TEST_F(EmojiPickerTest, EveryTapReportsItsEmojiAndNothingWithoutAListener) {
  ASSERT_TRUE(driver.tap("emoji.\U0001F923"));
  // The same emoji twice has to be reported twice: the picker does not drop repeats.
  ASSERT_TRUE(driver.tap("emoji.\U0001F923"));
  EXPECT_EQ(chosen, (std::vector<std::string>{"\U0001F923", "\U0001F923"}));
  picker->onSelect = nullptr;
  // The tap still lands on a button; only the report is missing, so the count stays at 2.
  EXPECT_TRUE(driver.tap("emoji.\U0001F600"));
  EXPECT_EQ(chosen.size(), 2u);
}

TEST_F(EmojiPickerTest, Screenshot) {
  EXPECT_FALSE(driver.keepScreenshot("conversation_emoji_picker").empty());
}

}  // namespace
