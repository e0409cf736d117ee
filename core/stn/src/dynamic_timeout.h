// A running judgement of how fast the network answers. The task managers feed
// it every finished exchange and shorten first-package time-outs while the
// status is excellent.
#ifndef CORE_STN_SRC_DYNAMIC_TIMEOUT_H_
#define CORE_STN_SRC_DYNAMIC_TIMEOUT_H_

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

namespace core::stn {

enum DynamicTimeoutStatus {
  kDynTimeNormal = 1,
  kDynTimeExcellent = 2,
  kDynTimeBad = 3,
};

class DynamicTimeout {
 public:
  using Clock = std::function<uint64_t()>;
  using NetTypeFunction = std::function<int()>;

  // The tick clock and getNetInfo unless a test injects its own.
  explicit DynamicTimeout(Clock clock = nullptr, NetTypeFunction net_type = nullptr);
  virtual ~DynamicTimeout();

  DynamicTimeout(const DynamicTimeout&) = delete;
  DynamicTimeout& operator=(const DynamicTimeout&) = delete;

  // |total_size| is request plus answer bytes, 0xFFFFFFFF for a failure;
  // |cost_time| the exchange's duration in ms (0 counts as a failure).
  void RecordTaskResult(const std::string& cgi, uint32_t total_size, uint64_t cost_time);
  int GetStatus() const { return dyntime_status_; }
  void ResetStatus();

 private:
  // Result kinds of one exchange.
  enum {
    kTaskFailed = -1,
    kTaskSlow = 0,
    kTaskFastSmall = 1,
    kTaskFastMedium = 2,
    kTaskFastLarge = 3,
    kTaskFastHuge = 4,
  };

  void __StatusSwitch(const std::string& cgi, int task_status);
  bool IsMobile() const;

  Clock clock_;
  NetTypeFunction net_type_;

  int dyntime_status_ = kDynTimeNormal;
  uint32_t good_count_ = 0;
  uint64_t good_time_ = 0;
  std::bitset<10> failed_window_;  // set = usable result
  uint64_t window_start_ = 0;
  uint64_t window_index_ = ~uint64_t(0);
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_DYNAMIC_TIMEOUT_H_
