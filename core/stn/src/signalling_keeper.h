// Keeps signalling traffic going to the IM server for a while after the
// application asks for it: a small UDP datagram to the long link's current
// address one period after every traffic report, until a report comes later
// than the keep time after the last Keep. Keep, Stop and the delayed sends run
// on the given queue; traffic reports come from any thread, among them the
// UDP worker after each datagram.
#ifndef CORE_STN_SRC_SIGNALLING_KEEPER_H_
#define CORE_STN_SRC_SIGNALLING_KEEPER_H_

#include <sys/types.h>

#include <atomic>
#include <boost/function.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/comm/autobuffer.h"
#include "core/comm/messagequeue/handler_registrar.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/socket/udpclient.h"
#include "core/comm/thread/mutex.h"

namespace core::stn {

class LongLink;

class SignallingKeeper : public IAsyncUdpClientEvent {
 public:
  // Monotonic milliseconds; the tick clock unless a test injects its own.
  using Clock = std::function<uint64_t()>;

  static constexpr uint32_t kDefaultPeriodMs = 5000;
  static constexpr uint32_t kDefaultKeepTimeMs = 20000;

  // Process-wide; both values must be non-zero, otherwise the old ones stay.
  static void SetStrategy(uint32_t period, uint32_t keep_time);

  SignallingKeeper(const LongLink& longlink, MessageQueue::MessageQueue_t messagequeue_id,
                   bool use_udp = true, Clock clock = nullptr);
  ~SignallingKeeper() override;

  SignallingKeeper(const SignallingKeeper&) = delete;
  SignallingKeeper& operator=(const SignallingKeeper&) = delete;

  void OnError(UdpClient* client, int errcode) override;
  void OnDataReceived(UdpClient* client, const void* buf, size_t len) override;
  void OnDataSent(UdpClient* client) override;

  // On the queue's thread.
  void Keep();
  void Stop();

  // A traffic report; any thread. The figures are not looked at.
  void OnNetWorkDataChanged(const char* tag, ssize_t sent, ssize_t received);

  // Sends in place of the UDP client when use_udp is false (body, extension,
  // command id).
  boost::function<bool(const AutoBuffer&, const AutoBuffer&, uint32_t)> fun_send_signalling_buffer_;

 private:
  void __SendSignallingBuffer();
  void __OnTimeOut();

  MessageQueue::HandlerRegistrar msgreg_;
  Clock clock_;
  std::atomic<uint64_t> last_touch_time_{0};
  std::atomic<bool> keeping_{false};
  Mutex postid_mutex_;  // the pending post is replaced from several threads
  MessageQueue::MessagePost_t postid_;
  const LongLink& longlink_;
  // Only touched on the queue's thread.
  std::string ip_;
  unsigned int port_ = 0;
  std::unique_ptr<UdpClient> udp_client_;
  bool use_udp_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_SIGNALLING_KEEPER_H_
