// Quiet hours: a daily span of minutes after local midnight in which
// notifications stay silent. The start is inside, the end is not; a start
// equal to the end is the whole day, a start above the end wraps past
// midnight.
#ifndef QUORVEL_APPSHELL_QUORVELQUIETHOURS_H_
#define QUORVEL_APPSHELL_QUORVELQUIETHOURS_H_

#include <unicode/uversion.h>

#include <chrono>
#include <cstdint>
#include <string>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

struct QuorvelQuietHours {
  bool enabled = false;
  int64_t startMinutes = 1320;
  int64_t endMinutes = 480;
  bool operator==(const QuorvelQuietHours&) const = default;

  // Off, 22:00 to 08:00: what is used whenever nothing valid is stored.
  static QuorvelQuietHours defaultValue() { return QuorvelQuietHours{}; }

  // "未开启", or "每天 HH:MM - HH:MM" with both ends clamped into the day.
  std::string summaryText() const;
  // Whether |date|, read as hour and minute in |calendar|'s time zone, lies
  // inside the window. The stored minutes are taken as they are.
  bool contains(std::chrono::system_clock::time_point date, const icu::Calendar& calendar) const;
  // The same for a minute of the day (hour * 60 + minute).
  bool containsMinuteOfDay(int64_t minute) const;
};

#endif  // QUORVEL_APPSHELL_QUORVELQUIETHOURS_H_
