/*
 * Races TCP connects to a list of addresses and hands back the first socket that is connected and
 * has passed its check, directly or through an HTTP or SOCKS5 proxy. One state machine per address
 * carries the connect and its check, while a single select loop on the calling thread starts them
 * one after another and drives those already started. Two states count: the connection status from
 * the base class, and check_status_, which the callbacks move forward and the loop reads to find
 * winners and failures. The observer is called from within that loop, so slow callbacks hold up
 * all running attempts.
 */
#include "core/comm/socket/complexconnect.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <climits>

#include "core/comm/base64.h"
#include "core/comm/http.h"
#include "core/comm/time_utils.h"
#include "core/comm/unix/socket/socketbreaker.h"
#include "core/comm/unix/socket/socketselect.h"
#include "core/log/qlogger.h"

namespace {

constexpr const char* kComplexconnectTag = "core::comm";

// "ip:port" for a proxy request; IPv6 literals go in brackets so the port
// stays readable.
std::string TargetText(const socket_address& target) {
  // The longest plain IPv6 text has 45 characters; with brackets, colon and a five-digit port that
  // makes 53, which fits with the terminator. Example: 2001:db8::1 and 443 give
  // "[2001:db8::1]:443".
  char text[64] = {0};
  struct in_addr v4;
  const char* ip = target.ip();
  if (inet_pton(AF_INET, ip, &v4) == 1) {
    snprintf(text, sizeof(text), "%s:%hu", ip, target.port());
  } else {
    snprintf(text, sizeof(text), "[%s]:%hu", ip, target.port());
  }
  return text;
}

// Copies at most limit bytes, which keeps a long proxy reply from flooding the log.
std::string BufferText(const AutoBuffer& buffer, size_t limit = 512) {
  if (buffer.Ptr() == nullptr) return "";
  return std::string(static_cast<const char*>(buffer.Ptr()), std::min(buffer.Length(), limit));
}

// The round's statement of one attempt is written only when the level it
// ends with is enabled.
bool LevelEnabled(LogRecordInfo& info, std::string& /*log*/) {
  return qlogger_IsLevelEnabled(info.level);
}

const unsigned char* Bytes(const AutoBuffer& buffer) {
  return static_cast<const unsigned char*>(buffer.Ptr());
}

// The array also holds a terminating NUL, so searches must end at kHeadEnd + 4 and not at its full
// size.
constexpr char kHeadEnd[] = "\r\n\r\n";

// Removes a proxy's reply from the front, keeping whatever followed it.
void DropFront(AutoBuffer& buffer, size_t count) { buffer.Move(-static_cast<off_t>(count)); }

}  // namespace

// ---------------------------------------------------------------------------
// ConnectCheckFSM

ConnectCheckFSM::ConnectCheckFSM(const socket_address& addr, unsigned int connect_timeout,
                                 unsigned int index, MComplexConnect* observer)
    : TcpClientFSM(addr),
      connect_timeout_(connect_timeout),
      index_(index),
      observer_(observer),
      check_status_(CheckOK) {
  // Without an observer, or when it wants no check, the status stays CheckOK and the attempt wins
  // as soon as it is connected.
  if (observer_ != nullptr && observer_->OnShouldVerify(index_, addr_)) check_status_ = CheckInit;
}

// Goes negative once the attempt is overdue, hence the signed 64-bit arithmetic: started at 1000
// with a limit of 5000, at time 6200 it gives -200.
int ConnectCheckFSM::ConnectTimeLeft() const {
  uint64_t now = GetTickCountMs();
  return static_cast<int>(static_cast<int64_t>(start_connecttime_) + connect_timeout_ -
                          static_cast<int64_t>(now));
}

int ConnectCheckFSM::ReadWriteTimeLeft() const {
  uint64_t now = GetTickCountMs();
  return static_cast<int>(static_cast<int64_t>(end_connecttime_) + ReadWriteTimeoutLimit() -
                          static_cast<int64_t>(now));
}

int ConnectCheckFSM::ConnectTimeoutLimit() const { return static_cast<int>(connect_timeout_); }

