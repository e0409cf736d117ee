/*
 * Pings the target entries of the long-link list, then of the short-link list, and appends one
 * result per ping. __DoCheck chooses the entries; CheckOne runs a PingQuery, turns its loss rate
 * and average round trip into text and charges the time spent. Host keys only group the entries:
 * what is pinged is the entry's address, or the process-wide default host when that is empty.
 */
#include "core/sdt/src/activecheck/pingchecker.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "core/comm/network/netinfo_util.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/sdt/src/checkimpl/pingquery.h"

namespace core::sdt {
namespace {

constexpr char kPingcheckerTag[] = "core::sdt";

struct PingDefaultHost {
  std::mutex mutex;
  std::string host = "example.com";
};

PingDefaultHost& GetPingDefaultHost() {
  static auto* host = new PingDefaultHost;
  return *host;
}

std::string FixedText(double value) {
  char buffer[16];
  // "%f" prints six decimals, so 0 becomes "0.000000"; text longer than 15 characters is cut to
  // fit the buffer.
  snprintf(buffer, sizeof(buffer), "%f", value);
  return buffer;
}

}  // namespace

PingChecker::PingChecker() { QSCOPE_TRACE(kLevelVerbose, kPingcheckerTag, "PingChecker"); }

PingChecker::~PingChecker() { QSCOPE_TRACE(kLevelVerbose, kPingcheckerTag, "~PingChecker"); }

bool PingChecker::StartDoCheck(CheckRequest& request) {
  QSCOPE_TRACE(kLevelInfo, kPingcheckerTag, "StartDoCheck");
  return BaseChecker::StartDoCheck(request);
}

bool PingChecker::CancelDoCheck() {
  QSCOPE_TRACE(kLevelInfo, kPingcheckerTag, "CancelDoCheck");
  return BaseChecker::CancelDoCheck();
}

void PingChecker::SetDefaultPingHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(GetPingDefaultHost().mutex);
  GetPingDefaultHost().host = host;
}

std::string PingChecker::DefaultPingHost() {
  std::lock_guard<std::mutex> lock(GetPingDefaultHost().mutex);
  return GetPingDefaultHost().host;
}

void PingChecker::__DoCheck(CheckRequest& request) {
  QSCOPE_TRACE(kLevelInfo, kPingcheckerTag, "__DoCheck");
  for (const CheckTargetList* list : {&request.longlink_targets_, &request.shortlink_targets_}) {
    for (const auto& [host, targets] : *list) {
      for (const CheckTarget& target : targets) {
        // A spent budget leaves only the current key's entries; the next key's first entry is
        // still pinged.
        if (!CheckOne(request, target)) break;  // on with the next host key
      }
    }
  }
}

bool PingChecker::CheckOne(CheckRequest& request, const CheckTarget& target) {
  CheckResult result;
  std::string host = target.address.empty() ? DefaultPingHost() : target.address;
  result.ip = host;
  result.type = kTypePing;
  result.network_type = getNetInfo();

  uint64_t start = GetTickCountMs();
  PingQuery query;
  // The query takes whole seconds, so a budget of 2500 ms is passed as 2; an unlimited budget is
  // passed as 0.
  int timeout_s = request.total_timeout_ == kUnlimitedTimeout ? 0 : request.total_timeout_ / 1000;
  int ret = query.RunPingQuery(0, 0, timeout_s, host.c_str(), 0);
  uint64_t end = GetTickCountMs();
  result.error_code = ret;
  result.check_count = 2;
  if (ret == 0) {
    PingStatus status;
    query.GetPingStatus(status);
    // A loss rate of 1.0 means that no echo came back; the tolerance allows for floating-point
    // rounding. This picks only the log text: the result still has error code 0.
    if (std::fabs(status.loss_rate - 1.0) < 1e-5f) {
      qinfo(kPingcheckerTag).TSF("ping check, host: %_ failed.", host);
    } else {
      qinfo(kPingcheckerTag).TSF("ping check, host: %_ success.", host);
    }
    result.loss_rate = FixedText(status.loss_rate);
    result.rtt = FixedText(status.avg_rtt);
  }
  request.results_.push_back(result);
  // Any non-zero return marks the run's status, and the next ping overwrites it.
  request.check_status_ = ret != 0 ? 1 : 0;
  // The charge is in milliseconds although the timeout was in seconds: 1200 ms spent from 20000
  // leaves 18800.
  if (ChargeBudget(request, end - start)) {
    qinfo(kPingcheckerTag).TSF("ping check, host: %_, timeout.", host);
    return false;
  }
  return true;
}

}  // namespace core::sdt
