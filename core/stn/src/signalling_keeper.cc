#include "core/stn/src/signalling_keeper.h"

#include <utility>

#include "core/comm/thread/lock.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/stn/src/longlink.h"
#include "core/stn/src/longlink_packer.h"

namespace core::stn {

namespace {

constexpr char kSignallingKeeperTag[] = "core::stn";

// Set from the caller's thread, read by every keeper's threads.
std::atomic<uint32_t> g_period{SignallingKeeper::kDefaultPeriodMs};
std::atomic<uint32_t> g_keep_time{SignallingKeeper::kDefaultKeepTimeMs};

}  // namespace

void SignallingKeeper::SetStrategy(uint32_t period, uint32_t keep_time) {
  qinfo(kSignallingKeeperTag).TSF("signal keeper period:%0, keepTime:%1", period, keep_time);
  if (period == 0 || keep_time == 0) {
    if (period == 0) QASSERT_TEXT("_period > 0");
    if (keep_time == 0) QASSERT_TEXT("_keep_time > 0");
    qerror(kSignallingKeeperTag) << "wrong strategy";
    return;
  }
  g_period = period;
  g_keep_time = keep_time;
}

SignallingKeeper::SignallingKeeper(const LongLink& longlink,
                                   MessageQueue::MessageQueue_t messagequeue_id, bool use_udp,
                                   Clock clock)
    : msgreg_(MessageQueue::InstallAsyncHandler(messagequeue_id)),
      clock_(std::move(clock)),
      longlink_(longlink),
      udp_client_(std::make_unique<UdpClient>("", 0, this)),
      use_udp_(use_udp) {
  if (!clock_) clock_ = [] { return GetTickCountMs(); };
  qinfo(kSignallingKeeperTag)
      .TSF("SignallingKeeper messagequeue_id=%_, handler:(%_,%_)", messagequeue_id,
           msgreg_.Get().queue, msgreg_.Get().seq);
}

SignallingKeeper::~SignallingKeeper() {
  Stop();
  // No delayed send may reach the client once it is going away; a traffic
  // report from its worker can no longer post to an uninstalled handler.
  msgreg_.CancelAndWait();
  udp_client_.reset();
}

void SignallingKeeper::OnError(UdpClient*, int) {}

void SignallingKeeper::OnDataReceived(UdpClient*, const void*, size_t) {}

void SignallingKeeper::OnDataSent(UdpClient*) { OnNetWorkDataChanged("", 0, 0); }

void SignallingKeeper::Keep() {
  qinfo(kSignallingKeeperTag)
      .TSF("start signalling, period:%0, keepTime:%1, use udp:%2, keeping_:%3", g_period.load(),
           g_keep_time.load(), use_udp_, keeping_.load());
  last_touch_time_ = clock_();
  if (!keeping_) {
    // Set first: the datagram's completion report may come before the send
    // returns, and it must find the keeper active to schedule the next one.
    keeping_ = true;
    __SendSignallingBuffer();
  }
}

void SignallingKeeper::Stop() {
  qinfo(kSignallingKeeperTag) << "stop signalling";
  if (!keeping_) return;
  keeping_ = false;
  ScopedLock lock(postid_mutex_);
  if (postid_ != MessageQueue::NullPost) {
    MessageQueue::CancelMessage(postid_);
    postid_ = MessageQueue::NullPost;
  }
}

void SignallingKeeper::OnNetWorkDataChanged(const char*, ssize_t, ssize_t) {
  if (!keeping_) return;

  const uint64_t now = clock_();
  const uint64_t last_touch = last_touch_time_;
  if (now < last_touch) QASSERT_TEXT("now >= last_touch_time_");
  if (now < last_touch || now - last_touch > g_keep_time) {
    keeping_ = false;
    return;
  }

  ScopedLock lock(postid_mutex_);
  // Stop may have run since the check above; it must stay stopped.
  if (!keeping_) return;
  if (postid_ != MessageQueue::NullPost) MessageQueue::CancelMessage(postid_);
  postid_ = MessageQueue::PostMessage(
      msgreg_.Get(),
      MessageQueue::Message(
          0, std::make_shared<MessageQueue::AsyncInvokeFunction>([this] { __OnTimeOut(); })),
      MessageQueue::MessageTiming(g_period.load()));
}

void SignallingKeeper::__OnTimeOut() {
  qdebug(kSignallingKeeperTag).TSF("sent signalling, period:%0", g_period.load());
  __SendSignallingBuffer();
}

void SignallingKeeper::__SendSignallingBuffer() {
  if (!use_udp_) {
    if (fun_send_signalling_buffer_) {
      fun_send_signalling_buffer_(AutoBuffer(), AutoBuffer(), longlink_signal_cmd());
    }
    return;
  }

  ConnectProfile profile = longlink_.Profile();
  if (udp_client_->HasBufferToSend()) return;

  // A reconnect may change the IP, the port or both; follow any of them.
  if (!profile.ip.empty() && profile.port != 0 && (profile.ip != ip_ || profile.port != port_)) {
    ip_ = profile.ip;
    port_ = profile.port;
  }
  if (ip_.empty() || port_ == 0) return;

  udp_client_->SetIpPort(ip_, static_cast<int>(port_));
  AutoBuffer body;
  AutoBuffer extension;
  AutoBuffer packed;
  longlink_pack(longlink_signal_cmd(), 0, body, extension, packed, nullptr);
  udp_client_->SendAsync(packed.Ptr(), packed.Length());
}

}  // namespace core::stn