// The check gets six round trips, but no more than the connect left of the time-out, and at least
// 1000 ms in any case. With a time-out of 10000, an RTT of 200 gives min(9800, 1200) = 1200, while
// an RTT of 50 gives 300, raised to 1000. Because of that floor a late connect may run past
// connect_timeout_: a time-out of 4000 and an RTT of 3500 leave 500, yet 1000 is granted.
int ConnectCheckFSM::ReadWriteTimeoutLimit() const {
  int64_t rtt = ConnectRtt();
  int64_t limit = std::min<int64_t>(static_cast<int64_t>(connect_timeout_) - rtt, 6 * rtt);
  return static_cast<int>(std::max<int64_t>(1000, limit));
}

bool ConnectCheckFSM::ShouldVerify(const socket_address& addr) const {
  return observer_ != nullptr && observer_->OnShouldVerify(index_, addr);
}

void ConnectCheckFSM::_OnCreate() {
  if (observer_ != nullptr) observer_->OnCreated(index_, addr_, sock_);
}

void ConnectCheckFSM::_OnConnect() {
  if (observer_ != nullptr) observer_->OnConnect(index_, addr_, sock_);
}

// Reports the connect with error 0 first and then, if a check is pending, lets the observer put
// its request into the send buffer. A refusal sets CheckFail, which the select loop treats like a
// failed connection.
void ConnectCheckFSM::_OnConnected(int rtt) {
  check_finish_time_ = GetTickCountMs();
  if (observer_ == nullptr) return;
  observer_->OnConnected(index_, addr_, sock_, 0, rtt);
  if (check_status_ == CheckOK) return;
  if (!observer_->OnVerifySend(index_, addr_, sock_, m_send_buf)) check_status_ = CheckFail;
}

// One call decides: the observer's verdict ends the check either way, so it judges what has
// arrived by then. Once the status is no longer CheckInit, received bytes stay in the buffer,
// since they belong to whoever takes over the connection.
void ConnectCheckFSM::_OnRecv(AutoBuffer& recv_buf, ssize_t /*recv_len*/) {
  if (check_status_ != CheckInit) return;
  bool ok = observer_ != nullptr && observer_->OnVerifyRecv(index_, addr_, sock_, recv_buf);
  check_status_ = ok ? CheckOK : CheckFail;
  check_finish_time_ = GetTickCountMs();
  // The answer belonged to the check.
  recv_buf.Reset();
}

void ConnectCheckFSM::_OnRequestSend(AutoBuffer& /*send_buf*/) {}

void ConnectCheckFSM::_OnSend(AutoBuffer& /*send_buf*/, ssize_t /*send_len*/) {}

// A failed connect reaches the observer through OnConnected with its error, and a check that ran
// out of time through OnVerifyTimeout. A close by the peer is not reported here. The finish time
// is set before the early return because the loop computes the attempt's cost from it.
void ConnectCheckFSM::_OnClose(TSocketStatus last_status, int error, bool remote_close) {
  check_finish_time_ = GetTickCountMs();
  if (observer_ == nullptr || remote_close) return;
  if (last_status == EConnecting) {
    observer_->OnConnected(index_, addr_, sock_, error,
                           static_cast<int>(check_finish_time_ - start_connecttime_));
  } else if (last_status == EReadWrite && error == ETIMEDOUT) {
    observer_->OnVerifyTimeout(static_cast<int>(check_finish_time_ - end_connecttime_));
  }
}

// ---------------------------------------------------------------------------
// ConnectProxyCheckFSM

ConnectProxyCheckFSM::ConnectProxyCheckFSM(const socket_address& proxy_addr,
                                           const socket_address& target_addr,
                                           const std::string& proxy_username,
                                           const std::string& proxy_pwd,
                                           unsigned int connect_timeout, unsigned int index,
                                           MComplexConnect* observer)
    : ConnectCheckFSM(proxy_addr, connect_timeout, index, observer),
      target_addr_(target_addr),
      proxy_username_(proxy_username),
      proxy_pwd_(proxy_pwd) {
  // A plain connection to the proxy is no connection to the server: the
  // tunnel or handshake always has to stand before the attempt may win.
  check_status_ = CheckInit;
}

