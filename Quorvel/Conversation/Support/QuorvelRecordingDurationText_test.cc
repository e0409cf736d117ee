#include "Quorvel/Conversation/Support/QuorvelRecordingDurationText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(RecordingDurationText, WholeSecondsAsHoursMinutesAndSeconds) {
  const double inf = std::numeric_limits<double>::infinity();
  const double past_range = 9223372036854775808.0;  // 2^63
  const struct {
    double seconds;
    std::string text;
  } cases[] = {
      {0, "00:00:00"},
      {-5, "00:00:00"},
      {-0.5, "00:00:00"},
      {0.99, "00:00:00"},
      {59.999, "00:00:59"},
      {65.9, "00:01:05"},
      {3600, "01:00:00"},
      {3723, "01:02:03"},
      {3725, "01:02:05"},
      {86399, "23:59:59"},
      // Hours do not wrap at a day nor at 99.
      {360000, "100:00:00"},
      // A recorder's clock that is no number, or lies past 64 bits, is
      // clamped rather than converted.
      {std::nan(""), "00:00:00"},
      {-inf, "00:00:00"},
      {inf, "2562047788015215:30:07"},
      {1e300, "2562047788015215:30:07"},
      {past_range, "2562047788015215:30:07"},
      {std::nextafter(past_range, 0.0), "2562047788015215:13:04"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatRecordingDuration(c.seconds), c.text) << c.seconds;
  }
}

}  // namespace
