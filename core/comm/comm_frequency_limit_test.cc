#include "core/comm/comm_frequency_limit.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

namespace {

struct FakeClock {
  uint64_t now = 100000;
  CommFrequencyLimit::Clock fn() {
    return [this] { return now; };
  }
};

TEST(CommFrequencyLimit, CountPlusOnePassThenWindowApplies) {
  LogCapture capture;
  FakeClock clock;
  CommFrequencyLimit limit(2, 1000, clock.fn());
  EXPECT_TRUE(limit.Check());
  EXPECT_TRUE(limit.Check());
  EXPECT_TRUE(limit.Check());
  clock.now += 500;
  EXPECT_FALSE(limit.Check());
  EXPECT_TRUE(capture.Contains("Freq Limit, count:2 in 1000 milsec"));
  clock.now += 500;  // exactly the span after the oldest: still refused
  EXPECT_FALSE(limit.Check());
  clock.now += 1;
  EXPECT_TRUE(limit.Check());
  // The three old events fell out of the window; two more pass at once.
  EXPECT_TRUE(limit.Check());
  EXPECT_TRUE(limit.Check());
  EXPECT_FALSE(limit.Check());
}

TEST(CommFrequencyLimit, ClockGoingBackKeepsTheCount) {
  LogCapture capture;
  FakeClock clock;
  CommFrequencyLimit limit(1, 1000, clock.fn());
  EXPECT_TRUE(limit.Check());
  EXPECT_TRUE(limit.Check());
  clock.now = 5000;
  // Both records become now - 1: still two of them, so this one is refused.
  EXPECT_FALSE(limit.Check());
  EXPECT_TRUE(capture.Contains("Must be modified time.now=5000"));
  clock.now = 6000;
  EXPECT_TRUE(limit.Check());
}

TEST(CommFrequencyLimit, ZeroArgumentsAreReported) {
  LogCapture capture;
  CommFrequencyLimit limit(0, 0);
  EXPECT_TRUE(capture.Contains("[ASSERT(count_ > 0)]"));
  EXPECT_TRUE(capture.Contains("[ASSERT(time_span_ > 0)]"));
  EXPECT_TRUE(limit.Check());
}

}  // namespace
