/*
 * Carries one HTTP request over a TCP connection of its own and hands the answer to callbacks.
 * SendRequest stores the buffers and starts a worker thread, where __Run first lets __RunConnect
 * choose addresses and race them, then lets __RunReadWrite pack, send and parse. The worker fills
 * a local ConnectProfile and posts copies to the link's message queue, while Profile() reads the
 * stored copy under a mutex. __RunResponseError and __OnResponse turn a failure into a profile
 * update, an optional network report and the OnResponse callback. Callbacks run on the worker, so
 * they have to be set before SendRequest.
 */
#include "core/stn/src/shortlink.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/baseevent/baseevent.h"
#include "core/comm/base64.h"
#include "core/comm/http.h"
#include "core/comm/network/netinfo_util.h"
#include "core/comm/socket/block_socket.h"
#include "core/comm/socket/complexconnect.h"
#include "core/comm/socket/getsocktcpinfo.h"
#include "core/comm/socket/local_ipstack.h"
#include "core/comm/socket/socket_address.h"
#include "core/comm/strutil.h"
#include "core/comm/thread/lock.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/stn/src/net_source.h"
#include "core/stn/src/network_key.h"

namespace core::stn {
namespace {

constexpr char kShortlinkTag[] = "core::stn";

// Recorded in the profile when the link was stopped; never reported.
constexpr int kEctCanceld = 10;

constexpr int kConnectTimeoutMs = 10000;
constexpr int kConnectIntervalMs = 4000;
constexpr int64_t kProxyDnsTimeoutMs = 2000;
constexpr size_t kReadPassBytes = 8192;
// Candidates from index 32 on can still be raced, but they carry no mark, so IsConnecting answers
// false for them.
constexpr size_t kMaxConnectMarks = 32;
// Limits the whole header value. "Basic " takes six characters of it, which leaves 1017 for the
// base64 text.
constexpr size_t kMaxProxyAuthorization = 1023;
// Bounds the bytes taken from the buffer, not the length of the text made from them.
constexpr size_t kMaxDumpBytes = 1024;

// The address tells the log lines of links that run at the same time apart. With a pointer printed
// as 0x and 16 digits the text needs 22 bytes, so 48 is ample.
std::string Self(const void* link) {
  char text[48];
  snprintf(text, sizeof(text), "@%p, ", link);
  return text;
}

std::string Dump(const AutoBuffer& buffer) {
  return strutil::HexText(buffer.Ptr(), std::min(buffer.Length(), kMaxDumpBytes));
}

// The kernel's id of the calling thread, which is not the value pthread_self() gives.
intptr_t LogThreadId() { return static_cast<intptr_t>(syscall(SYS_gettid)); }

// Tells proxies that pass raw bytes on after a handshake from a plain HTTP proxy, which reads the
// request itself. The two kinds differ in who is dialled, which addresses are converted and how
// the URL is written.
bool IsProxyThroughTunnel(bool use_proxy, const core::app::ProxyInfo& proxy) {
  return use_proxy &&
         (proxy.type == core::app::kProxyHttpTunel || proxy.type == core::app::kProxySocks5);
}

// Appends one line of a phase to the statement that is written for the
// whole phase.
template <typename... Args>
void Merge(QLogger& into, int level, int line, const char* format, const Args&... args) {
  // Saves the formatting only. The arguments, such as the socket byte counts, have already been
  // evaluated by the caller.
  if (!qlogger_IsLevelEnabled(level)) return;
  QLogger part(level, kShortlinkTag, __FILE__, "ShortLink::__RunReadWrite", line);
  part.TSF(format, args...);
  into.MergeFrom(part);
}

}  // namespace

// Watches the connect race for the link; used only on the link's worker.
class ShortLinkConnectObserver : public MComplexConnect {
 public:
  ShortLinkConnectObserver(ShortLink& shortlink, const ConnectProfile& conn_profile)
      : shortlink_(shortlink), conn_profile_(conn_profile) {
    memset(connecting_index_, 0, sizeof(connecting_index_));
  }

