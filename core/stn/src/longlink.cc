/*
 * Runs one long-lived server connection on its own thread: it collects candidate addresses, races
 * them to a connected socket, then loops on select to write queued packages, unpack answers and
 * watch the heartbeat until something ends the loop. Callers queue packages under mutex_ and, once
 * the connection is identified, may write them to the socket themselves; the connection thread
 * later takes over the record of those writes. MakeSureConnected starts the thread and resets the
 * shared state, while Disconnect stores a reason, breaks both waits and joins. Answers and errors
 * leave through callbacks on the connection thread, OnSend also on a sender's thread, and status
 * and profile signals are posted to the queue given to the constructor.
 */
#include "core/stn/src/longlink.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "core/app/app.h"
#include "core/baseevent/baseevent.h"
#include "core/comm/alarm.h"
#include "core/comm/network/netinfo_util.h"
#include "core/comm/socket/complexconnect.h"
#include "core/comm/socket/getsocktcpinfo.h"
#include "core/comm/socket/local_ipstack.h"
#include "core/comm/socket/socket_address.h"
#include "core/comm/socket/unix_socket.h"
#include "core/comm/thread/lock.h"
#include "core/comm/time_utils.h"
#include "core/comm/unix/socket/socketselect.h"
#include "core/log/appender.h"
#include "core/log/qlogger.h"
#include "core/stn/src/longlink_heartbeat.h"
#include "core/stn/src/longlink_packer.h"
#include "core/stn/src/network_key.h"

namespace core::stn {
namespace {

constexpr const char* kLonglinkTag = "core::stn";

// Settings of the connect race.
constexpr int kConnectTimeout = 10 * 1000;
constexpr int kConnectInterval = 4 * 1000;
constexpr int kConnectErrorInterval = 4 * 1000;
constexpr int kConnectMaxOpen = 3;
// The longest single wait of the read/write loop; the heartbeat alarms wake it
// earlier.
constexpr int kReadWriteWait = 10 * 60 * 1000;
// Free room guaranteed in the receive buffer before each recv, and also the most that the close
// report reads.
constexpr size_t kRecvChunk = 64 * 1024;
// Written packages kept for the close report before the socket is asked
// whether they all went out.
constexpr size_t kWrittenListCheck = 64;
// Applies only when the proxy is configured by host name without an IP.
constexpr int kProxyDnsTimeout = 2000;
// Candidates the observer keeps marks for.
constexpr int kMaxObservedCandidates = 32;
constexpr int kInvalidSocket = -1;

intptr_t CurrentThreadId() { return static_cast<intptr_t>(syscall(SYS_gettid)); }

// Each caller reports one direction and passes 0 for the other.
void FireTraffic(ssize_t sent, ssize_t received) {
  core::baseevent::GetSignalOnNetworkDataChange()(kLonglinkTag, sent, received);
}

}  // namespace

// Follows the connect race for the long link: marks the attempts under way,
// reports the failed ones and, when the packer asks for it, verifies an
// address with a heartbeat exchange.
class LongLinkConnectObserver : public MComplexConnect {
 public:
  // Both arguments are kept by reference, so the candidate list must outlive the observer;
  // __RunConnect holds both as locals.
  LongLinkConnectObserver(LongLink& longlink, const std::vector<IPPortItem>& iplist)
      : longlink_(longlink), ip_items_(iplist) {
    memset(connectingstatus_, 0, sizeof(connectingstatus_));
  }

  void OnCreated(unsigned int, const socket_address&, int) override {}

  void OnConnect(unsigned int index, const socket_address&, int) override {
    // Candidates from index 32 on get no mark, so StillConnecting answers false for them and they
    // are not reported as timed out.
    if (index < kMaxObservedCandidates) connectingstatus_[index] = 1;
  }

  void OnConnected(unsigned int index, const socket_address& addr, int, int error, int) override {
    if (error != 0) {
      const IPPortItem* item = index < ip_items_.size() ? &ip_items_[index] : nullptr;
      qwarn(kLonglinkTag)
          .TSF("index:%_, connnet fail host:%_, iptype:%_", index,
               item ? item->str_host : std::string(),
               static_cast<int>(item ? item->source_type : kIPSourceNULL));
      QASSERT(longlink_.fun_network_report_);
      if (index < kMaxObservedCandidates) connectingstatus_[index] = 0;
      if (longlink_.fun_network_report_) {
        longlink_.fun_network_report_(__LINE__, kEctSocket, error, addr.ip(), addr.port());
      }
      return;
    }
    // Without verification the TCP connect decides the attempt. With it the mark stays 1 until
    // OnVerifyRecv, so an address that accepted the connect but has not answered yet still counts
    // as under way.
    if (!OnShouldVerify(index, addr) && index < kMaxObservedCandidates) {
      connectingstatus_[index] = 0;
    }
  }

  bool OnShouldVerify(unsigned int, const socket_address&) override {
    return longlink_connect_needs_verify();
  }

  // Packs the same kind of heartbeat request that OnVerifyRecv expects an answer to, matched by
  // kNoopTaskId. The null tracker keeps this exchange out of tracker_, which belongs to the
  // connection's own traffic.
  bool OnVerifySend(unsigned int, const socket_address&, int, AutoBuffer& buffer_send) override {
    AutoBuffer body(128);
    AutoBuffer extension(128);
    longlink_noop_req_fill(body, extension);
    longlink_pack(longlink_noop_cmd(), kNoopTaskId, body, extension, buffer_send, nullptr);
    return true;
  }

  // Accepts the address only for one complete package that is a heartbeat answer. The mark is
  // cleared first, because any answer, good or bad, decides the attempt and must not be reported
  // as a timeout later.
  bool OnVerifyRecv(unsigned int index, const socket_address& addr, int sock,
                    const AutoBuffer& buffer_recv) override {
    if (index < kMaxObservedCandidates) connectingstatus_[index] = 0;
    uint32_t cmdid = 0;
    uint32_t taskid = 0;
    size_t pack_len = 0;
    AutoBuffer body(128);
    AutoBuffer extension(128);
    int ret = longlink_unpack(buffer_recv, cmdid, taskid, pack_len, body, extension, nullptr);
    if (ret != LONGLINK_UNPACK_OK) {
      qerror(kLonglinkTag)
          .TSF(
              "0>ret, index:%_, sock:%_, %_, ret:%_, cmdid:%_, "
              "taskid:%_, pack_len:%_, recv_len:%_",
              index, sock, addr.url(), ret, cmdid, taskid, pack_len, buffer_recv.Length());
      // Bytes that do not unpack are reported as EBADMSG against this address; a well-formed
      // package of another kind is only logged below.
      if (longlink_.fun_network_report_) {
        longlink_.fun_network_report_(__LINE__, kEctSocket, EBADMSG, addr.ip(), addr.port());
      }
      return false;
    }
    if (!longlink_is_noop_resp(kNoopTaskId, cmdid, taskid, body, extension)) {
      qwarn(kLonglinkTag)
          .TSF(
              "index:%_, sock:%_, %_, ret:%_, cmdid:%_, taskid:%_, "
              "pack_len:%_, recv_len:%_",
              index, sock, addr.url(), ret, cmdid, taskid, pack_len, buffer_recv.Length());
      // An answer that is not a heartbeat answer does not verify the address.
      return false;
    }
    return true;
  }

