#include "core/stn/src/longlink_connect_monitor.h"

#include <gtest/gtest.h>

#include "core/comm/network/netinfo_util.h"
#include "tests/support/log_capture.h"

namespace core::stn {
namespace {

TEST(LongLinkActivityState, ForegroundAgesAndBackgroundAndInactive) {
  struct Case {
    bool active;
    bool foreground;
    uint64_t since;
    int state;
  } cases[] = {
      {true, true, 0, kActivityForegroundFresh},
      {true, true, 180000, kActivityForegroundFresh},
      {true, true, 180001, kActivityForegroundMiddle},
      {true, true, 600000, kActivityForegroundMiddle},
      {true, true, 600001, kActivityForegroundLong},
      {true, false, 0, kActivityBackground},
      {true, false, 10000000, kActivityBackground},
      {false, true, 0, kActivityInactive},
      {false, false, 0, kActivityInactive},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.state, LongLinkActivityState(c.active, c.foreground, c.since))
        << c.active << " " << c.foreground << " " << c.since;
  }
}

LongLinkIntervalFacts Facts(bool active, int net, bool account, int draw = 0) {
  LongLinkIntervalFacts facts;
  facts.is_active = active;
  facts.net_type = net;
  facts.has_account = account;
  facts.random = [draw] { return draw; };
  return facts;
}

TEST(LongLinkConnectInterval, TableByKindAndActivity) {
  // Facts that change nothing: active, Wi-Fi, an account, a random draw of 0.
  LongLinkIntervalFacts plain = Facts(true, kWifi, true, 0);
  const uint64_t expected[3][5] = {
      {3, 10, 20, 30, 300},
      {5, 30, 240, 300, 600},
      {0, 0, 0, 0, 0},
  };
  for (int kind = 0; kind < 3; ++kind) {
    for (int state = 0; state < 5; ++state) {
      EXPECT_EQ(expected[kind][state], LongLinkConnectInterval(kind, state, plain))
          << "kind " << kind << " state " << state;
    }
  }
}

TEST(LongLinkConnectInterval, AutomaticReconnectSlowsDownInLongForegroundAndInactive) {
  LogCapture log;
  struct Case {
    int state;
    LongLinkIntervalFacts facts;
    uint64_t interval;
    const char* logged;
  } cases[] = {
      {kActivityInactive, Facts(false, kWifi, false), 604800, "no account info and inactive"},
      {kActivityInactive, Facts(false, kNoNet, true), 600 * 3 + 600, "no net, interval:2400"},
      {kActivityInactive, Facts(false, kMobile, false), 604800, "no account info and inactive"},
      {kActivityForegroundLong, Facts(true, kNoNet, false), 240 * 3 + 600, "no net, interval:1320"},
      {kActivityForegroundLong, Facts(true, kWifi, false), 240 * 2 + 300,
       "no account info, interval:780"},
      {kActivityForegroundLong, Facts(true, kMobile, true, 17), 247, nullptr},
      {kActivityForegroundLong, Facts(true, kMobile, true, 9), 249, nullptr},
      {kActivityInactive, Facts(false, kWifi, true, 23), 603, nullptr},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_EQ(c.interval, LongLinkConnectInterval(kConnectAuto, c.state, c.facts))
        << "state " << c.state << " interval " << c.interval;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
  }

  // The other states and kinds ignore the facts.
  LongLinkIntervalFacts bleak = Facts(false, kNoNet, false, 7);
  EXPECT_EQ(5u, LongLinkConnectInterval(kConnectAuto, kActivityForegroundFresh, bleak));
  EXPECT_EQ(30u, LongLinkConnectInterval(kConnectAuto, kActivityForegroundMiddle, bleak));
  EXPECT_EQ(300u, LongLinkConnectInterval(kConnectAuto, kActivityBackground, bleak));
  EXPECT_EQ(300u, LongLinkConnectInterval(kConnectForTask, kActivityInactive, bleak));
  EXPECT_EQ(0u, LongLinkConnectInterval(kConnectNetworkChange, kActivityInactive, bleak));
}

}  // namespace
}  // namespace core::stn
