/*
 * Checks the message as plain text from a table of options and counts, then the alert as a user
 * meets it: presented through the UIKit driver, read back from the screen and closed with its
 * button.
 */
#include "Quorvel/Conversation/Support/QuorvelPollResults.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/alert_controller.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

TEST(PollResultsMessage, OneLinePerOptionWithItsVotes) {
  const struct {
    std::vector<std::string> options;
    std::vector<int64_t> counts;
    std::string message;
  } cases[] = {
      {{"火锅", "烧烤", "日料"}, {3, 0, 12}, "火锅：3票\n烧烤：0票\n日料：12票"},
      // Fewer counts than options: the rest have none.
      {{"火锅", "烧烤", "日料"}, {3, 1}, "火锅：3票\n烧烤：1票\n日料：0票"},
      {{"A", "B"}, {}, "A：0票\nB：0票"},
      {{"A", "B"}, {-4, INT64_MIN}, "A：0票\nB：0票"},
      // Counts past the options are not shown.
      {{"A", "B"}, {1, 2, 99}, "A：1票\nB：2票"},
      {{"A", "B"}, {INT64_MAX, 1}, "A：9223372036854775807票\nB：1票"},
      {{}, {5, 6}, "暂时没有可展示的选项"},
      {{}, {}, "暂时没有可展示的选项"},
  };
  // Whole strings are compared, so a stray line break at either end would fail too.
  for (const auto& c : cases) {
    EXPECT_EQ(pollResultsMessage(c.options, c.counts), c.message);
  }
}

TEST(PollResultsAlert, ShowsTheQuestionOverTheScreenWithOneButton) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(screen);
  showPollResults(*screen, "周五吃什么", {"火锅", "烧烤", "日料"}, {3, 1});
  driver.finishAnimations();
  // Taken from the driver and not from the return value, which shows that the alert is really
  // presented. The cast gives null for another kind of controller, and the assertion stops the
  // test before it is used.
  auto alert = std::dynamic_pointer_cast<UIAlertController>(driver.presentedViewController());
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->alertTitle(), "周五吃什么");
  EXPECT_EQ(alert->message(), "火锅：3票\n烧烤：1票\n日料：0票");
  EXPECT_EQ(alert->preferredStyle(), UIAlertControllerStyle::alert);
  ASSERT_EQ(alert->actions().size(), 1u);
  EXPECT_EQ(alert->actions()[0]->style(), UIAlertActionStyle::defaultStyle);
  ASSERT_TRUE(driver.fireAlertAction("确定"));
  // The closing must run to its end before the check, or the alert could still count as presented.
  driver.finishAnimations();
  EXPECT_EQ(driver.presentedViewController(), nullptr);
}

}  // namespace
