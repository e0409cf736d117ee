/*
 * Runs the quiet hours page in a navigation controller over a real session store and checks both
 * directions: stored minutes appearing in the controls at load, and control values reaching the
 * store on save. Each open() makes a new page, so reopening shows what the store kept. The fake
 * app shell's log of "setQuietHours" calls tells a real save from a mere edit. Store values are
 * minutes after midnight while the pickers are read as text, so 1320 corresponds to "22:00".
 */
#include "Quorvel/Profile/QuorvelQuietHoursViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "gtest/gtest.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/scoped_env.h"
#include "tests/support/session_store/session_store_test_dependencies.h"
#include "tests/support/uikit_driver/pointer.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;
using Page = QuorvelQuietHoursViewController;

// The page pushed over a settings stand-in, on a real store whose
// neighbours are the recording fakes; a session exists so the value is
// kept for its account.
class QuietHoursPageTest : public ::testing::Test {
 protected:
  QuietHoursPageTest() : uiTest_("QUORVEL_UI_TEST", std::nullopt) {
    QuorvelSessionStoreDependencies d = deps_.dependencies();
    d.notificationCenter = &platform::foundation::NotificationCenter::Default();
    store_ = QuorvelSessionStore::create(std::move(d));
    store_->loginSession.set(
        QuorvelLoginSession{"u-1", "tok", false, "im.example.test", 1883, std::nullopt});
    // The plain controller at the root gives the page something to pop back to, so one remaining
    // controller means the page has left.
    navigation_ = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    driver_.show(navigation_);
  }

  std::shared_ptr<Page> open() {
    auto page = std::make_shared<Page>(store_);
    navigation_->pushViewController(page, false);
    driver_.pump();
    return page;
  }
  // Gives null when no such view is on screen or it is of another type. Callers dereference the
  // result directly, so a page must be open.
  std::shared_ptr<UIDatePicker> picker(const std::string& identifier) const {
    return std::dynamic_pointer_cast<UIDatePicker>(driver_.find(identifier));
  }
  std::shared_ptr<UISwitch> enabled() const {
    return std::dynamic_pointer_cast<UISwitch>(driver_.find("quietHoursEnabled"));
  }
  // The times' container: the pickers' common dimmed ancestor.
  double timesAlpha() const {
    // Climbs from the picker to its column, then to the row of both columns, then to the container
    // whose alpha is set. Another level of nesting in buildPage() would make this read the wrong
    // view.
    return picker("quietHoursStartPicker")->superview()->superview()->superview()->alpha();
  }

  // Members are built in this order and destroyed in reverse: the environment setting is in force
  // before the driver exists, and the fakes in deps_ outlive the store made from them.
  qtest::ScopedEnv uiTest_;
  quorvel::testing::UIKitDriver driver_;
  SessionStoreTestDependencies deps_;
  std::shared_ptr<QuorvelSessionStore> store_;
  std::shared_ptr<UINavigationController> navigation_;
};

TEST_F(QuietHoursPageTest, MinutesOfTheDayGoToThePickersAndBack) {
  // Covers both ends of the day, the step from one hour to the next (59 and 60) and times in
  // between.
  for (int64_t minutes : {0, 1, 59, 60, 480, 750, 1320, 1438, 1439}) {
    SCOPED_TRACE(minutes);
    EXPECT_EQ(Page::minutesOfDay(Page::dateForMinutes(minutes)), minutes);
  }
}

