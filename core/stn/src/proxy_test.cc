/*
 * Tells whether a proxy works by fetching the test host's root page through it and accepting only
 * status 200. ProxyIsAvailable checks the input and owns the socket: __Connect resolves and
 * connects, then __ReadWrite sends one GET and feeds the answer to the HTTP parser. Both block the
 * caller, and both pass testproxybreak_ on, so the connect, the send and the receive share one
 * breaker.
 */
#include "core/stn/src/proxy_test.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "core/comm/autobuffer.h"
#include "core/comm/base64.h"
#include "core/comm/http.h"
#include "core/comm/network/netinfo_util.h"
#include "core/comm/socket/block_socket.h"
#include "core/comm/socket/complexconnect.h"
#include "core/comm/socket/local_ipstack.h"
#include "core/comm/socket/socket_address.h"
#include "core/comm/socket/unix_socket.h"
#include "core/log/qlogger.h"
#include "core/stn/src/dns_util.h"

namespace core::stn {

namespace {

constexpr char kProxyTag[] = "core::stn";
constexpr int kProxyTestDnsTimeoutMs = 2000;
constexpr unsigned int kProxyConnectTimeoutMs = 10000;
constexpr unsigned int kProxyConnectIntervalMs = 4000;
constexpr unsigned int kMaxConnect = 3;
constexpr size_t kReadSize = 8192;
// Limits one receive, not the whole answer. __ReadWrite gives up after kMaxReadTimeouts timeouts
// in a row, so a slow answer that keeps coming is read on.
constexpr int kReadTimeoutMs = 5000;
constexpr uint16_t kTestPort = 80;

std::string BasicAuthorization(const std::string& username, const std::string& password) {
  std::string plain = username + ":" + password;
  // Base64 makes 4 characters of every 3 bytes begun, and one byte is spare. For user:pass that is
  // 9 bytes, (9 + 2) / 3 = 3 groups, 12 characters and a buffer of 13; the resize then cuts it to
  // the length returned.
  std::string encoded(4 * ((plain.size() + 2) / 3) + 1, '\0');
  size_t n = Base64Encode(reinterpret_cast<const unsigned char*>(plain.data()), encoded.data(),
                          plain.size());
  encoded.resize(n);
  std::string value = "Basic " + encoded;
  if (value.size() > 1023) value.resize(1023);
  return value;
}

std::string HeadText(const http::Parser& parser) {
  return parser.Status().ToString() + parser.Fields().ToString();
}

}  // namespace

ProxyTest::ProxyTest(const DNS::ResolveFunction& resolve) : resolve_(resolve) {}

bool ProxyTest::ProxyIsAvailable(const core::app::ProxyInfo& proxy_info,
                                 const std::string& test_host,
                                 const std::vector<std::string>& hardcode_ips) {
  // The password stays out of the log.
  std::string extra;
  {
    char text[1024];
    snprintf(text, sizeof(text), "type:%d host:%s ip:%s:%d username:%s test_host:%s hardcode_ip:%s",
             proxy_info.type, proxy_info.host.c_str(), proxy_info.ip.c_str(), proxy_info.port,
             proxy_info.username.c_str(), test_host.c_str(),
             hardcode_ips.empty() ? "" : hardcode_ips.front().c_str());
    extra = text;
  }
  ::ScopeTracer tracer(kLevelInfo, kProxyTag, "ProxyIsAvailable", __FILE__, __PRETTY_FUNCTION__,
                       __LINE__, extra.c_str());

  // The target needs a name or at least one fixed address, as __Connect has nowhere to go with
  // neither.
  if (!proxy_info.IsValid() || (test_host.empty() && hardcode_ips.empty())) {
    qerror(kProxyTag) << "parameter is invalid";
    return false;
  }

  int sock = __Connect(proxy_info, test_host, hardcode_ips);
  if (sock == -1) return false;

  int code = __ReadWrite(sock, proxy_info, test_host);
  // Closed here on every result, since __ReadWrite leaves the socket open.
  close(sock);
  qinfo(kProxyTag).TSF("test proxy status code:%_", code);
  // A redirect such as 302 or an empty 204 also counts as unavailable, as does the 0 that
  // __ReadWrite returns without an answer.
  return code == 200;
}

// Returns a connected socket, which the caller must close, or -1. With an HTTP proxy the
// connection goes to the proxy itself and the test host appears only in the request. With the
// other proxy types the targets are the test host's addresses and the proxy is passed beside them.
// Without a proxy the targets are dialled directly.
int ProxyTest::__Connect(const core::app::ProxyInfo& proxy_info, const std::string& test_host,
                         const std::vector<std::string>& hardcode_ips) {
  DnsUtil dns_util(nullptr, resolve_);
  DNS& dns = dns_util.GetDNS();

  std::string proxy_ip;
  if (proxy_info.type != core::app::kProxyNone) {
    // A configured IP wins over the host name, which is looked up only when the IP is empty; then
    // the first answer is taken.
    proxy_ip = proxy_info.ip;
    if (proxy_ip.empty()) {
      std::vector<std::string> ips;
      if (!dns.GetHostByName(proxy_info.host, ips, kProxyTestDnsTimeoutMs) || ips.empty()) {
        qwarn(kProxyTag).TSF("dns proxy host error, host:%_", proxy_info.host);
        return -1;
      }
      proxy_ip = ips.front();
    }
  }

  const bool ipv6_only = local_ipstack_detect() == ELocalIPStack_IPv6;
  const uint16_t proxy_port = static_cast<uint16_t>(proxy_info.port);

  std::vector<socket_address> addrs;
  if (proxy_info.type == core::app::kProxyHttp) {
    addrs.push_back(socket_address(proxy_ip.c_str(), proxy_port).v4_to_v6(ipv6_only));
  } else {
    std::vector<std::string> ips;
    if (!dns.GetHostByName(test_host, ips, kProxyTestDnsTimeoutMs) || ips.empty()) {
      qwarn(kProxyTag).TSF("dns test_host error, host:%_", test_host);
      if (hardcode_ips.empty()) return -1;
      // The fixed addresses are a fallback for a failed lookup, not an addition to a good one.
      ips = hardcode_ips;
    }
    for (const std::string& ip : ips) {
      socket_address addr(ip.c_str(), kTestPort);
      // Through a proxy the proxy reaches the host; only a direct connect needs NAT64.
      if (proxy_info.type == core::app::kProxyNone) addr.v4_to_v6(ipv6_only);
      addrs.push_back(addr);
    }
  }

  if (addrs.empty()) {
    qerror(kProxyTag) << "test proxy socket close sock:-1 vecaddr empty";
    return -1;
  }

  socket_address proxy_addr("", 0);
  // Stays null for a direct connection and for an HTTP proxy, whose address is already the connect
  // target. Otherwise it points to the local above, which therefore has to live until
  // ConnectImpatient returns.
  const socket_address* proxy_addr_ptr = nullptr;
  if (proxy_info.type != core::app::kProxyNone && proxy_info.type != core::app::kProxyHttp) {
    proxy_addr = socket_address(proxy_ip.c_str(), proxy_port).v4_to_v6(ipv6_only);
    proxy_addr_ptr = &proxy_addr;
  }

  ComplexConnect conn(kProxyConnectTimeoutMs, kProxyConnectIntervalMs, kProxyConnectIntervalMs,
                      kMaxConnect);
  int errcode = 0;
  int sock = conn.ConnectImpatient(addrs, testproxybreak_, errcode, nullptr, proxy_info.type,
                                   proxy_addr_ptr, proxy_info.username, proxy_info.password);
  if (sock == -1) {
    qwarn(kProxyTag).TSF("test proxy connect fail sock:-1, costtime:%0", conn.TotalCost());
  }
  qinfo(kProxyTag).TSF("test proxy connect suc sock:%_, net:%_", sock, getNetInfo());
  return sock;
}

int ProxyTest::__ReadWrite(int sock, const core::app::ProxyInfo& proxy_info,
                           const std::string& test_host) {
  const bool http_proxy = proxy_info.type == core::app::kProxyHttp;

  http::Builder builder(http::Builder::kRequest);
  builder.Request().SetMethod(http::kGet);
  builder.Request().SetVersion(http::kVersion1_1);
  // An HTTP proxy needs the absolute URL to know where to forward the request; a server reached
  // directly or through another proxy type gets just the path.
  builder.Request().SetUrl(http_proxy ? "http://" + test_host : "/");
  http::HeaderFields& fields = builder.Fields();
  fields.InsertPair(http::HeaderFields::MakeAcceptAll());
  fields.Insert("User-Agent", "Ombrixa");
  fields.InsertPair(http::HeaderFields::MakeCacheControlNoCache());
  fields.InsertPair(http::HeaderFields::MakeContentTypeOctetStream());
  fields.InsertPair(http::HeaderFields::MakeConnectionClose());
  fields.Insert("Host", test_host);
  fields.Insert("Content-Length", "0");
  // Sent only when both parts are set: a user name with an empty password adds no header. For the
  // other proxy types the credentials go to ConnectImpatient alone.
  if (http_proxy && !proxy_info.username.empty() && !proxy_info.password.empty()) {
    fields.Insert("Proxy-Authorization",
                  BasicAuthorization(proxy_info.username, proxy_info.password));
  }

  AutoBuffer request;
  builder.HeaderToBuffer(request);

  int errcode = 0;
  ssize_t ret = BlockSocketSend(sock, request.Ptr(), request.Length(), testproxybreak_, errcode);
  if (ret < 0) {
    qerror(kProxyTag).TSF("test proxy Error, ret:%0, errno:%1, nread:%_, nwrite:%_", ret,
                          strerror(errcode), GetSocketUnreadBytes(sock),
                          GetSocketUnsentBytes(sock));
    return 0;
  }

  // The receiver writes to body and the parser uses the receiver, so they are declared in this
  // order and destroyed in reverse.
  AutoBuffer body;
  http::MemoryBodyReceiver receiver(body);
  http::Parser parser(&receiver, false);
  AutoBuffer recv_buf;
  int status_code = 0;
  int timeouts = 0;
  size_t fed = 0;

  for (;;) {
    const size_t before = recv_buf.Length();
    ret = BlockSocketReceive(sock, recv_buf, kReadSize, testproxybreak_, errcode, kReadTimeoutMs,
                             false);
    if (ret < 0) {
      qerror(kProxyTag).TSF("read block socket return false, error:%0, nread:%_, nwrite:%_",
                            strerror(errcode), GetSocketUnreadBytes(sock),
                            GetSocketUnsentBytes(sock));
      break;
    }
    // Zero covers two cases, told apart by errcode: ETIMEDOUT means silence and may be retried,
    // anything else is taken as the peer having closed.
    if (ret == 0) {
      if (errcode == ETIMEDOUT) {
        qerror(kProxyTag).TSF("read timeout error:(%_,%_), nread:%_, nwrite:%_ ", errcode,
                              strerror(errcode), GetSocketUnreadBytes(sock),
                              GetSocketUnsentBytes(sock));
        if (++timeouts >= kMaxReadTimeouts) break;
        continue;
      }
      qerror(kProxyTag).TSF("remote disconnect, nread:%_, nwrite:%_", GetSocketUnreadBytes(sock),
                            GetSocketUnsentBytes(sock));
      break;
    }
    timeouts = 0;

    const size_t got = recv_buf.Length() - before;
    fed += got;
    http::TRecvStatus status = parser.Recv(static_cast<const char*>(recv_buf.Ptr()) + before, got);
    // Only the new bytes matter from here on; keep the buffer from growing.
    recv_buf.Length(0, 0);
    if (parser.FirstLineReady()) status_code = parser.Status().StatusCode();

    if (status == http::TRecvStatus::FirstLineError) {
      qerror(kProxyTag).TSF(
          "http head not receive yet,but socket closed, length:%0, nread:%_, nwrite:%_ ", fed,
          GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
      break;
    }
    if (status == http::TRecvStatus::HeaderFieldsError) {
      qerror(kProxyTag).TSF(
          "parse http head failed, but socket closed, length:%0, nread:%_, nwrite:%_ ", fed,
          GetSocketUnreadBytes(sock), GetSocketUnsentBytes(sock));
      break;
    }
    if (status == http::TRecvStatus::BodyError) {
      qerror(kProxyTag).TSF(
          "content_length_ != buf_body_.Length(), Head:%0, http dump:%1 \n headers size:%2",
          HeadText(parser), std::string(static_cast<const char*>(body.Ptr()), body.Length()),
          parser.Fields().GetMap().size());
      break;
    }
    // Tested before the length bound, so an answer that completes in this receive is accepted even
    // if it passes the bound.
    if (status == http::TRecvStatus::End) {
      if (status_code != 200) {
        qerror(kProxyTag).TSF("@%0, status_code_ != 200, code:%1, http dump:%2 \n headers size:%3",
                              this, status_code, HeadText(parser), parser.Fields().GetMap().size());
      }
      break;
    }
    // The head is bounded by the parser; the body and a chunk still in the
    // parser's hands are bounded here.
    if (fed > http::Parser::kMaxHead + kMaxBodyBytes) {
      qerror(kProxyTag).TSF("proxy answer too long, length:%0", fed);
      break;
    }
    qdebug(kProxyTag).TSF("http parser status:%_ ", static_cast<int>(status));
  }

  // All exits from the loop meet here: the code is 0 if no status line was parsed, and otherwise
  // that line's code, whether or not the body arrived in full.
  return status_code;
}

}  // namespace core::stn
