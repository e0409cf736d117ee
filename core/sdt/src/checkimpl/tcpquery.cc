/*
 * Owns one non-blocking TCP connection from construction to destruction. The constructor connects
 * and records the outcome in status_, which both transfers test before they touch the socket.
 * Connecting, sending and receiving all wait through select_, which is built on breaker_, and
 * share errcode_.
 */
#include "core/sdt/src/checkimpl/tcpquery.h"

#include <unistd.h>

#include "core/log/qlogger.h"
#include "core/sdt/src/tools/netchecker_socketutils.h"

namespace core::sdt {
namespace {
constexpr char kTcpqueryTag[] = "core::sdt";
}  // namespace

TcpQuery::TcpQuery(const std::string& ip, uint16_t port, int conn_timeout_ms)
    : ip_(ip), port_(port), select_(breaker_), conn_timeout_ms_(conn_timeout_ms) {
  if (!breaker_.IsCreated()) QASSERT_TEXT2("false", "%s", "TcpQuery create breaker error.");
  sock_ = makeNonBlockSocket(select_, ip_.c_str(), port_, conn_timeout_ms_, errcode_);
  if (sock_ < 0) {
    qerror(kTcpqueryTag).TSF("make socket connect error. ret: %0", sock_);
    status_ = kConnectFailed;
  } else {
    qinfo(kTcpqueryTag) << "make socket success.";
    status_ = kConnected;
  }
}

TcpQuery::~TcpQuery() {
  // A failed connect leaves sock_ negative, and then there is nothing to close.
  qinfo(kTcpqueryTag).TSF("close fd in tcpquery,m_sock=%0", sock_);
  if (sock_ >= 0) close(sock_);
}

int TcpQuery::tcp_send(const void* data, size_t len, int timeout_ms) {
  if (status_ != kConnected) return kStepNotConnected;
  return writenWithNonBlock(sock_, select_, timeout_ms, data, len, errcode_);
}

int TcpQuery::tcp_receive(AutoBuffer& buf, size_t size, int timeout_ms) {
  if (status_ != kConnected) return kStepNotConnected;
  int ret = readnWithNonBlock(sock_, select_, timeout_ms, buf, size, errcode_);
  // A partial read is a success: if 100 bytes were asked for and 40 came before the time-out, the
  // result is kStepOk, so the caller must look at the buffer's length.
  if (ret == kStepTimeout && buf.Length() > 0) {
    qinfo(kTcpqueryTag) << "receive timeout, success.";
    return kStepOk;
  }
  return ret;
}

}  // namespace core::sdt
