/*
 * Fetches one URL for each short-link target entry it visits and records status code and duration.
 * __DoCheck walks the host keys and their entries, CheckOne builds the URL through CheckUrl and
 * sends the query, and the time spent is charged to the request's budget. The default host is
 * shared by all checkers of the process and guarded by a mutex.
 */
#include "core/sdt/src/activecheck/httpchecker.h"

#include <mutex>

#include "core/comm/network/netinfo_util.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/sdt/src/checkimpl/httpquery.h"

namespace core::sdt {
namespace {

constexpr char kHttpcheckerTag[] = "core::sdt";
constexpr int kHttpcheckerDefaultTimeoutMs = 5000;

struct DefaultHost {
  std::mutex mutex;
  std::string host = "example.com";
};

DefaultHost& GetDefaultHost() {
  static auto* host = new DefaultHost;
  return *host;
}

}  // namespace

HttpChecker::HttpChecker() { QSCOPE_TRACE(kLevelVerbose, kHttpcheckerTag, "HttpChecker"); }

HttpChecker::~HttpChecker() { QSCOPE_TRACE(kLevelVerbose, kHttpcheckerTag, "~HttpChecker"); }

bool HttpChecker::StartDoCheck(CheckRequest& request) {
  QSCOPE_TRACE(kLevelInfo, kHttpcheckerTag, "StartDoCheck");
  return BaseChecker::StartDoCheck(request);
}

bool HttpChecker::CancelDoCheck() {
  QSCOPE_TRACE(kLevelInfo, kHttpcheckerTag, "CancelDoCheck");
  return BaseChecker::CancelDoCheck();
}

void HttpChecker::SetDefaultCheckHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(GetDefaultHost().mutex);
  GetDefaultHost().host = host;
}

std::string HttpChecker::DefaultCheckHost() {
  std::lock_guard<std::mutex> lock(GetDefaultHost().mutex);
  return GetDefaultHost().host;
}

std::string HttpChecker::CheckUrl(const std::string& host_key, const std::string& path) {
  std::string url = (host_key.empty() ? DefaultCheckHost() : host_key) + path;
  // A key that already starts with the scheme is kept as it is, so the prefix is not doubled.
  if (url.compare(0, 7, "http://") != 0) url = "http://" + url;
  return url;
}

void HttpChecker::__DoCheck(CheckRequest& request) {
  QSCOPE_TRACE(kLevelInfo, kHttpcheckerTag, "__DoCheck");
  for (const auto& [host, targets] : request.shortlink_targets_) {
    for (const CheckTarget& target : targets) {
      // Once the budget is spent, each remaining key that has entries still gets one request, with
      // a timeout of 0.
      if (!CheckOne(request, host, target)) break;  // on with the next host key
    }
  }
}

bool HttpChecker::CheckOne(CheckRequest& request, const std::string& host,
                           const CheckTarget& target) {
  CheckResult result;
  result.type = kTypeHttp;
  result.network_type = getNetInfo();
  // Address and port are only reported; the query gets nothing but the URL, so entries under one
  // key fetch the same one.
  result.ip = target.address;
  result.port = target.port;
  result.url = CheckUrl(host, request.http_check_path_);
  int timeout = request.total_timeout_ == kUnlimitedTimeout ? kHttpcheckerDefaultTimeoutMs
                                                            : request.total_timeout_;
  std::string errmsg;
  uint64_t start = GetTickCountMs();
  int ret = SendHttpQuery(result.url, result.status_code, errmsg, timeout);
  uint64_t elapsed = TickCountElapsed(start);
  result.rtt_ms = elapsed;
  qinfo(kHttpcheckerTag).TSF("http check, host: %_, ret: %_", result.url, result.status_code);
  request.results_.push_back(result);
  // The query's return value decides the status here, not the HTTP status code, and the last
  // request overwrites earlier ones.
  request.check_status_ = ret < 0 ? 1 : 0;
  if (ChargeBudget(request, elapsed)) {
    qinfo(kHttpcheckerTag).TSF("http check, host: %_, timeout.", host);
    return false;
  }
  return true;
}

}  // namespace core::sdt
