/*
 * Decides from recent task outcomes when an active network check is due, then gathers its targets
 * and starts it. Each reported outcome is shifted into the history of its link kind, and both
 * histories are judged on every report, so a short link report can start a check on account of the
 * long link. A check needs a link that worked before and mostly fails now, a long enough pause
 * since the last one, and the frequency limit's consent. The pause grows with a counter shared by
 * the whole process, while histories and the last check time belong to the object.
 */
#include "core/stn/src/net_check_logic.h"

#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/sdt/sdt_logic.h"
#include "core/stn/src/dns_util.h"
#include "core/stn/src/net_source.h"
#include "core/stn/stn_callback.h"

namespace core::stn {

namespace {

constexpr char kNetCheckLogicTag[] = "core::stn";

constexpr uint64_t kNetCheckLimitSpanMs = 60 * 60 * 1000;
constexpr uint64_t kBasePauseMs = 5 * 60 * 1000;
constexpr uint64_t kPauseStepMs = 10 * 60 * 1000;
// This and the next constant only feed the log. The real windows are set by the shifts and masks
// in RecentSuccess and OlderSuccess, so change them together.
constexpr int kRecordWindow = 8;
constexpr int kValidRecordCount = 32;
constexpr int kBadMaxSuccess = 2;        // at most this many recent successes: bad now
constexpr int kGoodMinOlderSuccess = 6;  // more than 5 before those: it used to work
constexpr int kHealthyMinSuccess = 6;
// Applies to each lookup; Resolve may make two for one host.
constexpr int64_t kDnsTimeoutMs = 2000;
constexpr int kActiveCheckMode = 7;
constexpr int kActiveCheckTimeout = 0x7fffffff;

// Checks let through since both links were last seen healthy.
int32_t sg_consecutive_netcheck_count = 0;

// Successes among the 8 outcomes before the newest one.
int RecentSuccess(uint32_t records) { return std::popcount((records >> 1) & 0xFFu); }
// Successes among the 8 before those.
int OlderSuccess(uint32_t records) { return std::popcount((records >> 9) & 0xFFu); }

}  // namespace

// An empty clock or null resolver is replaced by a default. The frequency limit is built from
// clock_, so the class must declare clock_ first: members are initialised in declaration order.
NetCheckLogic::NetCheckLogic(Clock clock, std::unique_ptr<DnsUtil> dns_util)
    : clock_(clock ? std::move(clock) : Clock([] { return GetTickCountMs(); })),
      frequency_limit_(1, kNetCheckLimitSpanMs, clock_),
      dns_util_(dns_util ? std::move(dns_util) : std::make_unique<DnsUtil>()) {
  QSCOPE_TRACE(kLevelInfo, kNetCheckLogicTag, "NetCheckLogic");
  fun_start_active_check_ = [](const sdt::CheckTargetList& longlink,
                               const sdt::CheckTargetList& shortlink, int mode, int timeout) {
    sdt::StartActiveCheck(longlink, shortlink, mode, timeout);
  };
}

NetCheckLogic::~NetCheckLogic() { QSCOPE_TRACE(kLevelInfo, kNetCheckLogicTag, "~NetCheckLogic"); }

void NetCheckLogic::UpdateLongLinkInfo(int continuous_fail_count, bool task_succ) {
  // The newest outcome sits in bit 0 and older ones move up: 1011 followed by a failure becomes
  // 10110. The fail count is only logged.
  longlink_taskstatus_records_ = (longlink_taskstatus_records_ << 1) | (task_succ ? 1u : 0u);
  qdebug(kNetCheckLogicTag)("longlink continuous_fail_count:%d, task_succ:%d, records:0x%08x",
                            continuous_fail_count, task_succ ? 1 : 0, longlink_taskstatus_records_);
  if (__ShouldNetCheck()) __StartNetCheck();
}

void NetCheckLogic::UpdateShortLinkInfo(int continuous_fail_count, bool task_succ) {
  shortlink_taskstatus_records_ = (shortlink_taskstatus_records_ << 1) | (task_succ ? 1u : 0u);
  qdebug(kNetCheckLogicTag)("shortlink continuous_fail_count:%d, task_succ:%d, records:0x%08x",
                            continuous_fail_count, task_succ ? 1 : 0,
                            shortlink_taskstatus_records_);
  if (__ShouldNetCheck()) __StartNetCheck();
}

// After a long run of successes, the 7th failure in a row is the first to qualify: the newest bit
// is left out, so the recent window holds 6 failures and 2 successes. At the 12th the older window
// is down to 5 successes and the link no longer qualifies.
bool NetCheckLogic::__ShouldNetCheck() {
  bool shortlink_should_check = false;
  int shortlink_recent = RecentSuccess(shortlink_taskstatus_records_);
  if (shortlink_recent <= kBadMaxSuccess) {
    qinfo(kNetCheckLogicTag)
        .TSF(
            "netcheck: shortlink succ_count: %_, is most recent %_ times. valid_record_taskcount: "
            "%_.",
            shortlink_recent, kRecordWindow, kValidRecordCount);
    // The older window tells a link that broke from one with no successes on record: an all-zero
    // history gives 0 here and asks for no check.
    int older = OlderSuccess(shortlink_taskstatus_records_);
    shortlink_should_check = older >= kGoodMinOlderSuccess;
    qinfo(kNetCheckLogicTag)
        .TSF(
            "netcheck: shortlink_shouldcheck=%_, shortlink succ_count=%_, in sub-recent %_ times. ",
            shortlink_should_check, older, kRecordWindow);
  }

  bool longlink_should_check = false;
  int longlink_recent = RecentSuccess(longlink_taskstatus_records_);
  if (longlink_recent <= kBadMaxSuccess) {
    qinfo(kNetCheckLogicTag)
        .TSF(
            "netcheck: longlink succ_count: %_, in most recent %_ times. valid_record_taskcount: "
            "%_.",
            longlink_recent, kRecordWindow, kValidRecordCount);
    int older = OlderSuccess(longlink_taskstatus_records_);
    longlink_should_check = older >= kGoodMinOlderSuccess;
    qinfo(kNetCheckLogicTag)
        .TSF(
            "netcheck: longlink_shouldcheck: %_, longlink succ_count: %_, in sub-recent %_ times. ",
            longlink_should_check, older, kRecordWindow);
  }

  bool should_check = false;
  if (shortlink_should_check || longlink_should_check) {
    uint64_t now = clock_();
    // If the clock reads earlier than the last check, elapsed counts as 0 and the check waits; a
    // plain unsigned subtraction would wrap to a huge value and pass.
    uint64_t elapsed = now >= last_netcheck_time_ ? now - last_netcheck_time_ : 0;
    // Pause of 5 minutes at count 0, 15 at count 1, 25 at count 2.
    uint64_t pause =
        static_cast<uint64_t>(sg_consecutive_netcheck_count) * kPauseStepMs + kBasePauseMs;
    if (elapsed < pause) {
      qinfo(kNetCheckLogicTag)
          .TSF("continous hit netcheck strategy, skip this. last_netcheck_time_=%_",
               last_netcheck_time_);
    } else {
      // Counted before the frequency limit is asked, so a check refused there still lengthens the
      // next pause.
      ++sg_consecutive_netcheck_count;
      should_check = true;
    }
  }

  // Both links healthy again: the pause starts from scratch.
  if (shortlink_recent >= kHealthyMinSuccess && longlink_recent >= kHealthyMinSuccess) {
    sg_consecutive_netcheck_count = 0;
  }

  if (should_check && !frequency_limit_.Check()) {
    qinfo(kNetCheckLogicTag) << "limit, wait!";
    should_check = false;
  }
  return should_check;
}

// Tries the resolver from GetNewDNS first and the one from GetDNS second. A lookup that succeeds
// with no addresses counts as failed, and an empty result tells the caller to skip the host.
std::vector<std::string> NetCheckLogic::Resolve(const std::string& host) {
  std::vector<std::string> ips;
  if (dns_util_->GetNewDNS().GetHostByName(host, ips, kDnsTimeoutMs) && !ips.empty()) return ips;
  ips.clear();
  if (dns_util_->GetDNS().GetHostByName(host, ips, kDnsTimeoutMs) && !ips.empty()) return ips;
  return {};
}

void NetCheckLogic::__StartNetCheck() {
  // Stamped before the early returns, so a run that finds no hosts or ports still starts a new
  // pause.
  last_netcheck_time_ = clock_();

  std::vector<std::string> longlink_hosts = NetSource::LongLinkHosts();
  if (longlink_hosts.empty()) {
    qerror(kNetCheckLogicTag) << "longlink host is empty.";
    return;
  }
  std::vector<uint16_t> longlink_ports;
  NetSource::LongLinkPorts(longlink_ports);
  if (longlink_ports.empty()) {
    qerror(kNetCheckLogicTag) << "longlink no port";
    return;
  }

  sdt::CheckTargetList longlink_check_items;
  for (const std::string& host : longlink_hosts) {
    std::vector<std::string> ips = Resolve(host);
    if (ips.empty()) {
      qerror(kNetCheckLogicTag).TSF("no dns ip for longlink host: %_", host);
      continue;
    }
    // The entry is created only once the host has resolved, so an unresolved host leaves no empty
    // list and the emptiness test at the end holds.
    std::vector<sdt::CheckTarget>& targets = longlink_check_items[host];
    // Pairs every port with every address: 2 ports and 3 addresses give 6 targets.
    for (uint16_t port : longlink_ports) {
      for (const std::string& ip : ips) targets.emplace_back(ip, port);
    }
  }

  std::vector<std::string> shortlink_hosts;
  RequestNetCheckHosts(shortlink_hosts);
  uint16_t shortlink_port = NetSource::ShortLinkPort();
  sdt::CheckTargetList shortlink_check_items;
  for (const std::string& host : shortlink_hosts) {
    std::vector<std::string> ips = Resolve(host);
    if (ips.empty()) {
      qerror(kNetCheckLogicTag).TSF("no dns ip for longlink host: %_", host);
      continue;
    }
    std::vector<sdt::CheckTarget>& targets = shortlink_check_items[host];
    for (const std::string& ip : ips) targets.emplace_back(ip, shortlink_port);
  }

  // Targets for one kind of link are enough to go ahead.
  if (longlink_check_items.empty() && shortlink_check_items.empty()) return;
  if (fun_start_active_check_) {
    fun_start_active_check_(longlink_check_items, shortlink_check_items, kActiveCheckMode,
                            kActiveCheckTimeout);
  }
}

}  // namespace core::stn
