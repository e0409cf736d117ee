#include "core/sdt/src/activecheck/pingchecker.h"

#include <gtest/gtest.h>

#include <string>

#include "core/sdt/testing/loopback_netns.h"
#include "tests/support/log_capture.h"

namespace core::sdt {
namespace {

using testing::RunInLoopbackNetns;

// In a namespace of the test's own: a target without an address goes to the
// default host; an address without a route fails once the series' time-out
// (the budget in whole seconds) has passed, and the run is told to stop.
TEST(PingCheckerThreads, DefaultHostAndUnreachableTarget) {
  LogCapture capture;
  CheckRequest request;
  bool ran = RunInLoopbackNetns([&] {
    PingChecker::SetDefaultPingHost("127.0.0.1");
    request.longlink_targets_ = {{"a", {{"", 0}}}, {"b", {{"10.77.0.1", 0}}}};
    request.total_timeout_ = 5500;
    PingChecker checker;
    checker.StartDoCheck(request);
    PingChecker::SetDefaultPingHost("example.com");
  });
  if (!ran) GTEST_SKIP() << "network namespaces cannot be made here";
  ASSERT_EQ(2u, request.results_.size());
  const CheckResult& ok = request.results_[0];
  EXPECT_EQ(kTypePing, ok.type);
  EXPECT_EQ("127.0.0.1", ok.ip);
  EXPECT_EQ(0, ok.error_code);
  EXPECT_EQ(2u, ok.check_count);
  EXPECT_EQ("0.000000", ok.loss_rate);
  EXPECT_FALSE(ok.rtt.empty());
  const CheckResult& lost = request.results_[1];
  EXPECT_EQ("10.77.0.1", lost.ip);
  EXPECT_EQ(-1, lost.error_code);
  EXPECT_EQ(2u, lost.check_count);
  EXPECT_TRUE(lost.loss_rate.empty());
  EXPECT_TRUE(lost.rtt.empty());
  EXPECT_EQ(1, request.check_status_);
  EXPECT_TRUE(capture.Contains("ping check, host: 127.0.0.1 success."));
}

}  // namespace
}  // namespace core::sdt
