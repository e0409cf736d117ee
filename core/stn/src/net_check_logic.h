// Decides when the network diagnosis should examine the servers: when a link
// that used to work has turned bad, at most once an hour and with a growing
// pause between consecutive checks. Runs on the network core's queue thread.
#ifndef CORE_STN_SRC_NET_CHECK_LOGIC_H_
#define CORE_STN_SRC_NET_CHECK_LOGIC_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "core/comm/comm_frequency_limit.h"
#include "core/sdt/sdt.h"

namespace core::stn {

class DnsUtil;

class NetCheckLogic {
 public:
  using Clock = std::function<uint64_t()>;
  using StartActiveCheckFunction =
      std::function<void(const sdt::CheckTargetList& longlink_check_items,
                         const sdt::CheckTargetList& shortlink_check_items, int mode, int timeout)>;

  // The tick clock and the transport's resolver pair unless a test injects its own.
  explicit NetCheckLogic(Clock clock = nullptr, std::unique_ptr<DnsUtil> dns_util = nullptr);
  ~NetCheckLogic();

  NetCheckLogic(const NetCheckLogic&) = delete;
  NetCheckLogic& operator=(const NetCheckLogic&) = delete;

  void UpdateLongLinkInfo(int continuous_fail_count, bool task_succ);
  void UpdateShortLinkInfo(int continuous_fail_count, bool task_succ);

  // Starts the diagnosis; the diagnosis module's entry unless a test injects its own.
  StartActiveCheckFunction fun_start_active_check_;

 private:
  bool __ShouldNetCheck();
  void __StartNetCheck();
  // Both resolvers in turn; empty when neither knows the host.
  std::vector<std::string> Resolve(const std::string& host);

  Clock clock_;
  CommFrequencyLimit frequency_limit_;
  std::unique_ptr<DnsUtil> dns_util_;
  uint64_t last_netcheck_time_ = 0;
  uint32_t longlink_taskstatus_records_ = ~uint32_t(0);  // newest outcome in bit 0
  uint32_t shortlink_taskstatus_records_ = ~uint32_t(0);
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_NET_CHECK_LOGIC_H_
