// Watches a long link that had to fall back to a backup or proxy IP. While the
// application is active it wakes every period; when the current connection
// came from such an IP, a thread of its own resolves the long-link host again
// and probes one resolved IP with a heartbeat. A probe that succeeds lifts the
// IP's ban in the address book and calls fun_time_check_suc_ (on that thread),
// so the owner can reconnect through DNS-learnt IPs.
#ifndef CORE_STN_SRC_NETSOURCE_TIMERCHECK_H_
#define CORE_STN_SRC_NETSOURCE_TIMERCHECK_H_

#include <atomic>
#include <boost/signals2.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/comm/comm_frequency_limit.h"
#include "core/comm/dns/dns.h"
#include "core/comm/messagequeue/handler_registrar.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/thread/thread.h"
#include "core/comm/unix/socket/socketbreaker.h"
#include "core/comm/unix/socket/socketselect.h"
#include "core/stn/src/dns_util.h"

class ActiveLogic;

namespace core::stn {

class LongLink;
class NetSource;

class NetSourceTimerCheck {
 public:
  static constexpr int64_t kCheckPeriodMs = 150000;

  struct Options {
    int64_t period_ms = kCheckPeriodMs;
    // Resolvers of the long-link host; with both empty the transport's own
    // (the IM protocol's host list, then the system).
    DNS::ResolveFunction host_resolve;
    DNS::ResolveFunction system_resolve;
  };

  NetSourceTimerCheck(NetSource* net_source, ActiveLogic& active_logic, const LongLink& longlink,
                      MessageQueue::MessageQueue_t messagequeue_id);
  NetSourceTimerCheck(NetSource* net_source, ActiveLogic& active_logic, const LongLink& longlink,
                      MessageQueue::MessageQueue_t messagequeue_id, const Options& options);
  // Ends a running check and joins its thread before anything it uses goes.
  ~NetSourceTimerCheck();

  NetSourceTimerCheck(const NetSourceTimerCheck&) = delete;
  NetSourceTimerCheck& operator=(const NetSourceTimerCheck&) = delete;

  // Ends a running probe at its next wait; the periodic check stays. Any
  // thread (moves itself to the queue).
  void CancelConnect();

  // Called on the check thread after a successful probe.
  std::function<void()> fun_time_check_suc_;

 private:
  void __StartCheck();
  void __StopCheck();
  void __Check();
  void __Run(const std::string& host);
  bool __TryConnnect(const std::string& host);
  void __OnActivityChanged(bool is_active);
  // Breaks the check thread's wait; false (logged) when the pipe takes no byte.
  bool __BreakCheckThread();

  const int64_t period_ms_;
  Thread thread_;
  SocketBreaker breaker_;
  SocketSelect seletor_;
  NetSource* net_source_;
  const LongLink& longlink_;
  CommFrequencyLimit frequency_limit_;
  MessageQueue::HandlerRegistrar asyncreg_;
  MessageQueue::MessagePost_t asyncpost_;
  DnsUtil dns_util_;
  boost::signals2::scoped_connection active_connection_;
  // Set before a break that must end the check thread, so a break that the
  // thread's initial drain swallows still ends it.
  std::atomic<bool> stop_{false};
  std::string host_;  // written only while no check thread runs
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_NETSOURCE_TIMERCHECK_H_