  void OnVerifyTimeout(int) override {}
  void OnFinished(unsigned int, const socket_address&, int, int, int, int, int) override {}

  // 1 while the attempt at |index| was under way and not yet decided.
  bool StillConnecting(size_t index) const {
    return index < kMaxObservedCandidates && connectingstatus_[index] == 1;
  }

 private:
  LongLink& longlink_;
  const std::vector<IPPortItem>& ip_items_;
  char connectingstatus_[kMaxObservedCandidates];
};

// The thread is only prepared here; MakeSureConnected starts it. The handler on |queue| is what
// status and profile calls are posted to.
LongLink::LongLink(MessageQueue::MessageQueue_t queue, NetSource& netsource)
    : asyncreg_(MessageQueue::InstallAsyncHandler(queue)),
      netsource_(netsource),
      thread_([this] { __Run(); }, "core::stn::lonklink") {
  conn_profile_.Reset();
  qinfo(kLonglinkTag).TSF("handler:(%_,%_)", asyncreg_.Get().queue, asyncreg_.Get().seq);
}

// The order matters: joining the thread first stops it from posting further calls, then
// CancelAndWait deals with those already posted, which hold a plain |this|. Only after that are
// the members they use released.
LongLink::~LongLink() {
  Disconnect(kDisconnectReset);
  asyncreg_.CancelAndWait();
  ScopedLock lock(mutex_);
  lstsenddata_.clear();
  tracker_.reset();
}

// Queues one package and, with |wake| set, tries to write it on the caller's thread. False means
// that nothing was queued: either there is no connection or the packer produced no bytes, and
// |packed_nothing| tells the two apart. With |wake| false the package stays queued, so several can
// be collected before one call to Wake.
bool LongLink::Send(const AutoBuffer& body, const AutoBuffer& extension, const Task& task,
                    bool* packed_nothing, bool wake) {
  if (packed_nothing != nullptr) *packed_nothing = false;
  // Room for the ids of tasks this call may report itself. If one write starts more than four
  // packages, none are claimed and the connection thread reports them all.
  uint32_t started[4];
  size_t count = 0;
  bool all_written = false;
  {
    ScopedLock lock(mutex_);
    if (connectstatus_ != kConnected) return false;
    QASSERT(tracker_.get());
    lstsenddata_.emplace_back(task);
    AutoBuffer& packed = lstsenddata_.back().data;
    longlink_pack(task.cmdid, task.taskid, body, extension, packed, tracker_.get());
    // An empty package must not stay queued: alone in the queue it would make sendmsg return 0,
    // which the read/write loop takes for a failed connection.
    if (packed.Length() == 0) {
      lstsenddata_.pop_back();
      if (packed_nothing != nullptr) *packed_nothing = true;
      return false;
    }
    // Writing starts at the buffer's position, and position 0 also marks a package of which no
    // byte has gone out, so it is rewound after packing.
    packed.Seek(0, AutoBuffer::ESeekStart);
    if (!wake) return true;
    all_written = __WriteFromCallerLocked(started, std::size(started), &count);
  }
  // Reported here, the tasks' timeouts count from this write without a
  // wake-up of the connection thread, which accounts for the write when it
  // next wakes (at the answer at the latest) and before it reads.
  for (size_t i = 0; i < count; ++i) {
    if (OnSend) OnSend(started[i]);
  }
  // Woken under the lock, the connection thread would first wait for it.
  if (!all_written) readwritebreak_.Break();
  return true;
}

// Sends what Send queued with |wake| false. It claims no task ids, so the connection thread has to
// make the OnSend calls and is woken even when everything went out.
void LongLink::Wake() {
  {
    ScopedLock lock(mutex_);
    __WriteFromCallerLocked();
  }
  readwritebreak_.Break();
}

// Needs mutex_ held. Returns true only if the queue was emptied and every task started by this
// write is in |started|; in all other cases the connection thread has to be woken to finish or
// report. |rw_sock_| is negative until the connection is identified and again after the read/write
// loop ends.
bool LongLink::__WriteFromCallerLocked(uint32_t* started, size_t room, size_t* count) {
  // The bytes go out now instead of after the connection thread woke up: one
  // thread hand-off less on the way to the server. Nothing is written once a
  // disconnect was asked for; a failing socket is left for the connection
  // thread to find, with the packages still queued.
  if (rw_sock_ < 0 || lstsenddata_.empty() || disconnectinternalcode_ != kDisconnectNone) {
    return false;
  }
  // Records of earlier caller writes may still wait here for the connection thread; only those
  // added after this index belong to this write.
  const size_t before = caller_written_.records.size();
  int err = 0;
  // A package left over, whether through a full socket or a partial write, needs the connection
  // thread to watch for writability, so its records stay unclaimed.
  if (__WriteQueuedLocked(rw_sock_, caller_written_, err) <= 0 || !lstsenddata_.empty() ||
      started == nullptr) {
    return false;
  }
  size_t taken = 0;
  for (size_t i = before; i < caller_written_.records.size(); ++i) {
    if (caller_written_.records[i].started) ++taken;
  }
  // Counted before anything is claimed, to make it all or nothing: with room for 4 and 5 started
  // packages, all 5 keep their flag and are reported by the connection thread.
  if (taken > room) return false;
  // The caller reports these; the connection thread then does not again.
  *count = 0;
  for (size_t i = before; i < caller_written_.records.size(); ++i) {
    WriteRecord& record = caller_written_.records[i];
    if (!record.started) continue;
    started[(*count)++] = record.taskid;
    // Clearing the flag is what keeps OnSend from being called twice for the task.
    record.started = false;
  }
  return true;
}

// Writes as much of the queue as the socket takes in one sendmsg. Needs mutex_ held. Returns the
// byte count, 0 for an empty queue, or a value of 0 or less with |err| set when sendmsg took
// nothing. Results are added to |out|, which may already hold earlier writes.
ssize_t LongLink::__WriteQueuedLocked(int sock, Written& out, int& err) {
  err = 0;
  if (lstsenddata_.empty()) return 0;
  // Kept between writes: a batch of packages would otherwise grow a new list
  // of pieces step by step on every write.
  std::vector<struct iovec>& vecwrite = iov_scratch_;
  vecwrite.clear();
  for (SendEntry& entry : lstsenddata_) {
    // sendmsg refuses more than IOV_MAX pieces; the packages beyond that stay queued for a later
    // write.
    if (vecwrite.size() >= IOV_MAX) break;
    struct iovec vec;
    // Starts at the current position, so a package cut off by an earlier write continues where it
    // stopped.
    vec.iov_base = entry.data.PosPtr();
    vec.iov_len = entry.data.PosLength();
    vecwrite.push_back(vec);
  }
  struct msghdr msg;
  memset(&msg, 0, sizeof(msg));
  msg.msg_iov = vecwrite.data();
  msg.msg_iovlen = vecwrite.size();
  // MSG_DONTWAIT keeps a full socket from blocking while mutex_ is held, and MSG_NOSIGNAL turns a
  // write to a closed connection into an error instead of a SIGPIPE.
  ssize_t written = sendmsg(sock, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (written <= 0) {
    err = errno;
    return written;
  }

  out.bytes += static_cast<size_t>(written);
  // Spreads the byte count over the queue from the front. With packages of 100, 50 and 80 bytes
  // and 170 written, the first two finish and the third gets a record of 20 out of 80; its
  // position moves to 20, so the next write sends its other 60.
  size_t remaining = static_cast<size_t>(written);
  auto it = lstsenddata_.begin();
  while (it != lstsenddata_.end() && remaining > 0) {
    const size_t rest = it->data.PosLength();
    const size_t length = it->data.Length();
    // True only for the write that carries the package's first byte, so a package sent in several
    // pieces is reported as started once.
    const bool started = it->data.Pos() == 0;
    if (remaining >= rest) {
      // A finished record leaves cmdid and cgi empty because its Task moves to |out.finished|.
      // Both lists grow in the same order, so readers advance the finished list by one for each
      // finished record.
      out.records.push_back({it->task.taskid, started, true, rest, rest, length, 0, {}});
      remaining -= rest;
      // The finished package moves as it is: no copy of its task.
      auto next = std::next(it);
      out.finished.splice(out.finished.end(), lstsenddata_, it);
      it = next;
    } else {
      // The unfinished package stays in the queue, so the record copies what the log needs and can
      // be read without the lock.
      out.records.push_back(
          {it->task.taskid, started, false, remaining, rest, length, it->task.cmdid, it->task.cgi});
      it->data.Seek(static_cast<off_t>(remaining), AutoBuffer::ESeekCur);
      remaining = 0;
    }
  }
  return written;
}

// Queues a package only if nothing else is waiting, and leaves the write to the connection thread
// even when callers may write. The task is marked send_only, so the read/write loop does not
// remember it as one that expects an answer.
bool LongLink::SendWhenNoData(const AutoBuffer& body, const AutoBuffer& extension, uint32_t cmdid,
                              uint32_t taskid) {
  {
    ScopedLock lock(mutex_);
    if (connectstatus_ != kConnected || !lstsenddata_.empty()) return false;
    QASSERT(tracker_.get());
    Task task(taskid);
    task.send_only = true;
    lstsenddata_.emplace_back(task);
    AutoBuffer& packed = lstsenddata_.back().data;
    longlink_pack(cmdid, taskid, body, extension, packed, tracker_.get());
    if (packed.Length() == 0) {
      lstsenddata_.pop_back();
      return false;
    }
    packed.Seek(0, AutoBuffer::ESeekStart);
  }
  readwritebreak_.Break();
  return true;
}

// Withdraws a package that is still entirely unsent. False means that the id is not queued,
// perhaps because it was already written, or that part of it has gone out.
bool LongLink::Stop(uint32_t taskid) {
  ScopedLock lock(mutex_);
  for (auto it = lstsenddata_.begin(); it != lstsenddata_.end(); ++it) {
    if (it->task.taskid != taskid) continue;
    // Once the first bytes are out the rest has to follow, or the server would read the next
    // package as the tail of this one.
    if (it->data.Pos() != 0) return false;
    lstsenddata_.erase(it);
    return true;
  }
  return false;
}

// Returns true only for a connection that already stands. Otherwise it starts the thread if none
// is running and returns false; |newone| tells a fresh start from an attempt already under way.
bool LongLink::MakeSureConnected(bool* newone) {
  if (newone != nullptr) *newone = false;
  ScopedLock lock(mutex_);
  if (connectstatus_ == kConnected) return true;

  bool newstartthread = false;
  // The new thread may run at once, but __Run begins by taking mutex_, held here, so it sees the
  // state only after the reset below.
  thread_.start(&newstartthread);
  if (newstartthread) {
    connectstatus_ = kIdle;
    {
      // Here mutex_ is held while profile_mutex_ is taken; locking them in the opposite order
      // elsewhere could deadlock.
      ScopedLock profile_lock(profile_mutex_);
      conn_profile_.Reset();
    }
    identifychecker_.Reset();
    // A reason or a break left from the last Disconnect would end the new connection as soon as it
    // looks or waits.
    disconnectinternalcode_ = kDisconnectNone;
    readwritebreak_.Clear();
    connectbreak_.Clear();
    lstsenddata_.clear();
    caller_written_.Clear();
  }
  if (newone != nullptr) *newone = newstartthread;
  return false;
}

// Ends the connection and blocks until its thread is gone. Does nothing but log if no thread is
// running.
void LongLink::Disconnect(TDisconnectInternalCode scene) {
  qinfo(kLonglinkTag).TSF("_scene:%_", scene);
  ScopedLock lock(mutex_);
  if (!thread_.isruning()) return;

  // Stored before the breaks, so that the woken thread finds the reason and treats the end as
  // asked for, not as an error.
  disconnectinternalcode_ = scene;
  bool rw_broken = readwritebreak_.Break();
  bool connect_broken = connectbreak_.Break();
  if (rw_broken && connect_broken) {
    // The thread takes mutex_ several times on its way out, so joining with the lock held would
    // deadlock. The DNS cancel covers a thread that is in a name lookup, which is given neither
    // breaker.
    lock.unlock();
    dns_util_.Cancel("");
    thread_.join();
    return;
  }

  QASSERT_TEXT("breaker fail");
  // If a breaker could not signal, closing both is the other way to end the waits. They are
  // recreated only after the join, when the thread no longer uses them.
  connectbreak_.Close();
  readwritebreak_.Close();
  lock.unlock();
  dns_util_.Cancel("");
  thread_.join();
  connectbreak_.ReCreate();
  readwritebreak_.ReCreate();
}

LongLink::TLongLinkStatus LongLink::ConnectStatus() const { return connectstatus_.load(); }

ConnectProfile LongLink::Profile() const {
  ScopedLock lock(profile_mutex_);
  return conn_profile_;
}

// The time of the last unpacked data, or of the connect if nothing has arrived since.
TickCount LongLink::LastRecvTime() const {
  TickCount tick;
  tick.Set(lastrecvtime_.load());
  return tick;
}

// Only ends the select. The loop finds out what is due itself, from the alarm's status or in the
// heartbeat step of its next pass.
void LongLink::__OnAlarm() { readwritebreak_.Break(); }

// The life of one connection: connect, read and write, then report the end. It makes a single
// attempt and does not reconnect; a further one needs another MakeSureConnected.
void LongLink::__Run() {
  uint64_t last_disconnect_tick = 0;
  int last_disconnect_error_code = 0;
  {
    ScopedLock lock(mutex_);
    tracker_.reset(longlink_make_tracker());
    last_disconnect_tick = last_disconnect_tick_;
    last_disconnect_error_code = last_disconnect_error_code_;
  }

  // A tick of 0 means that no connection ended before this one, and the span is then logged as 0.
  uint64_t span = last_disconnect_tick == 0 ? 0 : TickCountElapsed(last_disconnect_tick);
  qinfo(kLonglinkTag).TSF("LongLink Rebuild span:%_, net:%_", span, getNetInfo());

  ConnectProfile profile;
  profile.Reset();
  profile.start_tick = GetTickCountMs();
  // Carries the error that ended the previous connection into the new profile.
  profile.connect_reason = last_disconnect_error_code;
  GetNetworkKey(profile.net_label);
  profile.thread_id = CurrentThreadId();
  __UpdateProfile(profile);

  // Bytes left from an earlier connection must not be unpacked as part of this one.
  connect_unread_.Reset();
  int sock = __RunConnect(profile);
  if (sock == kInvalidSocket) {
    // A nonzero disconnect tick makes __UpdateProfile send SignalProfile, so failed connects are
    // signalled as well.
    profile.disconnect_tick = GetTickCountMs();
    profile.disconnect_signal = getSignal(getNetInfo() == kWifi);
    __UpdateProfile(profile);
  } else {
    ErrCmdType errtype = kEctOK;
    int errcode = 0;
    __RunReadWrite(sock, errtype, errcode, profile);
    // __RunReadWrite has reset rw_sock_ under the lock by now, so no caller can write to this
    // descriptor number after the system reuses it.
    close(sock);

    profile.disconnect_tick = GetTickCountMs();
    profile.disconnect_error_type = errtype;
    profile.disconnect_error_code = errcode;
    profile.disconnect_signal = getSignal(getNetInfo() == kWifi);
    __ConnectStatus(kDisconnected);
    __UpdateProfile(profile);
    // errtype is still kEctOK when a caller asked for the disconnect; then no error response is
    // made.
    if (errtype != kEctOK) __RunResponseError(errtype, errcode, profile, true);
  }

  ScopedLock lock(mutex_);
  // Kept for the next run, which logs the gap and stores the code as its connect_reason.
  last_disconnect_tick_ = profile.disconnect_tick;
  last_disconnect_error_code_ = profile.disconnect_error_code;
  // Send and SendWhenNoData touch tracker_ only while the status is kConnected. Every path to this
  // point has already left that status, so the tracker can go.
  tracker_.reset();
}

// Returns a connected socket, which the caller has to close, or kInvalidSocket. Each failing path
// sets kConnectFailed before it returns.
int LongLink::__RunConnect(ConnectProfile& profile) {
  __ConnectStatus(kConnecting);
  profile.dns_start_tick = GetTickCountMs();
  __UpdateProfile(profile);

  std::vector<IPPortItem> ip_items;
  netsource_.GetLongLinkItems(ip_items, dns_util_);

  core::app::ProxyInfo proxy_info = core::app::GetProxyInfo("");
  // A proxy counts only with a port and an IP or host. HTTP proxies are not used for this
  // connection, and a configured debug IP turns the proxy off.
  bool use_proxy = proxy_info.type != core::app::kProxyNone &&
                   (!proxy_info.ip.empty() || !proxy_info.host.empty()) && proxy_info.port != 0 &&
                   proxy_info.type != core::app::kProxyHttp && netsource_.LongLinkDebugIP().empty();
  qinfo(kLonglinkTag)
      .TSF("task socket dns ip:%_ proxytype:%_ useproxy:%_", NetSource::DescribeItems(ip_items),
           proxy_info.type, use_proxy);

  bool isnat64 = local_ipstack_detect() == ELocalIPStack_IPv6;
  server_unreachable_ = false;

  // Has the same order and length as |ip_items|, because the race's winning index is used to look
  // up the candidate there.
  std::vector<socket_address> vecaddr;
  for (const IPPortItem& item : ip_items) {
    socket_address addr(item.str_ip.c_str(), item.port);
    // Through a proxy the candidates stay as they are and only the proxy's own address is adapted
    // below, since that is the one this device connects to.
    if (!use_proxy) addr.v4_to_v6(isnat64);
    vecaddr.push_back(addr);
  }

  if (vecaddr.empty()) {
    qerror(kLonglinkTag) << "task socket close sock:-1 vecaddr empty";
    server_unreachable_ = true;
    __ConnectStatus(kConnectFailed);
    // With no candidates there will be no attempts for the observer to report, so the network
    // report is made from here.
    __RunResponseError(kEctDns, kEctLongLinkNoCandidate, profile, true);
    return kInvalidSocket;
  }

  profile.proxy_info = proxy_info;
  profile.ip_items = ip_items;
  // The first candidate stands in the profile until the race has a winner; an attempt that fails
  // keeps it.
  profile.host = ip_items.front().str_host;
  profile.ip_source = ip_items.front().source_type;
  profile.ip = ip_items.front().str_ip;
  profile.port = ip_items.front().port;
  profile.nat64 = isnat64;
  profile.dns_end_tick = GetTickCountMs();
  __UpdateProfile(profile);

  socket_address proxy_addr("0.0.0.0", 0);
  if (use_proxy) {
    std::string proxy_ip = proxy_info.ip;
    if (proxy_ip.empty() && !proxy_info.host.empty()) {
      std::vector<std::string> ips;
      if (!dns_util_.GetDNS().GetHostByName(proxy_info.host, ips, kProxyDnsTimeout) ||
          ips.empty()) {
        qwarn(kLonglinkTag).TSF("dns %_ error", proxy_info.host);
        // Without a proxy address this attempt has failed: say so, so that the
        // connect monitor schedules the next one.
        __ConnectStatus(kConnectFailed);
        // When a caller asked for the disconnect, the failed connect is its result and is not
        // answered with an error.
        if (DisconnectCode() == kDisconnectNone) {
          __RunResponseError(kEctSocket, kEctLongLinkConnectFail, profile, false);
        }
        return kInvalidSocket;
      }
      proxy_ip = ips.front();
    }
    proxy_addr = socket_address(proxy_ip.c_str(), static_cast<uint16_t>(proxy_info.port));
    proxy_addr.v4_to_v6(isnat64);
    profile.ip_source = kIPSourceProxy;
  }

  // Declared after |ip_items|, to which it holds a reference, and used again after the race to
  // find undecided attempts.
  LongLinkConnectObserver observer(*this, ip_items);
  ComplexConnect com_connect(kConnectTimeout, kConnectInterval, kConnectErrorInterval,
                             kConnectMaxOpen);
  int failure_kind = 0;
  int sock = com_connect.ConnectImpatient(vecaddr, connectbreak_, failure_kind, &observer,
                                          use_proxy ? proxy_info.type : core::app::kProxyNone,
                                          use_proxy ? &proxy_addr : nullptr, proxy_info.username,
                                          proxy_info.password);

  profile.connect_end_tick = GetTickCountMs();
  // Bytes the race read but did not use are set aside; __RunReadWrite unpacks them before it waits
  // for more.
  if (com_connect.UnreadData().Length() > 0) {
    connect_unread_.Write(com_connect.UnreadData().Ptr(), com_connect.UnreadData().Length());
  }
  profile.connect_error = 0;
  profile.connect_rtt = static_cast<uint32_t>(com_connect.IndexRtt());
  profile.connect_cost = static_cast<uint64_t>(com_connect.TotalCost());
  profile.try_count = com_connect.TryCount();
  __UpdateProfile(profile);

  if (sock == kInvalidSocket) {
    qwarn(kLonglinkTag)
        .TSF("task socket connect fail sock:-1, costtime:%0", com_connect.TotalCost());
    if (failure_kind > 0) server_unreachable_ = true;
    __ConnectStatus(kConnectFailed);
    if (DisconnectCode() == kDisconnectNone) {
      // No network report here: the observer has already reported each address as its connect
      // failed.
      __RunResponseError(kEctSocket, kEctLongLinkConnectFail, profile, false);
    }
    return kInvalidSocket;
  }

  int index = com_connect.Index();
  // An index outside the list falls back to the first candidate instead of reading past the end.
  if (!(0 <= index && static_cast<unsigned int>(index) < ip_items.size())) {
    QASSERT_TEXT(
        "0 <= com_connect.Index() && (unsigned "
        "int)com_connect.Index() < ip_items.size()");
    index = 0;
  }

  if (fun_network_report_) {
    // Candidates ahead of the winner that never got a decision count as timed out. If index 2
    // wins, 0 was refused and 1 is still open, only 1 is reported here; 0 was reported by the
    // observer. Later candidates are left out.
    for (int i = 0; i < index; ++i) {
      if (observer.StillConnecting(static_cast<size_t>(i))) {
        fun_network_report_(__LINE__, kEctSocket, ETIMEDOUT, ip_items[i].str_ip, ip_items[i].port);
      }
    }
  }

  const IPPortItem& winner = ip_items[index];
  socket_address local = GetLocalSocketAddress(sock);
  profile.ip_index = index;
  profile.host = winner.str_host;
  profile.ip_source = use_proxy ? kIPSourceProxy : winner.source_type;
  // Behind a proxy this is still the server candidate's address; only ip_source tells that a proxy
  // was used.
  profile.ip = winner.str_ip;
  profile.port = winner.port;
  profile.local_ip = local.ip();
  profile.local_port = local.port();

  qinfo(kLonglinkTag)
      .TSF(
          "task socket connect suc sock:%_, host:%_, ip:%_, port:%_, local_ip:%_, "
          "local_port:%_, "
          "iptype:%_, costtime:%_, rtt:%_, totalcost:%_, index:%_, net:%_",
          sock, profile.host, profile.ip, profile.port, profile.local_ip, profile.local_port,
          IPSourceTypeString(profile.ip_source), com_connect.TotalCost(), com_connect.IndexRtt(),
          com_connect.IndexTotalCost(), index, getNetInfo());
  // A new connection has been silent since its connect, not since the last
  // connection's packet (or since never): a foreground between the connect
  // and the server's first answer must not take it for a dead one.
  lastrecvtime_.store(TickCount::Now());
  // From here on Send accepts packages, but the connection thread writes them all until the
  // identify step is done.
  __ConnectStatus(kConnected);
  __UpdateProfile(profile);

  // Small packages then leave without waiting for earlier ones to be acknowledged. A failure costs
  // only delay, so the connection is kept.
  if (socket_disable_nagle(sock, 1) != 0) {
    int err = errno;
    qerror(kLonglinkTag).TSF("socket_disable_nagle sock:%0, %1(%2)", sock, err, strerror(err));
  }
  return sock;
}

LongLink::TDisconnectInternalCode LongLink::DisconnectCode() const {
  ScopedLock lock(mutex_);
  return disconnectinternalcode_;
}

// Serves the connected socket until the connection ends. |errtype| and |errcode| are set for a
// failure and left untouched when a caller asked for the disconnect. The socket is still open on
// return.
void LongLink::__RunReadWrite(int sock, ErrCmdType& errtype, int& errcode,
                              ConnectProfile& profile) {
  Alarm alarmnoopinterval([this] { __OnAlarm(); }, false);
  Alarm alarmnooptimeout([this] { __OnAlarm(); }, false);
  bool nooping = false;
  bool first_noop_sent = false;

  AutoBuffer bufrecv(128);
  if (connect_unread_.Length() > 0) {
    bufrecv.Write(connect_unread_.Ptr(), connect_unread_.Length());
    connect_unread_.Reset();
  }
  // Bytes already there are unpacked in the first round, without waiting.
  bool unparsed = bufrecv.Length() > 0;
  // Answers being put together, by task id: the task as sent plus the body and extension pieces
  // received so far.
  SentTaskMap sent_taskids;
  // Packages handed to the socket in full, oldest first, each with its whole length; the close
  // report needs that order.
  std::list<std::pair<size_t, Task>> nsent_datas;

  // The close reason and the close report form one record.
  QLogger close_log(kLevelInfo, kLonglinkTag, __FILE__, __PRETTY_FUNCTION__, __LINE__);
  auto close_reason = [](int level) -> QLogger {
    return QLogger(level, kLonglinkTag, __FILE__, __PRETTY_FUNCTION__, __LINE__);
  };
  // Only records the error; the loop still has to be left at the place of the call.
  auto fail = [&](ErrCmdType type, int code) {
    errtype = type;
    errcode = code;
  };

  // One select for the whole connection: each pass starts it afresh, and its
  // lists keep their room.
  SocketSelect sel(readwritebreak_, true);
  // Callers write their packages themselves only once the connection is
  // identified: until then everything leaves from this thread, in the order
  // the identify step gives it.
  bool callers_write = false;
  // Each pass's write record and started tasks; kept, emptied, for the next.
  Written done;
  std::vector<uint32_t> send_started;
  bool leave = false;
  while (!leave) {
    // Runs at the top of each pass because an alarm does no more than end the select; the pass it
    // wakes comes back here to act on it.
    __HeartbeatStep(alarmnoopinterval, alarmnooptimeout, nooping, first_noop_sent, profile);
    if (!callers_write && identifychecker_.IsChecked()) {
      ScopedLock lock(mutex_);
      // Publishing the socket under mutex_ opens it to __WriteFromCallerLocked. This happens once
      // per connection.
      rw_sock_ = sock;
      callers_write = true;
    }

    // With no alarm waiting or fired, nothing would wake the loop for the missing answer and it
    // could sit in select for the full ten minutes, so this is taken as a timeout at once.
    if (nooping && !alarmnooptimeout.IsWaiting() && alarmnooptimeout.Status() != Alarm::kOnAlarm) {
      QASSERT_TEXT("noop but alarmnooptimeout not running, take as noop timeout");
      fail(kEctSocket, kEctLongLinkNoopTimeout);
      break;
    }

    sel.PreSelect();
    sel.WatchRead(sock);
    sel.WatchException(sock);
    bool watched_write = false;
    {
      ScopedLock lock(mutex_);
      // Remembered for the write step: if nothing was queued here, select was not asked about
      // writability and an unset write flag says nothing.
      watched_write = !lstsenddata_.empty();
      if (watched_write) sel.WatchWrite(sock);
    }
    int retsel = sel.Select(unparsed ? 0 : kReadWriteWait);

    TDisconnectInternalCode scene = DisconnectCode();
    // Looked at before the socket's state, so an asked-for disconnect is not recorded as an error
    // even if the socket failed at the same moment.
    if (scene != kDisconnectNone) {
      QLogger reason = close_reason(kLevelWarn);
      reason.TSF("task socket close sock:%0, user disconnect:%1, nread:%_, nwrite:%_", sock, scene,
                 GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
      close_log.MergeFrom(reason);
      break;
    }
    if (retsel < 0) {
      QLogger reason = close_reason(kLevelFatal);
      reason.TSF(
          "task socket close sock:%0, 0 > retsel, errno:%_, nread:%_, "
          "nwrite:%_",
          sock, sel.Errno(), GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
      close_log.MergeFrom(reason);
      fail(kEctSocket, sel.Errno());
      break;
    }
    if (sel.IsBreakerError()) {
      int err = errno;
      QLogger reason = close_reason(kLevelError);
      reason.TSF(
          "task socket close sock:%0, socketselect excptoin:%1(%2), "
          "nread:%_, nwrite:%_",
          sock, err, strerror(err), GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
      close_log.MergeFrom(reason);
      fail(kEctSocket, err);
      break;
    }
    if (sel.IsExceptionSet(sock)) {
      int err = GetSocketError(sock);
      QLogger reason = close_reason(kLevelError);
      reason.TSF("task socket close sock:%0, excptoin:%1(%2), nread:%_, nwrite:%_", sock, err,
                 strerror(err), GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
      close_log.MergeFrom(reason);
      fail(kEctSocket, err);
      break;
    }
    if (nooping && alarmnooptimeout.Status() == Alarm::kOnAlarm) {
      QLogger reason = close_reason(kLevelError);
      reason.TSF("task socket close sock:%0, noop timeout, nread:%_, nwrite:%_", sock,
                 GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
      close_log.MergeFrom(reason);
      fail(kEctSocket, kEctLongLinkNoopTimeout);
      break;
    }

    // Writing. Only the write and the hand-over of what callers wrote hold
    // the lock that Send waits for; the accounting, the log and OnSend come
    // after it is released.
    send_started.clear();
    ssize_t written = 0;
    bool write_failed = false;
    size_t still_queued = 0;
    // The list only names, at close, the packages that may not have reached
    // the server: the socket is asked whether all went out once the list has
    // grown, not on every pass (a system call each).
    if (nsent_datas.size() >= kWrittenListCheck && GetSocketUnsentBytes(sock) == 0) {
      nsent_datas.clear();
    }
    {
      ScopedLock lock(mutex_);
      // What callers wrote since the last pass went out before this pass's
      // own write. |done| was emptied by the last pass and goes to callers
      // with its room.
      std::swap(done, caller_written_);

      // A package queued while the wait ran (Send woke it) is written at
      // once: the socket had room when nothing was queued, and a full one
      // refuses without blocking. That saves a wait just to learn it.
      const bool writable = sel.IsWriteSet(sock) || !watched_write;
      if (writable && !lstsenddata_.empty()) {
        int err = 0;
        ssize_t ret = __WriteQueuedLocked(sock, done, err);
        // EAGAIN means only that the send buffer is full. A result of 0 or any other error ends
        // the connection.
        const bool refused = ret < 0 && err == EAGAIN;
        if (refused && !sel.IsWriteSet(sock)) {
          // Not writable after all: the next wait watches the socket.
        } else if (ret == 0 || (ret < 0 && !refused)) {
          fail(kEctSocket, GetSocketError(sock));
          QLogger reason = close_reason(kLevelError);
          reason.TSF("sock:%0, send:%1(%2)", sock, err, strerror(err));
          close_log.MergeFrom(reason);
          // A flag instead of a break: |done| may hold bytes callers wrote earlier, and these are
          // accounted for below before the loop ends.
          write_failed = true;
        } else if (done.bytes == 0) {
          // Writable yet nothing taken: as a write of 0 bytes that did not fail.
          alarmnoopinterval.Cancel();
          alarmnoopinterval.Start(static_cast<int>(__GetNextHeartbeatInterval()));
        }
      }
      still_queued = lstsenddata_.size();
    }

    // Covers what callers wrote since the last pass together with this pass's own write.
    if (done.bytes > 0) {
      written = static_cast<ssize_t>(done.bytes);
      // The write's record is formatted only when info is on: it is made on
      // every write.
      std::optional<QLogger> xlog;
      if (qlogger_IsLevelEnabled(kLevelInfo)) {
        xlog.emplace(kLevelInfo, kLonglinkTag, __FILE__, __PRETTY_FUNCTION__, __LINE__);
        xlog->TSF("task socket send sock:%0, ", sock);
      }
      alarmnoopinterval.Cancel();
      // Each write restarts the interval, so the next heartbeat is timed from the last data sent.
      alarmnoopinterval.Start(static_cast<int>(__GetNextHeartbeatInterval()));
      if (xlog) xlog->TSF("all send:%_, count:%_, ", written, done.finished.size() + still_queued);
      auto entry = done.finished.begin();
      for (const WriteRecord& record : done.records) {
        // Tasks that Send already reported had this flag cleared and are not collected again.
        if (record.started) send_started.push_back(record.taskid);
        if (!record.finished) {
          if (xlog) {
            xlog->TSF("sub send taskid:%_, cmdid:%_, %_, len(S:%_, %_/%_), ", record.taskid,
                      record.cmdid, record.cgi, record.written, record.rest, record.length);
          }
          continue;
        }
        // Steps through the finished list only for finished records. For records A finished, B
        // partial, the list holds just A, and B was logged above from its own copy.
        const Task& task = (entry++)->task;
        if (xlog) {
          xlog->TSF("sub send taskid:%_, cmdid:%_, %_, len(S:%_, %_/%_), ", task.taskid, task.cmdid,
                    task.cgi, record.written, record.rest, record.length);
        }
        if (!task.send_only) {
          // If the id is already known, only the task is replaced; body pieces already received
          // for it stay.
          auto [sent, inserted] = sent_taskids.try_emplace(task.taskid, task);
          if (!inserted) sent->second.task = task;
        }
        nsent_datas.emplace_back(record.length, task);
      }
    }
    // The finished packages are freed outside the lock too.
    done.Clear();
    // Bytes that callers wrote went out even when this pass's write failed.
    if (written > 0) {
      __HandOver();
      for (uint32_t taskid : send_started) {
        // Called before the read below, so for these tasks OnSend comes ahead of an answer that
        // arrives in the same pass.
        if (OnSend) OnSend(taskid);
      }
      FireTraffic(written, 0);
    }
    if (write_failed) break;

    const bool readable = sel.IsReadSet(sock);
    // Bytes left over from the connect race are unpacked in the first pass even if the socket has
    // nothing new.
    if (!readable && !unparsed) continue;
    unparsed = false;

    // Tops up the free room to one chunk: with 100 KiB capacity and 60 KiB in use, 40 KiB are free
    // and 24 KiB are added. The write pointer is taken only afterwards, since growing may move the
    // buffer.
    size_t room = bufrecv.Capacity() - bufrecv.Length();
    if (room < kRecvChunk) bufrecv.AddCapacity(kRecvChunk - room);
    ssize_t recvlen =
        readable ? recv(sock, bufrecv.Ptr(static_cast<off_t>(bufrecv.Length())), kRecvChunk, 0) : 0;
    // On a readable socket 0 bytes mean that the server closed the connection. Without the
    // |readable| test, the pass that only unpacks left-over bytes would look the same.
    if (readable && recvlen == 0) {
      fail(kEctSocket, kEctLongLinkRemoteClose);
      QLogger reason = close_reason(kLevelWarn);
      reason.TSF("task socket close sock:%0, remote disconnect", sock);
      close_log.MergeFrom(reason);
      break;
    }
    if (recvlen < 0 && errno != EAGAIN) {
      int err = errno;
      fail(kEctSocket, err);
      QLogger reason = close_reason(kLevelError);
      reason.TSF("task socket close sock:%0, recv len: %1 errno:%2(%3)", sock, recvlen, err,
                 strerror(err));
      close_log.MergeFrom(reason);
      break;
    }
    // EAGAIN after a readable select counts as nothing received, and the connection goes on.
    if (recvlen < 0) recvlen = 0;
    if (recvlen > 0) FireTraffic(0, recvlen);
    bufrecv.Length(bufrecv.Pos(), bufrecv.Length() + static_cast<size_t>(recvlen));
    qinfo(kLonglinkTag)
        .TSF("task socket recv sock:%_, recv len:%_, buff len:%_", sock, recvlen, bufrecv.Length());

    // One recv can hold several packages or only part of one, so packages are taken from the front
    // until the buffer is empty or the last is incomplete.
    while (bufrecv.Length() > 0) {
      uint32_t cmdid = 0;
      uint32_t taskid = 0;
      size_t packlen = 0;
      AutoBuffer body(128);
      AutoBuffer extension(128);
      int unpackret =
          longlink_unpack(bufrecv, cmdid, taskid, packlen, body, extension, tracker_.get());

      if (unpackret == LONGLINK_UNPACK_FALSE) {
        QLogger reason = close_reason(kLevelError);
        reason.TSF("task socket recv sock:%0, unpack error dump:%1", sock,
                   qlogger_dump(bufrecv.Ptr(), bufrecv.Length()));
        close_log.MergeFrom(reason);
        fail(kEctTransfer, kEctLongLinkUnpackError);
        // The break leaves only the unpack loop. After bytes that are no valid package, the start
        // of the next one cannot be found, so the outer loop has to end too.
        leave = true;
        break;
      }

      // An id that is not in the map, such as that of a send_only package, gets an entry with a
      // bare Task, so the steps below need no special case.
      StreamEntry& entry = sent_taskids.try_emplace(taskid, Task(taskid)).first->second;
      bool more = unpackret == LONGLINK_UNPACK_CONTINUE;
      qinfo(kLonglinkTag)
          .TSF(
              "task socket recv sock:%_, pack recv %_ taskid:%_, "
              "cmdid:%_, %_, packlen:(%_/%_)",
              sock, more ? "continue" : "finish", taskid, cmdid, entry.task.cgi,
              more ? bufrecv.Length() : packlen, packlen);
      lastrecvtime_.store(TickCount::Now());

      // The package is incomplete: its bytes stay in the buffer and the next recv adds to them.
      // With 400 of 1000 bytes there, OnRecv reports 400 and 1000 as progress.
      if (more) {
        if (OnRecv) OnRecv(taskid, bufrecv.Length(), packlen);
        break;
      }

      if (entry.body.Length() == 0) {
        entry.body.Attach(body);
      } else {
        // A further piece of a streamed answer goes to the end, whatever position the buffer was
        // left at.
        entry.body.Seek(0, AutoBuffer::ESeekEnd);
        entry.body.Write(body);
      }
      if (entry.extension.Length() == 0) {
        entry.extension.Attach(extension);
      } else {
        entry.extension.Seek(0, AutoBuffer::ESeekEnd);
        entry.extension.Write(extension);
      }
      // Drops the unpacked package from the front, so the next round starts at the following one.
      bufrecv.Move(-static_cast<off_t>(packlen));

      if (unpackret > LONGLINK_UNPACK_STREAM_PACKAGE) {
        qfatal(kLonglinkTag)
            .Assert(
                "unpackret == LONGLINK_UNPACK_STREAM_END || unpackret == "
                "LONGLINK_UNPACK_OK || "
                "unpackret == LONGLINK_UNPACK_STREAM_PACKAGE")
            .TSF("unpackret: %_", unpackret);
      }

      // More pieces will follow: progress is reported and the entry kept. OnResponse is called
      // once, with all pieces joined, when the last one arrives.
      if (unpackret == LONGLINK_UNPACK_STREAM_PACKAGE) {
        if (OnRecv) OnRecv(taskid, packlen, packlen);
        continue;
      }

      // Appending left the position at the end; the receiver is to read from the start.
      entry.body.Seek(0, AutoBuffer::ESeekStart);
      entry.extension.Seek(0, AutoBuffer::ESeekStart);
      // A heartbeat or identify answer is consumed here and not passed to OnResponse.
      if (!__NoopResp(cmdid, taskid, entry.body, entry.extension, alarmnooptimeout, nooping,
                      profile)) {
        if (OnResponse) {
          OnResponse(kEctOK, 0, static_cast<int>(cmdid), taskid, entry.body, entry.extension,
                     profile);
        }
      }
      // Also after a heartbeat or identify answer, so that the next answer of
      // the same id starts with empty buffers.
      sent_taskids.erase(taskid);
    }
    __HandOver();
  }

  // Callers write no more to this socket; what they wrote and nobody
  // accounted for yet is reported as sent and named by the close report.
  std::vector<uint32_t> late_started;
  {
    ScopedLock lock(mutex_);
    // Done under the lock, so no caller is in the middle of a write, and before __Run closes the
    // socket.
    rw_sock_ = -1;
    auto entry = caller_written_.finished.begin();
    for (const WriteRecord& record : caller_written_.records) {
      if (record.started) late_started.push_back(record.taskid);
      if (record.finished) nsent_datas.emplace_back(record.length, (entry++)->task);
    }
    caller_written_.Clear();
  }
  for (uint32_t taskid : late_started) {
    if (OnSend) OnSend(taskid);
  }

  // A heartbeat still waiting for its answer when the connection ends counts as failed.
  if (nooping) __NotifyHeartbeatResult(false, false, profile);
  __CloseReport(sock, errtype, errcode, sent_taskids, nsent_datas, close_log);
}

// Adds to the close record which packages may not have reached the server and which answers were
// left unread. It must run while the socket is open. Answers found here are only named in the log,
// not delivered.
void LongLink::__CloseReport(int sock, ErrCmdType errtype, int errcode, SentTaskMap& sent_taskids,
                             std::list<std::pair<size_t, Task>>& nsent_datas, QLogger& close_log) {
  std::string net_key;
  GetNetworkKey(net_key);
  close_log.TSF(", net_type:%_", net_key);

  int unsent = GetSocketUnsentBytes(sock);
  if (unsent > 0 && !nsent_datas.empty()) {
    close_log.TSF(", info nwrite:%_ ", unsent);
    size_t sum = 0;
    // Unsent bytes belong to the newest packages, so the walk goes backwards until they are
    // covered. With packages of 300, 200 and 100 bytes and 250 unsent, it names the 100 and the
    // 200 and stops at a sum of 300.
    for (auto it = nsent_datas.rbegin(); it != nsent_datas.rend(); ++it) {
      close_log.TSF("taskid:%_, cmdid:%_, cgi:%_ ; ", it->second.taskid, it->second.cmdid,
                    it->second.cgi);
      sum += it->first;
      if (sum >= static_cast<size_t>(unsent)) break;
    }
  }
  nsent_datas.clear();

  int unread = GetSocketUnreadBytes(sock);
  // After an unpack error the stream cannot be split into packages any more, so the rest is not
  // looked at.
  if (unread > 0 && errtype != kEctTransfer && errcode != kEctLongLinkUnpackError) {
    close_log.TSF(", info nread:%_ ", unread);
    AutoBuffer buf(128);
    buf.AddCapacity(kRecvChunk);
    // Does not block, since unread bytes are known to be there.
    ssize_t n = recv(sock, buf.Ptr(), kRecvChunk, 0);
    if (n > 0) {
      buf.Length(0, static_cast<size_t>(n));
      while (buf.Length() > 0) {
        uint32_t cmdid = 0;
        uint32_t taskid = 0;
        size_t packlen = 0;
        AutoBuffer body(128);
        AutoBuffer extension(128);
        int ret = longlink_unpack(buf, cmdid, taskid, packlen, body, extension, tracker_.get());
        // A length of 0 would never shorten the buffer and the loop would not end.
        if (ret == LONGLINK_UNPACK_FALSE || ret == LONGLINK_UNPACK_CONTINUE || packlen == 0) break;
        auto found = sent_taskids.find(taskid);
        close_log.TSF("taskid:%_, cmdid:%_, cgi:%_; ", taskid, cmdid,
                      found == sent_taskids.end() ? std::string() : found->second.task.cgi);
        buf.Move(-static_cast<off_t>(packlen));
      }
    } else {
      int err = errno;
      close_log.TSF(", recvlen:%_ error:%_ %_", n, err, strerror(err));
    }
  }

  char tcpinfo_text[1024] = {0};
  TcpConnectionInfo info;
  if (getsocktcpinfo(sock, &info) == 0) {
    qinfo(kLonglinkTag)
        .TSF("task socket close getsocktcpinfo:%_",
             tcpinfo2str(&info, tcpinfo_text, sizeof(tcpinfo_text)));
  }
}

// Stores a new status, tells the heartbeat code on this thread and posts SignalStatus to the
// queue. Repeating the current status does nothing. The write is made under mutex_, so the status
// cannot change while Send, holding that lock, queues a package.
void LongLink::__ConnectStatus(TLongLinkStatus status) {
  __HandOver();
  {
    ScopedLock lock(mutex_);
    if (status == connectstatus_) return;
    qinfo(kLonglinkTag)
        .TSF("connect status from:%0 to:%1, nettype:%_", connectstatus_.load(), status,
             getNetInfo());
    connectstatus_ = status;
  }
  __NotifyHeartbeatStatus(status);
  MessageQueue::AsyncInvoke([this, status] { SignalStatus(status); }, asyncreg_.Get());
}

// Called on any thread but the queue's, it posts itself there with a copy, because the connection
// thread goes on changing its own profile. The update and the signal then happen on the queue's
// thread, in the order posted.
void LongLink::__UpdateProfile(const ConnectProfile& profile) {
  if (MessageQueue::CurrentThreadMessageQueue() != asyncreg_.Get().queue) {
    __HandOver();
    ConnectProfile copy = profile;
    MessageQueue::AsyncInvoke([this, copy] { __UpdateProfile(copy); }, asyncreg_.Get());
    return;
  }
  ConnectProfile stored;
  {
    ScopedLock lock(profile_mutex_);
    conn_profile_ = profile;
    stored = conn_profile_;
  }
  // Only a profile whose connection has ended is signalled; earlier steps just refresh what
  // Profile returns.
  if (stored.disconnect_tick != 0) SignalProfile(stored);
}

// Reports an error of the whole connection: OnResponse gets cmdid 0, task id 0 and empty buffers.
// |network_report| is false where the failure should not be charged to the address in the profile.
void LongLink::__RunResponseError(ErrCmdType errtype, int errcode, ConnectProfile& profile,
                                  bool network_report) {
  AutoBuffer body(128);
  AutoBuffer extension(128);
  if (OnResponse) OnResponse(errtype, errcode, 0, 0, body, extension, profile);
  __HandOver();
  QASSERT(fun_network_report_);
  if (network_report && fun_network_report_) {
    fun_network_report_(__LINE__, errtype, errcode, profile.ip, profile.port);
  }
}

}  // namespace core::stn
