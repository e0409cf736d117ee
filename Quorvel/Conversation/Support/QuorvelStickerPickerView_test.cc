/*
 * Places the picker on a shown screen and checks its grid, then taps a cell by accessibility
 * identifier and compares the bytes that reach onSelect. The fixture gathers each choice in a
 * list, which shows both the value and how often the callback ran.
 */
#include "Quorvel/Conversation/Support/QuorvelStickerPickerView.h"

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

// Both code points are needed: the heart's identifier is built from the full string, so the first
// one alone would match no cell.
const std::string kHeart = "\u2764\uFE0F";

class StickerPickerTest : public ::testing::Test {
 protected:
  StickerPickerTest() {
    screen = std::make_shared<UIViewController>();
    driver.show(screen);
    screen->view()->setBackgroundColor(Theme::background());
    picker = QuorvelStickerPickerView::make({0, 500, 390, 224});
    picker->onSelect = [this](const std::string& s) { chosen.push_back(s); };
    screen->view()->addSubview(picker);
    driver.pump();
    // Resolves the constraints now, so that tests can read final frames.
    picker->layoutIfNeeded();
  }

  quorvel::testing::UIKitDriver driver;
  std::shared_ptr<UIViewController> screen;
  std::shared_ptr<QuorvelStickerPickerView> picker;
  std::vector<std::string> chosen;
};

TEST_F(StickerPickerTest, ThreeRowsOfFourAllInView) {
  EXPECT_EQ(picker->preferredHeight, 224);
  ASSERT_EQ(picker->stickers().size(), 12u);
  EXPECT_EQ(picker->stickers()[8], kHeart);
  const auto& rows = picker->gridStack()->arrangedSubviews();
  ASSERT_EQ(rows.size(), 3u);
  // Runs on across rows, which ties position to list order: the first cell of the second row must
  // be sticker 4.
  size_t n = 0;
  for (const auto& row : rows) {
    const auto& cells = std::dynamic_pointer_cast<UIStackView>(row)->arrangedSubviews();
    ASSERT_EQ(cells.size(), 4u);
    for (const auto& cell : cells) {
      const std::string& sticker = picker->stickers()[n++];
      EXPECT_EQ(cell->accessibilityIdentifier(), "sticker." + sticker);
      EXPECT_EQ(cell->accessibilityLabel(), "贴纸 " + sticker);
      EXPECT_EQ(cell->cornerRadius(), 16);
    }
  }
  // The 12-point inset on each side leaves 366 by 200 at origin 12, 12.
  EXPECT_EQ(picker->gridStack()->frame(), (CGRect{12, 12, 390 - 24, 224 - 24}));
}

TEST_F(StickerPickerTest, TheTwoScalarHeartReachesOnSelectUnchanged) {
  ASSERT_TRUE(driver.tap("sticker." + kHeart));
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], kHeart);
  EXPECT_EQ(chosen[0].size(), 6u);  // U+2764 and U+FE0F, three bytes each
}

TEST_F(StickerPickerTest, Screenshot) {
  EXPECT_FALSE(driver.keepScreenshot("conversation_sticker_picker").empty());
}

}  // namespace
