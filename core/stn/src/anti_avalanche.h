// The check every encoded request passes before it is sent: the frequency
// limit always, the flow limit only on a mobile network.
#ifndef CORE_STN_SRC_ANTI_AVALANCHE_H_
#define CORE_STN_SRC_ANTI_AVALANCHE_H_

#include <cstdint>
#include <functional>
#include <memory>

namespace core::stn {

class Task;
class FlowLimit;
class FrequencyLimit;

// Kinds handed to ReportTaskLimited.
enum {
  kFrequencyLimit = 1,
  kFlowLimit = 2,
};

class AntiAvalanche {
 public:
  using Clock = std::function<uint64_t()>;
  using NetTypeFunction = std::function<int()>;

  // The tick clock and getNetInfo unless a test injects its own.
  explicit AntiAvalanche(bool is_active, Clock clock = nullptr, NetTypeFunction net_type = nullptr);
  virtual ~AntiAvalanche();

  AntiAvalanche(const AntiAvalanche&) = delete;
  AntiAvalanche& operator=(const AntiAvalanche&) = delete;

  // True when the request may be sent.
  bool Check(const Task& task, const void* buffer, int length);
  void OnActiveChanged(bool is_active);

 private:
  NetTypeFunction net_type_;
  // Declared in this order so the flow limit goes first.
  std::unique_ptr<FrequencyLimit> frequency_limit_;
  std::unique_ptr<FlowLimit> flow_limit_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_ANTI_AVALANCHE_H_
