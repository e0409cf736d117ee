/*
 * Asks for a sync at intervals for as long as the long link is not connected. An alarm requests
 * the sync and starts itself again; connecting cancels it and disconnecting starts it. Changes of
 * activity or network restart a waiting alarm with a new period. mutex_ guards connected_ and the
 * alarm's restarts.
 */
#include "core/stn/src/timing_sync.h"

#include "core/app/app.h"
#include "core/comm/network/netinfo_util.h"
#include "core/log/qlogger.h"
#include "core/stn/stn_callback.h"

namespace core::stn {

namespace {

constexpr char kTimingSyncTag[] = "core::stn";

constexpr int kActiveSignedInMs = 90 * 1000;
constexpr int kActiveMs = 4 * 60 * 1000;
constexpr int kInactiveMs = 10 * 60 * 1000;
constexpr int kNoNetFactor = 3;

// Long-link status values.
constexpr int kLongLinkConnected = 2;
constexpr int kLongLinkDisconnected = 3;

TimingSync::Environment Complete(TimingSync::Environment env) {
  if (!env.net_info) env.net_info = getNetInfo;
  if (!env.alarm_wait) env.alarm_wait = [](int period_ms) { return period_ms; };
  return env;
}

}  // namespace

TimingSync::TimingSync(ActiveLogic& active_logic, Environment env)
    : active_logic_(active_logic),
      env_(Complete(std::move(env))),
      alarm_([this] { __OnAlarm(); }, false) {
  active_connection_ =
      active_logic_.SignalActive.connect([this](bool is_active) { OnActiveChanged(is_active); });
  alarm_.Start(env_.alarm_wait(__GetAlarmTime(active_logic_.IsActive())));
}

// Disconnecting first stops activity changes from restarting the alarm. With connected_ set, an
// __OnAlarm that takes the lock afterwards does not start it again.
TimingSync::~TimingSync() {
  active_connection_.disconnect();
  std::lock_guard<std::mutex> lock(mutex_);
  connected_ = true;
  alarm_.Cancel();
}

void TimingSync::OnActiveChanged(bool is_active) { __Restart(is_active); }

void TimingSync::OnNetworkChange() { __Restart(active_logic_.IsActive()); }

void TimingSync::__Restart(bool is_active) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Leaves a stopped alarm stopped, as it is while the link is connected.
  if (!alarm_.IsWaiting()) return;
  alarm_.Cancel();
  alarm_.Start(env_.alarm_wait(__GetAlarmTime(is_active)));
}

void TimingSync::OnLongLinkStatusChanged(int status) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status == kLongLinkDisconnected) {
    connected_ = false;
    // A waiting alarm refuses the start and keeps its deadline.
    alarm_.Start(env_.alarm_wait(__GetAlarmTime(active_logic_.IsActive())));
  } else if (status == kLongLinkConnected) {
    connected_ = true;
    alarm_.Cancel();
  }
}

// Signed in and active gives 90 s, or 270 s without a network; inactive without a network gives 30
// minutes.
int TimingSync::__GetAlarmTime(bool is_active) {
  int period = kInactiveMs;
  if (is_active) period = core::app::GetAccountInfo().is_logoned ? kActiveSignedInMs : kActiveMs;
  if (env_.net_info() == kNoNet) period *= kNoNetFactor;
  return period;
}

void TimingSync::__OnAlarm() {
  const int netinfo = env_.net_info();
  if (netinfo != kNoNet) {
    qinfo(kTimingSyncTag).TSF("timing sync onRequestDoSync netinfo:%_", netinfo);
    // Runs before the lock is taken, because mutex_ is not recursive and a callback into this
    // object would deadlock.
    RequestSync();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (connected_) return;
  alarm_.Start(env_.alarm_wait(__GetAlarmTime(active_logic_.IsActive())));
}

}  // namespace core::stn
