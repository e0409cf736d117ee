// The one persistent TCP connection of the transport to the IM server.
//
// Each run of the thread "core::stn::lonklink" is one connection: it races
// connects to the address book's candidates, then loops on the socket, writing
// queued packages, unpacking what arrives through the packer hooks, sending the
// heartbeat and the identify packet, and handing answers, pushes and errors to
// the callable members (on that thread). Status changes and connection
// profiles are emitted on the queue given at construction. A new connection
// needs a new start (MakeSureConnected).
#ifndef CORE_STN_SRC_LONGLINK_H_
#define CORE_STN_SRC_LONGLINK_H_

#include <sys/types.h>
#include <sys/uio.h>

#include <atomic>
#include <boost/signals2.hpp>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/comm/autobuffer.h"
#include "core/comm/messagequeue/handler_registrar.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/thread/mutex.h"
#include "core/comm/thread/thread.h"
#include "core/comm/tickcount.h"
#include "core/comm/unix/socket/socketbreaker.h"
#include "core/stn/src/connect_profile.h"
#include "core/stn/src/longlink_identify_checker.h"
#include "core/stn/src/net_source.h"
#include "core/stn/stn.h"

class Alarm;
class QLogger;

namespace core::stn {

class longlink_tracker;
class SmartHeartbeat;

// Error codes the long link reports with its error types.
enum {
  kEctLongLinkNoCandidate = -10606,  // with kEctDns: the address book gave nothing
  kEctLongLinkConnectFail = -10087,  // with kEctSocket: every connect attempt failed
  kEctLongLinkRemoteClose = -10090,  // with kEctSocket: the server closed the connection
  kEctLongLinkNoopTimeout = -10091,  // with kEctSocket: no heartbeat answer in time
  kEctLongLinkUnpackError = -10504,  // with kEctTransfer: the packer refused the bytes
};

class LongLink {
 public:
  enum TLongLinkStatus : int32_t {
    kIdle = 0,
    kConnecting = 1,
    kConnected = 2,
    kDisconnected = 3,
    kConnectFailed = 4,
  };

  // Why somebody asked the link to disconnect; kept until the next thread
  // start.
  enum TDisconnectInternalCode : int32_t {
    kDisconnectNone = 0,
    kDisconnectReset = 10000,
    kDisconnectDecodeError = 10007,
    kDisconnectTaskTimeout = 10008,
    kDisconnectNetworkChange = 10009,
    kDisconnectNewAddress = 10019,
  };

  LongLink(MessageQueue::MessageQueue_t queue, NetSource& netsource);
  virtual ~LongLink();

  LongLink(const LongLink&) = delete;
  LongLink& operator=(const LongLink&) = delete;

  // Queue a package; only while connected. A task the packer writes no bytes
  // for is not queued (an empty write would read as a broken socket); then
  // |packed_nothing| is set. While the read/write loop runs, what is queued is
  // written at once on the caller's thread when the socket takes it; the
  // connection thread is woken to account for it (send reports, heartbeat) or
  // to write the rest. Without |wake| nothing is written or woken: the caller
  // promises a Wake soon, for several packages at once.
  bool Send(const AutoBuffer& body, const AutoBuffer& extension, const Task& task,
            bool* packed_nothing = nullptr, bool wake = true);
  // Writes what is queued as Send does, and wakes the connection thread.
  void Wake();
  // As Send, but only while nothing else is queued (heartbeats, signalling).
  bool SendWhenNoData(const AutoBuffer& body, const AutoBuffer& extension, uint32_t cmdid,
                      uint32_t taskid);
  // Drops the task's package when none of it was written yet.
  bool Stop(uint32_t taskid);

  // True only when already connected; otherwise starts a connection thread
  // unless one still runs (|newone| tells which).
  bool MakeSureConnected(bool* newone = nullptr);
  // Ends the connection thread and returns once it has ended. Never call it on
  // that thread.
  void Disconnect(TDisconnectInternalCode scene);

  TLongLinkStatus ConnectStatus() const;
  ConnectProfile Profile() const;
  bool ServerUnreachable() const { return server_unreachable_.load(); }
  // Whether the last connection thread ended through Disconnect rather than by
  // losing its connection; cleared when the next connection thread starts.
  bool DroppedOnRequest() const { return DisconnectCode() != kDisconnectNone; }
  // Whether the current connection has identified itself to the server (or
  // needs no identify). It stays as the last connection left it until a new
  // connection thread starts, which is before any new connection can send.
  bool Identified() const { return identifychecker_.IsChecked(); }
  // The tick of the last packet the current connection unpacked, or of its
  // connect while it has unpacked none.
  TickCount LastRecvTime() const;

  boost::signals2::signal<void(TLongLinkStatus)> SignalStatus;
  boost::signals2::signal<void(const ConnectProfile&)> SignalProfile;

  // Called on the connection thread; set by the owner before connecting.
  std::function<void(uint32_t taskid)> OnSend;
  std::function<void(uint32_t taskid, size_t cachedsize, size_t package_size)> OnRecv;
  std::function<void(ErrCmdType error_type, int error_code, int cmdid, uint32_t taskid,
                     AutoBuffer& body, AutoBuffer& extension, const ConnectProfile& profile)>
      OnResponse;
  std::function<void(int site, ErrCmdType error_type, int error_code, const std::string& ip,
                     uint16_t port)>
      fun_network_report_;
  // Called on the connection thread once the answers of one read went to
  // OnRecv/OnResponse, and before the thread reports or posts anything else:
  // an owner that gathers those calls passes them on from here, in one go and
  // in their order.
  std::function<void()> OnHandOver;
  // The server accepted the connection's identify; tasks held back for it
  // may go now.
  std::function<void()> OnIdentified;

