// Blocking socket steps of the TCP and HTTP checks, each bounded by a
// time-out and ended early by the select's breaker. Results are the codes
// below; |errcode| receives the system error of the last failure (-1 on a
// time-out).
#ifndef CORE_SDT_SRC_TOOLS_NETCHECKER_SOCKETUTILS_H_
#define CORE_SDT_SRC_TOOLS_NETCHECKER_SOCKETUTILS_H_

#include <cstddef>
#include <cstdint>

#include "core/comm/autobuffer.h"
#include "core/comm/unix/socket/socketselect.h"

namespace core::sdt {

enum SocketStepResult : int {
  kStepDone = 1,  // readn: all bytes in, or the peer closed
  kStepOk = 0,
  kStepFailed = -1,
  kStepConnectTimeout = -2,  // makeNonBlockSocket only
  kStepBreak = -2,           // writen/readn: the breaker fired
  kStepSendFailed = -3,
  kStepNotSet = -4,
  kStepTimeout = -5,
  kStepSocketError = -6,
  kStepPipeError = -7,
  kStepNotConnected = -8,
};

// An IPv4 TCP connection to |ip|:|port|, waited for at most |timeout_ms|
// (0: no limit of its own). The socket (non-blocking), or -1 / -2.
int makeNonBlockSocket(SocketSelect& select, const char* ip, uint16_t port, int timeout_ms,
                       int& errcode);
// Writes all |len| bytes within |timeout_ms| (0: no limit). 0 or a negative code.
int writenWithNonBlock(int sock, SocketSelect& select, int timeout_ms, const void* data, size_t len,
                       int& errcode);
// Appends up to |size| bytes to |buf| within |timeout_ms| (0: 5000). 1 when
// they are in or the peer closed, 0 for a size of 0, else a negative code.
int readnWithNonBlock(int sock, SocketSelect& select, int timeout_ms, AutoBuffer& buf, size_t size,
                      int& errcode);

}  // namespace core::sdt

#endif  // CORE_SDT_SRC_TOOLS_NETCHECKER_SOCKETUTILS_H_
