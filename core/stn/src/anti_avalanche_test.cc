/*
 * Checks how the two limits work together, using an injected clock and network type in place of
 * the real ones. Refusals are caught by swapping the global ReportTaskLimited for a recorder,
 * which the fixture puts back after each test.
 */
#include "core/stn/src/anti_avalanche.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/comm/network/netinfo_util.h"
#include "core/stn/stn.h"
#include "core/stn/stn_callback.h"

namespace core::stn {
namespace {

constexpr int kMB = 1024 * 1024;

struct Limited {
  int kind;
  uint32_t taskid;
  unsigned int param;
};
// Global because the hook is a plain function pointer and cannot carry the fixture; SetUp empties
// it for each test.
std::vector<Limited> g_limited;

void RecordLimited(int kind, const Task& task, unsigned int& param) {
  g_limited.push_back({kind, task.taskid, param});
}

class AntiAvalancheTest : public ::testing::Test {
 protected:
  AntiAvalancheTest()
      : anti_(
            true, [this] { return now_; }, [this] { return net_; }) {}
  void SetUp() override {
    g_limited.clear();
    previous_ = ReportTaskLimited;
    ReportTaskLimited = &RecordLimited;
  }
  void TearDown() override { ReportTaskLimited = previous_; }

  // A body of |size| bytes that no other call of the test repeats.
  bool Send(int size) {
    std::string body(size, 'x');
    // The serial number makes each body different, so the frequency limit sees no repeats. It also
    // adds its digits to the length.
    body += std::to_string(++serial_);
    return anti_.Check(task_, body.data(), static_cast<int>(body.size()));
  }

  void (*previous_)(int, const Task&, unsigned int&) = nullptr;
  uint64_t now_ = 2000000000;
  int net_ = kWifi;
  int serial_ = 0;
  Task task_{100};
  // Declared last, so now_ and net_ are set before the lambdas given to it can read them.
  AntiAvalanche anti_;
};

TEST_F(AntiAvalancheTest, FlowLimitOnlyOnAMobileNetwork) {
  for (int net : {kWifi, kNoNet}) {
    net_ = net;
    EXPECT_TRUE(Send(9 * kMB)) << net;  // never fills the bucket
  }
  net_ = kMobile;
  // Had the 9 MB bodies been counted, this one would be refused. Now 4 MB pass, and 5 MB more are
  // too much.
  EXPECT_TRUE(Send(4 * kMB));  // the Wi-Fi requests left the bucket empty
  int length = 5 * kMB;
  std::string body(length, 'y');
  EXPECT_FALSE(anti_.Check(task_, body.data(), length));
  ASSERT_EQ(1u, g_limited.size());
  EXPECT_EQ(kFlowLimit, g_limited[0].kind);
  EXPECT_EQ(100u, g_limited[0].taskid);
  EXPECT_EQ(static_cast<unsigned int>(length), g_limited[0].param);
}

TEST_F(AntiAvalancheTest, RepeatedBodyIsRefusedWithTheTimeSinceItsLastSighting) {
  net_ = kMobile;
  std::string body(1000, 'z');
  for (int i = 0; i < 105; ++i) {
    now_ += 10;
    ASSERT_TRUE(anti_.Check(task_, body.data(), 1000)) << i;
  }
  // The refused call comes 17 ticks after the last accepted one, and that gap is the reported
  // parameter.
  now_ += 17;
  EXPECT_FALSE(anti_.Check(task_, body.data(), 1000));
  ASSERT_EQ(1u, g_limited.size());
  EXPECT_EQ(kFrequencyLimit, g_limited[0].kind);
  EXPECT_EQ(17u, g_limited[0].param);
}

TEST_F(AntiAvalancheTest, InactiveChangeReachesTheFlowLimit) {
  net_ = kMobile;
  ASSERT_TRUE(Send(7 * kMB));
  anti_.OnActiveChanged(false);  // cut to 6 MB
  // Without the cut the total would be about 9 MB and refused. From 6 MB it comes to just under 8
  // MB, and the next 200 bytes go over.
  EXPECT_TRUE(Send(2 * kMB - 100));
  EXPECT_FALSE(Send(200));
}

}  // namespace
}  // namespace core::stn
