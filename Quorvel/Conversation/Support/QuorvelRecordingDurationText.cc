#include "Quorvel/Conversation/Support/QuorvelRecordingDurationText.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

std::string formatRecordingDuration(double seconds) {
  int64_t whole = 0;
  // 2^63 is the first double past the range; a recorder's clock that is not
  // a number must not reach the conversion, which would be undefined.
  constexpr double kPastRange = 9223372036854775808.0;
  if (std::isnan(seconds) || seconds <= 0) {
    whole = 0;
  } else if (seconds >= kPastRange) {
    whole = std::numeric_limits<int64_t>::max();
  } else {
    whole = static_cast<int64_t>(std::trunc(seconds));
  }
  const int64_t hours = whole / 3600;
  const int64_t minutes = (whole - hours * 3600) / 60;
  const int64_t rest = whole % 60;
  char text[48];
  std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, hours, minutes, rest);
  return text;
}