  void OnCreated(unsigned int, const socket_address&, int) override {}

  // The mark stays set until OnConnected clears it. Marks left over after the race show
  // __RunConnect which attempts never got a result.
  void OnConnect(unsigned int index, const socket_address&, int) override {
    if (index < kMaxConnectMarks) connecting_index_[index] = 1;
  }

  // Reports a failed candidate at once, with the host of the item at the same index, which works
  // because __RunConnect builds the address list in the order of ip_items. The bound is needed
  // because with an HTTP proxy the race can hold the proxy's address while ip_items is empty.
  void OnConnected(unsigned int index, const socket_address& addr, int, int error,
                   int rtt) override {
    if (index < kMaxConnectMarks) connecting_index_[index] = 0;
    if (error != 0) {
      if (shortlink_.func_network_report.empty()) {
        QASSERT_TEXT("shortlink_.func_network_report");
      } else if (index < conn_profile_.ip_items.size()) {
        shortlink_.func_network_report(__LINE__, kEctSocket, error, addr.ip(),
                                       conn_profile_.ip_items[index].str_host, addr.port());
      }
    }
    // The first success keeps its values.
    if (last_err_ != 0) {
      rtt_ = rtt;
      last_err_ = error;
    }
  }

  bool OnShouldVerify(unsigned int, const socket_address&) override { return false; }
  bool OnVerifySend(unsigned int, const socket_address&, int, AutoBuffer&) override {
    return false;
  }
  bool OnVerifyRecv(unsigned int, const socket_address&, int, const AutoBuffer&) override {
    return false;
  }
  void OnVerifyTimeout(int) override {}
  void OnFinished(unsigned int, const socket_address&, int, int, int, int, int) override {}

  // Started and not yet finished.
  bool IsConnecting(size_t index) const {
    return index < kMaxConnectMarks && connecting_index_[index] == 1;
  }

