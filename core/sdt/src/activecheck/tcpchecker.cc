/*
 * Checks long-link targets one at a time: resolves the address, connects over TCP and, if the
 * request wants it, exchanges one keep-alive message. StartDoCheck and CancelDoCheck add a trace
 * and leave the rest to BaseChecker, while __DoCheck walks the host keys and hands each target to
 * CheckOne. The request carries the shared state: CheckOne takes its time-out from the remaining
 * budget, appends one result, updates the check status and charges the time spent. Its return
 * value tells the walk whether to go on with the same key.
 */
#include "core/sdt/src/activecheck/tcpchecker.h"

#include <arpa/inet.h>

#include "core/comm/autobuffer.h"
#include "core/comm/network/netinfo_util.h"
#include "core/comm/socket/socket_address.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/sdt/src/checkimpl/dnsquery.h"
#include "core/sdt/src/checkimpl/longlink_keepalive.h"
#include "core/sdt/src/checkimpl/tcpquery.h"
#include "core/sdt/src/tools/netchecker_socketutils.h"

namespace core::sdt {
namespace {

constexpr char kTcpcheckerTag[] = "core::sdt";
constexpr int kTcpcheckerDefaultTimeoutMs = 5000;
constexpr size_t kReceiveSize = 65536;
// Shared by failures to resolve, connect, send and receive; the log line tells them apart, the
// code does not.
constexpr int kFailed = -3;
constexpr int kNotKeepAliveAnswer = -9;

}  // namespace

TcpChecker::TcpChecker() { QSCOPE_TRACE(kLevelVerbose, kTcpcheckerTag, "TcpChecker"); }

TcpChecker::~TcpChecker() { QSCOPE_TRACE(kLevelVerbose, kTcpcheckerTag, "~TcpChecker"); }

bool TcpChecker::StartDoCheck(CheckRequest& request) {
  QSCOPE_TRACE(kLevelInfo, kTcpcheckerTag, "StartDoCheck");
  return BaseChecker::StartDoCheck(request);
}

bool TcpChecker::CancelDoCheck() {
  QSCOPE_TRACE(kLevelInfo, kTcpcheckerTag, "CancelDoCheck");
  return BaseChecker::CancelDoCheck();
}

void TcpChecker::__DoCheck(CheckRequest& request) {
  QSCOPE_TRACE(kLevelInfo, kTcpcheckerTag, "__DoCheck");
  for (const auto& [host, targets] : request.longlink_targets_) {
    for (const CheckTarget& target : targets) {
      // The break leaves the inner loop alone, so the first target of a later key is still tried
      // on whatever budget is left.
      if (!CheckOne(request, host, target)) break;  // on with the next host key
    }
  }
}

bool TcpChecker::ResolveTarget(const std::string& address, int timeout_ms, std::string* ip) {
  // An address is taken as it is (an IPv6 one then fails to connect, as the
  // check is IPv4 only); a host name is asked of the module's DNS client,
  // as the HTTP check does, and its first address is checked.
  if (socket_address(address.c_str(), 0).valid()) {
    *ip = address;
    return true;
  }
  socket_ip_list ips;
  // An empty address is refused here, before any lookup. A return of 0 promises at least one
  // address, which makes reading addresses[0] below valid.
  if (address.empty() || socket_gethostbyname(address.c_str(), &ips, timeout_ms) != 0) {
    return false;
  }
  char text[INET_ADDRSTRLEN] = {0};
  if (inet_ntop(AF_INET, &ips.addresses[0], text, sizeof(text)) == nullptr) return false;
  *ip = text;
  return true;
}

bool TcpChecker::CheckOne(CheckRequest& request, const std::string& host,
                          const CheckTarget& target) {
  CheckResult result;
  result.type = kTypeTcp;
  // The result keeps the target as it was given: for a host name this stays the name, not the
  // address it resolved to.
  result.ip = target.address;
  result.port = target.port;
  result.network_type = getNetInfo();
  int timeout = request.total_timeout_ == kUnlimitedTimeout ? kTcpcheckerDefaultTimeoutMs
                                                            : request.total_timeout_;
  qinfo(kTcpcheckerTag)
      .TSF("tcp check ip: %0, port: %1, timeout: %2", target.address, target.port, timeout);

  // The clock starts before the lookup, so resolving counts in the round-trip time, in the
  // receive's share of the time-out and in the charge to the budget.
  uint64_t start = GetTickCountMs();
  bool status_known = true;
  std::string ip;
  if (!ResolveTarget(target.address, timeout, &ip)) {
    result.error_code = kFailed;
    qerror(kTcpcheckerTag).TSF("tcp check get DNS error, host: %0", target.address);
  } else {
    // The connection has the check's time-out: a silent address would
    // otherwise hold the run for the system's whole connect time-out.
    TcpQuery query(ip, target.port, timeout);
    LongLinkKeepAlive keepalive = GetLongLinkKeepAlive();
    // Without a wish for keep-alive, or with an incomplete set of hooks, the connection alone
    // decides the outcome.
    if (!request.tcp_keepalive_ || !keepalive.complete()) {
      if (query.status() == TcpQuery::kConnected) {
        result.rtt_ms = TickCountElapsed(start);
      } else {
        result.error_code = kFailed;
        qerror(kTcpcheckerTag) << "tcp connect error.";
      }
    } else {
      AutoBuffer body;
      AutoBuffer extension;
      AutoBuffer packed(128);
      keepalive.request_body(body, extension);
      // 0xFFFFFFFF is the task id of the request; is_answer below is given the same value, so the
      // two must change together.
      keepalive.pack(keepalive.cmd_id(), 0xFFFFFFFFu, body, extension, packed);
      if (query.tcp_send(packed.Ptr(), packed.Length(), timeout) < 0) {
        result.error_code = kFailed;
        qerror(kTcpcheckerTag) << "tcp send nooping data error.";
      } else {
        qinfo(kTcpcheckerTag) << "tcp check send nooping data success.";
        AutoBuffer received(kReceiveSize);
        // The receive gets what the earlier steps left over: with a time-out of 400 ms and 30 ms
        // spent on resolving, connecting and sending, it may wait 370 ms. With nothing left it is
        // skipped.
        int64_t left = timeout - static_cast<int64_t>(TickCountElapsed(start));
        int ret = left > 0 ? query.tcp_receive(received, kReceiveSize, static_cast<int>(left))
                           : static_cast<int>(kStepTimeout);
        uint64_t end = GetTickCountMs();
        if (ret < 0) {
          result.error_code = kFailed;
          qerror(kTcpcheckerTag) << "tcp recv nooping data error.";
          status_known = false;  // a silent answer says nothing new of the link
        } else {
          // Set before the answer is judged, so a result with error -9 carries a round-trip time
          // as well.
          result.rtt_ms = end - start;
          uint32_t cmdid = 0;
          uint32_t seq = 0;
          size_t package_len = 0;
          AutoBuffer answer_body;
          AutoBuffer answer_extension;
          // Both tests must pass: the bytes have to unpack as a package, and that package has to
          // answer this request. No more data is read when either fails.
          if (keepalive.unpack(received, cmdid, seq, package_len, answer_body, answer_extension) ==
                  0 &&
              keepalive.is_answer(0xFFFFFFFFu, cmdid, seq, answer_body, answer_extension)) {
            keepalive.answer_body(answer_body, answer_extension);
          } else {
            result.error_code = kNotKeepAliveAnswer;
          }
        }
      }
    }
  }
  uint64_t elapsed = TickCountElapsed(start);
  request.results_.push_back(result);
  // The latest target with a known outcome wins: a success after a failure sets the status back to
  // 0. After a failed receive the result says -3 while the status keeps its earlier value.
  if (status_known) request.check_status_ = result.error_code != 0 ? 1 : 0;
  // Every millisecond spent counts, failed connections included.
  if (ChargeBudget(request, elapsed)) {
    qinfo(kTcpcheckerTag).TSF("tcp check, host: %0, timeout.", host);
    return false;
  }
  return true;
}

}  // namespace core::sdt
