/*
 * Runs the bucket on a hand-moved clock and reads its level and speed after each step. The tests
 * cover refusal at the brim, exempt tasks, draining by whole seconds and the change between active
 * and inactive. Checks with length 0 serve to trigger the drain without adding anything.
 */
#include "core/stn/src/flow_limit.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/stn/stn.h"

namespace core::stn {
namespace {

constexpr int kFlowLimitMB = 1024 * 1024;

class FlowLimitTest : public ::testing::Test {
 protected:
  uint64_t now_ = 2000000000;
  // The tests rely on a new task having limit_flow on; the exempt case turns it off.
  Task task_{100};
};

TEST_F(FlowLimitTest, RefusesWhatWouldOverflowTheBucket) {
  FlowLimit limit(true, [this] { return now_; });
  EXPECT_TRUE(limit.Check(task_, nullptr, 4 * kFlowLimitMB));
  EXPECT_FALSE(limit.Check(task_, nullptr, 5 * kFlowLimitMB));  // 9 MB > 8 MB
  // The refused 5 MB were not added.
  EXPECT_EQ(4 * kFlowLimitMB, limit.cur_funnel_vol());
  EXPECT_TRUE(limit.Check(task_, nullptr, 4 * kFlowLimitMB));  // exactly full is allowed
  EXPECT_FALSE(limit.Check(task_, nullptr, 1));
  EXPECT_FALSE(limit.Check(task_, nullptr, INT_MAX));  // the sum does not wrap
  EXPECT_EQ(FlowLimit::kMaxVol, limit.cur_funnel_vol());
}

TEST_F(FlowLimitTest, TaskWithoutFlowLimitLeavesTheBucketAlone) {
  FlowLimit limit(true, [this] { return now_; });
  task_.limit_flow = false;
  // Passes although 9 MB is more than the whole bucket holds.
  EXPECT_TRUE(limit.Check(task_, nullptr, 9 * kFlowLimitMB));
  EXPECT_EQ(0, limit.cur_funnel_vol());
}

TEST_F(FlowLimitTest, DrainsWholeSecondsOnly) {
  FlowLimit limit(true, [this] { return now_; });
  ASSERT_TRUE(limit.Check(task_, nullptr, 4 * kFlowLimitMB));
  now_ += 999;
  ASSERT_TRUE(limit.Check(task_, nullptr, 0));
  EXPECT_EQ(4 * kFlowLimitMB, limit.cur_funnel_vol());  // under a second: nothing yet
  // The first 999 ms still count because the mark had not moved: 1999 / 1000 gives one second, or
  // 2330 bytes.
  now_ += 1000;                                // 1999 ms since the start
  ASSERT_TRUE(limit.Check(task_, nullptr, 0));
  EXPECT_EQ(4 * kFlowLimitMB - 2330, limit.cur_funnel_vol());
  now_ += 1;  // the 999 ms were dropped, not carried over
  ASSERT_TRUE(limit.Check(task_, nullptr, 0));
  EXPECT_EQ(4 * kFlowLimitMB - 2330, limit.cur_funnel_vol());
  // 3600 s at 2330 would drain 8388000 bytes, about twice what is left.
  now_ += 3600 * 1000;  // drains to empty, never below
  ASSERT_TRUE(limit.Check(task_, nullptr, 0));
  EXPECT_EQ(0, limit.cur_funnel_vol());
}

TEST_F(FlowLimitTest, BecomingInactiveCutsTheFillAndSlowsTheDrain) {
  FlowLimit limit(true, [this] { return now_; });
  ASSERT_TRUE(limit.Check(task_, nullptr, 7 * kFlowLimitMB));
  // No time has passed since the fill, so the drop from 7 MB to 6 MB is the cut alone.
  limit.Active(false);
  EXPECT_EQ(FlowLimit::kInactiveMinVol, limit.cur_funnel_vol());
  EXPECT_EQ(582, limit.funnel_speed());
  now_ += 2000;
  ASSERT_TRUE(limit.Check(task_, nullptr, 0));
  // Two seconds at the inactive speed take 1164 bytes.
  EXPECT_EQ(6 * kFlowLimitMB - 2 * 582, limit.cur_funnel_vol());
  limit.Active(true);
  EXPECT_EQ(2330, limit.funnel_speed());

  FlowLimit inactive(false, [this] { return now_; });
  EXPECT_EQ(582, inactive.funnel_speed());
  ASSERT_TRUE(inactive.Check(task_, nullptr, 5 * kFlowLimitMB));
  inactive.Active(false);  // below the cut: unchanged
  EXPECT_EQ(5 * kFlowLimitMB, inactive.cur_funnel_vol());
}

}  // namespace
}  // namespace core::stn
