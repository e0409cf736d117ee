// The kernel's TCP connection facts of a socket and their one-line log text.
#ifndef CORE_COMM_SOCKET_GETSOCKTCPINFO_H_
#define CORE_COMM_SOCKET_GETSOCKTCPINFO_H_

#include <cstddef>
#include <cstdint>

// What TCP_INFO (and the send queue) tell, under the names the log prints.
// Times are milliseconds; windows, thresholds and segment counts are as the
// kernel counts them.
struct TcpConnectionInfo {
  uint64_t tcpi_state = 0;
  uint64_t tcpi_snd_wscale = 0;
  uint64_t tcpi_rcv_wscale = 0;
  uint64_t tcpi_options = 0;
  uint64_t tcpi_flags = 0;  // the congestion-avoidance state
  uint64_t tcpi_rto = 0;
  uint64_t tcpi_maxseg = 0;
  uint64_t tcpi_snd_ssthresh = 0;
  uint64_t tcpi_snd_cwnd = 0;
  uint64_t tcpi_snd_wnd = 0;
  uint64_t tcpi_snd_sbbytes = 0;
  uint64_t tcpi_rcv_wnd = 0;
  uint64_t tcpi_rttcur = 0;
  uint64_t tcpi_srtt = 0;
  uint64_t tcpi_rttvar = 0;
  uint64_t tcpi_txpackets = 0;
  uint64_t tcpi_txbytes = 0;
  uint64_t tcpi_txretransmitbytes = 0;
  uint64_t tcpi_rxpackets = 0;
  uint64_t tcpi_rxbytes = 0;
  uint64_t tcpi_rxoutoforderbytes = 0;  // out-of-order packets
};

// 0 with |info| filled; the getsockopt failure otherwise (-1 for a null |info|).
int getsocktcpinfo(int fd, TcpConnectionInfo* info);

// "tcpi_state=0x..， tcpi_snd_wscale=0x..， ..." cut to |len| - 1 bytes; returns |buf|.
char* tcpinfo2str(const TcpConnectionInfo* info, char* buf, size_t len);

#endif  // CORE_COMM_SOCKET_GETSOCKTCPINFO_H_
