// Asks the IM protocol to synchronise at intervals while the long link is
// down. One alarm whose period follows the application's state and whether
// there is a network; it stops when the long link connects and starts again
// when it disconnects.
#ifndef CORE_STN_SRC_TIMING_SYNC_H_
#define CORE_STN_SRC_TIMING_SYNC_H_

#include <boost/signals2.hpp>
#include <functional>
#include <mutex>

#include "core/baseevent/active_logic.h"
#include "core/comm/alarm.h"

namespace core::stn {

class TimingSync {
 public:
  struct Environment {
    // getNetInfo when unset.
    std::function<int()> net_info;
    // The wait for a period of the rule, in ms; the period itself when unset.
    std::function<int(int period_ms)> alarm_wait;
  };

  // Starts the alarm with the period for the current active state and follows
  // the active signal.
  explicit TimingSync(ActiveLogic& active_logic, Environment env = Environment());
  ~TimingSync();

  TimingSync(const TimingSync&) = delete;
  TimingSync& operator=(const TimingSync&) = delete;

  // A waiting alarm starts again with the period for |is_active|.
  void OnActiveChanged(bool is_active);
  // A waiting alarm starts again with the period for the current state.
  void OnNetworkChange();
  // Disconnected starts the alarm, connected cancels it (long-link status values).
  void OnLongLinkStatusChanged(int status);

 private:
  void __OnAlarm();
  int __GetAlarmTime(bool is_active);
  void __Restart(bool is_active);

  ActiveLogic& active_logic_;
  Environment env_;
  // Keeps a firing from re-arming the alarm after the long link connected.
  std::mutex mutex_;
  bool connected_ = false;
  Alarm alarm_;
  boost::signals2::scoped_connection active_connection_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_TIMING_SYNC_H_
