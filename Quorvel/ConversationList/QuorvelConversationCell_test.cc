/*
 * Checks the row cell by itself, without a table: each test configures the fixture's one cell and
 * reads labels, marks and images back through its accessors. The cases of a table run one after
 * another on that same cell, so they also show that a row overwrites what the row before left
 * behind.
 */
#include "Quorvel/ConversationList/QuorvelConversationCell.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

// The other fields keep their defaults; the test of the marks counts on the default timestamp
// giving an empty day label.
QuorvelConversationItem Item(int64_t type, const std::string& targetId) {
  QuorvelConversationItem item;
  item.conversationType = type;
  item.targetId = targetId;
  return item;
}

class ConversationCellTest : public ::testing::Test {
 protected:
  // Declared ahead of the cell, so it is set up before the cell and torn down after it.
  quorvel::testing::UIKitDriver driver_;
  QuorvelConversationCell cell_{UITableViewCellStyle::defaultStyle,
                                QuorvelConversationCell::kReuseIdentifier};
};

TEST_F(ConversationCellTest, TheBadgeCountsUpTo99) {
  // An empty string stands for a hidden badge, which holds for 0 and for negative counts.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {250, "99+"}, {-3, ""}};
  for (const auto& [count, badge] : cases) {
    SCOPED_TRACE(count);
    QuorvelConversationItem item = Item(0, "a");
    item.unreadCount = count;
    cell_.configure(item, "A", std::nullopt, false);
    EXPECT_EQ(cell_.unreadLabel()->isHidden(), badge.empty());
    // The text is compared for a shown badge alone, as a hidden one still holds "0".
    if (!badge.empty()) {
      EXPECT_EQ(cell_.unreadLabel()->text(), badge);
    }
    EXPECT_EQ(cell_.accessibilityValue(), badge.empty() ? "" : "有 " + badge + " 条未读消息");
  }
}

TEST_F(ConversationCellTest, ThePreviewIsTheDraftThenTypingThenTheLastMessage) {
  struct Case {
    int64_t type;
    std::string draft, preview;
    bool typing;
    std::string shown;
  };
  // In the first case the draft beats typing and keeps its own two spaces, which follow the two of
  // the prefix: four in all. The second draft is blank and is passed over; the last case has
  // nothing to show but the id.
  const std::vector<Case> cases = {
      {0, "  回头说", "你好", true, "草稿    回头说"},
      {0, " \n ", "你好", false, "你好"},
      {0, "", "你好", true, "正在输入…"},
      {1, "", "你好", true, "有人正在输入…"},
      {3, "", "你好", true, "正在输入…"},
      {0, "", "", false, "t-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    QuorvelConversationItem item = Item(c.type, "t-1");
    item.draft = c.draft;
    item.preview = c.preview;
    cell_.configure(item, "T", std::nullopt, c.typing);
    EXPECT_EQ(cell_.previewLabel()->text(), c.shown);
  }
}

TEST_F(ConversationCellTest, MarksAndThePresenceDotFollowTheRow) {
  struct Case {
    int64_t type;
    bool top, silent;
    std::optional<bool> online;
    bool dot;
  };
  // The last case has a known state but is of type 1, so it gets no dot.
  const std::vector<Case> cases = {
      {0, true, true, true, true},
      {0, false, true, false, true},
      {0, false, false, std::nullopt, false},
      {1, true, false, true, false},
  };
  for (const Case& c : cases) {
    QuorvelConversationItem item = Item(c.type, "x");
    item.isTop = c.top;
    item.isSilent = c.silent;
    cell_.configure(item, "X", c.online, false);
    EXPECT_EQ(cell_.topImageView()->isHidden(), !c.top);
    EXPECT_EQ(cell_.silentImageView()->isHidden(), !c.silent);
    EXPECT_EQ(cell_.statusStack()->isHidden(), !c.top && !c.silent);
    // A mark shown has its image, though the cell was made without it.
    EXPECT_TRUE(!c.top || cell_.topImageView()->image() != nullptr);
    EXPECT_TRUE(!c.silent || cell_.silentImageView()->image() != nullptr);
    EXPECT_EQ(cell_.presenceDotView()->isHidden(), !c.dot);
  }
  QuorvelConversationItem item = Item(0, "x");
  cell_.configure(item, "X", false, false);
  EXPECT_EQ(cell_.dateLabel()->text(), "");
  // The day label takes milliseconds since the epoch; the present moment must read as today.
  item.timestamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  cell_.configure(item, "X", false, false);
  EXPECT_EQ(cell_.dateLabel()->text(), "今天");
}

TEST_F(ConversationCellTest, AReusedCellShowsTheNewRowsDefaultAvatar) {
  QuorvelConversationItem item = Item(0, "a");
  // Blanks are trimmed to an empty address, which starts no load and leaves the default avatar in
  // place.
  item.avatarURL = "  ";
  cell_.configure(item, "A", std::nullopt, false);
  EXPECT_EQ(cell_.configuredAvatarURL(), "");
  EXPECT_EQ(cell_.avatarTask(), nullptr);
  ASSERT_NE(cell_.avatarImageView()->image(), nullptr);
  cell_.prepareForReuse();
  EXPECT_EQ(cell_.avatarImageView()->image(), nullptr);
  // No value at all, unlike the empty string a blank address leaves: the cell is back to never
  // having been given one.
  EXPECT_FALSE(cell_.configuredAvatarURL().has_value());
  cell_.configure(Item(0, "b"), "B", std::nullopt, false);
  EXPECT_NE(cell_.avatarImageView()->image(), nullptr);
}

}  // namespace