// Replaces the direct version because the peer is still the proxy: the observer's check request
// must not go out before the tunnel stands. Instead it raises request_send_ and sets ProxyStart,
// the status in which _OnRequestSend writes the first proxy message.
void ConnectProxyCheckFSM::_OnConnected(int rtt) {
  check_finish_time_ = GetTickCountMs();
  if (observer_ != nullptr) observer_->OnConnected(index_, addr_, sock_, 0, rtt);
  request_send_ = true;
  check_status_ = ProxyStart;
}

// Here the observer sees the target's address, not the proxy's, as the bytes now travel through
// the tunnel. On success the status stays ProxyVerify, so the next received data goes to
// VerifyRecv.
void ConnectProxyCheckFSM::VerifySend(AutoBuffer& send_buf) {
  send_buf.Reset();
  if (observer_ == nullptr || !observer_->OnVerifySend(index_, target_addr_, sock_, send_buf)) {
    check_status_ = CheckFail;
  }
}

// Like the direct check, this takes a single verdict and then discards the answer, so that it
// can't be mistaken for data of the connection.
void ConnectProxyCheckFSM::VerifyRecv(AutoBuffer& recv_buf) {
  bool ok = observer_ != nullptr && observer_->OnVerifyRecv(index_, target_addr_, sock_, recv_buf);
  check_status_ = ok ? CheckOK : CheckFail;
  check_finish_time_ = GetTickCountMs();
  recv_buf.Reset();
}

// ---------------------------------------------------------------------------
// ConnectHttpTunelCheckFSM

ConnectHttpTunelCheckFSM::ConnectHttpTunelCheckFSM(const socket_address& proxy_addr,
                                                   const socket_address& target_addr,
                                                   const std::string& proxy_username,
                                                   const std::string& proxy_pwd,
                                                   unsigned int connect_timeout, unsigned int index,
                                                   MComplexConnect* observer)
    : ConnectProxyCheckFSM(proxy_addr, target_addr, proxy_username, proxy_pwd, connect_timeout,
                           index, observer) {}

// Writes what the current status calls for: the CONNECT request at ProxyStart, the observer's
// check at ProxyVerify. The reply in between is handled by _OnRecv, which raises request_send_
// when it is this method's turn again.
void ConnectHttpTunelCheckFSM::_OnRequestSend(AutoBuffer& send_buf) {
  switch (check_status_) {
    case ProxyStart: {
      std::string target = TargetText(target_addr_);
      http::Builder builder(http::Builder::kRequest);
      builder.Request().SetMethod(http::kConnect);
      builder.Request().SetUrl(target);
      builder.Request().SetVersion(http::kVersion1_1);
      builder.Fields().Insert("Host", target);
      builder.Fields().Insert("Proxy-Connection", "keep-alive");
      builder.Fields().Insert("User-Agent", "Ombrixa");
      // Both parts are needed; a username without a password sends the request without
      // credentials.
      if (!proxy_username_.empty() && !proxy_pwd_.empty()) {
        std::string account = proxy_username_ + ":" + proxy_pwd_;
        // Base64 turns each started group of 3 bytes into 4 characters, and one byte is spare.
        // "user:pass" has 9 bytes, so 4 * 3 + 1 = 13 are reserved and the resize to n cuts the
        // string to the 12 written.
        std::string encoded(4 * ((account.size() + 2) / 3) + 1, '\0');
        size_t n = Base64Encode(reinterpret_cast<const unsigned char*>(account.data()),
                                encoded.data(), account.size());
        encoded.resize(n);
        std::string value = "Basic " + encoded;
        if (value.size() > 1023) value.resize(1023);
        builder.Fields().Insert("Proxy-Authorization", value);
      }
      send_buf.Reset();
      builder.HeaderToBuffer(send_buf);
      check_status_ = HttpTunnelWaitReply;
      break;
    }
    case ProxyVerify:
      VerifySend(send_buf);
      break;
    // request_send_ is also raised when no check follows the tunnel, so this status can arrive
    // here; there is nothing to add, and it must not fall into the fatal default.
    case CheckOK:
      break;
    default:
      qfatal(kComplexconnectTag)("status:%d", check_status_);
      break;
  }
}

