/*
 * Pings an IPv4 host, or the default gateway when no host is given, and sums up round-trip times
 * and loss. RunPingQuery resolves the target, opens an ICMP socket and runs a loop that sends one
 * request per interval and reads replies until enough have come or the deadline passes. proc_v4
 * checks each message against the identifier and sequence of this series and records its time.
 * GetPingStatus then turns the collected times and send count into the result, so it belongs after
 * the run.
 */
#include "core/sdt/src/checkimpl/pingquery.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "core/comm/socket/getgateway.h"
#include "core/comm/socket/unix_socket.h"
#include "core/comm/time_utils.h"
#include "core/comm/unix/socket/socketselect.h"
#include "core/log/qlogger.h"
#include "core/sdt/src/checkimpl/dnsquery.h"
#include "core/sdt/src/tools/netchecker_trafficmonitor.h"

namespace core::sdt {
namespace {

constexpr char kPingqueryTag[] = "core::sdt";
// The largest packet_size accepted is 4096, header included, so a packet always fits into this
// buffer.
constexpr size_t kBufferSize = 4096;
constexpr size_t kIcmpHeader = 8;
constexpr size_t kTimestampEnd = 24;  // the echoed time stamp ends here
constexpr size_t kIpHeader = 20;
constexpr uint8_t kFill = 0xA5;

// Shared by all PingQuery objects: a size set by one run also applies to later runs that give
// none.
std::atomic<int> g_ping_data_len{56};

// Process-wide overrides read at the start of a run; the mutex guards both fields.
struct Seams {
  std::mutex mutex;
  std::function<int(in_addr*)> gateway;
  PingQuery::SocketKind kind = PingQuery::SocketKind::kAuto;
};

Seams& GetSeams() {
  static auto* seams = new Seams;
  return *seams;
}

// Internet checksum: adds the data as big-endian 16-bit words, folds the carries back in and
// inverts the sum. An odd last byte counts as the high half of a word. The words 0x0800 and 0xF900
// add up to 0x10100, fold to 0x0101 and give 0xFEFE. The result is in host order.
uint16_t Checksum(const uint8_t* data, size_t len) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < len; i += 2)
    sum += static_cast<uint32_t>((data[i] << 8) | data[i + 1]);
  if (len & 1) sum += static_cast<uint32_t>(data[len - 1] << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

uint32_t Read32(const uint8_t* p) {
  uint32_t v = 0;
  // Copied and not cast, because p points into a byte buffer without any promise of alignment.
  memcpy(&v, p, sizeof(v));
  return ntohl(v);
}

std::string Sock_ntop_host(const sockaddr_in& addr) {
  char text[INET_ADDRSTRLEN] = {0};
  if (inet_ntop(AF_INET, &addr.sin_addr, text, sizeof(text)) == nullptr) {
    qerror(kPingqueryTag).TSF("sock_ntop_host error,errno=%0", errno);
    return std::string();
  }
  return text;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Text beyond 1023 characters is cut off, and the result still ends properly.
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return buffer;
}

}  // namespace

int PingDataLen() { return g_ping_data_len.load(); }

// When the alarm fires it breaks the select in __runReadWrite, so the loop wakes for the next send
// even if no reply arrives.
PingQuery::PingQuery(NetCheckerTrafficMonitor* monitor)
    : m_trafficMonitor(monitor), m_alarm([this] { m_breaker.Break(); }, false) {}

// The alarm's callback uses m_breaker, so it is cancelled before the members go away.
PingQuery::~PingQuery() { m_alarm.Cancel(); }

void PingQuery::SetGatewayReader(std::function<int(in_addr*)> reader) {
  std::lock_guard<std::mutex> lock(GetSeams().mutex);
  GetSeams().gateway = std::move(reader);
}

void PingQuery::SetSocketKind(SocketKind kind) {
  std::lock_guard<std::mutex> lock(GetSeams().mutex);
  GetSeams().kind = kind;
}

// Puts the object in the state after that many requests, so proc_v4 accepts sequence numbers below
// sent without any socket.
void PingQuery::SetSeriesForTesting(uint16_t identifier, int sent) {
  m_identifier = identifier;
  m_seq = sent;
  m_sendTimes = sent;
}

int PingQuery::RunPingQuery(int querycount, int interval, int timeout, const char* dest,
                            unsigned int packet_size) {
  if (querycount < 0) QASSERT_TEXT("_querycount >= 0");
  qdebug(kPingqueryTag).TSF("dest=%0", dest ? dest : "");
  if (querycount < 1) querycount = 4;
  if (interval < 2) interval = 1;
  if (timeout < 1) timeout = 5;
  // packet_size includes the 8 header bytes, so 64 means 56 bytes of data. A size outside 8 to
  // 4096 leaves the current length in place.
  if (packet_size >= 8 && packet_size <= 4096) g_ping_data_len = static_cast<int>(packet_size - 8);

  std::string destination = dest ? dest : "";
  if (destination.empty()) {
    std::function<int(in_addr*)> reader;
    {
      std::lock_guard<std::mutex> lock(GetSeams().mutex);
      // Copied under the lock and called after it is released, so a slow reader does not block
      // others and may itself use the setters.
      reader = GetSeams().gateway;
    }
    in_addr gateway{};
    if ((reader ? reader(&gateway) : GetDefaultGateway(&gateway)) != 0) {
      qerror(kPingqueryTag) << "get default gateway error.";
      return -1;
    }
    char text[INET_ADDRSTRLEN] = {0};
    if (inet_ntop(AF_INET, &gateway, text, sizeof(text)) == nullptr || text[0] == '\0') {
      qerror(kPingqueryTag) << "ping dest host is NULL.";
      return -1;
    }
    qinfo(kPingqueryTag).TSF("get default gateway: %0", text);
    destination = text;
  }

  // Two separate counts: requests still to be sent and replies still awaited. The loop ends on the
  // second.
  m_sendLeft = m_readCount = querycount;
  m_interval = interval;
  m_timeout = timeout;

  if (!__initialize(destination.c_str())) {
    // __initialize can fail after the socket was opened, for instance when it cannot be made
    // non-blocking, so the socket is closed here.
    if (m_sockfd >= 0) close(m_sockfd);
    m_sockfd = -1;
    return -1;
  }
  int ret = __runReadWrite();
  // The last send leaves an alarm pending; it must not break a later wait.
  m_alarm.Cancel();
  close(m_sockfd);
  m_sockfd = -1;
  return ret;
}

bool PingQuery::__prepareSendAddr(const char* dest) {
  addrinfo hints{};
  hints.ai_flags = AI_CANONNAME;
  hints.ai_family = AF_UNSPEC;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(dest, nullptr, &hints, &list);
  if (rc != 0) {
    QLOG(kLevelError, kPingqueryTag)
        .TSF("host_serv error for %0, %1: %2", dest ? dest : "(no hostname)", "(no service name)",
             gai_strerror(rc));
    return false;
  }
  if (list == nullptr) return false;
  char text[INET6_ADDRSTRLEN] = {0};
  const void* raw = list->ai_family == AF_INET6
                        ? static_cast<const void*>(
                              &reinterpret_cast<const sockaddr_in6*>(list->ai_addr)->sin6_addr)
                        : static_cast<const void*>(
                              &reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr);
  inet_ntop(list->ai_family, raw, text, sizeof(text));
  qinfo(kPingqueryTag)
      .TSF("PING %0 (%1): %2 data bytes\n", list->ai_canonname ? list->ai_canonname : text, text,
           PingDataLen());
  bool ok = false;
  // Only the first result is looked at, and it has to be IPv4. A name whose first address is IPv6
  // makes the run fail.
  if (list->ai_family == AF_INET) {
    memcpy(&m_sendAddr, list->ai_addr, sizeof(m_sendAddr));
    qdebug(kPingqueryTag).TSF("m_sendAddr=%0", text);
    ok = true;
  } else {
    qinfo(kPingqueryTag).TSF("unknown address family %0\n", list->ai_family);
  }
  freeaddrinfo(list);
  return ok;
}

bool PingQuery::__initialize(const char* dest) {
  if (!__prepareSendAddr(dest)) return false;
  SocketKind kind;
  {
    std::lock_guard<std::mutex> lock(GetSeams().mutex);
    kind = GetSeams().kind;
  }
  // The datagram socket comes first unless a raw one is demanded; the raw one is the fallback
  // unless only the datagram kind is allowed. The second test relies on m_sockfd being -1 on
  // entry, which RunPingQuery restores after each run.
  if (kind != SocketKind::kRaw) {
    m_sockfd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    m_ipHeader = false;
  }
  if (m_sockfd < 0 && kind != SocketKind::kDatagram) {
    // Without the datagram socket's group right, a raw socket needs
    // CAP_NET_RAW; it also sees every other echo message of the host.
    m_sockfd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    m_ipHeader = true;
  }
  if (m_sockfd < 0) {
    qerror(kPingqueryTag) << "socket error";
    return false;
  }
  if (m_ipHeader) {
    m_identifier = static_cast<uint16_t>(getpid() & 0xffff);
  } else {
    // The kernel stamps the socket's own identifier into every request and
    // hands this socket only the replies that carry it.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t len = sizeof(local);
    if (bind(m_sockfd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 &&
        getsockname(m_sockfd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
      // sin_port holds the identifier in the byte order of the packet. It is copied into requests
      // and compared with replies without conversion, as is the process id in the raw case.
      m_identifier = local.sin_port;
    }
  }
  int size = 60 * 1024;
  setsockopt(m_sockfd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  if (SetIPv6Only(m_sockfd, 0) != 0) {
    qwarn(kPingqueryTag).TSF("set ipv6only failed. error %_", strerror(errno));
  }
  // Readiness reported by select can be gone by the time of the call; a non-blocking socket then
  // returns an error and does not hang past the deadline.
  if (SetNonBlocking(m_sockfd) < 0) {
    qerror(kPingqueryTag).TSF("__initialize():set nonblock socket error:%0", strerror(errno));
    return false;
  }
  return true;
}

int PingQuery::__runReadWrite() {
  // One deadline in milliseconds covers the whole series, not each reply.
  uint64_t deadline = GetTickCountMs() + static_cast<uint64_t>(m_timeout) * 1000;
  uint64_t next_send = 0;
  while (m_readCount >= 1) {
    bool sending = false;
    uint64_t now = GetTickCountMs();
    // next_send starts at 0, so the first request goes out at once. With an interval of 1 the
    // following ones are due about 1000, 2000 and 3000 ms later.
    if (now >= next_send && m_sendLeft >= 1) {
      next_send = now + static_cast<uint64_t>(m_interval) * 1000;
      m_alarm.Cancel();
      m_alarm.Start(m_interval * 1000);
      sending = true;
    }
    SocketSelect select(m_breaker, true);
    select.PreSelect();
    select.WatchRead(m_sockfd);
    select.WatchException(m_sockfd);
    if (sending) select.WatchWrite(m_sockfd);
    // Read again right before the wait: deadline - now is unsigned and would wrap to a huge value
    // if the deadline had passed.
    now = GetTickCountMs();
    if (now >= deadline) return -1;
    int ret = select.Select(static_cast<int>(deadline - now));
    if (ret < 0) {
      qerror(kPingqueryTag) << "retSel<0";
      return -1;
    }
    if (select.IsBreakerError()) {
      qerror(kPingqueryTag) << "socketselect exception";
      return -1;
    }
    if (select.IsExceptionSet(m_sockfd)) return -1;
    if (sending && select.IsWriteSet(m_sockfd)) {
      if (__send() == kTrafficLimitResult) return kTrafficLimitResult;
      // Counted down even when sendto failed, so a dead route cannot keep the loop sending. Only
      // the traffic limit ends the series from here. If the socket was not writable, the request
      // stays due for the next interval.
      --m_sendLeft;
    }
    if (select.IsReadSet(m_sockfd) && m_readCount >= 1) {
      int got = __recv();
      if (got == kTrafficLimitResult) return kTrafficLimitResult;
      // Foreign messages and read errors leave the count alone. A lost reply therefore keeps the
      // loop waiting until the deadline, and the run returns -1 although some replies may have
      // been recorded.
      if (got > 0) --m_readCount;
    }
  }
  return 0;
}

// Fills in type, code, checksum, identifier and sequence in bytes 0 to 7, seconds at 8 and
// microseconds at 16, then the fill byte from 24 on. With 56 data bytes the length is 64. Each
// call uses up one sequence number.
size_t PingQuery::__preparePacket(uint8_t* packet) {
  size_t len = kIcmpHeader + static_cast<size_t>(PingDataLen());
  // Clears the checksum field, which must be zero while the sum is taken, and the unused bytes
  // beside the two time values.
  memset(packet, 0, len);
  packet[0] = ICMP_ECHO;
  packet[1] = 0;
  memcpy(packet + 4, &m_identifier, 2);
  uint16_t seq = htons(static_cast<uint16_t>(m_seq));
  memcpy(packet + 6, &seq, 2);
  ++m_seq;
  timeval now{};
  gettimeofday(&now, nullptr);
  qdebug(kPingqueryTag)
      .TSF("gettimeofday now sec=%0, nsec=%1", static_cast<int64_t>(now.tv_sec),
           static_cast<int64_t>(now.tv_usec));
  uint32_t sec = htonl(static_cast<uint32_t>(now.tv_sec));
  uint32_t usec = htonl(static_cast<uint32_t>(now.tv_usec));
  // Small packets have no room for the stamp: with no data the length is 8 and both time values
  // are left out.
  if (len >= 12) memcpy(packet + 8, &sec, 4);
  if (len >= 20) memcpy(packet + 16, &usec, 4);
  if (len > kTimestampEnd) memset(packet + kTimestampEnd, kFill, len - kTimestampEnd);
  // Comes last because the sum covers all the other bytes; a later change would make the packet
  // invalid.
  uint16_t sum = htons(Checksum(packet, len));
  memcpy(packet + 2, &sum, 2);
  return len;
}

int PingQuery::__send() {
  uint8_t packet[kBufferSize];
  size_t len = __preparePacket(packet);
  // Asked before sending, so a refused request is neither sent nor added to m_sendTimes.
  if (m_trafficMonitor != nullptr && m_trafficMonitor->sendLimitCheck(len)) {
    qwarn(kPingqueryTag).TSF("limitCheck!!len=%0", len);
    return kTrafficLimitResult;
  }
  ssize_t sent = 0;
  {
    QSCOPE_TRACE(kLevelDebug, kPingqueryTag, "Sendto");
    sent = sendto(m_sockfd, packet, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&m_sendAddr),
                  sizeof(m_sendAddr));
  }
  if (sent < static_cast<ssize_t>(len)) {
    // Saved first, since the calls that build the log line may change errno.
    int err = errno;
    qerror(kPingqueryTag)
        .TSF("sendto: uncomplete packet, len:%_, nbytes:%_, errno:%_(%_)", sent, len, err,
             strerror(err));
  }
  // Failed sends count as well and so show up as loss in GetPingStatus.
  ++m_sendTimes;
  return static_cast<int>(sent);
}

int PingQuery::__recv() {
  uint8_t buf[kBufferSize];
  char control[kBufferSize];
  iovec iov{buf, sizeof(buf)};
  msghdr msg{};
  // Receives the sender's address, which proc_v4 later puts into the result line.
  msg.msg_name = &m_recvAddr;
  msg.msg_namelen = sizeof(m_recvAddr);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t n = recvmsg(m_sockfd, &msg, 0);
  // Whatever arrives is charged to the monitor, foreign messages included, because they are sorted
  // out later. A failed read has no bytes to charge.
  if (n >= 0 && m_trafficMonitor != nullptr &&
      m_trafficMonitor->recvLimitCheck(static_cast<uint64_t>(n))) {
    qwarn(kPingqueryTag).TSF("limitCheck,recv Size=%0", n);
    return kTrafficLimitResult;
  }
  qinfo(kPingqueryTag).TSF("after recvmsg() n =%0\n", n);
  if (n < 0) return -1;
  // Taken before the packet is examined, so that parsing adds nothing to the round-trip time.
  timeval now{};
  if (gettimeofday(&now, nullptr) != 0) qerror(kPingqueryTag) << "gettimeofday error";
  qdebug(kPingqueryTag)
      .TSF("gettimeofday sec=%0,usec=%1", static_cast<int64_t>(now.tv_sec),
           static_cast<int64_t>(now.tv_usec));
  return proc_v4(buf, static_cast<size_t>(n), now, m_ipHeader) == ReplyKind::kCounted ? 1 : 0;
}

PingQuery::ReplyKind PingQuery::proc_v4(const uint8_t* buf, size_t n, const timeval& tvrecv,
                                        bool ip_header) {
  size_t offset = 0;
  if (ip_header) {
    // The low four bits give the IP header length in 32-bit words: 0x45 means 5 * 4 = 20 bytes.
    // Anything shorter is raised to 20, the smallest valid header.
    offset = n > 0 ? static_cast<size_t>(buf[0] & 0x0f) * 4 : kIpHeader;
    if (offset < kIpHeader) offset = kIpHeader;
  }
  // Guards the reads of the eight ICMP header bytes below.
  if (n < offset + kIcmpHeader) {
    qerror(kPingqueryTag) << "receive malformed icmp packet";
    return ReplyKind::kNotOurs;
  }
  const uint8_t* icmp = buf + offset;
  size_t icmplen = n - offset;
  qdebug(kPingqueryTag)
      .TSF("icmp->icmp_type=%0,is equal with ICMP_ECHOREPLY:%1", icmp[0],
           icmp[0] == ICMP_ECHOREPLY);
  // Only replies to this series count: a raw socket also sees the host's own
  // requests and every other program's echo traffic.
  uint16_t identifier = 0;
  memcpy(&identifier, icmp + 4, 2);
  int seq = (icmp[6] << 8) | icmp[7];
  // m_seq is the next number to use: after four requests numbered from 0 it is 4, and only replies
  // 0 to 3 can belong to this series.
  if (icmp[0] != ICMP_ECHOREPLY || identifier != m_identifier || seq >= m_seq) {
    return ReplyKind::kNotOurs;
  }
  // Too short to hold both time values. The reply ends one wait in the loop but adds no time, so
  // GetPingStatus does not count it as received.
  if (icmplen < kTimestampEnd) {
    qerror(kPingqueryTag) << "not enough data to compute RTT";
    return ReplyKind::kCounted;
  }
  uint32_t sent_sec_raw = 0;
  uint32_t sent_usec_raw = 0;
  memcpy(&sent_sec_raw, icmp + 8, 4);
  memcpy(&sent_usec_raw, icmp + 16, 4);
  qdebug(kPingqueryTag)
      .TSF("before ntohl tvsend sec=%_, nsec=%_; tvrecv sec=%_, usec=%_", sent_sec_raw,
           sent_usec_raw, static_cast<int64_t>(tvrecv.tv_sec),
           static_cast<int64_t>(tvrecv.tv_usec));
  int64_t sent_sec = Read32(icmp + 8);
  int64_t sent_usec = Read32(icmp + 16);
  qdebug(kPingqueryTag)
      .TSF("tvsend sec=%_, nsec=%_; tvrecv sec=%_, usec=%_", sent_sec, sent_usec,
           static_cast<int64_t>(tvrecv.tv_sec), static_cast<int64_t>(tvrecv.tv_usec));
  // Seconds compare on their low 32 bits, as the request carries them.
  int64_t usec = static_cast<int64_t>(tvrecv.tv_usec) - sent_usec;
  int64_t sec = static_cast<int64_t>(static_cast<uint32_t>(tvrecv.tv_sec)) - sent_sec;
  // Borrows a second when the microseconds are negative. Sent at 10 s 900000 and received at 11 s
  // 100000 gives 1 s and -800000, which becomes 0 s and 200000, so 200 ms.
  if (usec < 0) {
    --sec;
    usec += 1000000;
  }
  double rtt = static_cast<double>(sec) * 1000.0 + static_cast<double>(usec) / 1000.0;
  std::string from = Sock_ntop_host(m_recvAddr);
  // Clock changes can make the difference zero, negative or huge. Such a value stays out of the
  // statistics, though the reply still counts and gets its result line.
  if (rtt > 0 && rtt < 10000) {
    m_rtts.push_back(rtt);
  } else {
    qerror(kPingqueryTag)
        .TSF("rtt = %0 is illegal.receive %1 bytes from %2", Format("%E", rtt), icmplen, from);
  }
  std::string line = Format("%d bytes from %s: seq=%d,  rtt=%f ms\n", static_cast<int>(icmplen),
                            from.c_str(), seq, rtt);
  m_result += line;
  qinfo(kPingqueryTag) << line;
  return ReplyKind::kCounted;
}

int PingQuery::GetPingStatus(PingStatus& status) {
  status = PingStatus();
  // The family is set once a target has been resolved; before that the address would print as a
  // meaningless host.
  std::string ip = m_sendAddr.sin_family == AF_INET ? Sock_ntop_host(m_sendAddr) : std::string();
  if (ip.empty()) {
    qerror(kPingqueryTag) << "pingIP==NULL";
  } else {
    qdebug(kPingqueryTag).TSF("pingIP=%0", ip);
    status.ip = ip.substr(0, 16);
  }
  size_t received = m_rtts.size();
  qinfo(kPingqueryTag)
      .TSF("getPingStatus():size = %0; m_readCount=%1,m_sendTimes=%2", received, m_readCount,
           m_sendTimes);
  // Three times for four requests give 0.25, and no request at all counts as full loss. A repeated
  // reply is counted too, so five for four would give -0.25, which the next line lifts to 0.
  double loss = m_sendTimes > 0 ? 1.0 - static_cast<double>(received) / m_sendTimes : 1.0;
  status.loss_rate = std::max(0.0, loss);
  // The summary is added to m_result itself, so another call appends another one.
  m_result += Format("\n%d packets transmitted,%d packets received,lossRate=%f%%.\n ", m_sendTimes,
                     static_cast<int>(received), status.loss_rate * 100);
  // Without a single time there is nothing to average, and the division below would be by zero.
  // The status still carries the address, the loss and the text.
  if (received < 1) {
    status.res = m_result;
    return -1;
  }
  double sum = 0;
  status.min_rtt = m_rtts.front();
  status.max_rtt = m_rtts.front();
  for (double rtt : m_rtts) {
    sum += rtt;
    status.min_rtt = std::min(status.min_rtt, rtt);
    status.max_rtt = std::max(status.max_rtt, rtt);
  }
  status.avg_rtt = sum / static_cast<double>(received);
  m_result += Format(" MaxRTT=%f ms, MinRTT=%f ms, AverageRTT=%f ms", status.max_rtt,
                     status.min_rtt, status.avg_rtt);
  status.res = m_result;
  return 0;
}

}  // namespace core::sdt
