/*
 * Checks the contact cell by itself, without a table or a screen around it. One test runs a single
 * cell through the combinations of story flags; the other fills a cell as a row would and expects
 * prepareForReuse to bring back the defaults.
 */
#include "Quorvel/Contacts/QuorvelContactCell.h"

#include <memory>

#include "gtest/gtest.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

TEST(ContactCellTest, TheStoryRingShowsOnlyWithStoriesAndItsKindByWhetherOneIsUnviewed) {
  quorvel::testing::UIKitDriver driver;
  auto made = std::make_shared<QuorvelContactCell>(UITableViewCellStyle::defaultStyle,
                                                   QuorvelContactCell::kReuseIdentifier);
  QuorvelContactCell& cell = *made;
  // Covers all four combinations, including an unviewed flag without stories, which must not bring
  // up a ring.
  const struct {
    bool stories, unviewed;
    bool ring;
    double border;
    bool gradient;
  } cases[] = {
      {false, true, false, 0, false},
      {false, false, false, 0, false},
      {true, true, true, 0, true},
      {true, false, true, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stories << c.unviewed);
    // The same cell goes through the cases in turn, so each one also has to undo the last: the
    // final case must hide the gradient that the case before it showed.
    cell.applyStoryRing(c.stories, c.unviewed);
    EXPECT_EQ(!cell.storyRingView()->isHidden(), c.ring);
    EXPECT_EQ(cell.storyRingView()->borderWidth(), c.border);
    EXPECT_EQ(!cell.storyGradientLayer()->isHidden(), c.gradient);
  }
}

TEST(ContactCellTest, ReuseClearsWhatTheLastRowSet) {
  quorvel::testing::UIKitDriver driver;
  auto made = std::make_shared<QuorvelContactCell>(UITableViewCellStyle::defaultStyle,
                                                   QuorvelContactCell::kReuseIdentifier);
  QuorvelContactCell& cell = *made;
  // Two spaces become an empty address, which is still a configured one; only the reset below
  // takes it back to nullopt.
  cell.configureAvatar(std::string("  "), nullptr);
  EXPECT_EQ(cell.configuredAvatarURL(), "") << "trimmed";
  EXPECT_EQ(cell.avatarTask(), nullptr) << "a blank address loads nothing";
  cell.nameLabel()->setText("张伟");
  // Hidden here because visible is the subtitle's default; the badge and the dot are set the
  // opposite way for the same reason.
  cell.subtitleLabel()->setHidden(true);
  cell.verifiedBadgeImageView()->setHidden(false);
  cell.presenceDotView()->setHidden(false);
  cell.applyStoryRing(true, true);
  cell.setAccessibilityValue("有未读 Stories");

  cell.prepareForReuse();
  EXPECT_EQ(cell.configuredAvatarURL(), std::nullopt);
  EXPECT_EQ(cell.avatarImageView()->image(), nullptr);
  EXPECT_EQ(cell.nameLabel()->text(), "");
  EXPECT_FALSE(cell.subtitleLabel()->isHidden());
  EXPECT_TRUE(cell.verifiedBadgeImageView()->isHidden());
  EXPECT_TRUE(cell.presenceDotView()->isHidden());
  EXPECT_TRUE(cell.storyRingView()->isHidden());
  EXPECT_TRUE(cell.storyGradientLayer()->isHidden());
  EXPECT_EQ(cell.accessibilityValue(), "");
}

}  // namespace
