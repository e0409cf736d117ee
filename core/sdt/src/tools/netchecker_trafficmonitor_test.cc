#include "core/sdt/src/tools/netchecker_trafficmonitor.h"

#include <gtest/gtest.h>

namespace {

TEST(NetCheckerTrafficMonitorTest, CountsPerNetworkAndRefusesOverTheLimit) {
  int net = 1;
  NetCheckerTrafficMonitor monitor(100, 40, [&] { return net; });
  // Both pairs are tested whatever the network: 0 + 50 > 40 on mobile.
  EXPECT_TRUE(monitor.sendLimitCheck(50));
  EXPECT_EQ(0u, monitor.wifi_send());  // a refused send is not counted
  EXPECT_FALSE(monitor.sendLimitCheck(30));
  EXPECT_FALSE(monitor.sendLimitCheck(30));
  EXPECT_TRUE(monitor.sendLimitCheck(41));  // 60 + 41 > 100 on Wi-Fi
  EXPECT_EQ(60u, monitor.wifi_send());      // a refused send is not counted
  net = 2;
  EXPECT_FALSE(monitor.sendLimitCheck(30));
  EXPECT_EQ(30u, monitor.mobile_send());
  EXPECT_FALSE(monitor.recvLimitCheck(10));  // mobile: 30 + 10 is not over 40
  EXPECT_TRUE(monitor.recvLimitCheck(1));
  EXPECT_EQ(11u, monitor.mobile_recv());  // counted even when over the limit
  monitor.set_receive_limit_off(true);
  EXPECT_FALSE(monitor.recvLimitCheck(1000));
  net = -1;  // no network counts as Wi-Fi
  EXPECT_FALSE(monitor.recvLimitCheck(5));
  EXPECT_EQ(5u, monitor.wifi_recv());
}

}  // namespace