void ConnectHttpTunelCheckFSM::_OnRecv(AutoBuffer& recv_buf, ssize_t /*recv_len*/) {
  switch (check_status_) {
    case HttpTunnelWaitReply: {
      http::BodyReceiver body;
      // A new parser reads the buffer from its start on each receive. That works because nothing
      // is removed until the reply is complete, so a reply arriving in pieces is parsed again as a
      // whole.
      http::Parser parser(&body, false);
      http::TRecvStatus status = recv_buf.Length() == 0
                                     ? parser.RecvStatus()
                                     : parser.Recv(recv_buf.Ptr(), recv_buf.Length());
      if (status != http::TRecvStatus::End) {
        qinfo(kComplexconnectTag).TSF("proxy response continue:%_", recv_buf.Length());
        break;
      }
      if (parser.Status().StatusCode() == 200) {
        check_status_ = ShouldVerify(addr_) ? ProxyVerify : CheckOK;
        request_send_ = true;
        check_finish_time_ = GetTickCountMs();
        // Only the reply goes: the tunnel's first bytes may have come with it.
        const char* data = static_cast<const char*>(recv_buf.Ptr());
        const char* head_end = std::search(data, data + recv_buf.Length(), kHeadEnd, kHeadEnd + 4);
        // Status line and headers, the 4 bytes of the blank line, then the body. If the head ends
        // at offset 35 and there is no body, the reply takes 39 bytes; of 50 received, the last 11
        // stay for the tunnel's user.
        size_t reply = static_cast<size_t>(head_end - data) + 4 + body.Length();
        DropFront(recv_buf, reply);
      } else {
        qwarn(kComplexconnectTag)
            .TSF("proxy error, proxy status code:%_, proxy info:%_:%_ resp:%_",
                 parser.Status().StatusCode(), addr_.ip(), addr_.port(), BufferText(recv_buf));
        check_status_ = CheckFail;
      }
      break;
    }
    case ProxyVerify:
      VerifyRecv(recv_buf);
      break;
    case CheckOK:
      break;
    default:
      qfatal(kComplexconnectTag)("status:%d", check_status_);
      break;
  }
}

// ---------------------------------------------------------------------------
// ConnectSocks5CheckFSM

ConnectSocks5CheckFSM::ConnectSocks5CheckFSM(const socket_address& proxy_addr,
                                             const socket_address& target_addr,
                                             const std::string& proxy_username,
                                             const std::string& proxy_pwd,
                                             unsigned int connect_timeout, unsigned int index,
                                             MComplexConnect* observer)
    : ConnectProxyCheckFSM(proxy_addr, target_addr, proxy_username, proxy_pwd, connect_timeout,
                           index, observer) {}

