// One ICMP echo series to one IPv4 destination: paced requests, replies read
// within a time-out, a round-trip time per valid reply and a summary.
#ifndef CORE_SDT_SRC_CHECKIMPL_PINGQUERY_H_
#define CORE_SDT_SRC_CHECKIMPL_PINGQUERY_H_

#include <netinet/in.h>
#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/comm/alarm.h"
#include "core/comm/unix/socket/socketbreaker.h"

class NetCheckerTrafficMonitor;

namespace core::sdt {

struct PingStatus {
  std::string res;
  double loss_rate = 0;
  double min_rtt = 0;
  double avg_rtt = 0;
  double max_rtt = 0;
  std::string ip;
};

// Payload bytes of every echo request (56 at start); RunPingQuery may change it.
int PingDataLen();

class PingQuery {
 public:
  // How the echo requests go out: the unprivileged datagram socket where the
  // system allows it, else a raw socket; tests may force either.
  enum class SocketKind { kAuto, kDatagram, kRaw };
  // What a received datagram did to the series.
  enum class ReplyKind { kNotOurs, kCounted };

  explicit PingQuery(NetCheckerTrafficMonitor* monitor = nullptr);
  ~PingQuery();

  PingQuery(const PingQuery&) = delete;
  PingQuery& operator=(const PingQuery&) = delete;

  // 0 when every expected reply came, -1 on failure, -2147483648 when the
  // monitor refused a datagram. Count, interval and time-out below their
  // minimum take 4 requests, 1 s and 5 s; an empty |dest| pings the gateway.
  int RunPingQuery(int querycount, int interval, int timeout, const char* dest,
                   unsigned int packet_size);
  // 0, or -1 when no valid reply came.
  int GetPingStatus(PingStatus& status);

  // Reads one received datagram (|n| bytes, an IPv4 header first when
  // |ip_header|) against the requests of this series.
  ReplyKind proc_v4(const uint8_t* buf, size_t n, const timeval& tvrecv, bool ip_header);

  // Process-wide seams: where the gateway comes from (the routing table when
  // empty) and which socket is opened.
  static void SetGatewayReader(std::function<int(in_addr*)> reader);
  static void SetSocketKind(SocketKind kind);

  // For tests of proc_v4: the identifier and the number of requests sent.
  void SetSeriesForTesting(uint16_t identifier, int sent);
  const std::vector<double>& rtts() const { return m_rtts; }
  const std::string& result() const { return m_result; }

 private:
  bool __initialize(const char* dest);
  bool __prepareSendAddr(const char* dest);
  int __runReadWrite();
  int __send();
  size_t __preparePacket(uint8_t* packet);
  int __recv();

  std::string m_result;
  int m_seq = 0;
  int m_sockfd = -1;
  std::vector<double> m_rtts;
  int m_sendTimes = 0;
  int m_sendLeft = 0;
  int m_readCount = 0;
  int m_interval = 0;
  int m_timeout = 0;
  sockaddr_in m_sendAddr{};
  sockaddr_in m_recvAddr{};
  uint16_t m_identifier = 0;
  bool m_ipHeader = false;  // raw sockets see the IPv4 header
  NetCheckerTrafficMonitor* m_trafficMonitor;
  // Declared before the alarm so that the alarm, whose callback breaks it,
  // is cancelled and gone first.
  SocketBreaker m_breaker;
  Alarm m_alarm;
};

}  // namespace core::sdt

#endif  // CORE_SDT_SRC_CHECKIMPL_PINGQUERY_H_
