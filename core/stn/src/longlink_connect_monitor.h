// Decides when the long link connects and reconnects: a new attempt starts only
// when enough time has passed since the last one began, where "enough" depends
// on why it is asked and on how active the application is.
#ifndef CORE_STN_SRC_LONGLINK_CONNECT_MONITOR_H_
#define CORE_STN_SRC_LONGLINK_CONNECT_MONITOR_H_

#include <atomic>
#include <boost/signals2.hpp>
#include <cstdint>
#include <functional>
#include <string>

#include "core/comm/alarm.h"
#include "core/comm/messagequeue/handler_registrar.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/thread/mutex.h"
#include "core/comm/thread/thread.h"
#include "core/stn/src/longlink.h"

class ActiveLogic;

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

// It never connects by itself: it asks the long link to, re-arms an alarm after
// every loss of the connection, follows the application's foreground and
// active changes, and after a change away from a mobile network probes on its
// own thread "core::stn::con_mon" whether the new network works before it
// replaces a connection that still stands. Everything but the probe runs on
// the message queue given at construction.
class LongLinkConnectMonitor {
 public:
  // What the monitor reads of the world; an empty member takes the process's
  // own source.
  struct Environment {
    std::function<uint64_t()> clock;                // GetTickCountMs
    std::function<int64_t()> ticks;                 // TickCount::Now
    std::function<int()> net_info;                  // getNetInfo
    std::function<std::string()> account_username;  // core::app::GetAccountInfo
    std::function<int()> random;                    // rand
  };

  LongLinkConnectMonitor(ActiveLogic& activelogic, LongLink& longlink,
                         MessageQueue::MessageQueue_t messagequeueid,
                         Environment environment = Environment());
  ~LongLinkConnectMonitor();

  LongLinkConnectMonitor(const LongLinkConnectMonitor&) = delete;
  LongLinkConnectMonitor& operator=(const LongLinkConnectMonitor&) = delete;

  // A task waits: connects when the task interval has passed. True when the
  // link is connected afterwards.
  bool MakeSureConnected();
  // True when the link was dropped and a connection may start; false when the
  // connection stays and the probe decides.
  bool NetworkChange();

  // Drops the long link and redoes its tasks; set by the network core. Called
  // on the queue thread or on the probe thread, so it must re-post its work.
  std::function<void()> fun_longlink_reset_;

 private:
  friend class LongLinkConnectMonitorTestPeer;

  // Milliseconds still to wait before a connection of |kind|; 0 when the link
  // connects, is connected, or was asked to connect now.
  uint64_t __IntervalConnect(int kind);
  uint64_t __AutoIntervalConnect();
  void __OnSignalForeground(bool isforeground);
  void __OnSignalActive(bool isactive);
  void __OnLongLinkStatusChanged(LongLink::TLongLinkStatus status);
  void __ReConnect();
  bool __StartTimer();
  bool __StopTimer();
  void __Run();

  Environment env_;
  MessageQueue::HandlerRegistrar asyncreg_;
  ActiveLogic& activelogic_;
  LongLink& longlink_;
  Alarm alarm_;
  // Written on the queue thread, read by the probe.
  std::atomic<LongLink::TLongLinkStatus> status_{LongLink::kDisconnected};
  std::atomic<uint64_t> last_connect_time_{0};
  std::atomic<int> last_connect_net_type_{-1};

  Thread thread_;
  Mutex testmutex_;
  std::atomic<int> success_loop_count_{0};
  bool isstart_ = false;

  boost::signals2::scoped_connection status_connection_;
  boost::signals2::scoped_connection foreground_connection_;
  boost::signals2::scoped_connection active_connection_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_LONGLINK_CONNECT_MONITOR_H_
