/*
 * Checks the schedule view from its date text up to its laid-out frames. Theme's time zone is
 * fixed for each test, and Millis builds its times in that same zone, so the expected strings hold
 * on a machine in any zone. The date rules are tested through the static scheduleDateText; the
 * other tests configure a view and read its labels, colours and accessibility values. Several
 * tests configure one view repeatedly to show that nothing is left over from the configure before.
 */
#include "Quorvel/MessageViews/QuorvelScheduleMessageView.h"

#include <gtest/gtest.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/view_controller.h"
#include "tests/support/uikit_driver/uikit_driver.h"

namespace {

using namespace platform::uikit;

// Used both for building times and for formatting them; if the two differed, a time built as 09:00
// would not read as 09:00.
constexpr char kZone[] = "Asia/Shanghai";

// Milliseconds of a wall-clock time in kZone.
int64_t Millis(int year, int month, int day, int hour, int minute) {
  UErrorCode status = U_ZERO_ERROR;
  icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone(kZone), status);
  // A new calendar holds the current time, and the set below does not touch milliseconds. Without
  // clear, they would leak into the result.
  calendar.clear();
  // ICU counts months from 0, so May, given as 5, is passed as 4.
  calendar.set(year, month - 1, day, hour, minute, 0);
  return static_cast<int64_t>(calendar.getTime(status));
}

// The zone is process-wide state in Theme, so it is set before each test and set again afterwards,
// to keep kZone from reaching other tests.
class ScheduleViewTest : public ::testing::Test {
 protected:
  void SetUp() override { Theme::setTimeZoneID(kZone); }
  void TearDown() override { Theme::setTimeZoneID(""); }
};

