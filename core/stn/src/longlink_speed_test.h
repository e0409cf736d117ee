// Probes one long-link server address with the protocol's heartbeat: a
// non-blocking TCP connect of its own, one noop packet, and the wait for its
// answer. The owner drives it with a select loop (HandleSetFD before each
// wait, HandleFDISSet after it) until it succeeded or failed.
#ifndef CORE_STN_SRC_LONGLINK_SPEED_TEST_H_
#define CORE_STN_SRC_LONGLINK_SPEED_TEST_H_

#include <cstdint>
#include <string>

#include "core/comm/autobuffer.h"
#include "core/comm/unix/socket/socketselect.h"

namespace core::stn {

enum {
  kProbeConnecting = 0,
  kProbeSending = 1,
  kProbeReceiving = 2,
  kProbeOutOfBand = 3,
  kProbeSucceeded = 4,
  kProbeFailed = 5,
};

class LongLinkSpeedTestItem {
 public:
  // Builds the request and starts the connect (IPv4 only).
  LongLinkSpeedTestItem(const std::string& ip, uint16_t port);
  ~LongLinkSpeedTestItem();

  LongLinkSpeedTestItem(const LongLinkSpeedTestItem&) = delete;
  LongLinkSpeedTestItem& operator=(const LongLinkSpeedTestItem&) = delete;

  void HandleSetFD(SocketSelect& sel);
  void HandleFDISSet(SocketSelect& sel);

  int GetState() const { return state_; }
  std::string GetIP() const { return ip_; }
  uint16_t GetPort() const { return port_; }
  uint64_t GetConnectTime() const { return after_connect_time_ - before_connect_time_; }
  int GetSocket() const { return socket_; }
  void CloseSocket();

 private:
  int __HandleSpeedTestReq();
  int __HandleSpeedTestResp();

  std::string ip_;
  uint16_t port_;
  int socket_ = -1;
  int state_ = kProbeConnecting;
  uint64_t before_connect_time_ = 0;
  uint64_t after_connect_time_ = 0;
  AutoBuffer req_ab_{128};
  AutoBuffer resp_ab_{128};
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_LONGLINK_SPEED_TEST_H_