TEST_F(QuietHoursPageTest, TheStoredValueLoadsOnceWithItsStyling) {
  struct Case {
    QuorvelQuietHours stored;
    const char* start;
    const char* end;
  };
  // The stored minutes are hour * 60 + minute: 750 is 12 * 60 + 30. The last case also shows that
  // equal start and end times load unchanged.
  const std::vector<Case> cases = {
      {{true, 1320, 480}, "22:00", "08:00"},
      {{true, 0, 1439}, "00:00", "23:59"},
      {{false, 750, 750}, "12:30", "12:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    store_->quietHours.set(c.stored);
    auto page = open();
    EXPECT_EQ(page->title(), "夜间免打扰");
    EXPECT_EQ(enabled()->isOn(), c.stored.enabled);
    EXPECT_EQ(driver_.text("quietHoursStartPicker"), c.start);
    EXPECT_EQ(driver_.text("quietHoursEndPicker"), c.end);
    EXPECT_EQ(picker("quietHoursStartPicker")->datePickerMode(), UIDatePickerMode::time);
    EXPECT_EQ(picker("quietHoursStartPicker")->locale(), "zh_CN");
    EXPECT_EQ(timesAlpha(), c.stored.enabled ? 1.0 : 0.45);
    EXPECT_EQ(picker("quietHoursEndPicker")->isUserInteractionEnabled(), c.stored.enabled);
    // Later changes of the store are not followed.
    store_->quietHours.set({!c.stored.enabled, 60, 120});
    // Announces the change explicitly, so a page that did listen to the store would have had its
    // chance to reload before the checks.
    store_->postStateDidChange();
    driver_.pump();
    EXPECT_EQ(enabled()->isOn(), c.stored.enabled);
    EXPECT_EQ(driver_.text("quietHoursStartPicker"), c.start);
    // Takes this page away before the next case, so that lookups by identifier find the new one.
    navigation_->popViewControllerAnimated(false);
    driver_.pump();
  }
}

// Neither time takes touches while quiet hours are off, and both do as soon
// as the switch is on.
TEST_F(QuietHoursPageTest, TheTimesTakeTouchesOnlyWhileTheSwitchIsOn) {
  open();
  ASSERT_FALSE(enabled()->isOn());
  struct Step {
    const char* what;
    bool on;
  } steps[] = {{"opened off", false}, {"switched on", true}, {"switched off again", false}};
  for (const Step& step : steps) {
    // Taps only when the state has to change, so the first step checks the page just as it opened,
    // without any tap.
    if (step.on != enabled()->isOn()) {
      ASSERT_TRUE(driver_.tap("quietHoursEnabled"));
    }
    for (const char* time : {"quietHoursStartPicker", "quietHoursEndPicker"}) {
      EXPECT_EQ(picker(time)->isUserInteractionEnabled(), step.on) << step.what << ": " << time;
    }
  }
}

// A person's press lands where the window's hit test puts it. On a time's
// step-up arrow it moves that time while quiet hours are on; while they are
// off it goes through both times to nothing.
TEST_F(QuietHoursPageTest, APressOnATimesArrowMovesItOnlyWhileTheSwitchIsOn) {
  open();
  ASSERT_FALSE(enabled()->isOn());
  struct Step {
    const char* what;
    bool on;
  } steps[] = {{"opened off", false}, {"switched on", true}, {"switched off again", false}};
  for (const Step& step : steps) {
    if (step.on != enabled()->isOn()) {
      ASSERT_TRUE(driver_.tap("quietHoursEnabled"));
    }
    for (const char* time : {"quietHoursStartPicker", "quietHoursEndPicker"}) {
      // The point lies 4 in from the right edge and a quarter of the way down, on the step-up
      // arrow. With the page's picker height of 132 that is y = 33.
      const CGRect bounds = picker(time)->bounds();
      const std::string before = driver_.text(time);
      ASSERT_TRUE(quorvel::testing::PressThroughWindow(driver_, time,
                                                       {bounds.width - 4, bounds.height / 4}));
      // One comparison covers both outcomes: the text has to change while the switch is on and has
      // to stay the same while it is off.
      EXPECT_EQ(driver_.text(time) != before, step.on)
          << step.what << ": " << time << " shows " << driver_.text(time);
    }
  }
}

TEST_F(QuietHoursPageTest, SavingWritesTheControlsTheToastAndLeaves) {
  auto page = open();
  ASSERT_FALSE(enabled()->isOn()) << "off, 22:00 to 08:00 before anything was saved";
  EXPECT_EQ(driver_.text("quietHoursStartPicker"), "22:00");
  ASSERT_TRUE(driver_.tap("quietHoursEnabled"));
  EXPECT_EQ(timesAlpha(), 1.0);
  EXPECT_EQ(deps_.appShell.log.count("setQuietHours"), 0u) << "the switch saves nothing";
  ASSERT_TRUE(driver_.tap("quietHoursSaveButton"));
  // The value must arrive twice: in the store's current state and in the record the fake keeps for
  // account "u-1".
  EXPECT_EQ(store_->quietHours.get(), (QuorvelQuietHours{true, 1320, 480}));
  EXPECT_EQ(deps_.appShell.quietHoursByAccount.at("u-1"), (QuorvelQuietHours{true, 1320, 480}));
  EXPECT_EQ(driver_.toasts(), std::vector<std::string>{"夜间免打扰已保存"});
  driver_.finishAnimations();
  EXPECT_EQ(navigation_->viewControllers().size(), 1u);

  // Off, with other times: the times are kept for the next time it is on.
  page = open();
  // The page reopened switched on, from the save above, so the later tap turns it off. The window
  // 1439 to 0 runs from 23:59 to 00:00, an end before its start, and has to be stored as picked.
  picker("quietHoursStartPicker")->pick(Page::dateForMinutes(1439));
  picker("quietHoursEndPicker")->pick(Page::dateForMinutes(0));
  ASSERT_TRUE(driver_.tap("quietHoursEnabled"));
  ASSERT_TRUE(driver_.tap("quietHoursSaveButton"));
  EXPECT_EQ(store_->quietHours.get(), (QuorvelQuietHours{false, 1439, 0}));
  EXPECT_EQ(driver_.lastToast(), "夜间免打扰已关闭");
  driver_.finishAnimations();

  // A new page reads the store again, which proves that the times outlived being saved while
  // switched off.
  open();
  EXPECT_FALSE(enabled()->isOn());
  EXPECT_EQ(driver_.text("quietHoursStartPicker"), "23:59");
  EXPECT_EQ(driver_.text("quietHoursEndPicker"), "00:00");
  EXPECT_EQ(timesAlpha(), 0.45);
}

// Starts from 09:00 to 18:00 (540 and 1080), then edits both the switch and the end time before
// going back. The value is set on the store's property directly, which does not count as a
// "setQuietHours" call, so the log must still be empty at the end.
TEST_F(QuietHoursPageTest, LeavingWithoutSavingKeepsTheStoredValue) {
  store_->quietHours.set({true, 540, 1080});
  open();
  ASSERT_TRUE(driver_.tap("quietHoursEnabled"));
  EXPECT_EQ(timesAlpha(), 0.45);
  picker("quietHoursEndPicker")->pick(Page::dateForMinutes(600));
  navigation_->popViewControllerAnimated(true);
  driver_.finishAnimations();
  EXPECT_EQ(store_->quietHours.get(), (QuorvelQuietHours{true, 540, 1080}));
  EXPECT_EQ(deps_.appShell.log.count("setQuietHours"), 0u);
}

}  // namespace
