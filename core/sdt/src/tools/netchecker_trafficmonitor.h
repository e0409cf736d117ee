// Byte budget a DNS or ping query may be given: every datagram is counted on
// the Wi-Fi or the mobile counters before it goes out or after it came in.
#ifndef CORE_SDT_SRC_TOOLS_NETCHECKER_TRAFFICMONITOR_H_
#define CORE_SDT_SRC_TOOLS_NETCHECKER_TRAFFICMONITOR_H_

#include <cstdint>
#include <functional>

#include "core/comm/thread/mutex.h"

class NetCheckerTrafficMonitor {
 public:
  // |net_type| reads the current network (getNetInfo when empty).
  NetCheckerTrafficMonitor(uint64_t wifi_threshold, uint64_t mobile_threshold,
                           std::function<int()> net_type = nullptr);

  NetCheckerTrafficMonitor(const NetCheckerTrafficMonitor&) = delete;
  NetCheckerTrafficMonitor& operator=(const NetCheckerTrafficMonitor&) = delete;

  // True: the send must not happen (nothing counted). False: counted, go ahead.
  bool sendLimitCheck(uint64_t bytes);
  // Counts the received bytes; true when a limit is now passed.
  bool recvLimitCheck(uint64_t bytes);

  void set_receive_limit_off(bool off);

  uint64_t wifi_recv() const { return wifi_recv_; }
  uint64_t wifi_send() const { return wifi_send_; }
  uint64_t mobile_recv() const { return mobile_recv_; }
  uint64_t mobile_send() const { return mobile_send_; }

 private:
  void Count(uint64_t sent, uint64_t received);

  uint64_t wifi_recv_ = 0;
  uint64_t wifi_send_ = 0;
  uint64_t mobile_recv_ = 0;
  uint64_t mobile_send_ = 0;
  uint64_t wifi_data_threshold_;
  uint64_t mobile_data_threshold_;
  bool receive_limit_off_ = false;
  std::function<int()> net_type_;
  Mutex mutex_;
};

#endif  // CORE_SDT_SRC_TOOLS_NETCHECKER_TRAFFICMONITOR_H_
