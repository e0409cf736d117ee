/*
 * Puts the mention picker on a screen of its own and compares its rows, images and accessibility
 * texts with the list it was given. Taps go through the driver where a row exists, and straight to
 * the delegate method where the row is already gone. The candidates reported are collected in
 * order.
 */
#include "Quorvel/Conversation/Support/QuorvelMentionPickerView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

const QuorvelMentionCandidate kAll{"all", std::nullopt, "所有人", "提及群内所有成员", true};
const QuorvelMentionCandidate kAlice{"u1", "u1", "小明", "u1", false};
// Shares its display name with kAlice, so only the ids tell the two apart.
const QuorvelMentionCandidate kOtherAlice{"u2", "u2", "小明", "u2", false};
// Has no user id yet is not the all-members entry, so its avatar must fall back to the candidate
// id.
const QuorvelMentionCandidate kNoUser{"guest-7", std::nullopt, "访客", "", false};

class MentionPickerTest : public ::testing::Test {
 protected:
  MentionPickerTest() {
    screen = std::make_shared<UIViewController>();
    driver.show(screen);
    screen->view()->setBackgroundColor(Theme::background());
    picker = QuorvelMentionPickerView::make({16, 300, 358, 236});
    // Collects whole candidates, so a test can compare each field of what was reported.
    picker->onSelect = [this](const QuorvelMentionCandidate& c) { chosen.push_back(c); };
    screen->view()->addSubview(picker);
    driver.pump();
  }
  // The name of the first image view's image in a candidate's row. A missing row, a row without an
  // image view and an image view without an image all give an empty string.
  std::string imageName(const std::string& id) const {
    auto cell = driver.find("mentionCandidate." + id);
    if (!cell) return "";
    for (const auto& view :
         std::dynamic_pointer_cast<UITableViewCell>(cell)->contentView()->subviews()) {
      if (auto image = std::dynamic_pointer_cast<UIImageView>(view)) {
        return image->image() ? image->image()->name() : "";
      }
    }
    return "";
  }

  quorvel::testing::UIKitDriver driver;
  std::shared_ptr<UIViewController> screen;
  std::shared_ptr<QuorvelMentionPickerView> picker;
  std::vector<QuorvelMentionCandidate> chosen;
};

TEST_F(MentionPickerTest, RowsMirrorTheLastList) {
  EXPECT_EQ(picker->accessibilityIdentifier(), "mentionPicker");
  // Starts from an empty list, then grows to four rows and shrinks to one, so both directions of
  // replacement are covered.
  picker->updateCandidates({});
  driver.pump();
  EXPECT_TRUE(driver.visibleRows("mentionCandidates").empty());
  EXPECT_EQ(picker->accessibilityValue(), "");

  picker->updateCandidates({kAll, kAlice, kOtherAlice, kNoUser});
  driver.pump();
  EXPECT_EQ(driver.visibleRows("mentionCandidates").size(), 4u);
  EXPECT_EQ(picker->accessibilityValue(), "所有人,小明,小明,访客");
  EXPECT_EQ(driver.rowHeight("mentionCandidates", {0, 1}), 52);
  // Same name, different people: told apart by id.
  ASSERT_TRUE(driver.find("mentionCandidate.u1"));
  ASSERT_TRUE(driver.find("mentionCandidate.u2"));
  EXPECT_EQ(driver.find("mentionCandidate.u2")->accessibilityLabel(), "提及小明");
  // The three image cases: the symbol for everybody, the avatar by user id, and the avatar by
  // candidate id where no user id is set.
  EXPECT_EQ(imageName("all"), "person.3.fill");
  EXPECT_EQ(imageName("u1"), Theme::defaultAvatarName("u1"));
  EXPECT_EQ(imageName("guest-7"), Theme::defaultAvatarName("guest-7"));
  EXPECT_EQ(driver.text("mentionCandidate.all").find("所有人") != std::string::npos, true);

  picker->updateCandidates({kNoUser});
  driver.pump();
  EXPECT_EQ(driver.visibleRows("mentionCandidates").size(), 1u);
  // A row of the earlier list must be gone, as an update replaces and does not add.
  EXPECT_FALSE(driver.find("mentionCandidate.u1"));
  EXPECT_EQ(picker->accessibilityValue(), "访客");
}

TEST_F(MentionPickerTest, ATapReportsItsCandidateAndAStaleOneNothing) {
  picker->updateCandidates({kAll, kAlice, kNoUser});
  driver.pump();
  // Row 1 of the three is kAlice; the first row is the all-members entry.
  ASSERT_TRUE(driver.tapRow("mentionCandidates", {0, 1}));
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], kAlice);

  // The list shrank between the touch and its report.
  picker->updateCandidates({kNoUser});
  // Row 2 was kNoUser in the old list, but the new one has only row 0. The delegate method is
  // called directly, as a tap cannot land on a row that is gone.
  picker->didSelectRowAt(*picker->tableView(), {0, 2});
  picker->didSelectRowAt(*picker->tableView(), {0, -1});
  EXPECT_EQ(chosen.size(), 1u);

  picker->onSelect = nullptr;
  // Row 0 exists here, so only the missing handler can hold the report back.
  picker->didSelectRowAt(*picker->tableView(), {0, 0});
  EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(MentionPickerTest, Screenshot) {
  picker->updateCandidates({kAll, kAlice, kOtherAlice, kNoUser});
  driver.pump();
  EXPECT_FALSE(driver.keepScreenshot("conversation_mention_picker").empty());
}

}  // namespace
