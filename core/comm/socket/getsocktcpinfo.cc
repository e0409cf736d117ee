/*
 * Takes a snapshot of a TCP socket's kernel counters and renders it as one line of text. The
 * snapshot is filled from TCP_INFO plus a separate query for the send queue. The text form walks a
 * name and value table, so the table's order is the order in the log.
 */
#include "core/comm/socket/getsocktcpinfo.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log/qlogger.h"

int getsocktcpinfo(int fd, TcpConnectionInfo* info) {
  if (info == nullptr) {
    QASSERT_TEXT("_info");
    return -1;
  }
  // Zeroed first because a kernel with a shorter tcp_info fills only part of it; the remaining
  // fields then read as 0.
  tcp_info raw{};
  socklen_t length = sizeof(raw);
  const int ret = getsockopt(fd, IPPROTO_TCP, TCP_INFO, &raw, &length);
  // Leaves before the reset below, so a failed call keeps the caller's previous values.
  if (ret != 0) return ret;
  *info = TcpConnectionInfo{};
  info->tcpi_state = raw.tcpi_state;
  info->tcpi_snd_wscale = raw.tcpi_snd_wscale;
  info->tcpi_rcv_wscale = raw.tcpi_rcv_wscale;
  info->tcpi_options = raw.tcpi_options;
  info->tcpi_flags = raw.tcpi_ca_state;
  // The kernel reports microseconds; the division truncates, so 204000 becomes 204 and 900 becomes
  // 0.
  info->tcpi_rto = raw.tcpi_rto / 1000;
  info->tcpi_maxseg = raw.tcpi_snd_mss;
  info->tcpi_snd_ssthresh = raw.tcpi_snd_ssthresh;
  info->tcpi_snd_cwnd = raw.tcpi_snd_cwnd;
  info->tcpi_snd_wnd = raw.tcpi_snd_wnd;
  int unsent = 0;
  // The count includes bytes sent but not yet acknowledged. If the query fails, the field stays 0
  // and the call still succeeds.
  if (ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent > 0) info->tcpi_snd_sbbytes = unsent;
  info->tcpi_rcv_wnd = raw.tcpi_rcv_space;
  info->tcpi_rttcur = raw.tcpi_rtt / 1000;
  info->tcpi_srtt = raw.tcpi_rtt / 1000;
  info->tcpi_rttvar = raw.tcpi_rttvar / 1000;
  info->tcpi_txpackets = raw.tcpi_segs_out;
  info->tcpi_txbytes = raw.tcpi_bytes_sent;
  info->tcpi_txretransmitbytes = raw.tcpi_bytes_retrans;
  info->tcpi_rxpackets = raw.tcpi_segs_in;
  info->tcpi_rxbytes = raw.tcpi_bytes_received;
  info->tcpi_rxoutoforderbytes = raw.tcpi_rcv_ooopack;
  return 0;
}

char* tcpinfo2str(const TcpConnectionInfo* info, char* buf, size_t len) {
  if (buf == nullptr || len == 0) return buf;
  // Zeroing the whole buffer supplies the terminator, as the copy at the end writes at most len -
  // 1 bytes and adds none.
  memset(buf, 0, len);
  if (info == nullptr) return buf;
  const struct {
    const char* name;
    uint64_t value;
  } parts[] = {
      {"tcpi_state", info->tcpi_state},
      {"tcpi_snd_wscale", info->tcpi_snd_wscale},
      {"tcpi_rcv_wscale", info->tcpi_rcv_wscale},
      {"tcpi_options", info->tcpi_options},
      {"tcpi_flags", info->tcpi_flags},
      {"tcpi_rto", info->tcpi_rto},
      {"tcpi_maxseg", info->tcpi_maxseg},
      {"tcpi_snd_ssthresh", info->tcpi_snd_ssthresh},
      {"tcpi_snd_cwnd", info->tcpi_snd_cwnd},
      {"tcpi_snd_wnd", info->tcpi_snd_wnd},
      {"tcpi_snd_sbbytes", info->tcpi_snd_sbbytes},
      {"tcpi_rcv_wnd", info->tcpi_rcv_wnd},
      {"tcpi_rttcur", info->tcpi_rttcur},
      {"tcpi_srtt", info->tcpi_srtt},
      {"tcpi_rttvar", info->tcpi_rttvar},
      {"tcpi_txpackets", info->tcpi_txpackets},
      {"tcpi_txbytes", info->tcpi_txbytes},
      {"tcpi_txretransmitbytes", info->tcpi_txretransmitbytes},
      {"tcpi_rxpackets", info->tcpi_rxpackets},
      {"tcpi_rxbytes", info->tcpi_rxbytes},
      {"tcpi_rxoutoforderbytes", info->tcpi_rxoutoforderbytes},
  };
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += "\xEF\xBC\x8C ";  // a full-width comma and a space
    // The longest value is "=0x" with 16 digits and the terminator, 20 bytes.
    char value[32];
    snprintf(value, sizeof(value), "=0x%" PRIX64, part.value);
    text += part.name;
    text += value;
  }
  // Text that does not fit is reported and then cut by bytes, so the cut may fall inside the
  // multi-byte separator.
  if (text.size() > len - 1) QASSERT_TEXT("false");
  memcpy(buf, text.data(), text.size() < len - 1 ? text.size() : len - 1);
  return buf;
}
