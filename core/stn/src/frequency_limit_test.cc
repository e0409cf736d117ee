/*
 * Sends bodies through a limiter on a hand-moved clock and checks which pass, then reads the
 * records for what was kept. The clean-up and eviction tests depend on exact times, so the clock
 * moves only where a test moves it.
 */
#include "core/stn/src/frequency_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/stn/stn.h"
#include "tests/support/log_capture.h"

namespace core::stn {
namespace {

class FrequencyLimitTest : public ::testing::Test {
 protected:
  FrequencyLimitTest() : limit_([this] { return now_; }) {}

  bool Send(const std::string& body) {
    unsigned int span = 0;
    return limit_.Check(task_, body.data(), static_cast<int>(body.size()), span);
  }
  // Sends |body| |n| times; returns how many passed.
  int SendTimes(const std::string& body, int n) {
    int passed = 0;
    for (int i = 0; i < n; ++i) passed += Send(body) ? 1 : 0;
    return passed;
  }

  // Must be declared before limit_, whose constructor already reads the clock through the lambda.
  uint64_t now_ = 2000000000;
  Task task_{100};
  FrequencyLimit limit_;
};

TEST_F(FrequencyLimitTest, The106thIdenticalBodyIsRefused) {
  EXPECT_EQ(105, SendTimes("same request", 105));
  LogCapture capture;
  EXPECT_FALSE(Send("same request"));
  EXPECT_TRUE(capture.Contains("Anti-Avalanche had Catch Task"));
  EXPECT_FALSE(Send("same request"));  // and every later one until the clean-up
  EXPECT_TRUE(Send("another request"));
}

TEST_F(FrequencyLimitTest, SpanIsTheTimeSinceTheLastSighting) {
  unsigned int span = 0;
  std::string body = "body";
  ASSERT_TRUE(limit_.Check(task_, body.data(), 4, span));
  // A new body leaves span alone, so this is the caller's own 0.
  EXPECT_EQ(0u, span);
  now_ += 1234;
  ASSERT_TRUE(limit_.Check(task_, body.data(), 4, span));
  EXPECT_EQ(1234u, span);
}

TEST_F(FrequencyLimitTest, HashIsAdler32SeededWithZero) {
  ASSERT_TRUE(Send("abc"));
  ASSERT_EQ(1u, limit_.records().size());
  // From 0, the low sum is 97 + 98 + 99 = 294 = 0x126, and the high sum of the running totals 97 +
  // 195 + 294 is 586 = 0x24A.
  EXPECT_EQ(0x024A0126u, limit_.records()[0].hash);
}

TEST_F(FrequencyLimitTest, TaskWithoutFrequencyLimitIsNotRecorded) {
  task_.limit_frequency = false;
  EXPECT_EQ(200, SendTimes("same request", 200));
  EXPECT_TRUE(limit_.records().empty());
}

TEST_F(FrequencyLimitTest, HourlyCleanUpKeepsOnlyHotRecentRecords) {
  const uint64_t start = now_;
  ASSERT_EQ(80, SendTimes("hot but stale", 80));
  // Still 100000 ms short of the hour, so the sends below do not trigger the clean-up.
  now_ = start + 3500000;
  ASSERT_EQ(74, SendTimes("recent but cool", 74));
  ASSERT_EQ(105, SendTimes("recent and hot", 105));
  EXPECT_FALSE(Send("recent and hot"));  // count 106

  // At exactly one hour, "hot but stale" is 3600000 ms old and goes by age. The other two are
  // 100000 ms old, so the one with 74 sightings goes by count and the one with 106 stays.
  now_ = start + FrequencyLimit::kClearIntervalMs;  // this check cleans up first
  EXPECT_TRUE(Send("new"));
  ASSERT_EQ(2u, limit_.records().size());  // the hot recent record and "new"
  EXPECT_EQ(99, limit_.records()[0].count);
  // Capped at 99: six more pass, the seventh is refused.
  EXPECT_EQ(6, SendTimes("recent and hot", 6));
  EXPECT_FALSE(Send("recent and hot"));
  // The removed records start afresh.
  EXPECT_EQ(105, SendTimes("recent but cool", 105));
  EXPECT_EQ(105, SendTimes("hot but stale", 105));
}

TEST_F(FrequencyLimitTest, FullListReplacesTheOldestSighting) {
  // Body i is seen at 10 * (i + 1) ms after the start, which fills the list exactly to its limit.
  for (int i = 0; i < 30; ++i) {
    now_ += 10;
    ASSERT_TRUE(Send("body " + std::to_string(i)));
  }
  now_ += 10;
  ASSERT_TRUE(Send("body 0"));  // body 1 now has the oldest sighting
  // The 31st distinct body evicts body 1, last seen at 20 ms.
  ASSERT_TRUE(Send("body 30"));
  ASSERT_EQ(30u, limit_.records().size());
  uint64_t oldest_left = UINT64_MAX;
  for (const auto& r : limit_.records()) oldest_left = std::min(oldest_left, r.time_last_update_);
  EXPECT_EQ(2000000000u + 30, oldest_left);  // body 2's sighting
  // Erasing body 1 keeps the order of the rest, so body 0 is still first.
  EXPECT_EQ(2, limit_.records()[0].count);   // body 0 stayed, seen twice
}

}  // namespace
}  // namespace core::stn
