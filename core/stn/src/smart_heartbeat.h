// Learns, per network, the longest long-link heartbeat interval that still
// keeps the connection alive in the background: it starts at the minimum,
// raises the interval after series of successes, falls back after series of
// failures and settles, keeping what it learnt in "Heartbeat.ini" (one section
// per network). The long link calls it on its own thread when it is given one.
#ifndef CORE_STN_SRC_SMART_HEARTBEAT_H_
#define CORE_STN_SRC_SMART_HEARTBEAT_H_

#include <cstdint>
#include <functional>
#include <string>

#include "core/comm/special_ini.h"
#include "core/comm/thread/mutex.h"

namespace core::stn {

constexpr uint32_t MinHeartInterval = 270000;
constexpr uint32_t MaxHeartInterval = 590000;

class SmartHeartbeat {
 public:
  // What the component reads of the world; an empty function takes the
  // process's own source.
  struct Environment {
    // Network key and type (GetNetworkKey).
    std::function<int(std::string& key)> network_key;
    // Whether the application counts as active; by default the process's
    // ActiveLogic (active while there is none), which in this system always
    // answers true and so keeps the interval at the minimum.
    std::function<bool()> is_active;
    // Wall-clock seconds since 1970.
    std::function<int64_t()> now_seconds;
    // Local week day of a wall-clock second, Sunday = 0.
    std::function<int(int64_t seconds)> week_day;
  };

  static constexpr char kFileName[] = "Heartbeat.ini";
  static constexpr uint32_t kMaxIniSections = 20;

  // Reads |folder|/Heartbeat.ini. The component acts only while |activation|
  // is 0, 1 or 2.
  explicit SmartHeartbeat(const std::string& folder, uint32_t activation = 0,
                          Environment environment = {});
  ~SmartHeartbeat();

  SmartHeartbeat(const SmartHeartbeat&) = delete;
  SmartHeartbeat& operator=(const SmartHeartbeat&) = delete;

  void OnHeartbeatStart();
  void OnHeartResult(bool success, bool timed_out);
  void OnLongLinkEstablished();
  void OnLongLinkDisconnect();
  uint32_t GetNextHeartbeatInterval(bool& use_learnt);

  // What is known of the current network, for tests and logs.
  struct NetHeartInfo {
    std::string net_detail_;
    int32_t net_type_ = -1;
    uint32_t cur_heart_ = MinHeartInterval;
    bool is_stable_ = false;
    uint32_t fail_heart_count_ = 0;
    int64_t last_modify_time_ = 0;
  };
  NetHeartInfo CurrentNetHeartInfo();

 private:
  bool Enabled() const { return activation_ <= 2; }
  void ResetNetHeartInfo();
  void __LoadINI();
  void __SaveINI();
  void __LimitINISize();
  void __DumpHeartInfo();

  const uint32_t activation_;
  Environment env_;
  Mutex mutex_;
  bool waiting_ = false;
  uint32_t successHeartCount = 0;
  uint32_t last_heart_ = MinHeartInterval;
  NetHeartInfo current_net_heart_info_;
  uint32_t currSuccCount = 0;
  SpecialINI ini_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_SMART_HEARTBEAT_H_
