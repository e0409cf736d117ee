// One attempt of one task as one HTTP request on a TCP connection of its own.
// The link works alone on its worker thread "core::stn::shortlink": it picks
// the addresses, races the connects (through a proxy when the application
// has one), sends the request the IM protocol's packer builds, reads and
// parses the answer and reports through the callbacks of ShortLinkInterface.
// It never retries; its owner stops it by destroying it, which wakes and
// joins the worker.
#ifndef CORE_STN_SRC_SHORTLINK_H_
#define CORE_STN_SRC_SHORTLINK_H_

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/comm/autobuffer.h"
#include "core/comm/messagequeue/handler_registrar.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/socket/unix_socket.h"
#include "core/comm/thread/mutex.h"
#include "core/comm/thread/thread.h"
#include "core/comm/unix/socket/socketbreaker.h"
#include "core/stn/src/connect_profile.h"
#include "core/stn/src/dns_util.h"
#include "core/stn/src/shortlink_interface.h"
#include "core/stn/src/shortlink_packer.h"
#include "core/stn/stn.h"

namespace core::stn {

class NetSource;

// With error type 7: the packer wrote nothing for the request (it refused it),
// the same code the long link uses.
constexpr int kEctShortPackedNothing = -17;

class ShortLink : public ShortLinkInterface {
 public:
  // How long one receive pass waits for data.
  static constexpr int kReadWaitMs = 5000;

  ShortLink(const MessageQueue::MessageQueue_t& messagequeueid, NetSource& netsource,
            const Task& task, bool use_proxy);
  ~ShortLink() override;

  ShortLink(const ShortLink&) = delete;
  ShortLink& operator=(const ShortLink&) = delete;

  void SendRequest(AutoBuffer& buf_req, AutoBuffer& buffer_extend) override;
  ConnectProfile Profile() const override;

  // Tests shorten the receive wait; call before SendRequest.
  void SetReadWaitMs(int wait_ms) { read_wait_ms_ = wait_ms; }
  // Receive waits that ended without data so far; any thread.
  int ReadTimeouts() const { return read_timeouts_; }

 private:
  void __Run();
  SOCKET __RunConnect(ConnectProfile& conn_profile);
  void __RunReadWrite(SOCKET sock, ConnectProfile& conn_profile);
  void __RunResponseError(ErrCmdType type, int err_code, ConnectProfile& conn_profile, bool report);
  void __OnResponse(ErrCmdType err_type, int status, AutoBuffer& body, AutoBuffer& extension,
                    ConnectProfile& conn_profile, bool report);
  void __UpdateProfile(const ConnectProfile& conn_profile);
  void __CancelAndWaitWorkerThread();
  void __SetStoredProfile(const ConnectProfile& conn_profile);

  MessageQueue::HandlerRegistrar asyncreg_;
  NetSource& net_source_;
  const Task task_;
  Thread thread_;
  SocketBreaker breaker_;

  // Assigned on the manager's queue thread, copied by the worker's observer.
  mutable Mutex profile_mutex_;
  ConnectProfile conn_profile_;

  DnsUtil dns_util_;
  const bool use_proxy_;
  AutoBuffer send_body_;
  AutoBuffer send_extend_;
  std::unique_ptr<shortlink_tracker> tracker_;
  int read_wait_ms_ = kReadWaitMs;
  std::atomic<int> read_timeouts_{0};
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_SHORTLINK_H_
