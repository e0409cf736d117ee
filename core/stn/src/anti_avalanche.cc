/*
 * Runs a request through the frequency limit and then, on a mobile network, the flow limit; the
 * first refusal is reported and ends the check.
 */
#include "core/stn/src/anti_avalanche.h"

#include <utility>

#include "core/comm/network/netinfo_util.h"
#include "core/stn/src/flow_limit.h"
#include "core/stn/src/frequency_limit.h"
#include "core/stn/stn.h"
#include "core/stn/stn_callback.h"

namespace core::stn {

AntiAvalanche::AntiAvalanche(bool is_active, Clock clock, NetTypeFunction net_type)
    : net_type_(std::move(net_type)),
      frequency_limit_(std::make_unique<FrequencyLimit>(clock)),
      flow_limit_(std::make_unique<FlowLimit>(is_active, clock)) {
  if (!net_type_) net_type_ = [] { return getNetInfo(); };
}

// Defined here because destroying the unique_ptr members needs the complete limit types, which the
// header only declares.
AntiAvalanche::~AntiAvalanche() = default;

bool AntiAvalanche::Check(const Task& task, const void* buffer, int length) {
  unsigned int span = 0;
  if (!frequency_limit_->Check(task, buffer, length, span)) {
    ReportTaskLimited(kFrequencyLimit, task, span);
    return false;
  }

  // Off mobile, the request does not reach the flow limit and uses none of its allowance.
  if (net_type_() != kMobile) return true;

  if (!flow_limit_->Check(task, buffer, length)) {
    unsigned int param = static_cast<unsigned int>(length);
    ReportTaskLimited(kFlowLimit, task, param);
    return false;
  }
  return true;
}

void AntiAvalanche::OnActiveChanged(bool is_active) { flow_limit_->Active(is_active); }

}  // namespace core::stn
