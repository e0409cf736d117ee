// A leaky bucket of request bytes: on a mobile network a client that sends
// more than the bucket holds is held back until it has drained.
#ifndef CORE_STN_SRC_FLOW_LIMIT_H_
#define CORE_STN_SRC_FLOW_LIMIT_H_

#include <cstdint>
#include <functional>

namespace core::stn {

class Task;

class FlowLimit {
 public:
  using Clock = std::function<uint64_t()>;

  static constexpr int32_t kMaxVol = 8 * 1024 * 1024;
  static constexpr int32_t kInactiveMinVol = 6 * 1024 * 1024;
  static constexpr int32_t kActiveSpeed = 2330;  // bytes per second
  static constexpr int32_t kInactiveSpeed = 582;

  // |clock| gives milliseconds; the tick clock unless a test injects its own.
  explicit FlowLimit(bool is_active, Clock clock = nullptr);
  virtual ~FlowLimit();

  FlowLimit(const FlowLimit&) = delete;
  FlowLimit& operator=(const FlowLimit&) = delete;

  // True when the request may go; it then fills the bucket by |length|.
  bool Check(const Task& task, const void* buffer, int length);
  void Active(bool is_active);

  int32_t cur_funnel_vol() const { return cur_funnel_vol_; }
  int32_t funnel_speed() const { return funnel_speed_; }

 private:
  void __FlashCurVol();

  Clock clock_;
  int32_t funnel_speed_;
  int32_t cur_funnel_vol_ = 0;
  uint64_t time_lastflow_computer_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_FLOW_LIMIT_H_
