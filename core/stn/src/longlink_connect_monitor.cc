#include "core/stn/src/longlink_connect_monitor.h"

#include <cstdlib>

#include "core/comm/network/netinfo_util.h"
#include "core/log/qlogger.h"

namespace core::stn {

namespace {

constexpr char kTag[] = "core::stn";

constexpr uint64_t kForegroundMiddleAfterMs = 3 * 60 * 1000;
constexpr uint64_t kForegroundLongAfterMs = 10 * 60 * 1000;
constexpr uint64_t kInactiveNoAccountInterval = 7 * 24 * 60 * 60;

// Seconds, by connect kind and activity state.
constexpr uint64_t kIntervals[3][5] = {
    {3, 10, 20, 30, 300},
    {5, 30, 240, 300, 600},
    {0, 0, 0, 0, 0},
};

}  // namespace

int LongLinkActivityState(bool is_active, bool is_foreground, uint64_t since_foreground_change) {
  if (!is_active) return kActivityInactive;
  if (!is_foreground) return kActivityBackground;
  if (since_foreground_change > kForegroundLongAfterMs) return kActivityForegroundLong;
  if (since_foreground_change > kForegroundMiddleAfterMs) return kActivityForegroundMiddle;
  return kActivityForegroundFresh;
}

uint64_t LongLinkConnectInterval(int kind, int activity, const LongLinkIntervalFacts& facts) {
  if (kind < kConnectForTask || kind > kConnectNetworkChange ||
      activity < kActivityForegroundFresh || activity > kActivityInactive) {
    QASSERT2(false, "kind:%d, activity:%d", kind, activity);
    return 0;
  }

  uint64_t interval = kIntervals[kind][activity];
  if (kind != kConnectAuto ||
      (activity != kActivityInactive && activity != kActivityForegroundLong)) {
    return interval;
  }

  if (!facts.is_active && !facts.has_account) {
    interval = kInactiveNoAccountInterval;
    qwarn(kTag).TSF("no account info and inactive, interval:%_", interval);
  } else if (facts.net_type == kNoNet) {
    interval = interval * 3 + 600;
    qinfo(kTag).TSF("no net, interval:%0", interval);
  } else if (!facts.has_account) {
    interval = interval * 2 + 300;
    qinfo(kTag).TSF("no account info, interval:%0", interval);
  } else {
    int draw = facts.random ? facts.random() : rand();
    interval += static_cast<uint64_t>(std::abs(draw % 10));
  }
  return interval;
}

}  // namespace core::stn