// The rows cover an end later the same day, one on the next day, one equal to the start, one a
// minute before it, and none. The next day's 08:00 is a later instant with an earlier clock time,
// so it passes the comparison and is shown.
TEST_F(ScheduleViewTest, DateTextIsTheStartWithTheEndsTimeAfterIt) {
  const int64_t start = Millis(2026, 5, 1, 9, 0);
  const struct {
    std::optional<int64_t> end;
    std::string text;
  } cases[] = {
      {Millis(2026, 5, 1, 10, 30), "5月1日  09:00 - 10:30"},
      // The end's day is never shown.
      {Millis(2026, 5, 2, 8, 0), "5月1日  09:00 - 08:00"},
      {start, "5月1日  09:00"},
      {start - 60000, "5月1日  09:00"},
      {std::nullopt, "5月1日  09:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuorvelScheduleMessageView::scheduleDateText(start, c.end), c.text);
  }
  // Month and day take as many digits as they need, while hours and minutes are padded: five past
  // is "05".
  EXPECT_EQ(QuorvelScheduleMessageView::scheduleDateText(Millis(2026, 12, 24, 18, 5), std::nullopt),
            "12月24日  18:05");
}

// Times another account may send that no calendar shows: the date is left
// out rather than shown as a day it is not.
TEST_F(ScheduleViewTest, ImpossibleTimesLeaveTheDateUnshown) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const int64_t start = Millis(2026, 5, 1, 9, 0);
  // The rows pair the far ends of the type with the nearest refused values, -1 and
  // 253402300800000. A refused start empties the text even with a good end. As an end, kMax passes
  // the order check and fails the range, while kMin already fails the order.
  const struct {
    int64_t start;
    std::optional<int64_t> end;
    std::string text;
  } cases[] = {
      {kMax, std::nullopt, ""},
      {kMax, kMax, ""},
      {kMin, start, ""},
      {-1, std::nullopt, ""},
      {253402300800000, std::nullopt, ""},  // the year 10000
      {start, kMax, "5月1日  09:00"},
      {start, kMin, "5月1日  09:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(QuorvelScheduleMessageView::scheduleDateText(c.start, c.end), c.text);
  }
  // The same view goes from a refused start to a good one, which proves that the date label is
  // shown again and not only hidden.
  QuorvelScheduleMessageView view;
  view.configure({"s1", "周会", kMax, std::nullopt, "", ""}, false);
  EXPECT_TRUE(view.dateLabel->isHidden());
  EXPECT_EQ(view.accessibilityLabel(), "日程：周会");
  view.configure({"s1", "周会", start, std::nullopt, "", ""}, false);
  EXPECT_FALSE(view.dateLabel->isHidden());
}

// One view runs through all the rows, so each row also checks the change from the one before: the
// place hidden in the second row has to come back in the third.
TEST_F(ScheduleViewTest, PlaceAndNoteShowOnlyWhenTheyHaveCharacters) {
  QuorvelScheduleMessageView view;
  const struct {
    std::string location;
    std::string note;
    bool placeShown;
    std::string placeText;
    bool noteShown;
    std::string label;
  } cases[] = {
      {"会议室 A", "带上电脑", true, "地点  ·  会议室 A", true, "日程：周会，地点：会议室 A"},
      {"", "带上电脑", false, "", true, "日程：周会"},
      {"会议室 A", "", true, "地点  ·  会议室 A", false, "日程：周会，地点：会议室 A"},
      // Spaces are characters: shown, and announced.
      {" ", " ", true, "地点  ·   ", true, "日程：周会，地点： "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    view.configure({"s9", "周会", Millis(2026, 5, 1, 9, 0), std::nullopt, c.location, c.note},
                   false);
    EXPECT_EQ(view.locationLabel->isHidden(), !c.placeShown);
    // The text is compared for hidden rows too, so an old place must be cleared and not merely
    // covered.
    EXPECT_EQ(view.locationLabel->text(), c.placeText);
    EXPECT_EQ(view.noteLabel->isHidden(), !c.noteShown);
    EXPECT_EQ(view.noteLabel->text(), c.note);
    EXPECT_EQ(view.accessibilityLabel(), c.label);
    EXPECT_EQ(view.accessibilityIdentifier(), "scheduleMessage.s9");
    EXPECT_TRUE(view.isAccessibilityElement());
    EXPECT_EQ(view.configuredScheduleId, "s9");
    EXPECT_EQ(view.titleLabel->text(), "周会");
    EXPECT_EQ(view.dateLabel->text(), "5月1日  09:00");
  }
}

// Outgoing comes first and incoming second on the same view, so a colour set for only one
// direction would show up as a leftover white.
TEST_F(ScheduleViewTest, ColoursFollowTheLastDirection) {
  QuorvelScheduleMessageView view;
  const QuorvelSchedule schedule{"s1", "周会", Millis(2026, 5, 1, 9, 0), std::nullopt, "A", "B"};
  view.configure(schedule, true);
  const UIColor white = UIColor::white();
  EXPECT_EQ(view.titleLabel->textColor(), white);
  EXPECT_EQ(view.dateLabel->textColor(), white);
  EXPECT_EQ(view.locationLabel->textColor(), white.withAlphaComponent(0.82));
  EXPECT_EQ(view.noteLabel->textColor(), white.withAlphaComponent(0.82));
  EXPECT_EQ(view.iconContainerView->backgroundColor(), white.withAlphaComponent(0.18));
  EXPECT_EQ(view.iconImageView->tintColor(), white);

  view.configure(schedule, false);
  EXPECT_EQ(view.titleLabel->textColor(), Theme::textPrimary());
  EXPECT_EQ(view.dateLabel->textColor(), Theme::accent());
  EXPECT_EQ(view.locationLabel->textColor(), Theme::textSecondary());
  EXPECT_EQ(view.noteLabel->textColor(), Theme::textSecondary());
  EXPECT_EQ(view.iconContainerView->backgroundColor(), Theme::accent().withAlphaComponent(0.1));
  EXPECT_EQ(view.iconImageView->tintColor(), Theme::accent());
}

// Frames are real only after a layout pass, so this test puts the view on a screen and pumps the
// driver before reading them.
TEST_F(ScheduleViewTest, LaidOutInABubbleWithLinesCut) {
  quorvel::testing::UIKitDriver driver;
  auto screen = std::make_shared<UIViewController>();
  driver.show(screen);
  auto view = std::make_shared<QuorvelScheduleMessageView>();
  const std::string longText(200, 'x');
  view->configure({"s2", "很长的标题" + longText, Millis(2026, 5, 1, 9, 0),
                   Millis(2026, 5, 1, 10, 30), "地点" + longText, "备注" + longText + longText},
                  false);
  // The height offered is practically unlimited, so only the 240-point width and the line limits
  // decide the result, which then becomes the frame's height.
  const CGSize fit = view->sizeThatFits({240, 1e6});
  view->setFrame({20, 100, 240, fit.height});
  screen->view()->addSubview(view);
  driver.pump();
  view->layoutIfNeeded();
  EXPECT_EQ(view->iconContainerView->frame().width, 34);
  EXPECT_EQ(view->iconContainerView->frame().height, 34);
  EXPECT_EQ(view->iconContainerView->cornerRadius(), 17);
  // The 18-point symbol is centred in the 34-point tile: (34 - 18) / 2 = 8 on both axes.
  EXPECT_EQ(view->iconImageView->frame(), (CGRect{8, 8, 18, 18}));
  EXPECT_EQ(view->iconImageView->image()->name(), "calendar");
  EXPECT_EQ(view->titleLabel->numberOfLines(), 2);
  EXPECT_EQ(view->dateLabel->numberOfLines(), 1);
  EXPECT_EQ(view->locationLabel->numberOfLines(), 2);
  EXPECT_EQ(view->noteLabel->numberOfLines(), 3);
  // Two lines of 15-point title, three of 12-point note: nowhere near all of it.
  EXPECT_LT(view->titleLabel->frame().height, 3 * 15 * 1.5);
  EXPECT_LT(view->noteLabel->frame().height, 4 * 12 * 1.5);
  EXPECT_EQ(view->dateLabel->frame().width, 240);
  // The note is the last row, so its bottom edge must meet the measured height; this ties
  // sizeThatFits to the actual layout.
  EXPECT_EQ(view->noteLabel->frame().y + view->noteLabel->frame().height, fit.height);
}

}  // namespace
