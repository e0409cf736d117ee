/*
 * Drives the judgement with an injected clock and network type, so whole histories run without
 * waiting. Status rules are checked by scripts of letters, one result each, compared with the
 * string of statuses that follow. The result kind is private, so the size and cost limits are
 * checked through the debug line that each recorded result writes.
 */
#include "core/stn/src/dynamic_timeout.h"

#include <gtest/gtest.h>

#include <string>

#include "core/comm/network/netinfo_util.h"
#include "tests/support/log_capture.h"

namespace core::stn {
namespace {

class DynamicTimeoutTest : public ::testing::Test {
 protected:
  // The lambdas read now_ and net_ at each call, so a test changes time or network by assigning
  // the members.
  DynamicTimeoutTest() : timeout_([this] { return now_; }, [this] { return net_; }) {}

  // One result per letter: s fast small, m fast medium, h fast huge, l slow,
  // f failure, z success reported with cost 0; w waits 300001 ms. Returns the
  // status after each result.
  std::string Feed(const std::string& steps) {
    std::string statuses;
    for (char c : steps) {
      now_ += 10;
      switch (c) {
        case 's':
          timeout_.RecordTaskResult("/im", 100, 50);
          break;
        case 'm':
          timeout_.RecordTaskResult("/im", 5000, 100);
          break;
        case 'h':
          timeout_.RecordTaskResult("/im", 100000, 100);
          break;
        case 'l':
          timeout_.RecordTaskResult("/im", 5000, 9000);
          break;
        case 'f':
          timeout_.RecordTaskResult("", 0xFFFFFFFF, 0);
          break;
        case 'z':
          timeout_.RecordTaskResult("/im", 100, 0);
          break;
        case 'w':
          now_ += 300001;
          // Waiting records nothing, so it adds no digit: "fffwf" has five steps but four
          // statuses.
          continue;
      }
      statuses += static_cast<char>('0' + timeout_.GetStatus());
    }
    return statuses;
  }

  // Far beyond five minutes, so a good_time_ still at 0 counts as long past.
  uint64_t now_ = 2000000000;
  int net_ = kWifi;
  DynamicTimeout timeout_;
};

TEST_F(DynamicTimeoutTest, StatusFromResultSequences) {
  // In "ffffssssssss" the fourth failure leaves six usable bits and gives 3; the next result opens
  // an empty window, and the seventh s brings back 1. In "mmmmmmmmmws" the tenth good result comes
  // 300021 ms after the last m, over the 300000 allowed. In the last case the seventh s arrives
  // while the status is still bad and is not counted, so all ten m are needed for 2.
  struct Case {
    const char* name;
    const char* steps;
    const char* statuses;
  } cases[] = {
      {"small results alone never set the good time", "ssssssssss", "1111111111"},
      {"a larger fast result after ten good ones is excellent", "ssssssssssm", "11111111112"},
      {"ten larger fast results are excellent at once", "mmmmmmmmmm", "1111111112"},
      {"a slow result resets the run while normal", "mmmmmmmmmlm", "11111111111"},
      {"excellent survives slow results, not a failure", "mmmmmmmmmmllf", "1111111112221"},
      {"the fourth failure of a window is bad", "fsfsff", "111113"},
      {"a success with cost 0 is a failure", "zzzz", "1113"},
      {"bad needs seven usable results in a fresh window", "ffffssssssss", "111333333311"},
      {"failures older than 300 s are forgotten", "fffwf", "1111"},
      {"the latest large result must be recent", "mmmmmmmmmws", "1111111111"},
      {"after bad, normal counts good results afresh", "ffffsssssssmmmmmmmmmm",
       "111333333311111111112"},
  };
  for (const auto& c : cases) {
    // The cases share one object and a clock that keeps running, so each must start from a reset
    // state.
    timeout_.ResetStatus();
    EXPECT_EQ(c.statuses, Feed(c.steps)) << c.name;
  }
}

TEST_F(DynamicTimeoutTest, ResultKindBySizeCostAndNetwork) {
  // Each limit is tried at its exact value and, for most, one past it, as 500 and 501 ms for 3071
  // bytes on Wi-Fi. The kNoNet row shows that whatever is not mobile gets the shorter limits.
  struct Case {
    int net;
    uint32_t size;
    uint64_t cost;
    int kind;
  } cases[] = {
      {kWifi, 3071, 500, 1},     {kWifi, 3071, 501, 0},     {kMobile, 3071, 1000, 1},
      {kMobile, 3071, 1001, 0},  {kWifi, 3072, 2000, 2},    {kWifi, 3072, 2001, 0},
      {kMobile, 10240, 3000, 2}, {kWifi, 10241, 4000, 3},   {kWifi, 30720, 4000, 3},
      {kMobile, 30720, 5000, 3}, {kMobile, 30720, 5001, 0}, {kWifi, 30721, 6000, 4},
      {kMobile, 30721, 7000, 4}, {kMobile, 30721, 7001, 0}, {kWifi, 0xFFFFFFFF, 10, -1},
      {kWifi, 100, 0, -1},       {kNoNet, 100, 500, 1},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps the count at one line. The status may carry over, since
    // the kind depends on size, cost and network alone.
    LogCapture capture(kLevelDebug);
    net_ = c.net;
    timeout_.RecordTaskResult("/cgi", c.size, c.cost);
    auto lines = capture.lines();
    ASSERT_EQ(1u, lines.size());
    // Position 0 ties the match to the start of the line, and the comma ends the number.
    EXPECT_EQ(0u, lines[0].text.find("task_status:" + std::to_string(c.kind) + ","))
        << c.net << " " << c.size << " " << c.cost << ": " << lines[0].text;
  }
}

TEST_F(DynamicTimeoutTest, ResetReturnsToNormalWithAFullWindow) {
  EXPECT_EQ("1113", Feed("ffff"));
  timeout_.ResetStatus();
  EXPECT_EQ(kDynTimeNormal, timeout_.GetStatus());
  // A full window again: three failures are not yet bad.
  EXPECT_EQ("111", Feed("fff"));
}

TEST_F(DynamicTimeoutTest, LogLineNamesEveryCounter) {
  LogCapture capture(kLevelDebug);
  timeout_.RecordTaskResult("/route", 5000, 100);
  auto lines = capture.lines();
  ASSERT_EQ(1u, lines.size());
  // 5000 bytes in 100 ms on Wi-Fi is kind 2; it raises the count to 1, stamps the starting clock
  // value and leaves all ten bits set.
  EXPECT_EQ(
      "task_status:2, good_count:1, good_time:2000000000, dyntime_status:1, "
      "dyntime_failed_normal_count_NORMAL:10, cgi:/route",
      lines[0].text);
  EXPECT_EQ("core::stn", lines[0].tag);
}

}  // namespace
}  // namespace core::stn
