/*
 * Probes in the background whether the long-link host can be reached again through a resolved
 * address. Activity changes are moved to the message queue, where a periodic message runs __Check;
 * it starts at most one check thread, which resolves the host, picks an address and waits in a
 * select. Only the queue side writes host_ and starts the thread. To end a check, stop_ is set
 * before the breaker is used, and the thread is joined before the members it uses go.
 */
#include "core/stn/src/netsource_timercheck.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/baseevent/active_logic.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/stn/src/longlink.h"
#include "core/stn/src/longlink_speed_test.h"
#include "core/stn/src/net_source.h"
#include "core/stn/stn_callback.h"

namespace core::stn {

namespace {

constexpr char kNetsourceTimercheckTag[] = "core::stn";
constexpr uint64_t kLimitCount = 30;
// The limiter gets 30 per 3,600,000 ms. The default period of 150,000 ms gives 24 ticks in that
// span, so only a shorter period can reach the limit.
constexpr uint64_t kLimitSpanMs = 60 * 60 * 1000;
constexpr int64_t kTimercheckDnsTimeoutMs = 2000;
constexpr int kProbeWaitMs = 10000;
// Waits that fail in a row before the probe gives up.
constexpr int kMaxFailedWaits = 10;

DNS::ResolveFunction HostResolve(const NetSourceTimerCheck::Options& options) {
  // Given resolvers are taken as they are: with just system_resolve set, the empty host_resolve is
  // returned and GetHostIPs is not mixed in.
  if (options.host_resolve || options.system_resolve) return options.host_resolve;
  // Read at call time: the entry table may be filled after this object exists.
  return [](const std::string& host) { return GetHostIPs(host); };
}

}  // namespace

NetSourceTimerCheck::NetSourceTimerCheck(NetSource* net_source, ActiveLogic& active_logic,
                                         const LongLink& longlink,
                                         MessageQueue::MessageQueue_t messagequeue_id)
    : NetSourceTimerCheck(net_source, active_logic, longlink, messagequeue_id, Options()) {}

// Members are initialised in declaration order, so breaker_ exists before seletor_ is built on it.
// The thread object gets its callable here but is first started by __Check, once host_ is set.
NetSourceTimerCheck::NetSourceTimerCheck(NetSource* net_source, ActiveLogic& active_logic,
                                         const LongLink& longlink,
                                         MessageQueue::MessageQueue_t messagequeue_id,
                                         const Options& options)
    : period_ms_(options.period_ms),
      thread_([this] { __Run(host_); }),
      seletor_(breaker_),
      net_source_(net_source),
      longlink_(longlink),
      frequency_limit_(kLimitCount, kLimitSpanMs),
      asyncreg_(MessageQueue::InstallAsyncHandler(messagequeue_id)),
      dns_util_(HostResolve(options), options.system_resolve) {
  if (!breaker_.IsCreated()) {
    QASSERT_TEXT2("breaker_.IsCreateSuc()", "%s", "create breaker fail");
  }
  qinfo(kNetsourceTimercheckTag).TSF("handler:(%_,%_)", asyncreg_.Get().queue, asyncreg_.Get().seq);
  // Connected before IsActive is read, so an activation in between is not missed; if both ask for
  // a start, the second finds asyncpost_ set and returns.
  active_connection_ =
      active_logic.SignalActive.connect([this](bool is_active) { __OnActivityChanged(is_active); });
  if (active_logic.IsActive()) __StartCheck();
}

NetSourceTimerCheck::~NetSourceTimerCheck() {
  // Nothing may start a new check thread from here on.
  active_connection_.disconnect();
  asyncreg_.CancelAndWait();

  if (thread_.isruning()) {
    // The thread tests stop_ between its steps, the break wakes its select and the cancel ends a
    // lookup. stop_ goes first, so a thread woken by either one sees it.
    stop_ = true;
    __BreakCheckThread();
    dns_util_.Cancel();
    // Always joined: the thread uses the breaker, the select, the resolvers
    // and the address book. A lost break only makes it end at its next wait.
    thread_.join();
  }
}

void NetSourceTimerCheck::CancelConnect() {
  if (MessageQueue::CurrentThreadMessageQueue() != asyncreg_.Get().queue) {
    MessageQueue::AsyncInvoke([this] { CancelConnect(); }, asyncreg_.Get());
    return;
  }
  QSCOPE_TRACE(kLevelDebug, kNetsourceTimercheckTag, "CancelConnect");
  // stop_ stays false, since just this probe is to end and later ticks may start another.
  if (thread_.isruning()) __BreakCheckThread();
}

void NetSourceTimerCheck::__OnActivityChanged(bool is_active) {
  // Handed to the queue so that whoever raises the signal does not wait for the join in
  // __StopCheck.
  MessageQueue::AsyncInvoke(
      [this, is_active] {
        qdebug(kNetsourceTimercheckTag).TSF("_is_active:%0", is_active);
        if (is_active) {
          __StartCheck();
        } else {
          __StopCheck();
        }
      },
      asyncreg_.Get());
}

bool NetSourceTimerCheck::__BreakCheckThread() {
  if (breaker_.Break()) return true;
  qerror(kNetsourceTimercheckTag) << "write into pipe error";
  return false;
}

void NetSourceTimerCheck::__StartCheck() {
  if (MessageQueue::CurrentThreadMessageQueue() != asyncreg_.Get().queue) {
    MessageQueue::AsyncInvoke([this] { __StartCheck(); }, asyncreg_.Get());
    return;
  }
  QSCOPE_TRACE(kLevelDebug, kNetsourceTimercheckTag, "__StartCheck");
  // A set asyncpost_ means the schedule exists; posting again would run two periodic messages.
  if (asyncpost_ != MessageQueue::NullPost) return;
  asyncpost_ = MessageQueue::PostMessage(
      asyncreg_.Get(),
      MessageQueue::Message(
          0, std::make_shared<MessageQueue::AsyncInvokeFunction>([this] { __Check(); })),
      MessageQueue::MessageTiming(period_ms_, period_ms_));
}

void NetSourceTimerCheck::__StopCheck() {
  if (MessageQueue::CurrentThreadMessageQueue() != asyncreg_.Get().queue) {
    MessageQueue::AsyncInvoke([this] { __StopCheck(); }, asyncreg_.Get());
    return;
  }
  QSCOPE_TRACE(kLevelDebug, kNetsourceTimercheckTag, "__StopCheck");
  if (asyncpost_ == MessageQueue::NullPost || !thread_.isruning()) return;

  stop_ = true;
  if (!__BreakCheckThread()) {
    stop_ = false;
    return;
  }
  thread_.join();
  MessageQueue::CancelMessage(asyncreg_.Get());
  asyncpost_ = MessageQueue::NullPost;
}

void NetSourceTimerCheck::__Check() {
  ConnectProfile profile = longlink_.Profile();
  // Connections through DNS-learnt or debug IPs need no second look.
  if (profile.ip_source < kIPSourceProxy) return;
  // A tick during an unfinished check does nothing: host_ must not change while the thread reads
  // it through a reference. Such ticks also never reach the frequency limiter.
  if (thread_.isruning()) return;

  if (!frequency_limit_.Check()) {
    qwarn(kNetsourceTimercheckTag) << "frequency limit";
    return;
  }
  if (!breaker_.IsCreated() && !breaker_.ReCreate()) {
    QASSERT_TEXT2("false", "%s", "break error!");
    return;
  }

  host_ = profile.host;
  stop_ = false;
  qdebug(kNetsourceTimercheckTag).TSF("current host:%0", host_);
  thread_.start();
}

void NetSourceTimerCheck::__Run(const std::string& host) {
  // Drains breaks meant for an earlier probe, which would end the first select at once.
  breaker_.Clear();
  if (stop_) return;
  if (!__TryConnnect(host)) return;
  if (!fun_time_check_suc_) {
    QASSERT_TEXT("fun_time_check_suc_");
    return;
  }
  fun_time_check_suc_();
}

bool NetSourceTimerCheck::__TryConnnect(const std::string& host) {
  std::vector<std::string> ips;
  dns_util_.GetNewDNS().GetHostByName(host, ips, kTimercheckDnsTimeoutMs);
  if (ips.empty() && !stop_) dns_util_.GetDNS().GetHostByName(host, ips, kTimercheckDnsTimeoutMs);
  if (ips.empty() || stop_) return false;

  // If the host still resolves to the address in use, the link is already on an IP that DNS names,
  // and a probe would gain nothing.
  const std::string current_ip = longlink_.Profile().ip;
  for (const std::string& ip : ips) {
    if (ip == current_ip) return false;
  }

  std::vector<uint16_t> ports;
  NetSource::LongLinkPorts(ports);
  if (ports.empty()) {
    qerror(kNetsourceTimercheckTag) << "get ports empty!";
    return false;
  }

  // A generator of our own: reseeding the C library's would disturb its other users.
  std::minstd_rand random(static_cast<std::minstd_rand::result_type>(GetTickCountMs()));
  // One pair per check, with IP and port drawn separately: three IPs and two ports give six
  // possible pairs. The empty checks above keep both divisors above zero.
  const std::string& ip = ips[random() % ips.size()];
  const uint16_t port = ports[random() % ports.size()];

  LongLinkSpeedTestItem item(ip, port);
  int failed_waits = 0;
  while (!stop_) {
    seletor_.PreSelect();
    item.HandleSetFD(seletor_);
    const int ret = seletor_.Select(kProbeWaitMs);
    if (ret == 0) {
      qerror(kNetsourceTimercheckTag) << "time out";
      break;
    }
    // An error alone does not end the probe: ten in a row do, and a wait that reports ready
    // descriptors resets the count.
    if (ret < 0) {
      qerror(kNetsourceTimercheckTag)
          .TSF("select errror, ret:%0, strerror(errno):%1", ret, strerror(seletor_.Errno()));
      if (++failed_waits >= kMaxFailedWaits) break;
    } else {
      failed_waits = 0;
    }
    if (seletor_.IsBreakerError()) {
      qerror(kNetsourceTimercheckTag) << "pipe exception";
      break;
    }
    if (seletor_.IsBreak()) {
      qwarn(kNetsourceTimercheckTag) << "FD_ISSET(pipe_[0], &readfd)";
      break;
    }
    item.HandleFDISSet(seletor_);
    if (item.GetState() == kProbeSucceeded || item.GetState() == kProbeFailed) break;
  }

  item.CloseSocket();
  const bool success = item.GetState() == kProbeSucceeded;
  // The ban is lifted before __Run calls fun_time_check_suc_, so a reconnect made from there can
  // already use the IP.
  if (success) net_source_->UnbanIP(item.GetIP());
  return success;
}

}  // namespace core::stn