 private:
  char connecting_index_[kMaxConnectMarks];
  ShortLink& shortlink_;
  // The worker's own profile: it always holds the candidates being raced.
  const ConnectProfile& conn_profile_;
  int rtt_ = 0;
  int last_err_ = -1;
};

// Nothing runs yet: thread_ gets its body here but is started by SendRequest. asyncreg_ ties the
// link to the given queue, on whose thread the stored profile is updated.
ShortLink::ShortLink(const MessageQueue::MessageQueue_t& messagequeueid, NetSource& netsource,
                     const Task& task, bool use_proxy)
    : asyncreg_(MessageQueue::InstallAsyncHandler(messagequeueid)),
      net_source_(netsource),
      task_(task),
      thread_([this] { __Run(); }, "core::stn::shortlink"),
      use_proxy_(use_proxy),
      send_body_(128),
      send_extend_(128),
      tracker_(shortlink_make_tracker()) {
  qinfo(kShortlinkTag)
      .TSF("%_, handler:(%_,%_)", Self(this), asyncreg_.Get().queue, asyncreg_.Get().seq);
  if (!breaker_.IsCreated()) {
    QASSERT_TEXT2("breaker_.IsCreateSuc()", "%s", "Create Breaker Fail!!!");
  }
}

// The order matters. The worker posts lambdas that hold this, so it has to be joined first; only
// then can CancelAndWait clear the pending ones without new ones following.
ShortLink::~ShortLink() {
  std::string extra =
      "taskid:" + std::to_string(task_.taskid) + ", cgi:" + task_.cgi + ", " + Self(this);
  ScopeTracer trace(kLevelInfo, kShortlinkTag, "~ShortLink", __FILE__, __PRETTY_FUNCTION__,
                    __LINE__, extra.c_str());
  __CancelAndWaitWorkerThread();
  asyncreg_.CancelAndWait();
}

void ShortLink::SendRequest(AutoBuffer& buf_req, AutoBuffer& buffer_extend) {
  qdebug(kShortlinkTag) << Self(this) << "bufReq.size:" << std::to_string(buf_req.Length());
  // Both buffers have to be in place before the thread starts, because the worker reads them
  // without a lock.
  send_body_.Attach(buf_req);
  send_extend_.Attach(buffer_extend);
  thread_.start();
}

// Returns a copy, which can lag behind the worker's own profile while an update is still waiting
// in the queue.
ConnectProfile ShortLink::Profile() const {
  ScopedLock lock(profile_mutex_);
  return conn_profile_;
}

void ShortLink::__SetStoredProfile(const ConnectProfile& conn_profile) {
  ScopedLock lock(profile_mutex_);
  conn_profile_ = conn_profile;
}

void ShortLink::__UpdateProfile(const ConnectProfile& conn_profile) {
  if (MessageQueue::CurrentThreadMessageQueue() == asyncreg_.Get().queue) {
    __SetStoredProfile(conn_profile);
    return;
  }
  // The lambda needs its own copy: the worker goes on changing its profile, and the local may be
  // gone by the time the queue runs it.
  ConnectProfile copy = conn_profile;
  MessageQueue::AsyncInvoke([this, copy] { __SetStoredProfile(copy); }, asyncreg_.Get());
}

// Break() ends waits on the socket, Cancel() ends a running lookup, and only then can the join be
// expected to finish soon. If the breaker cannot signal, it is closed instead. As this joins the
// worker, the link must not be destroyed from within one of its callbacks. A link that was never
// started returns at once.
void ShortLink::__CancelAndWaitWorkerThread() {
  QSCOPE_TRACE(kLevelDebug, kShortlinkTag, "__CancelAndWaitWorkerThread");
  if (!thread_.isruning()) return;
  if (!breaker_.IsCreated()) QASSERT_TEXT("breaker_.IsCreateSuc()");
  if (!breaker_.Break()) {
    QASSERT_TEXT2("false", "%s", "breaker fail");
    breaker_.Close();
  }
  dns_util_.Cancel();
  thread_.join();
}

void ShortLink::__Run() {
  std::string extra = "taskid:" + std::to_string(task_.taskid) + ", cgi:" + task_.cgi + ", " +
                      Self(this) + ", net:" + std::to_string(getNetInfo());
  ScopeTracer trace(kLevelInfo, kShortlinkTag, "__Run", __FILE__, __PRETTY_FUNCTION__, __LINE__,
                    extra.c_str());

  ConnectProfile conn_profile;
  GetNetworkKey(conn_profile.net_label);
  conn_profile.start_tick = GetTickCountMs();
  conn_profile.thread_id = LogThreadId();
  __UpdateProfile(conn_profile);

  SOCKET fd = __RunConnect(conn_profile);
  if (fd == INVALID_SOCKET) return;

  // Called once the connection stands, before the request is packed or written.
  if (!OnSend.empty()) {
    OnSend(this);
  } else {
    QASSERT_TEXT("OnSend");
  }

  __RunReadWrite(fd, conn_profile);

  // This last update also publishes the kEctCanceld that the read loop sets without an update of
  // its own.
  conn_profile.disconnect_signal = static_cast<int>(getSignal(getNetInfo() == kWifi));
  __UpdateProfile(conn_profile);
  // The socket is closed here alone, so __RunReadWrite can return from several places without
  // closing it.
  close(fd);
}

// Builds two lists that must stay parallel: ip_items describes the candidates for reports, vecaddr
// holds what is dialled, and the winner's index is applied to ip_items. Returns a connected socket
// that the caller must close, or INVALID_SOCKET.
SOCKET ShortLink::__RunConnect(ConnectProfile& conn_profile) {
  conn_profile.dns_start_tick = GetTickCountMs();
  __UpdateProfile(conn_profile);

  // Provisional: the proxy lookup needs a host now. The first item's host replaces it below, and
  // the winner's host replaces that after the race.
  if (!task_.shortlink_host_list.empty()) conn_profile.host = task_.shortlink_host_list.front();

  bool use_proxy = false;
  if (use_proxy_) {
    conn_profile.proxy_info = core::app::GetProxyInfo(conn_profile.host);
    use_proxy = conn_profile.proxy_info.IsValid();
  }
  const core::app::ProxyInfo& proxy = conn_profile.proxy_info;
  const bool is_nat64 = local_ipstack_detect() == ELocalIPStack_IPv6;
  const uint16_t port =
      task_.shortlink_port != 0 ? task_.shortlink_port : NetSource::ShortLinkPort();

  // A plain HTTP proxy resolves the target itself, so no target lookup is made. With a debug IP
  // set, the normal item lookup runs instead.
  if (use_proxy && proxy.type == core::app::kProxyHttp && NetSource::ShortLinkDebugIP().empty()) {
    conn_profile.ip = proxy.ip;
    conn_profile.port = static_cast<uint16_t>(proxy.port);
    conn_profile.ip_source = kIPSourceProxy;
    // One item gives index 0 of the race an entry for reports. It carries the target's port, while
    // the dialled address takes proxy.port. Its ip is empty when the proxy is known by host name
    // only.
    IPPortItem item;
    item.str_ip = proxy.ip;
    item.port = port;
    item.source_type = kIPSourceProxy;
    item.str_host = conn_profile.host;
    conn_profile.ip_items.push_back(item);
    __UpdateProfile(conn_profile);
  } else if (net_source_.GetShortLinkItems(task_.shortlink_host_list, conn_profile.ip_items,
                                           dns_util_, port)) {
    const IPPortItem& first = conn_profile.ip_items.front();
    conn_profile.host = first.str_host;
    conn_profile.ip_source = first.source_type;
    conn_profile.ip = first.str_ip;
    conn_profile.port = first.port;
    __UpdateProfile(conn_profile);
  }

  std::string proxy_ip;
  if (use_proxy && proxy.type != core::app::kProxyNone) {
    proxy_ip = proxy.ip;
    // A configured IP wins; the host name is looked up only without one. That lookup uses
    // dns_util_, so stopping the link cancels it too.
    if (proxy_ip.empty() && !proxy.host.empty()) {
      std::vector<std::string> ips;
      if (!dns_util_.GetDNS().GetHostByName(proxy.host, ips, kProxyDnsTimeoutMs) || ips.empty()) {
        qwarn(kShortlinkTag).TSF("dns %_ error", proxy.host);
        return INVALID_SOCKET;
      }
      proxy_ip = ips.front();
    }
  }

  std::vector<socket_address> vecaddr;
  if (use_proxy && proxy.type == core::app::kProxyHttp) {
    // The proxy is the only address in the race, so the winning index can only be 0. On an
    // IPv6-only network it is converted for NAT64.
    socket_address addr(proxy_ip.c_str(), static_cast<uint16_t>(proxy.port));
    vecaddr.push_back(addr.v4_to_v6(is_nat64));
  } else {
    // Through a tunnel the proxy resolves the target: the candidates stay as
    // they are.
    const bool keep_as_is = IsProxyThroughTunnel(use_proxy, proxy);
    for (const IPPortItem& item : conn_profile.ip_items) {
      socket_address addr(item.str_ip.c_str(), conn_profile.port);
      if (!keep_as_is) addr.v4_to_v6(is_nat64);
      vecaddr.push_back(addr);
    }
  }

  std::unique_ptr<socket_address> proxy_addr;
  if (IsProxyThroughTunnel(use_proxy, proxy)) {
    proxy_addr =
        std::make_unique<socket_address>(proxy_ip.c_str(), static_cast<uint16_t>(proxy.port));
    // Unlike the candidates, the proxy is dialled from this device, so its address does need the
    // conversion on an IPv6-only network.
    proxy_addr->v4_to_v6(is_nat64);
    // Holds for the log line below and for a failure without candidates. Otherwise the first
    // item's source type replaces it, which is why a tunnelled request gets no absolute URL in
    // __RunReadWrite.
    conn_profile.ip_source = kIPSourceProxy;
  }

  qinfo(kShortlinkTag)
      .TSF("task socket dns sock %_ proxy:%_, host:%_, ip list:%_", task_.Description(),
           conn_profile.ip_source == kIPSourceProxy, conn_profile.host,
           NetSource::DescribeItems(conn_profile.ip_items));

  if (vecaddr.empty()) {
    qerror(kShortlinkTag).TSF("task socket connect fail %_ vecaddr empty", task_.Description());
    // Nothing was dialled, so there is no address to report; OnResponse is still called.
    __RunResponseError(kEctDns, -10606, conn_profile, false);
    return INVALID_SOCKET;
  }

  // With an HTTP proxy vecaddr can be filled while ip_items is empty; the profile then keeps its
  // earlier values.
  if (!conn_profile.ip_items.empty()) {
    const IPPortItem& first = conn_profile.ip_items.front();
    conn_profile.host = first.str_host;
    conn_profile.ip_source = first.source_type;
    conn_profile.ip = first.str_ip;
    conn_profile.port = first.port;
  }
  conn_profile.nat64 = is_nat64;
  conn_profile.dns_end_tick = GetTickCountMs();
  // Taken again because the network may have changed while names were being looked up.
  GetNetworkKey(conn_profile.net_label);
  __UpdateProfile(conn_profile);

  ComplexConnect conn(kConnectTimeoutMs, kConnectIntervalMs);
  ShortLinkConnectObserver observer(*this, conn_profile);
  int errcode = 0;
  // The race blocks the worker until it is decided or breaker_ stops it. The observer and
  // proxy_addr are locals that have to outlive the call. For a plain HTTP proxy proxy_addr is
  // null, as the proxy is already in vecaddr.
  SOCKET sock = conn.ConnectImpatient(vecaddr, breaker_, errcode, &observer,
                                      use_proxy ? proxy.type : core::app::kProxyNone,
                                      proxy_addr.get(), proxy.username, proxy.password);

  conn_profile.connect_rtt = static_cast<uint32_t>(conn.IndexRtt());
  conn_profile.ip_index = conn.Index();
  conn_profile.connect_cost = static_cast<uint64_t>(conn.TotalCost());
  __UpdateProfile(conn_profile);

  if (sock == INVALID_SOCKET) {
    qwarn(kShortlinkTag)
        .TSF("task socket connect fail sock %_, net:%_", task_.Description(), getNetInfo());
    // A stopped link only leaves a mark in its profile and calls no OnResponse. A real failure
    // passes report as false, because the observer has already reported candidates that failed.
    if (breaker_.IsBreak()) {
      conn_profile.disconnect_error_type = kEctCanceld;
      __UpdateProfile(conn_profile);
    } else {
      __RunResponseError(kEctSocket, -10087, conn_profile, false);
    }
    return INVALID_SOCKET;
  }

  const int index = conn.Index();
  if (index < 0 || static_cast<size_t>(index) >= conn_profile.ip_items.size()) {
    QASSERT_TEXT(
        "0 <= conn.Index() && (unsigned int)conn.Index() < "
        "_conn_profile.ip_items.size()");
  } else {
    // Earlier candidates that were started and never answered count as timed out. If index 2 wins,
    // 0 was refused and 1 is still open, only 1 is reported here: the observer reported 0 and
    // cleared its mark. Candidates after the winner are left out.
    for (int i = 0; i < index; ++i) {
      if (!observer.IsConnecting(static_cast<size_t>(i)) || func_network_report.empty()) continue;
      const IPPortItem& item = conn_profile.ip_items[static_cast<size_t>(i)];
      func_network_report(__LINE__, kEctSocket, ETIMEDOUT, item.str_ip, item.str_host, item.port);
    }
    const IPPortItem& winner = conn_profile.ip_items[static_cast<size_t>(index)];
    conn_profile.host = winner.str_host;
    conn_profile.ip_source = winner.source_type;
    conn_profile.ip = winner.str_ip;
  }
  conn_profile.connect_end_tick = GetTickCountMs();
  socket_address local = GetLocalSocketAddress(sock);
  conn_profile.local_ip = local.ip();
  conn_profile.local_port = local.port();
  __UpdateProfile(conn_profile);

  qinfo(kShortlinkTag)
      .TSF(
          "task socket connect success sock:%_, %_ host:%_, ip:%_, port:%_, "
          "local_ip:%_, "
          "local_port:%_, iptype:%_, net:%_",
          sock, task_.Description(), conn_profile.host, conn_profile.ip, conn_profile.port,
          conn_profile.local_ip, conn_profile.local_port,
          IPSourceTypeString(conn_profile.ip_source), conn_profile.net_label);
  return sock;
}

void ShortLink::__RunReadWrite(SOCKET sock, ConnectProfile& conn_profile) {
  std::string url;
  if (conn_profile.ip_source == kIPSourceProxy) url = "http://" + conn_profile.host;
  url += task_.cgi;

  std::map<std::string, std::string> headers;
  headers["Host"] = conn_profile.host;
  const core::app::ProxyInfo& proxy = conn_profile.proxy_info;
  if (proxy.IsValid() && proxy.type == core::app::kProxyHttp && !proxy.username.empty() &&
      !proxy.password.empty()) {
    std::string account = proxy.username + ":" + proxy.password;
    // Base64 turns each started group of 3 bytes into 4 characters: 12 bytes give 4 * 4 + 1 = 17,
    // the last one spare. The returned length then trims the string.
    std::string encoded(4 * ((account.size() + 2) / 3) + 1, '\0');
    size_t length = Base64Encode(reinterpret_cast<const unsigned char*>(account.data()),
                                 encoded.data(), account.size());
    encoded.resize(length);
    std::string value = "Basic " + encoded;
    if (value.size() > kMaxProxyAuthorization) value.resize(kMaxProxyAuthorization);
    headers["Proxy-Authorization"] = value;
  }

  AutoBuffer out_buff(128);
  shortlink_pack(url, headers, send_body_, send_extend_, out_buff, tracker_.get());
  if (out_buff.Length() == 0) {
    // The packer refused the request; sending nothing would only wait for
    // an answer that cannot come.
    qwarn(kShortlinkTag).TSF("task packed into nothing sock:%_, %_", sock, task_.Description());
    // The failure is local, so report is false and the address is not blamed for it.
    __RunResponseError(kEctEnDecode, kEctShortPackedNothing, conn_profile, false);
    return;
  }

  QLogger send_log(kLevelInfo, kShortlinkTag, __FILE__, __PRETTY_FUNCTION__, __LINE__);
  if (qlogger_IsLevelEnabled(kLevelInfo)) {
    send_log.TSF("task socket send sock:%_, %_ http len:%_, ", sock, task_.Description(),
                 out_buff.Length());
  }

  int send_error = 0;
  ssize_t sent = BlockSocketSend(sock, out_buff.Ptr(), out_buff.Length(), breaker_, send_error,
                                 task_.taskid, -1);
  if (sent < 0) {
    Merge(send_log, kLevelError, __LINE__,
          "Send Request Error, ret:%0, errno:%1, nread:%_, nwrite:%_", sent, strerror(send_error),
          GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
    // When no error was set, the fixed code steps in, so a failure is never delivered with code 0.
    // The read loop does the same.
    __RunResponseError(kEctSocket, send_error != 0 ? send_error : -10088, conn_profile, true);
    return;
  }

  core::baseevent::GetSignalOnNetworkDataChange()(kShortlinkTag, sent, 0);

  // A stop during sending need not show as a negative result, so it is checked separately. The
  // method then ends without calling OnResponse.
  if (breaker_.IsBreak()) {
    Merge(send_log, kLevelWarn, __LINE__, "Send Request break, sent:%_ nread:%_, nwrite:%_", sent,
          GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
    return;
  }

  QLogger close_log(kLevelInfo, kShortlinkTag, __FILE__, __PRETTY_FUNCTION__, __LINE__);
  QLogger recv_log(kLevelInfo, kShortlinkTag, __FILE__, __PRETTY_FUNCTION__, __LINE__);
  if (qlogger_IsLevelEnabled(kLevelInfo)) {
    close_log.TSF("task socket close sock:%_, %_, ", sock, task_.Description());
    recv_log.TSF("task socket recv sock:%_,  %_, ", sock, task_.Description());
  }

  // The parser writes the decoded body into this buffer through its receiver, while recv_buf keeps
  // the raw bytes for OnRecv and the dumps. It is declared before the parser so that it outlives
  // it.
  AutoBuffer body(128);
  AutoBuffer recv_buf(128);
  AutoBuffer extension(128);
  http::Parser parser(new http::MemoryBodyReceiver(body), true);
  int status_code = -1;
  const bool connected = conn_profile.ip_index != -1;

  while (true) {
    int error = 0;
    ssize_t n =
        BlockSocketReceive(sock, recv_buf, kReadPassBytes, breaker_, error, read_wait_ms_, false);
    if (n < 0) {
      Merge(recv_log, kLevelError, __LINE__,
            "read block socket return false, error:%0, nread:%_, nwrite:%_", strerror(error),
            GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
      __RunResponseError(kEctSocket, error != 0 ? error : -10089, conn_profile, true);
      break;
    }
    // Must come before the checks for n == 0, or a stop that returns no bytes would be taken for a
    // timeout or a remote disconnect.
    if (breaker_.IsBreak()) {
      Merge(recv_log, kLevelInfo, __LINE__, "user cancel, nread:%_, nwrite:%_",
            GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
      conn_profile.disconnect_error_type = kEctCanceld;
      break;
    }
    if (n == 0 && error == ETIMEDOUT) {
      // The manager's time-outs decide when the attempt is over.
      ++read_timeouts_;
      Merge(recv_log, kLevelError, __LINE__, "read timeout error:(%_,%_), nread:%_, nwrite:%_ ",
            error, strerror(error), GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
      continue;
    }
    // The peer closed before the parser reached End. This is a failure even if the head and part
    // of the body have arrived.
    if (n == 0) {
      Merge(recv_log, kLevelError, __LINE__, "remote disconnect, nread:%_, nwrite:%_",
            GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
      __RunResponseError(kEctSocket, -10090, conn_profile, true);
      break;
    }

    core::baseevent::GetSignalOnNetworkDataChange()(kShortlinkTag, 0, n);
    Merge(recv_log, kLevelInfo, __LINE__, "recv len:%_ ", n);
    if (!OnRecv.empty()) {
      OnRecv(this,
             static_cast<unsigned int>(recv_buf.Length() - static_cast<size_t>(recv_buf.Pos())),
             static_cast<unsigned int>(recv_buf.Length()));
    }

    // recv_buf grows with each pass, but the parser must get each byte once. With 8192 bytes held
    // and 1000 new ones, Length() is 9192 and the new part starts at offset 8192.
    const char* fresh = static_cast<const char*>(recv_buf.Ptr()) + recv_buf.Length() - n;
    parser.Recv(fresh, static_cast<size_t>(n));
    if (parser.FirstLineReady()) status_code = parser.Status().StatusCode();

    const http::TRecvStatus parse_status = parser.RecvStatus();
    if (parse_status == http::TRecvStatus::FirstLineError) {
      Merge(recv_log, kLevelError, __LINE__,
            "http head not receive yet,but socket closed, length:%0, nread:%_, "
            "nwrite:%_ ",
            recv_buf.Length(), GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
      __RunResponseError(kEctHttp, -10195, conn_profile, true);
      break;
    }
    if (parse_status == http::TRecvStatus::HeaderFieldsError) {
      Merge(recv_log, kLevelError, __LINE__,
            "parse http head failed, but socket closed, length:%0, nread:%_, "
            "nwrite:%_ ",
            recv_buf.Length(), GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
      __RunResponseError(kEctHttp, -10194, conn_profile, true);
      break;
    }
    if (parse_status == http::TRecvStatus::BodyError) {
      Merge(recv_log, kLevelError, __LINE__,
            "content_length_ != body.Length(), Head:%0, http dump:%1 \n "
            "headers size:%2",
            parser.Fields().Get("Content-Length").value_or(""), Dump(recv_buf),
            parser.Fields().GetMap().size());
      __RunResponseError(kEctHttp, -10194, conn_profile, true);
      break;
    }
    if (parse_status == http::TRecvStatus::End) {
      if (status_code == 200) {
        Merge(recv_log, kLevelInfo, __LINE__, "@%0, headers size:%_, ", static_cast<void*>(this),
              parser.Fields().GetMap().size());
        conn_profile.disconnect_error_type = kEctOK;
        conn_profile.disconnect_error_code = status_code;
        __UpdateProfile(conn_profile);
        if (!OnResponse.empty()) {
          OnResponse(this, kEctOK, status_code, body, extension, connected, conn_profile);
        }
      } else {
        Merge(recv_log, kLevelError, __LINE__,
              "@%0, status_code != 200, code:%1, http dump:%2 \n headers size:%3",
              static_cast<void*>(this), status_code, Dump(recv_buf),
              parser.Fields().GetMap().size());
        // The HTTP status itself becomes the error code, and OnResponse gets an empty body; what
        // the server sent shows up only in the log dump.
        __RunResponseError(kEctHttp, status_code, conn_profile, true);
      }
      break;
    }
    Merge(recv_log, kLevelDebug, __LINE__, "http parser status:%_ ",
          static_cast<int>(parse_status));
  }

  Merge(recv_log, kLevelDebug, __LINE__, "read with nonblock socket http response, length:%_, ",
        recv_buf.Length());
  TcpConnectionInfo info;
  // Every way out of the loop passes here, after errors too. The query needs the socket open,
  // which it is until __Run closes it.
  if (getsocktcpinfo(sock, &info) == 0) {
    char text[1024];
    Merge(close_log, kLevelInfo, __LINE__, "task socket close getsocktcpinfo:%_",
          tcpinfo2str(&info, text, sizeof(text)));
  }
}

void ShortLink::__RunResponseError(ErrCmdType type, int err_code, ConnectProfile& conn_profile,
                                   bool report) {
  AutoBuffer body(128);
  AutoBuffer extension(128);
  __OnResponse(type, err_code, body, extension, conn_profile, report);
}

// The profile is completed first, so the callback receives it with the final error. report is
// false where no particular address is to blame or the observer has spoken already; a missing
// reporter is asserted for any error, even then.
void ShortLink::__OnResponse(ErrCmdType err_type, int status, AutoBuffer& body,
                             AutoBuffer& extension, ConnectProfile& conn_profile, bool report) {
  conn_profile.disconnect_error_type = err_type;
  conn_profile.disconnect_error_code = status;
  __UpdateProfile(conn_profile);

  if (err_type != kEctOK) {
    if (func_network_report.empty()) {
      QASSERT_TEXT("func_network_report");
    } else if (report) {
      func_network_report(__LINE__, err_type, status, conn_profile.ip, conn_profile.host,
                          conn_profile.port);
    }
  }

  if (OnResponse.empty()) {
    QASSERT_TEXT("OnResponse");
    return;
  }
  OnResponse(this, err_type, status, body, extension, conn_profile.ip_index != -1, conn_profile);
}

}  // namespace core::stn
