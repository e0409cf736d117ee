/*
 * Runs a batch of network checks on one worker thread. StartCheck fills the request and the
 * checker list under checking_mutex_ and starts the thread; __RunOn then takes the checkers in
 * list order over the shared check_request_, delivers the results and resets. The worker does not
 * take the mutex: is_checking_ keeps another StartCheck away from the shared state until the
 * reset.
 */
#include "core/sdt/src/sdt_core.h"

#include <functional>

#include "core/comm/thread/lock.h"
#include "core/log/qlogger.h"
#include "core/sdt/sdt_logic.h"
#include "core/sdt/src/activecheck/dnschecker.h"
#include "core/sdt/src/activecheck/httpchecker.h"
#include "core/sdt/src/activecheck/pingchecker.h"
#include "core/sdt/src/activecheck/tcpchecker.h"

namespace core::sdt {
namespace {

constexpr char kSdtCoreTag[] = "core::sdt";

// Starts at 1 because StartCheck returns 0 for a refused request. It is atomic because engines
// share it, while checking_mutex_ belongs to a single engine.
std::atomic<uint64_t> g_next_run_id{1};

}  // namespace

SdtCore::SdtCore() : thread_(std::bind(&SdtCore::__RunOn, this)), checking_mutex_(false) {
  QSCOPE_TRACE(kLevelInfo, kSdtCoreTag, "SdtCore");
}

SdtCore::~SdtCore() {
  QSCOPE_TRACE(kLevelInfo, kSdtCoreTag, "~SdtCore");
  // Set before the join, so that the worker stops at the next checker instead of going through the
  // rest of the list.
  cancel_ = true;
  if (thread_.isruning()) {
    CancelAndWait();
  } else {
    __Reset();
  }
}

uint64_t SdtCore::StartCheck(const CheckTargetList& longlink, const CheckTargetList& shortlink,
                             int mode, int timeout, const CheckOptions& options) {
  QSCOPE_TRACE(kLevelInfo, kSdtCoreTag, "StartCheck");
  ScopedLock lock(checking_mutex_);
  if (is_checking_) return 0;
  // The last run's worker may be past its reset but not yet gone: it only
  // returns from here on, so wait for it rather than lose this request.
  if (thread_.isruning()) thread_.join();
  __InitCheckReq(longlink, shortlink, mode, timeout, options);
  // Copied before the start, because from then on the worker uses check_request_ without the lock.
  uint64_t run_id = check_request_.run_id_;
  if (thread_.start() != 0) {
    qerror(kSdtCoreTag) << "start check thread failed";
    // Without a worker __RunOn never resets, and is_checking_ left true would refuse every later
    // request.
    __Reset();
    return 0;
  }
  return run_id;
}

// Waits by joining; the flag that ends a run between checkers is set by the destructor before it
// calls here.
void SdtCore::CancelAndWait() {
  QSCOPE_TRACE(kLevelInfo, kSdtCoreTag, "CancelAndWait");
  thread_.join();
}

void SdtCore::__InitCheckReq(const CheckTargetList& longlink, const CheckTargetList& shortlink,
                             int mode, int timeout, const CheckOptions& options) {
  QSCOPE_TRACE(kLevelVerbose, kSdtCoreTag, "__InitCheckReq");
  is_checking_ = true;
  check_request_.Reset();
  check_request_.run_id_ = g_next_run_id++;
  check_request_.longlink_targets_ = longlink;
  check_request_.mode_ = mode;
  check_request_.total_timeout_ = timeout;
  check_request_.http_check_path_ = options.http_check_path;
  check_request_.tcp_keepalive_ = options.tcp_keepalive;
  // The mode is a set of bits, and the order of these tests fixes the order of the run: kCheckTcp
  // with kCheckHttp gives HTTP first, then TCP.
  if (mode & kCheckPingAndDns) {
    check_list_.push_back(std::make_unique<PingChecker>());
    check_list_.push_back(std::make_unique<DnsChecker>());
  }
  if (mode & kCheckHttp) {
    check_request_.shortlink_targets_ = shortlink;
    check_list_.push_back(std::make_unique<HttpChecker>());
  }
  if (mode & kCheckTcp) check_list_.push_back(std::make_unique<TcpChecker>());
}

void SdtCore::__RunOn() {
  QSCOPE_TRACE(kLevelInfo, kSdtCoreTag, "__RunOn");
  for (auto& checker : check_list_) {
    // Tested only between checkers, so one already started is not interrupted. Leaving the loop
    // early still delivers what the finished checkers produced.
    if (cancel_ || check_request_.check_status_ == 1) break;
    checker->StartDoCheck(check_request_);
  }
  qinfo(kSdtCoreTag)
      .TSF("all checkers end! cancel_=%_, check_request_.check_status_=%_, check_list__size=%_",
           cancel_.load(), check_request_.check_status_, check_list_.size());
  __DumpCheckResult();
  __Reset();
}

void SdtCore::__DumpCheckResult() {
  // Taken by reference, so the run id is stored in the results that are delivered below.
  for (CheckResult& r : check_request_.results_) {
    r.run_id = check_request_.run_id_;
    switch (r.type) {
      case kTypePing:
        qinfo(kSdtCoreTag)
            .TSF("ping check result, error_code:%_, ip:%_, network_type:%_, loss_rate:%_, rtt:%_",
                 r.error_code, r.ip, r.network_type, r.loss_rate, r.rtt);
        break;
      case kTypeDns:
        qinfo(kSdtCoreTag)
            .TSF("dns check result, error_code:%_, domain_name:%_, network_type:%_, ip1:%_, rtt:%_",
                 r.error_code, r.domain_name, r.network_type, r.ip1, r.rtt_ms);
        break;
      case kTypeTcp:
        qinfo(kSdtCoreTag)
            .TSF("tcp check result, error_code:%_, ip:%_, port:%_, network_type:%_, rtt:%_",
                 r.error_code, r.ip, r.port, r.network_type, r.rtt_ms);
        break;
      case kTypeHttp:
        qinfo(kSdtCoreTag)
            .TSF(
                "http check result, status_code:%_, url:%_, ip:%_, port:%_, network_type:%_, "
                "rtt:%_",
                r.status_code, r.url, r.ip, r.port, r.network_type, r.rtt_ms);
        break;
      default:
        break;
    }
  }
  DeliverCheckResults(check_request_.run_id_, check_request_.results_);
}

void SdtCore::__Reset() {
  QSCOPE_TRACE(kLevelInfo, kSdtCoreTag, "__Reset");
  // The flag drops last, so a StartCheck that sees it false finds the old list cleared and the
  // results already delivered.
  check_list_.clear();
  is_checking_ = false;
}

}  // namespace core::sdt
