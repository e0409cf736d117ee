/*
 * Checks the window at its edges, the reading of a moment in a time zone, and the summary text.
 * The window rows call the minute test directly and need no calendar. One fixed moment, read
 * through two calendars, then covers the step from a time point to a minute.
 */
#include "Quorvel/AppShell/QuorvelQuietHours.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <chrono>
#include <memory>

#include "gtest/gtest.h"

namespace {

TEST(QuorvelQuietHoursTest, WindowIncludesItsStartAndExcludesItsEnd) {
  const struct {
    bool enabled;
    int64_t start;
    int64_t end;
    int64_t minute;
    bool inside;
  } cases[] = {
      // Wrapping past midnight.
      {true, 1320, 480, 23 * 60 + 30, true},
      {true, 1320, 480, 7 * 60 + 59, true},
      {true, 1320, 480, 8 * 60, false},
      {true, 1320, 480, 21 * 60 + 59, false},
      {true, 1320, 480, 22 * 60, true},
      {true, 1320, 480, 0, true},
      // Within one day.
      {true, 540, 1080, 9 * 60, true},
      {true, 540, 1080, 18 * 60, false},
      {true, 540, 1080, 8 * 60 + 59, false},
      // Start equal to end is the whole day.
      {true, 600, 600, 0, true},
      {true, 600, 600, 600, true},
      {true, 0, 0, 1439, true},
      // Off is never inside.
      {false, 600, 600, 600, false},
      {false, 1320, 480, 23 * 60, false},
  };
  for (const auto& c : cases) {
    QuorvelQuietHours hours{c.enabled, c.start, c.end};
    // The streamed values name the failing row, since all rows share this line.
    EXPECT_EQ(hours.containsMinuteOfDay(c.minute), c.inside)
        << c.enabled << " " << c.start << "-" << c.end << " at " << c.minute;
  }
}

TEST(QuorvelQuietHoursTest, MomentIsReadInTheCalendarsZone) {
  // 15:30 UTC is 23:30 in Shanghai: inside 22:00-08:00 there, outside in UTC.
  using namespace std::chrono;
  const auto moment = sys_days{year{2026} / 6 / 1} + hours{15} + minutes{30};
  // From here on hours names this local and hides std::chrono::hours, so moment has to be built
  // above it.
  const QuorvelQuietHours hours{true, 1320, 480};
  UErrorCode status = U_ZERO_ERROR;
  // The calendar adopts the zone that createTimeZone returns, so the test must not delete it.
  icu::GregorianCalendar shanghai(icu::TimeZone::createTimeZone("Asia/Shanghai"), status);
  icu::GregorianCalendar utc(icu::TimeZone::createTimeZone("UTC"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  // In Shanghai the moment is minute 1410, past the start at 1320; in UTC it is 930, between the
  // end and the start.
  EXPECT_TRUE(hours.contains(moment, shanghai));
  EXPECT_FALSE(hours.contains(moment, utc));
  // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
  EXPECT_FALSE((QuorvelQuietHours{false, 1320, 480}.contains(moment, shanghai)));
}

// -5 clamps to 0 and 2000 to 1439; 545 is 9 * 60 + 5, which shows the zero padding.
TEST(QuorvelQuietHoursTest, SummaryShowsClampedClockTimes) {
  const struct {
    QuorvelQuietHours hours;
    const char* text;
  } cases[] = {
      {{true, 1320, 480}, "每天 22:00 - 08:00"},
      {{true, -5, 2000}, "每天 00:00 - 23:59"},
      {{true, 545, 1439}, "每天 09:05 - 23:59"},
      {{false, 1320, 480}, "未开启"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.hours.summaryText(), c.text);
  EXPECT_EQ(QuorvelQuietHours::defaultValue(), (QuorvelQuietHours{false, 1320, 480}));
}

}  // namespace
