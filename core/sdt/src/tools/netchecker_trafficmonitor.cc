/*
 * Keeps byte counters for Wi-Fi and mobile and compares them with a threshold each. Both checks
 * hold the mutex while they test and count, so two threads cannot both pass on the same remaining
 * budget.
 */
#include "core/sdt/src/tools/netchecker_trafficmonitor.h"

#include <utility>

#include "core/comm/network/netinfo_util.h"
#include "core/comm/thread/lock.h"
#include "core/log/qlogger.h"

namespace {
constexpr char kNetcheckerTrafficmonitorTag[] = "core::sdt";
}  // namespace

NetCheckerTrafficMonitor::NetCheckerTrafficMonitor(uint64_t wifi_threshold,
                                                   uint64_t mobile_threshold,
                                                   std::function<int()> net_type)
    : wifi_data_threshold_(wifi_threshold),
      mobile_data_threshold_(mobile_threshold),
      net_type_(net_type ? std::move(net_type) : std::function<int()>(&getNetInfo)) {}

// Reads and changes the counters without locking, so the caller must hold mutex_.
void NetCheckerTrafficMonitor::Count(uint64_t sent, uint64_t received) {
  if (sent == 0 && received == 0) return;
  // Whatever is not mobile, having no network included, goes to Wi-Fi.
  if (net_type_() == kMobile) {
    mobile_recv_ += received;
    mobile_send_ += sent;
  } else {
    wifi_recv_ += received;
    wifi_send_ += sent;
  }
}

bool NetCheckerTrafficMonitor::sendLimitCheck(uint64_t bytes) {
  ScopedLock lock(mutex_);
  // Only sent bytes matter here. Reaching the threshold exactly is allowed: with 60 sent of 100,
  // 40 more pass and 41 are refused.
  if (wifi_send_ + bytes > wifi_data_threshold_ || mobile_send_ + bytes > mobile_data_threshold_) {
    qwarn(kNetcheckerTrafficmonitorTag)
        .TSF(
            "sendLimitCheck!!!wifi_data_threshold_=%0,mobile_data_threshold_=%1,wifi_send_=%2,"
            "wifi_recv_=%3,mobile_send_=%4,mobile_recv_=%5,sendDataSize=%6",
            wifi_data_threshold_, mobile_data_threshold_, wifi_send_, wifi_recv_, mobile_send_,
            mobile_recv_, bytes);
    return true;
  }
  Count(bytes, 0);
  return false;
}

bool NetCheckerTrafficMonitor::recvLimitCheck(uint64_t bytes) {
  ScopedLock lock(mutex_);
  // Counted before the test, because these bytes have already arrived. Switching the limit off
  // stops the refusal, not the counting.
  Count(0, bytes);
  if (receive_limit_off_) return false;
  if (wifi_recv_ + wifi_send_ > wifi_data_threshold_ ||
      mobile_recv_ + mobile_send_ > mobile_data_threshold_) {
    qwarn(kNetcheckerTrafficmonitorTag)
        .TSF(
            "recvLimitCheck!!!wifi_data_threshold_=%0,mobile_data_threshold_=%1,wifi_send_=%2,"
            "wifi_recv_=%3,mobile_send_=%4,mobile_recv_=%5",
            wifi_data_threshold_, mobile_data_threshold_, wifi_send_, wifi_recv_, mobile_send_,
            mobile_recv_);
    return true;
  }
  return false;
}

void NetCheckerTrafficMonitor::set_receive_limit_off(bool off) {
  ScopedLock lock(mutex_);
  receive_limit_off_ = off;
}