 private:
  friend class LongLinkConnectObserver;

  // One queued package; the buffer's cursor marks how much was written.
  struct SendEntry {
    explicit SendEntry(const Task& t) : task(t) {}
    Task task;
    AutoBuffer data;
  };
  // A task whose answer may come in several stream packages.
  struct StreamEntry {
    explicit StreamEntry(const Task& t) : task(t) {}
    Task task;
    AutoBuffer body;
    AutoBuffer extension;
  };
  using SentTaskMap = std::map<uint32_t, StreamEntry>;
  // What writes took of the send queue, for the connection thread to account
  // for: one record per package a write took bytes of, in write order, and
  // the packages they finished, moved out of the queue in the same order.
  struct WriteRecord {
    uint32_t taskid;
    bool started;    // the write took its first byte
    bool finished;   // the write took its last byte
    size_t written;  // bytes of this package in the write
    size_t rest;     // bytes of it that were left before the write
    size_t length;   // the whole package
    // Of a package still queued, for the log.
    uint32_t cmdid = 0;
    std::string cgi;
  };
  struct Written {
    size_t bytes = 0;
    std::vector<WriteRecord> records;
    std::list<SendEntry> finished;
    void Clear() {
      bytes = 0;
      records.clear();
      finished.clear();
    }
  };

  virtual void __OnAlarm();
  virtual void __Run();
  virtual int __RunConnect(ConnectProfile& profile);
  virtual void __RunReadWrite(int sock, ErrCmdType& error_type, int& error_code,
                              ConnectProfile& profile);

  TDisconnectInternalCode DisconnectCode() const;
  // With mutex_ held: one sendmsg of what is queued, without blocking; the
  // written packages leave the queue into |out|. The result of sendmsg, with
  // its errno in |err|.
  ssize_t __WriteQueuedLocked(int sock, Written& out, int& err);
  // With mutex_ held: a write on the caller's thread while the loop runs.
  // With |started|, a write that empties the queue hands the caller the ids
  // of the tasks it started (up to |room|, their count in |count|) to report
  // sent itself, and true: the connection thread has nothing to write and
  // need not wake for it.
  bool __WriteFromCallerLocked(uint32_t* started = nullptr, size_t room = 0,
                               size_t* count = nullptr);
  void __HandOver() {
    if (OnHandOver) OnHandOver();
  }

  void __ConnectStatus(TLongLinkStatus status);
  void __UpdateProfile(const ConnectProfile& profile);
  void __RunResponseError(ErrCmdType error_type, int error_code, ConnectProfile& profile,
                          bool network_report);
  void __CloseReport(int sock, ErrCmdType error_type, int error_code, SentTaskMap& sent_tasks,
                     std::list<std::pair<size_t, Task>>& written, QLogger& group);

  // Heartbeat (longlink_heartbeat.cc).
  bool __NoopReq(QLogger& group, Alarm& timeout_alarm, bool late);
  bool __NoopResp(uint32_t cmdid, uint32_t taskid, AutoBuffer& body, AutoBuffer& extension,
                  Alarm& timeout_alarm, bool& nooping, ConnectProfile& profile);
  bool __SendNoopWhenNoData();
  uint64_t __GetNextHeartbeatInterval();
  void __NotifyHeartbeatStatus(TLongLinkStatus status);
  void __NotifyHeartbeatStart(ConnectProfile& profile, uint64_t planned, uint64_t actual);
  void __NotifyHeartbeatResult(bool success, bool failed_by_timeout, ConnectProfile& profile);
  // The heartbeat step that opens every pass of the read/write loop.
  void __HeartbeatStep(Alarm& interval_alarm, Alarm& timeout_alarm, bool& nooping,
                       bool& first_noop_sent, ConnectProfile& profile);

  MessageQueue::HandlerRegistrar asyncreg_;
  NetSource& netsource_;

  mutable Mutex mutex_;
  Thread thread_;
  std::unique_ptr<longlink_tracker> tracker_;

  DnsUtil dns_util_;
  SocketBreaker connectbreak_;
  // The link thread's own: what the server sent with a proxy's reply, read
  // before anything else of the connection.
  AutoBuffer connect_unread_;
  // Written under mutex_; ConnectStatus reads it without the lock, as every
  // task start asks for it.
  std::atomic<TLongLinkStatus> connectstatus_{kIdle};
  std::atomic<bool> server_unreachable_{false};

  mutable Mutex profile_mutex_;  // the stored profile is read from any thread
  ConnectProfile conn_profile_;
  TDisconnectInternalCode disconnectinternalcode_ = kDisconnectNone;
  // End of the previous connection of this link, for the next one's profile;
  // kept apart from the stored profile, which a new start resets.
  uint64_t last_disconnect_tick_ = 0;
  int last_disconnect_error_code_ = 0;

  SocketBreaker readwritebreak_;
  LongLinkIdentifyChecker identifychecker_;
  std::list<SendEntry> lstsenddata_;
  // The socket while the read/write loop runs, else -1; under mutex_.
  int rw_sock_ = -1;
  // Written on callers' threads, not yet accounted for by the connection
  // thread; under mutex_.
  Written caller_written_;
  std::vector<struct iovec> iov_scratch_;  // __WriteQueuedLocked's, under mutex_
  std::atomic<int64_t> lastrecvtime_{0};
  // An adaptive heartbeat; nothing in this program attaches one.
  SmartHeartbeat* smartheartbeat_ = nullptr;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_LONGLINK_H_
