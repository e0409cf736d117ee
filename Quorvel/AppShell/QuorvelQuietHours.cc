/*
 * Turns quiet hours into display text and membership tests. contains reduces a moment to hour and
 * minute with ICU and hands the result to containsMinuteOfDay, which holds the window rule.
 * Clamping applies to the text only.
 */
#include "Quorvel/AppShell/QuorvelQuietHours.h"

#include <unicode/calendar.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

std::string ClockText(int64_t minutes) {
  // 1439 is 23:59, so 2000 prints as 23:59 and the result fits the 8 byte buffer.
  const int64_t clamped = std::clamp<int64_t>(minutes, 0, 1439);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(clamped / 60),
                static_cast<int>(clamped % 60));
  return text;
}

}  // namespace

std::string QuorvelQuietHours::summaryText() const {
  if (!enabled) return "未开启";
  return "每天 " + ClockText(startMinutes) + " - " + ClockText(endMinutes);
}

bool QuorvelQuietHours::containsMinuteOfDay(int64_t m) const {
  if (!enabled) return false;
  if (startMinutes == endMinutes) return true;
  if (startMinutes < endMinutes) return startMinutes <= m && m < endMinutes;
  // With 1320 to 480, minute 1410 passes the first test, 479 the second and 480 neither.
  return m >= startMinutes || m < endMinutes;
}

bool QuorvelQuietHours::contains(std::chrono::system_clock::time_point date,
                                 const icu::Calendar& calendar) const {
  if (!enabled) return false;
  // setTime changes a calendar, so a clone takes it and the caller's const one stays as it was.
  std::unique_ptr<icu::Calendar> local(calendar.clone());
  int64_t hour = 0;
  int64_t minute = 0;
  if (local) {
    UErrorCode status = U_ZERO_ERROR;
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    local->setTime(static_cast<UDate>(millis), status);
    if (U_SUCCESS(status)) {
      // A component the calendar cannot give counts as 0.
      UErrorCode field_status = U_ZERO_ERROR;
      const int32_t h = local->get(UCAL_HOUR_OF_DAY, field_status);
      if (U_SUCCESS(field_status)) hour = h;
      field_status = U_ZERO_ERROR;
      const int32_t mi = local->get(UCAL_MINUTE, field_status);
      if (U_SUCCESS(field_status)) minute = mi;
    }
  }
  return containsMinuteOfDay(hour * 60 + minute);
}