// Sending and waiting statuses alternate: greeting, method reply, optional login, login reply,
// connect request, connect reply, then the observer's check if it wants one. Each message sets its
// waiting status as it is written, and _OnRecv picks the next sending status and raises
// request_send_.
void ConnectSocks5CheckFSM::_OnRequestSend(AutoBuffer& send_buf) {
  switch (check_status_) {
    case ProxyStart: {
      // Exactly one method is offered: 0x02 for username and password when both are set, otherwise
      // 0x00 for none.
      bool with_auth = !proxy_username_.empty() && !proxy_pwd_.empty();
      const unsigned char greeting[3] = {0x05, 0x01,
                                         static_cast<unsigned char>(with_auth ? 0x02 : 0x00)};
      send_buf.Reset();
      send_buf.Write(greeting, sizeof(greeting));
      check_status_ = Socks5WaitMethod;
      break;
    }
    case Socks5SendAuth: {
      // Each length travels in a single byte, so 256 would wrap to 0 and garble the message. The
      // test for empty values matters too: _OnRecv follows a proxy that picks 0x02 even if the
      // greeting didn't offer it.
      if (proxy_username_.empty() || proxy_pwd_.empty() || proxy_username_.size() > 255 ||
          proxy_pwd_.size() > 255) {
        qwarn(kComplexconnectTag)
            .TSF("username/password error:%_ %_", proxy_username_.size(), proxy_pwd_.size());
        check_status_ = CheckFail;
        break;
      }
      send_buf.Reset();
      // Version of the login message, which differs from the protocol's 0x05. "bob" and "pw" make
      // 8 bytes: 1, 3, the name, 2, the password.
      unsigned char byte = 0x01;
      send_buf.Write(&byte, 1);
      byte = static_cast<unsigned char>(proxy_username_.size());
      send_buf.Write(&byte, 1);
      send_buf.Write(proxy_username_.data(), proxy_username_.size());
      byte = static_cast<unsigned char>(proxy_pwd_.size());
      send_buf.Write(&byte, 1);
      send_buf.Write(proxy_pwd_.data(), proxy_pwd_.size());
      check_status_ = Socks5WaitAuth;
      break;
    }
    case Socks5SendConnect: {
      send_buf.Reset();
      // An IPv4 target (also in its mapped or NAT64 IPv6 form) goes as type 1,
      // any other IPv6 target as type 4 with its 16 bytes.
      struct in_addr v4;
      // The port goes out as raw bytes and must be in network order: 443 is sent as 0x01 0xBB. The
      // address from inet_pton is in that order already.
      uint16_t port = htons(target_addr_.port());
      if (inet_pton(AF_INET, target_addr_.ip(), &v4) == 1) {
        const unsigned char head[4] = {0x05, 0x01, 0x00, 0x01};
        send_buf.Write(head, sizeof(head));
        send_buf.Write(&v4, 4);
      } else {
        const unsigned char head[4] = {0x05, 0x01, 0x00, 0x04};
        const auto* v6 = reinterpret_cast<const struct sockaddr_in6*>(&target_addr_.address());
        send_buf.Write(head, sizeof(head));
        send_buf.Write(&v6->sin6_addr, 16);
      }
      send_buf.Write(&port, 2);
      check_status_ = Socks5WaitConnect;
      break;
    }
    case ProxyVerify:
      VerifySend(send_buf);
      break;
    case CheckOK:
      break;
    default:
      qfatal(kComplexconnectTag)("socks5 proxy checkfsm status:%d", check_status_);
      break;
  }
}

// TCP may split a reply at any byte. A case that finds too little breaks out without touching the
// buffer or the status, and the next receive looks at the longer buffer again from its start.
void ConnectSocks5CheckFSM::_OnRecv(AutoBuffer& recv_buf, ssize_t /*recv_len*/) {
  const unsigned char* bytes = Bytes(recv_buf);
  size_t length = recv_buf.Length();
  switch (check_status_) {
    case Socks5WaitMethod:
      if (length < 2) {
        qinfo(kComplexconnectTag).TSF("proxy response continue:%_", length);
        break;
      }
      if (bytes[0] != 0x05) {
        check_status_ = CheckFail;
        break;
      }
      if (bytes[1] == 0x02) {
        check_status_ = Socks5SendAuth;
        request_send_ = true;
      } else if (bytes[1] == 0x00) {
        check_status_ = Socks5SendConnect;
        request_send_ = true;
      } else {
        qwarn(kComplexconnectTag)("auth method not support:%d", bytes[1]);
        check_status_ = CheckFail;
      }
      // Takes off the two bytes just read, so that the next reply starts at offset 0, where the
      // later cases expect it.
      DropFront(recv_buf, 2);
      break;
    case Socks5WaitAuth:
      if (length < 2) {
        qinfo(kComplexconnectTag).TSF("proxy response continue:%_", length);
        break;
      }
      if (bytes[0] == 0x01 && bytes[1] == 0x00) {
        check_status_ = Socks5SendConnect;
        request_send_ = true;
        DropFront(recv_buf, 2);
      } else {
        qwarn(kComplexconnectTag)("socks5 proxy auth fail: %d %d", bytes[0], bytes[1]);
        check_status_ = CheckFail;
      }
      break;
    case Socks5WaitConnect: {
      if (length < 4) {
        qinfo(kComplexconnectTag).TSF("proxy response continue:%_", length);
        break;
      }
      // Full length of the reply: 4 bytes of head, the address and 2 bytes of port. IPv4 gives 4 +
      // 4 + 2 = 10 and IPv6 4 + 16 + 2 = 22. It stays 0 for an unknown address type, which skips
      // the wait below.
      size_t complete = 0;
      if (bytes[3] == 0x01) {
        complete = 10;
      } else if (bytes[3] == 0x03) {
        // A domain name has its own length byte in front, so a name of 11 bytes makes 7 + 11 = 18.
        // While that byte hasn't arrived, 6 is more than the 4 bytes present and keeps the wait
        // going.
        complete = length < 5 ? 5 + 1 : 7 + static_cast<size_t>(bytes[4]);
      } else if (bytes[3] == 0x04) {
        complete = 22;
      }
      if (length < complete) {
        qinfo(kComplexconnectTag).TSF("proxy response continue:%_", length);
        break;
      }
      if (bytes[0] != 0x05 || bytes[1] != 0x00) {
        qwarn(kComplexconnectTag)("socks5 proxy connect server fail: %d %d", bytes[0], bytes[1]);
        check_status_ = CheckFail;
        break;
      }
      // The tunnel stands from here on. If the observer wants a check it runs through the tunnel
      // first; otherwise the attempt can win in this round.
      check_status_ = ShouldVerify(target_addr_) ? ProxyVerify : CheckOK;
      check_finish_time_ = GetTickCountMs();
      request_send_ = true;
      // Only the reply goes (all of it when its address type is unknown):
      // the tunnel's first bytes may have come with it.
      DropFront(recv_buf, complete == 0 ? length : complete);
      break;
    }
    case ProxyVerify:
      VerifyRecv(recv_buf);
      break;
    case CheckOK:
      break;
    default:
      qfatal(kComplexconnectTag)("socks5 proxy checkfsm status:%d", check_status_);
      break;
  }
}

