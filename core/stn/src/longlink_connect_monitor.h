// Decides when the long link connects and reconnects: a new attempt starts only
// when enough time has passed since the last one began, where "enough" depends
// on why it is asked and on how active the application is.
#ifndef CORE_STN_SRC_LONGLINK_CONNECT_MONITOR_H_
#define CORE_STN_SRC_LONGLINK_CONNECT_MONITOR_H_

#include <cstdint>
#include <functional>

namespace core::stn {

// How active the application is, from most to least.
enum LongLinkActivity {
  kActivityForegroundFresh = 0,
  kActivityForegroundMiddle = 1,
  kActivityForegroundLong = 2,
  kActivityBackground = 3,
  kActivityInactive = 4,
};

// Why a connection is asked for.
enum LongLinkConnectKind {
  kConnectForTask = 0,
  kConnectAuto = 1,
  kConnectNetworkChange = 2,
};

// |since_foreground_change| is the time in ms since the last foreground change.
int LongLinkActivityState(bool is_active, bool is_foreground, uint64_t since_foreground_change);

// What the automatic reconnect of the long foreground and inactive states
// slows down for.
struct LongLinkIntervalFacts {
  bool is_active = true;
  int net_type = -1;  // getNetInfo
  bool has_account = true;
  std::function<int()> random;  // rand() unless a test injects its own
};

// Minimum seconds between two connection attempts.
uint64_t LongLinkConnectInterval(int kind, int activity, const LongLinkIntervalFacts& facts);

}  // namespace core::stn

#endif  // CORE_STN_SRC_LONGLINK_CONNECT_MONITOR_H_
