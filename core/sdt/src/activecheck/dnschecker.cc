/*
 * Resolves the host keys of the long-link list, then those of the short-link list, appending one
 * result per lookup. The base class's StartDoCheck guards the budget and calls __DoCheck, which
 * hands each key to CheckOne. Lookups run one after another and share the request's budget, so a
 * slow host shortens the time left to later ones.
 */
#include "core/sdt/src/activecheck/dnschecker.h"

#include <arpa/inet.h>

#include "core/comm/network/netinfo_util.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/sdt/src/checkimpl/dnsquery.h"

namespace core::sdt {
namespace {

constexpr char kDnscheckerTag[] = "core::sdt";
constexpr int kDefaultTimeoutMs = 3000;

std::string IpText(const in_addr& addr) {
  char text[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &addr, text, sizeof(text));
  return text;
}

}  // namespace

DnsChecker::DnsChecker() { QSCOPE_TRACE(kLevelVerbose, kDnscheckerTag, "DnsChecker"); }

DnsChecker::~DnsChecker() { QSCOPE_TRACE(kLevelVerbose, kDnscheckerTag, "~DnsChecker"); }

bool DnsChecker::StartDoCheck(CheckRequest& request) {
  QSCOPE_TRACE(kLevelInfo, kDnscheckerTag, "StartDoCheck");
  return BaseChecker::StartDoCheck(request);
}

bool DnsChecker::CancelDoCheck() {
  QSCOPE_TRACE(kLevelInfo, kDnscheckerTag, "CancelDoCheck");
  return BaseChecker::CancelDoCheck();
}

void DnsChecker::__DoCheck(CheckRequest& request) {
  QSCOPE_TRACE(kLevelInfo, kDnscheckerTag, "__DoCheck");
  // A used-up budget ends only the walk it happened in.
  for (const CheckTargetList* list : {&request.longlink_targets_, &request.shortlink_targets_}) {
    for (const auto& entry : *list) {
      // With 200 ms left, a first host that takes all of it ends the long-link walk. The first
      // short-link host is still looked up, with a timeout of 0, and then that walk ends too.
      if (!CheckOne(request, entry.first)) break;
    }
  }
}

bool DnsChecker::CheckOne(CheckRequest& request, const std::string& host) {
  CheckResult result;
  result.domain_name = host;
  result.type = kTypeDns;
  result.network_type = getNetInfo();
  int timeout =
      request.total_timeout_ == kUnlimitedTimeout ? kDefaultTimeoutMs : request.total_timeout_;
  socket_ip_list ips;
  uint64_t start = GetTickCountMs();
  int ret = socket_gethostbyname(host.c_str(), &ips, timeout);
  uint64_t elapsed = TickCountElapsed(start);
  result.error_code = ret;
  result.rtt_ms = elapsed;
  qinfo(kDnscheckerTag)
      .TSF("%0, check dns, host: %1, ret: %2", "NET_CHECK", host,
           ret == 0 ? "check success" : "check failed");
  if (ret == 0) {
    result.ip1 = IpText(ips.addresses[0]);
    // With a single address ip2 stays unset; addresses beyond the second are not reported.
    if (ips.size >= 2) result.ip2 = IpText(ips.addresses[1]);
  }
  request.results_.push_back(result);
  // Each lookup overwrites the status, so the last host tried decides it.
  request.check_status_ = ret < 0 ? 1 : 0;
  if (ChargeBudget(request, elapsed)) {
    qinfo(kDnscheckerTag).TSF("dns check, host: %0, timeout.", host);
    return false;
  }
  return true;
}

}  // namespace core::sdt
