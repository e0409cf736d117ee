/*
 * Runs the form under a UI driver whose clock the tests move by hand. The fixture presents it
 * inside a navigation controller over a bare presenter and collects what onCreate receives. Tests
 * fill it through the picker and accessibility identifiers, call createTapped or cancelTapped
 * directly, then look at the collected entries, the alert and whether the presenter still presents
 * something. Expected times are derived from the clock reading taken at opening, so none depends
 * on a real date.
 */
#include "Quorvel/Conversation/Support/QuorvelScheduleComposerViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseNavigationController.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;
using platform::dispatch::WallTime;

// The same cast as in createTapped, so fractions below a millisecond are dropped alike and the
// values can be compared exactly.
int64_t Millis(WallTime time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// The driver is declared first and therefore destroyed last, after the controllers it showed.
class ScheduleComposerTest : public ::testing::Test {
 protected:
  ScheduleComposerTest() {
    presenter = std::make_shared<UIViewController>();
    driver.show(presenter);
    // Mid-minute with a fraction of a second, so nothing is round by chance.
    driver.advance(37.25);
    // Read after the advance and before the form is presented, because viewDidLoad takes its
    // minimum from this same clock.
    opened = driver.clock().WallNow();
    form = std::make_shared<QuorvelScheduleComposerViewController>();
    form->onCreate = [this](const QuorvelSchedule& schedule) {
      created.push_back(schedule);
      // Sampled inside the callback, the only moment that reveals whether the entry is handed over
      // before the dismissal begins.
      closingWhenCreated = presenter->presentedViewController()->isBeingDismissed();
    };
    presenter->present(std::make_shared<BaseNavigationController>(form), false);
    driver.finishAnimations();
  }
  // Null when the form presents nothing, and also when it presents something other than an alert.
  std::shared_ptr<UIAlertController> alert() const {
    return std::dynamic_pointer_cast<UIAlertController>(form->presentedViewController());
  }

  quorvel::testing::UIKitDriver driver;
  std::shared_ptr<UIViewController> presenter;
  std::shared_ptr<QuorvelScheduleComposerViewController> form;
  WallTime opened;
  std::vector<QuorvelSchedule> created;
  bool closingWhenCreated = false;
};

TEST_F(ScheduleComposerTest, StartsAnHourAheadAndNeverBeforeTheFormOpened) {
  EXPECT_EQ(form->title(), "创建日程");
  EXPECT_EQ(form->navigationItem().rightBarButtonItems().at(0)->title(), "发送");
  const auto& picker = form->startDatePicker();
  EXPECT_EQ(picker->date(), opened + std::chrono::hours(1));
  EXPECT_EQ(picker->minuteInterval(), 5);
  EXPECT_EQ(picker->datePickerMode(), UIDatePickerMode::dateAndTime);
  EXPECT_EQ(picker->preferredDatePickerStyle(), UIDatePickerStyle::wheels);

  // The minimum stays where the form opened, however long it stays open.
  driver.advance(600);
  // Half an hour before opening is pulled up to the minimum.
  picker->pick(opened - std::chrono::minutes(30));
  EXPECT_EQ(picker->date(), opened);
  // The clock now stands ten minutes after opening, so this date is already past; it is accepted
  // because the minimum was not moved along.
  picker->pick(opened + std::chrono::minutes(5));
  EXPECT_EQ(picker->date(), opened + std::chrono::minutes(5));
}

TEST_F(ScheduleComposerTest, SendsTheTrimmedEntryEndingAnHourAfterItsStart) {
  // Blanks on both sides and the newline must go, while the text between them stays.
  ASSERT_TRUE(driver.typeText("scheduleComposerTitle", "  产品评审 \n"));
  form->createTapped();
  ASSERT_EQ(created.size(), 1u);
  const QuorvelSchedule& s = created[0];
  EXPECT_EQ(s.title, "产品评审");
  EXPECT_EQ(s.startAt, Millis(opened + std::chrono::hours(1)));
  ASSERT_TRUE(s.endAt);
  EXPECT_EQ(*s.endAt, s.startAt + 3600000);
  // Nothing typed: empty texts, not absent ones.
  EXPECT_EQ(s.location, "");
  EXPECT_EQ(s.note, "");
  // The text form of a UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(s.id.size(), 36u);
  EXPECT_FALSE(closingWhenCreated);
  // The dismissal is animated, so it has to run out before the presenter is checked. The count is
  // read again to show that closing adds no second entry.
  driver.finishAnimations();
  EXPECT_FALSE(presenter->presentedViewController());
  EXPECT_EQ(created.size(), 1u);
}

TEST_F(ScheduleComposerTest, PickedStartWithPlaceAndNote) {
  // 26 hours on falls beyond one full day, and the 999 ms add an uneven fraction.
  const WallTime chosen = opened + std::chrono::hours(26) + std::chrono::milliseconds(999);
  form->startDatePicker()->pick(chosen);
  ASSERT_TRUE(driver.typeText("scheduleComposerTitle", "周会"));
  ASSERT_TRUE(driver.typeText("scheduleComposerLocation", " 会议室 A "));
  ASSERT_TRUE(driver.typeText("scheduleComposerNote", "带电脑\n"));
  form->createTapped();
  ASSERT_EQ(created.size(), 1u);
  // Compared with what the picker reports rather than with the chosen time, so the test does not
  // depend on how the picker treats a time between its steps.
  EXPECT_EQ(created[0].startAt, Millis(form->startDatePicker()->date()));
  EXPECT_EQ(*created[0].endAt - created[0].startAt, 3600000);
  EXPECT_EQ(created[0].location, "会议室 A");
  EXPECT_EQ(created[0].note, "带电脑");
}

TEST_F(ScheduleComposerTest, BlankTitleKeepsTheFormOpenBehindOneAlert) {
  // Trims to nothing, which takes the alert branch; the place is filled in so that its survival
  // can be checked below.
  ASSERT_TRUE(driver.typeText("scheduleComposerTitle", " \n "));
  ASSERT_TRUE(driver.typeText("scheduleComposerLocation", "线上"));
  form->createTapped();
  driver.finishAnimations();
  ASSERT_TRUE(alert());
  EXPECT_EQ(alert()->alertTitle(), "信息不完整");
  EXPECT_EQ(alert()->message(), "请输入日程标题。");
  ASSERT_EQ(alert()->actions().size(), 1u);
  EXPECT_EQ(alert()->actions()[0]->title(), "知道了");
  EXPECT_TRUE(created.empty());
  EXPECT_TRUE(driver.fireAlertAction("知道了"));
  driver.finishAnimations();
  // Answering the alert removes the alert alone: the presenter still holds the form, and the place
  // typed earlier is intact.
  EXPECT_TRUE(presenter->presentedViewController());
  EXPECT_EQ(form->locationField()->text(), "线上");
}

TEST_F(ScheduleComposerTest, ReturnKeyChainAndCancel) {
  // Starts at the place field, since return on the title leads to the picker and not to another
  // text field.
  form->locationField()->becomeFirstResponder();
  form->locationField()->pressReturn();
  EXPECT_TRUE(form->noteField()->isFirstResponder());
  form->noteField()->pressReturn();
  EXPECT_EQ(UIResponder::currentFirstResponder(), nullptr);
  // The picker is asked; the desktop's picker takes no focus, so the title
  // keeps it.
  EXPECT_TRUE(form->textFieldShouldReturn(*form->titleField()));

  // Cancelling goes through the same animated dismissal but must leave the collected entries
  // empty.
  form->cancelTapped();
  driver.finishAnimations();
  EXPECT_FALSE(presenter->presentedViewController());
  EXPECT_TRUE(created.empty());
}

TEST_F(ScheduleComposerTest, Screenshot) {
  ASSERT_TRUE(driver.typeText("scheduleComposerTitle", "产品评审"));
  ASSERT_TRUE(driver.typeText("scheduleComposerLocation", "会议室 A"));
  driver.pump();
  EXPECT_FALSE(driver.keepScreenshot("conversation_schedule_composer").empty());
}

}  // namespace
