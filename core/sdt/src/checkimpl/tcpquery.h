// One TCP connection of a check: connected when made, closed when destroyed.
#ifndef CORE_SDT_SRC_CHECKIMPL_TCPQUERY_H_
#define CORE_SDT_SRC_CHECKIMPL_TCPQUERY_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/comm/autobuffer.h"
#include "core/comm/unix/socket/socketbreaker.h"
#include "core/comm/unix/socket/socketselect.h"

namespace core::sdt {

class TcpQuery {
 public:
  enum Status { kBuilding = 0, kConnectFailed = 2, kConnected = 3 };

  // Connects to |ip|:|port| within |conn_timeout_ms| (0: no limit of its own).
  TcpQuery(const std::string& ip, uint16_t port, int conn_timeout_ms);
  virtual ~TcpQuery();

  TcpQuery(const TcpQuery&) = delete;
  TcpQuery& operator=(const TcpQuery&) = delete;

  // -8 without a connection, else writenWithNonBlock's result.
  int tcp_send(const void* data, size_t len, int timeout_ms);
  // -8 without a connection; a time-out after some bytes came counts as 0.
  int tcp_receive(AutoBuffer& buf, size_t size, int timeout_ms);

  int status() const { return status_; }
  int errcode() const { return errcode_; }

 private:
  std::string ip_;
  uint16_t port_;
  int sock_ = -1;
  SocketBreaker breaker_;
  SocketSelect select_;
  int status_ = kBuilding;
  int errcode_ = -1;
  int conn_timeout_ms_;
};

}  // namespace core::sdt

#endif  // CORE_SDT_SRC_CHECKIMPL_TCPQUERY_H_
