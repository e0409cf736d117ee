/*
 * Paces the long link's connection attempts. Task requests, foreground and active changes, network
 * changes and the alarm all reach __IntervalConnect, which weighs the time since the last attempt
 * against an interval and either starts the link or returns the wait. The automatic path puts that
 * wait on a single alarm that runs it again, and a lost connection re-arms the same alarm. Status
 * signals also record the state, time and network type, from which NetworkChange and the probe
 * thread judge whether a connection made over a mobile network may stand.
 */
#include "core/stn/src/longlink_connect_monitor.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/app/app.h"
#include "core/baseevent/active_logic.h"
#include "core/comm/network/netinfo_util.h"
#include "core/comm/thread/lock.h"
#include "core/comm/tickcount.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/sdt/src/checkimpl/dnsquery.h"
#include "core/stn/src/net_source.h"

namespace core::stn {

namespace {

constexpr char kLonglinkConnectMonitorTag[] = "core::stn";

constexpr uint64_t kForegroundMiddleAfterMs = 3 * 60 * 1000;
constexpr uint64_t kForegroundLongAfterMs = 10 * 60 * 1000;
// In seconds like the table below, not milliseconds like the limits above: one week.
constexpr uint64_t kInactiveNoAccountInterval = 7 * 24 * 60 * 60;

// A reconnect is considered this long after every loss of the connection.
constexpr int kLostReconnectAfterMs = 500;
// A link silent for longer is replaced when the application comes to the foreground.
constexpr int64_t kNoRecvLimitMs = 270 * 1000;
// A connection that came up over a mobile network and is older than this
// survives a network change until the probe finds the new network working.
constexpr uint64_t kKeepOnChangeAfterMs = 10 * 1000;
// NetworkChange keeps only connections older than 10 s and the first probe comes 3 s later, so a
// kept connection is past this limit by then.
constexpr uint64_t kProbeAfterMs = 12 * 1000;
constexpr int64_t kProbeFirstMs = 3 * 1000;
constexpr int64_t kProbePeriodMs = 10 * 1000;
// In a row: with passes at about 3, 13 and 23 s, the earliest reset comes some 23 s after the
// change.
constexpr int kProbeSuccessesToReset = 3;

// Seconds, by connect kind and activity state.
constexpr uint64_t kIntervals[3][5] = {
    {3, 10, 20, 30, 300},
    {5, 30, 240, 300, 600},
    {0, 0, 0, 0, 0},
};

// Yields 0 when |since| is later than |now|, where the unsigned subtraction would wrap to a huge
// age.
uint64_t Elapsed(uint64_t now, uint64_t since) { return now > since ? now - since : 0; }

}  // namespace

// The elapsed time counts only for an active foreground application. The limits are exclusive:
// exactly 3 minutes is still fresh.
int LongLinkActivityState(bool is_active, bool is_foreground, uint64_t since_foreground_change) {
  if (!is_active) return kActivityInactive;
  if (!is_foreground) return kActivityBackground;
  if (since_foreground_change > kForegroundLongAfterMs) return kActivityForegroundLong;
  if (since_foreground_change > kForegroundMiddleAfterMs) return kActivityForegroundMiddle;
  return kActivityForegroundFresh;
}

uint64_t LongLinkConnectInterval(int kind, int activity, const LongLinkIntervalFacts& facts) {
  // Both values index the table, so they are checked first; a bad one gives 0, which means no
  // waiting.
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

  // Tested before the network, so an inactive application without an account waits the week even
  // when offline.
  if (!facts.is_active && !facts.has_account) {
    interval = kInactiveNoAccountInterval;
    qwarn(kLonglinkConnectMonitorTag).TSF("no account info and inactive, interval:%_", interval);
  } else if (facts.net_type == kNoNet) {
    // 240 s in the long foreground state becomes 1320 s, 600 s when inactive becomes 2400 s.
    interval = interval * 3 + 600;
    qinfo(kLonglinkConnectMonitorTag).TSF("no net, interval:%0", interval);
  } else if (!facts.has_account) {
    // The inactive case without an account was taken above, which leaves the long foreground
    // state: 240 s becomes 780 s.
    interval = interval * 2 + 300;
    qinfo(kLonglinkConnectMonitorTag).TSF("no account info, interval:%0", interval);
  } else {
    // Spreads attempts by 0 to 9 s, so 240 becomes 240 to 249. The remainder is taken before abs,
    // which therefore never sees INT_MIN.
    int draw = facts.random ? facts.random() : rand();
    interval += static_cast<uint64_t>(std::abs(draw % 10));
  }
  return interval;
}

LongLinkConnectMonitor::LongLinkConnectMonitor(ActiveLogic& activelogic, LongLink& longlink,
                                               MessageQueue::MessageQueue_t messagequeueid,
                                               Environment environment)
    : env_(std::move(environment)),
      asyncreg_(MessageQueue::InstallAsyncHandler(messagequeueid)),
      activelogic_(activelogic),
      longlink_(longlink),
      alarm_([this] { __AutoIntervalConnect(); }, messagequeueid),
      thread_([this] { __Run(); }, "core::stn::con_mon") {
  if (!env_.clock) env_.clock = [] { return GetTickCountMs(); };
  if (!env_.ticks) env_.ticks = [] { return TickCount::Now(); };
  if (!env_.net_info) env_.net_info = [] { return getNetInfo(); };
  if (!env_.account_username) {
    env_.account_username = [] { return core::app::GetAccountInfo().username; };
  }
  if (!env_.random) env_.random = [] { return rand(); };
  qinfo(kLonglinkConnectMonitorTag)
      .TSF("handler:(%_,%_)", asyncreg_.Get().queue, asyncreg_.Get().seq);

  // Connected last, because the handlers use env_, asyncreg_ and the alarm, which must be ready by
  // then.
  active_connection_ =
      activelogic_.SignalActive.connect([this](bool isactive) { __OnSignalActive(isactive); });
  foreground_connection_ = activelogic_.SignalForeground.connect(
      [this](bool isforeground) { __OnSignalForeground(isforeground); });
  status_connection_ = longlink_.SignalStatus.connect(
      [this](LongLink::TLongLinkStatus status) { __OnLongLinkStatusChanged(status); });
}

// The order matters: the probe is joined while all it uses still exists, then the signals stop
// posting, then queued calls that hold |this| are cancelled. The alarm goes last, since such a
// call could still have started it.
LongLinkConnectMonitor::~LongLinkConnectMonitor() {
  __StopTimer();
  status_connection_.disconnect();
  foreground_connection_.disconnect();
  active_connection_.disconnect();
  asyncreg_.CancelAndWait();
  alarm_.Cancel();
}

// When the interval has not passed, the remaining wait is dropped and no alarm is set.
bool LongLinkConnectMonitor::MakeSureConnected() {
  __IntervalConnect(kConnectForTask);
  return longlink_.ConnectStatus() == LongLink::kConnected;
}

bool LongLinkConnectMonitor::NetworkChange() {
  QSCOPE_TRACE(kLevelInfo, kLonglinkConnectMonitorTag, "NetworkChange");
  __StopTimer();

  // A connection made over a mobile network that has stood for a while is
  // kept: the probe replaces it once the new network proves to work.
  if (status_ == LongLink::kConnected &&
      Elapsed(env_.clock(), last_connect_time_) > kKeepOnChangeAfterMs &&
      last_connect_net_type_ == kMobile && env_.net_info() != kNoNet && __StartTimer()) {
    return false;
  }

  // Has to precede __IntervalConnect, which starts nothing while the link counts as connecting or
  // connected. The network change interval is 0 in every activity state, so the new attempt is not
  // held back.
  longlink_.Disconnect(LongLink::kDisconnectNetworkChange);
  return __IntervalConnect(kConnectNetworkChange) == 0;
}

uint64_t LongLinkConnectMonitor::__IntervalConnect(int kind) {
  LongLink::TLongLinkStatus status = longlink_.ConnectStatus();
  if (status == LongLink::kConnecting || status == LongLink::kConnected) return 0;

  uint64_t now = env_.clock();
  bool is_active = activelogic_.IsActive();
  int activity = LongLinkActivityState(is_active, activelogic_.IsForeground(),
                                       Elapsed(now, activelogic_.LastForegroundChangeTime()));
  LongLinkIntervalFacts facts;
  facts.is_active = is_active;
  facts.net_type = env_.net_info();
  facts.has_account = !env_.account_username().empty();
  facts.random = env_.random;
  // From here on in milliseconds, like the clock.
  uint64_t interval = LongLinkConnectInterval(kind, activity, facts) * 1000;

  // Measured from the start of the last attempt's candidate lookup.
  uint64_t posttime = Elapsed(now, longlink_.Profile().dns_start_tick);
  // With an interval of 30 s and an attempt begun 12 s ago, 18000 is returned.
  if (posttime < interval) return interval - posttime;

  bool newone = false;
  longlink_.MakeSureConnected(&newone);
  qinfo(kLonglinkConnectMonitorTag)
      .TSF("made interval connect interval:%0, posttime:%_, newone:%_, connectstatus:%_", interval,
           posttime, newone, longlink_.ConnectStatus());
  return 0;
}

// Cancelling first leaves at most one wait pending. When the alarm fires, the interval is worked
// out afresh, so a changed activity state can lengthen or end the wait.
uint64_t LongLinkConnectMonitor::__AutoIntervalConnect() {
  alarm_.Cancel();
  uint64_t remain = __IntervalConnect(kConnectAuto);
  if (remain == 0) return 0;
  qinfo(kLonglinkConnectMonitorTag).TSF("start auto connect after:%0", remain);
  // The longest wait, 604,800,000 ms, still fits an int.
  alarm_.Start(static_cast<int>(remain));
  return remain;
}

void LongLinkConnectMonitor::__OnSignalForeground(bool isforeground) {
  MessageQueue::AsyncInvoke(
      [this, isforeground] {
        // The reset only posts its work, so the call after it may still find the link connected
        // and do nothing; the later status change then arms the alarm.
        if (isforeground && longlink_.ConnectStatus() == LongLink::kConnected &&
            env_.ticks() - longlink_.LastRecvTime().Get() > kNoRecvLimitMs) {
          qwarn(kLonglinkConnectMonitorTag) << "sock long time no send data, close it";
          __ReConnect();
        }
        __AutoIntervalConnect();
      },
      asyncreg_.Get());
}

// The flag is not needed, as __IntervalConnect reads the current state itself. A long wait set
// while inactive is thereby replaced by one that fits the new state.
void LongLinkConnectMonitor::__OnSignalActive(bool /*isactive*/) {
  MessageQueue::AsyncInvoke([this] { __AutoIntervalConnect(); }, asyncreg_.Get());
}

void LongLinkConnectMonitor::__OnLongLinkStatusChanged(LongLink::TLongLinkStatus status) {
  alarm_.Cancel();
  if (status == LongLink::kDisconnected || status == LongLink::kConnectFailed) {
    // Only the time until the next check: the interval still applies, for example 5 s in the fresh
    // foreground state.
    alarm_.Start(kLostReconnectAfterMs);
  } else if (status == LongLink::kConnected) {
    qinfo(kLonglinkConnectMonitorTag) << "cancel auto connect";
  }
  // Recorded for every status, so the time is that of a connect only while status_ is kConnected.
  status_ = status;
  last_connect_time_ = env_.clock();
  last_connect_net_type_ = env_.net_info();
}

void LongLinkConnectMonitor::__ReConnect() {
  QSCOPE_TRACE(kLevelInfo, kLonglinkConnectMonitorTag, "__ReConnect");
  QASSERT(fun_longlink_reset_);
  if (fun_longlink_reset_) fun_longlink_reset_();
}

bool LongLinkConnectMonitor::__StartTimer() {
  QSCOPE_TRACE(kLevelDebug, kLonglinkConnectMonitorTag, "__StartTimer");
  // Successes from an earlier network change must not count towards this one.
  success_loop_count_ = 0;
  ScopedLock lock(testmutex_);
  isstart_ = true;
  if (thread_.isruning()) return true;
  return thread_.start_periodic(kProbeFirstMs, kProbePeriodMs) == 0;
}

// Must not run on the probe thread, which would join itself; a reset callback that did its work in
// place could end up here. The join holds testmutex_, so __Run must not take that lock.
bool LongLinkConnectMonitor::__StopTimer() {
  QSCOPE_TRACE(kLevelDebug, kLonglinkConnectMonitorTag, "__StopTimer");
  ScopedLock lock(testmutex_);
  if (isstart_) isstart_ = false;
  if (thread_.isruning()) {
    thread_.cancel_delay();
    thread_.join();
  }
  return true;
}

void LongLinkConnectMonitor::__Run() {
  int net = env_.net_info();
  // Ends the probing once there is nothing to replace: the link is no longer connected, its status
  // changed too recently, it was not made over a mobile network, or the device is back on one.
  if (status_ != LongLink::kConnected ||
      Elapsed(env_.clock(), last_connect_time_) <= kProbeAfterMs ||
      last_connect_net_type_ != kMobile || net == kMobile) {
    thread_.cancel_delay();
    return;
  }

  // No host to look up counts as a failed lookup.
  std::vector<std::string> hosts = NetSource::LongLinkHosts();
  socket_ip_list ips;
  int ret = hosts.empty() ? -1 : socket_gethostbyname(hosts.front().c_str(), &ips);
  if (ret == 0) {
    ++success_loop_count_;
  } else {
    // One failure starts the count over, so two successes, a failure and a success leave it at 1.
    success_loop_count_ = 0;
  }

  if (success_loop_count_ >= kProbeSuccessesToReset) {
    __ReConnect();
    thread_.cancel_delay();
  }
}

}  // namespace core::stn