// ---------------------------------------------------------------------------
// ComplexConnect

ComplexConnect::ComplexConnect(unsigned int timeout, unsigned int interval)
    : timeout_(timeout), interval_(interval), error_interval_(interval), max_connect_(3) {}

// max_connect limits the sockets open at the same time, not the number of addresses tried. It has
// to be at least 1, since with 0 no attempt would ever be started.
ComplexConnect::ComplexConnect(unsigned int timeout, unsigned int interval,
                               unsigned int error_interval, unsigned int max_connect)
    : timeout_(timeout),
      interval_(interval),
      error_interval_(error_interval),
      max_connect_(max_connect) {}

// Blocks until an attempt wins, all have failed, the breaker fires or select fails. Returns a
// socket the caller then owns, or -1. errcode is 0 while no attempt has failed, 1 if the failures
// so far were time-outs, refusals or hosts that are down, and -1 after another kind of error. It
// isn't cleared by a win, so judge success by the return value.
int ComplexConnect::ConnectImpatient(const std::vector<socket_address>& addrs,
                                     SocketBreaker& breaker, int& errcode,
                                     MComplexConnect* observer, int proxy_type,
                                     const socket_address* proxy_addr,
                                     const std::string& proxy_username,
                                     const std::string& proxy_pwd) {
  // Cleared before the early returns, so that the results never mix with those of a previous call
  // on the same object.
  trycount_ = 0;
  unread_.Reset();
  index_ = -1;
  index_conn_rtt_ = 0;
  index_conn_totalcost_ = 0;
  totalcost_ = 0;
  errcode = 0;

  if (addrs.empty()) {
    qwarn(kComplexconnectTag)
        .TSF("addrs.size():%_, timeout:%_, interval:%_, error_interval:%_, max_connect:%_",
             addrs.size(), timeout_, interval_, error_interval_, max_connect_);
    return -1;
  }
  qinfo(kComplexconnectTag)
      .TSF("addrs.size():%_, timeout:%_, interval:%_, error_interval:%_, max_connect:%_",
           addrs.size(), timeout_, interval_, error_interval_, max_connect_);
  uint64_t begin = GetTickCountMs();

  // Other proxy types are treated as a direct connection and need no proxy address.
  bool use_proxy = (proxy_type == kProxyHttpTunel || proxy_type == kProxySocks5);
  if (use_proxy && proxy_addr == nullptr) {
    QASSERT_TEXT("proxy_addr != NULL");
    return -1;
  }

  // All machines are created up front, so the observer's OnShouldVerify is asked even for
  // addresses that are never tried. A slot keeps its address's index for the whole call and
  // becomes null when its attempt is finished.
  std::vector<ConnectCheckFSM*> fsms;
  for (unsigned int i = 0; i < addrs.size(); ++i) {
    ConnectCheckFSM* fsm = nullptr;
    if (proxy_type == kProxySocks5) {
      qinfo(kComplexconnectTag)
          .TSF("socks5 proxy info:%_:%_ username:%_", proxy_addr->ip(), proxy_addr->port(),
               proxy_username);
      fsm = new ConnectSocks5CheckFSM(*proxy_addr, addrs[i], proxy_username, proxy_pwd, timeout_, i,
                                      observer);
    } else if (proxy_type == kProxyHttpTunel) {
      qinfo(kComplexconnectTag)
          .TSF("http tunel proxy info:%_:%_ username:%_", proxy_addr->ip(), proxy_addr->port(),
               proxy_username);
      fsm = new ConnectHttpTunelCheckFSM(*proxy_addr, addrs[i], proxy_username, proxy_pwd, timeout_,
                                         i, observer);
    } else {
      qinfo(kComplexconnectTag).TSF("complex.conn %_", addrs[i].url());
      fsm = new ConnectCheckFSM(addrs[i], timeout_, i, observer);
    }
    fsms.push_back(fsm);
  }

  // Set back by the longer interval, so that the first attempt is due at once whichever of the two
  // applies.
  uint64_t last_start = GetTickCountMs() - std::max(interval_, error_interval_);
  bool failed_last_round = false;
  unsigned int started = 0;
  int result = -1;

  for (;;) {
    uint64_t now = GetTickCountMs();
    SocketSelect sel(breaker, false);
    sel.PreSelect();

    unsigned int open = 0;
    for (ConnectCheckFSM* fsm : fsms) {
      if (fsm != nullptr && fsm->Socket() != -1) ++open;
    }
    // After a failure the error interval counts instead. With intervals of 4000 and 1000 and the
    // last start 1200 ms ago, the next attempt is due in 2800 ms, but after a failure it has been
    // due for 200 ms and starts now.
    int64_t due = static_cast<int64_t>(failed_last_round ? error_interval_ : interval_) +
                  static_cast<int64_t>(last_start) - static_cast<int64_t>(now);
    // The longest sleep of this round, shortened by whatever needs attention earlier: the next
    // start if a connection slot is free, or an attempt's own deadline below. With all slots taken
    // no start is planned, and a finished attempt wakes the loop.
    int64_t wait = timeout_;
    if (started < fsms.size()) {
      if (due > 0) {
        if (open < max_connect_) wait = std::min<int64_t>(due, timeout_);
      } else if (open < max_connect_) {
        ++started;
        trycount_ = started;
        last_start = now;
        failed_last_round = false;
        // open was counted before this start, so the new attempt is added here to see whether
        // there is room for yet another.
        if (open + 1 < max_connect_) wait = std::min<int64_t>(interval_, timeout_);
      }
    }

    for (unsigned int i = 0; i < started; ++i) {
      if (fsms[i] == nullptr) continue;
      QLogger log(kLevelInfo, kComplexconnectTag, __FILE__, __PRETTY_FUNCTION__, __LINE__,
                  &LevelEnabled);
      fsms[i]->PreSelect(sel, log);
      wait = std::min<int64_t>(wait, fsms[i]->TimeLeft());
    }

    // INT_MAX stands for no limit. An overdue attempt makes wait negative, which becomes 0: select
    // then just polls and AfterSelect can handle the time-out at once.
    int ret =
        wait == INT_MAX ? sel.Select() : sel.Select(static_cast<int>(std::max<int64_t>(wait, 0)));
    if (ret < 0) {
      qerror(kComplexconnectTag)
          .TSF("select error. ret:%_, errno:%_, %_", ret, sel.Errno(), strerror(sel.Errno()));
      break;
    }
    if (sel.IsBreakerError()) {
      qerror(kComplexconnectTag) << "select breaker error";
      break;
    }
    // A break leaves with result -1 and errcode as the failures so far have set it; the cleanup at
    // the end closes what is still open.
    if (sel.IsBreak()) {
      qinfo(kComplexconnectTag) << "user breaker";
      break;
    }

    bool winner = false;
    // Goes in index order and stops at the first winner, so if several are ready in the same round
    // the earlier address is preferred.
    for (unsigned int i = 0; i < started; ++i) {
      ConnectCheckFSM* fsm = fsms[i];
      if (fsm == nullptr) continue;
      {
        QLogger log(kLevelInfo, kComplexconnectTag, __FILE__, __PRETTY_FUNCTION__, __LINE__,
                    &LevelEnabled);
        fsm->AfterSelect(sel, log);
      }
      uint64_t tick = GetTickCountMs();
      // From the start of the connect to the end of the check, or 0 if either time was never set.
      int conn_totalcost = fsm->CheckFinishTime() == 0 || fsm->ConnectStartTime() == 0
                               ? 0
                               : static_cast<int>(fsm->CheckFinishTime() - fsm->ConnectStartTime());
      int complex_totalcost = static_cast<int>(tick - begin);
      // An attempt can fail with its connection still up, when the proxy or the observer turned it
      // down; the status alone wouldn't show that.
      bool failed = fsm->Status() == TcpClientFSM::EEnd ||
                    (fsm->Status() == TcpClientFSM::EReadWrite && fsm->CheckStatus() == CheckFail);
      if (failed) {
        if (observer != nullptr) {
          observer->OnFinished(i, fsm->Address(), fsm->Socket(), fsm->Error(), fsm->ConnectRtt(),
                               conn_totalcost, complex_totalcost);
        }
        int error = fsm->Error();
        // -1 sticks: a time-out sets 1, an unreachable network then sets -1, and a later refusal
        // leaves it there.
        if (error == ETIMEDOUT || error == EHOSTDOWN || error == ECONNREFUSED) {
          if (errcode != -1) errcode = 1;
        } else {
          errcode = -1;
        }
        fsm->Close(true);
        delete fsm;
        fsms[i] = nullptr;
        // Holds until the next start clears it, so one failure shortens the wait for one further
        // attempt.
        failed_last_round = true;
        continue;
      }
      if (fsm->Status() == TcpClientFSM::EReadWrite && fsm->CheckStatus() == CheckOK) {
        if (observer != nullptr) {
          observer->OnFinished(i, fsm->Address(), fsm->Socket(), fsm->Error(), fsm->ConnectRtt(),
                               conn_totalcost, complex_totalcost);
        }
        qinfo(kComplexconnectTag)
            .TSF("index:%_, sock:%_, suc ConnectImpatient:%_:%_, RTT:(%_, %_)", i, fsm->Socket(),
                 fsm->Address().ip(), fsm->Address().port(), fsm->ConnectRtt(), conn_totalcost);
        result = fsm->Socket();
        index_ = static_cast<int>(i);
        index_conn_rtt_ = fsm->ConnectRtt();
        index_conn_totalcost_ = conn_totalcost;
        // Bytes already read from the socket can't be read again, so they are copied before the
        // machine is deleted; otherwise the start of the tunnel's data would be lost.
        if (fsm->UnreadData().Length() > 0) {
          unread_.Write(fsm->UnreadData().Ptr(), fsm->UnreadData().Length());
        }
        // Ownership passes to the caller through result. The machine has to let go of the socket
        // before it is deleted.
        fsm->SetSocket(-1);
        delete fsm;
        fsms[i] = nullptr;
        winner = true;
        break;
      }
    }
    if (winner) break;
    // Slots not yet started are non-null, so the loop goes on while there are addresses left to
    // try.
    if (std::all_of(fsms.begin(), fsms.end(), [](ConnectCheckFSM* f) { return f == nullptr; })) {
      break;
    }
  }

  // Ends the losers and, after a break or select error, all remaining attempts. They get no
  // OnFinished, which is reserved for the winner and for failed attempts.
  for (ConnectCheckFSM*& fsm : fsms) {
    if (fsm == nullptr) continue;
    fsm->Close(false);
    delete fsm;
    fsm = nullptr;
  }
  totalcost_ = static_cast<int>(GetTickCountMs() - begin);
  qinfo(kComplexconnectTag)
      .TSF("complex connect sock:%_, rtt:%_, conn totalcost:%_, totalcost:%_", result,
           index_conn_rtt_, index_conn_totalcost_, totalcost_);
  return result;
}
