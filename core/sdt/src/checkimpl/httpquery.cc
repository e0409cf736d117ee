/*
 * Runs one HTTP GET as a network check and reports the status code of the answer. SendHttpQuery
 * checks the scheme, splits the URL, finds an address, then sends the request and receives through
 * one TcpQuery. A single time budget covers all these steps: each gets what the earlier ones left,
 * and the query ends with -1 once nothing remains. Failures append a text to errmsg and return a
 * negative value.
 */
#include "core/sdt/src/checkimpl/httpquery.h"

#include <arpa/inet.h>

#include <cstring>
#include <memory>

#include "core/comm/autobuffer.h"
#include "core/comm/http.h"
#include "core/comm/socket/socket_address.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/sdt/src/checkimpl/dnsquery.h"
#include "core/sdt/src/checkimpl/httpurlparser.h"
#include "core/sdt/src/checkimpl/tcpquery.h"

namespace core::sdt {
namespace {

constexpr char kHttpqueryTag[] = "core::sdt";
constexpr int kHttpqueryDefaultTimeoutMs = 5000;
constexpr size_t kHttpqueryReceiveSize = 1024;
constexpr char kUserAgent[] =
    "Mozilla/5.0  (iPhone; CPU iPhone OS 6_0 like Mac OS X) AppleWebKit/536.26 (KHTML,  like "
    "Gecko) Version/6.0 Mobile/10A403 Safari/8536.25";

// Appends and does not overwrite, so a caller that reuses errmsg clears it between queries.
int Fail(std::string& errmsg, const char* text, int ret) {
  errmsg += text;
  return ret;
}

}  // namespace

std::string BuildHttpCheckRequest(const std::string& host, const std::string& path) {
  http::HeaderFields headers;
  headers.Insert("Accept", "text/html, application/xhtml+xml, */*");
  headers.Insert("Accept-Language", "zh-CN");
  headers.Insert("User-Agent", kUserAgent);
  headers.Insert("Accept-Encoding", "gzip, deflate");
  headers.Insert("Proxy-Connection", "Keep-Alive");
  // Holds the host alone; a port in the URL is not repeated here. The order of the Insert calls is
  // not the order sent, which follows the header names.
  headers.Insert("Host", host);
  // The last line break forms the empty line that ends the request head. Without it a server would
  // go on waiting for headers.
  return http::RequestLine(http::kGet, path, http::kVersion1_1).ToString() + headers.ToString() +
         "\r\n";
}

int SendHttpQuery(const std::string& url, int& status_code, std::string& errmsg, int timeout_ms) {
  qinfo(kHttpqueryTag).TSF("httpQuery:_url=%_", url);
  if (url.compare(0, 7, "http://") != 0) {
    qerror(kHttpqueryTag) << "url is not start with http://";
    return Fail(errmsg, "url is not start with http://", -2);
  }
  uint64_t start = GetTickCountMs();
  int timeout = timeout_ms < 1 ? kHttpqueryDefaultTimeoutMs : timeout_ms;
  // Signed, so an overrun gives a negative number and does not wrap. With 300 ms in total and 120
  // spent on DNS, the connection starts with 180.
  auto left = [&] { return timeout - static_cast<int64_t>(TickCountElapsed(start)); };
  auto timed_out = [&] {
    qwarn(kHttpqueryTag) << "check http timeout.";
    qdebug(kHttpqueryTag).TSF("ret=%0", -1);
    return Fail(errmsg, "check http timeout.", -1);
  };

  HttpUrlParser parser(url);
  qdebug(kHttpqueryTag).TSF("host=%0", parser.host());
  // ok() is false for a missing host as well as for a port above 65535; a host that was found
  // singles out the port error.
  if (!parser.ok() && !parser.host().empty()) {
    qerror(kHttpqueryTag) << "check http url port error.";
    return Fail(errmsg, "check http url port error.", -1);
  }
  std::string request = BuildHttpCheckRequest(parser.host(), parser.path());
  qdebug(kHttpqueryTag).TSF("str_req=%_", request);

  std::string ip;
  // A host that is already an address needs no lookup and costs none of the budget.
  if (socket_address(parser.host().c_str(), 0).valid()) {
    ip = parser.host();
  } else {
    if (left() <= 0) return timed_out();
    socket_ip_list ips;
    if (socket_gethostbyname(parser.host().c_str(), &ips, static_cast<int>(left())) != 0) {
      qerror(kHttpqueryTag) << "check http get DNS error.";
      return Fail(errmsg, "check http get DNS error.", -1);
    }
    char text[INET_ADDRSTRLEN] = {0};
    // A lookup that returns 0 has at least one address; the first is used and the others are not
    // tried.
    inet_ntop(AF_INET, &ips.addresses[0], text, sizeof(text));
    ip = text;
  }

  if (left() <= 0) return timed_out();
  TcpQuery query(ip, parser.port(), static_cast<int>(left()));
  // The constructor was given the remaining time and may have used it up, so the budget is checked
  // again before sending.
  if (left() <= 0) return timed_out();
  int ret = query.tcp_send(request.data(), request.size(), static_cast<int>(left()));
  if (ret < 0) {
    qerror(kHttpqueryTag).TSF("tcp send data error, ret: %0", ret);
    qdebug(kHttpqueryTag).TSF("ret=%0", ret);
    return Fail(errmsg, "send http data error.", ret);
  }
  if (left() <= 0) return timed_out();
  AutoBuffer received(128);
  ret = query.tcp_receive(received, kHttpqueryReceiveSize, static_cast<int>(left()));
  if (ret < 0) {
    qerror(kHttpqueryTag).TSF("tcp receive data error, ret: %0", ret);
    qdebug(kHttpqueryTag).TSF("ret=%0", ret);
    return Fail(errmsg, "receive http data error.", ret);
  }
  // Built with an explicit length, because the received bytes may contain zeros and need not end
  // with one.
  std::string bytes(static_cast<const char*>(received.Ptr()), received.Length());
  qdebug(kHttpqueryTag).TSF("recvAutoBuf=%0", bytes);
  // The head ends at the first empty line; a zero byte before it ends the text.
  std::string text = bytes.substr(0, bytes.find('\0'));
  size_t end = text.find("\r\n\r\n");
  // Adding 2 keeps the line break of the last head line. For 'HTTP/1.1 200 OK', a line break and
  // the empty line, end is 15 and head has 17 characters. Without an empty line head stays empty
  // and the status becomes 0.
  std::string head = end == std::string::npos ? std::string() : text.substr(0, end + 2);
  http::StatusLine status;
  status.FromString(head);
  status_code = status.StatusCode();
  qdebug(kHttpqueryTag).TSF("ret=%0", ret);
  // The receive result is passed on even if no status could be read, so callers have to look at
  // status_code too.
  return ret;
}

}  // namespace core::sdt
