/*
 * Opens a non-blocking IPv4 connection and moves bytes over it, with a select doing the waiting,
 * so that each step looks blocking to its caller. The three functions share one loop: work out
 * what is left of the time-out, watch the socket, wait, then test for an error or time-out, the
 * breaker, a socket exception and readiness, in an order that lets a cancel win over a ready
 * socket. Time is measured from one start tick per call, so retries and partial transfers do not
 * extend it. The caller owns a socket once it is returned; writing and reading leave it open
 * whatever their result.
 */
#include "core/sdt/src/tools/netchecker_socketutils.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/comm/socket/unix_socket.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"

namespace core::sdt {
namespace {

constexpr char kNetcheckerSocketutilsTag[] = "core::sdt";
// Counted over a whole call, not per wait: after three interrupted selects the fourth one fails
// the step.
constexpr int kMaxEintrRetries = 3;
constexpr int kDefaultReadTimeoutMs = 5000;

// The socket's pending error into |errcode|, logged.
void ReadSocketError(int sock, int& errcode) {
  int error = 0;
  socklen_t len = sizeof(error);
  // Reading SO_ERROR also clears it, so the value has to be kept here; a second read would give 0.
  // If getsockopt itself fails, its own errno is reported instead.
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &len) == 0) {
    errcode = error;
    qerror(kNetcheckerSocketutilsTag).TSF("select socket exception error:%0", strerror(error));
  } else {
    errcode = errno;
  }
  qerror(kNetcheckerSocketutilsTag) << "select socket exception";
}

// Waits at most |wait_ms| (no limit when negative).
int Wait(SocketSelect& select, int64_t wait_ms) {
  // The cast loses nothing, because callers pass at most an int time-out less the time already
  // used.
  return wait_ms < 0 ? select.Select() : select.Select(static_cast<int>(wait_ms));
}

}  // namespace

// Starts the connect and waits for the socket to turn writable, which marks the end of the attempt
// but not its success. Each failure path after socket() closes the descriptor, so a negative
// result leaves the caller nothing to close.
int makeNonBlockSocket(SocketSelect& select, const char* ip, uint16_t port, int timeout_ms,
                       int& errcode) {
  QSCOPE_TRACE(kLevelVerbose, kNetcheckerSocketutilsTag, "makeNonBlockSocket");
  qdebug(kNetcheckerSocketutilsTag).TSF("makeNonBlockSocket, ip: %0, port: %1", ip ? ip : "", port);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // With AF_INET, inet_pton takes dotted IPv4 text only. A host name or an IPv6 address such as
  // ::1 therefore ends in EINVAL below, before any connect.
  bool parsed = ip != nullptr && inet_pton(AF_INET, ip, &addr.sin_addr) == 1;

  int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (sock < 0) {
    errcode = errno;
    qerror(kNetcheckerSocketutilsTag)
        .TSF("socket create error, socket_errno:%0", strerror(errcode));
    return kStepFailed;
  }
  // A failure here is only logged, and the connection goes on without the option.
  if (SetIPv6Only(sock, 0) != 0)
    qwarn(kNetcheckerSocketutilsTag).TSF("set ipv6only failed. error %_", strerror(errno));
  if (SetNonBlocking(sock) < 0) {
    errcode = errno;
    qerror(kNetcheckerSocketutilsTag).TSF("nobio:%0", strerror(errcode));
    close(sock);
    return kStepFailed;
  }
  if (!parsed) {
    errcode = EINVAL;
    qerror(kNetcheckerSocketutilsTag).TSF("connect error, socket_errno:%0", strerror(errcode));
    close(sock);
    return kStepFailed;
  }
  uint64_t start = GetTickCountMs();
  // The connect may finish at once, and then there is nothing to wait for. Otherwise EINPROGRESS
  // is the normal answer, and any other errno is final.
  if (connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) return sock;
  if (errno != EINPROGRESS) {
    errcode = errno;
    qerror(kNetcheckerSocketutilsTag).TSF("connect error, socket_errno:%0", strerror(errcode));
    close(sock);
    return kStepFailed;
  }
  for (int retries = 0;;) {
    select.PreSelect();
    select.WatchWrite(sock);
    select.WatchException(sock);
    int64_t wait = -1;
    if (timeout_ms > 0) {
      // The cast keeps the subtraction signed. With a time-out of 1000 and 1005 ms used, the
      // result is -5, which must become 0: Wait takes a negative value as no limit. A wait of 0
      // still polls the socket once.
      wait = timeout_ms - static_cast<int64_t>(TickCountElapsed(start));
      if (wait < 0) wait = 0;
    }
    int ret = Wait(select, wait);
    uint64_t used = TickCountElapsed(start);
    if (ret == 0) {
      errcode = errno;
      qerror(kNetcheckerSocketutilsTag).TSF("connect timeout, use time:%0 ms to connect", used);
      close(sock);
      return kStepConnectTimeout;
    }
    if (ret < 0) {
      errcode = select.Errno();
      qerror(kNetcheckerSocketutilsTag)
          .TSF("select errror, ret:%0, socket_errno:%1, use time:%2 ms", ret, errcode, used);
      if (errcode == EINTR && retries < kMaxEintrRetries) {
        ++retries;
        continue;
      }
      close(sock);
      return kStepFailed;
    }
    if (select.IsBreakerError()) {
      errcode = errno;
      qerror(kNetcheckerSocketutilsTag) << "select breaker exception";
      close(sock);
      return kStepFailed;
    }
    // Reported as kStepFailed, not kStepBreak, since both kStepBreak and kStepConnectTimeout are
    // -2 and here that value means a time-out. The errcode is left as it was.
    if (select.IsBreak()) {
      qinfo(kNetcheckerSocketutilsTag) << "Breaker INTR";
      close(sock);
      return kStepFailed;
    }
    if (select.IsExceptionSet(sock)) {
      ReadSocketError(sock, errcode);
      close(sock);
      return kStepFailed;
    }
    if (select.IsWriteSet(sock)) {
      qdebug(kNetcheckerSocketutilsTag).TSF("use time:%0 ms to connect", used);
      sockaddr_storage peer{};
      socklen_t len = sizeof(peer);
      // A refused connection makes the socket writable too. Only a connected socket has a peer
      // name, so this call tells the two apart; its own errno would merely say that there is no
      // connection, which is why SO_ERROR is read next for the cause, for example ECONNREFUSED.
      if (getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &len) == 0) {
        qdebug(kNetcheckerSocketutilsTag) << "connect success";
        return sock;
      }
      errcode = errno;
      int error = 0;
      socklen_t error_len = sizeof(error);
      if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &error_len) == 0) {
        errcode = error;
        qerror(kNetcheckerSocketutilsTag).TSF("connect error:%0", strerror(error));
      } else {
        qerror(kNetcheckerSocketutilsTag) << "getsockopt error";
      }
      close(sock);
      return kStepFailed;
    }
    errcode = errno;
    qerror(kNetcheckerSocketutilsTag)
        .TSF("select return but not set, return:%0, errno:%1", ret, errcode);
    close(sock);
    QASSERT_TEXT("false");
    return kStepFailed;
  }
}

// Sends in rounds, as much as the socket takes each time, until all of the data is out. On a
// failure or time-out part of it may already have been sent, and the result does not tell how
// much.
int writenWithNonBlock(int sock, SocketSelect& select, int timeout_ms, const void* data, size_t len,
                       int& errcode) {
  QSCOPE_TRACE(kLevelVerbose, kNetcheckerSocketutilsTag, "writenWithNonBlock");
  qinfo(kNetcheckerSocketutilsTag)
      .TSF("writenWithNonBlock with Socket:%0, timeoutMs:%1, unSize:%2", sock, timeout_ms, len);
  if (len == 0) {
    QASSERT_TEXT("unSize > 0");
    qwarn(kNetcheckerSocketutilsTag) << "writen size == 0";
    return kStepOk;
  }
  const char* cursor = static_cast<const char*>(data);
  size_t written = 0;
  uint64_t start = GetTickCountMs();
  for (int retries = 0;;) {
    select.PreSelect();
    select.WatchWrite(sock);
    select.WatchException(sock);
    int64_t wait = -1;
    if (timeout_ms > 0) {
      wait = timeout_ms - static_cast<int64_t>(TickCountElapsed(start));
      // With no time left the step ends without another select, unlike the connect loop, which
      // polls a last time.
      if (wait <= 0) {
        errcode = -1;
        return kStepTimeout;
      }
    }
    int ret = Wait(select, wait);
    if (ret < 0) {
      errcode = select.Errno();
      qerror(kNetcheckerSocketutilsTag).TSF("select return -1, error:%0", strerror(errcode));
      if (errcode == EINTR && retries < kMaxEintrRetries) {
        ++retries;
        continue;
      }
      return kStepFailed;
    }
    if (ret == 0) {
      qerror(kNetcheckerSocketutilsTag) << "select timeout";
      errcode = -1;
      return kStepTimeout;
    }
    if (select.IsBreakerError()) {
      qerror(kNetcheckerSocketutilsTag) << "select pipe error";
      errcode = errno;
      return kStepPipeError;
    }
    // Tested before the write flag, so a fired breaker stops the transfer even when the socket
    // could take more.
    if (select.IsBreak()) {
      qwarn(kNetcheckerSocketutilsTag) << "INTR by pipe";
      return kStepBreak;
    }
    if (select.IsExceptionSet(sock)) {
      ReadSocketError(sock, errcode);
      return kStepSocketError;
    }
    if (!select.IsWriteSet(sock)) {
      qerror(kNetcheckerSocketutilsTag) << "select return but none is select";
      QASSERT_TEXT("false");
      return kStepNotSet;
    }
    // A peer that has gone must not raise SIGPIPE in the app.
    ssize_t sent = send(sock, cursor, len - written, MSG_NOSIGNAL);
    // Copied at once, before the log call can change errno, because the test below depends on it.
    errcode = errno;
    qdebug(kNetcheckerSocketutilsTag).TSF("sendWithNonBlock ::send return:%0", sent);
    if (sent == 0 || (sent < 0 && errcode != EAGAIN)) {
      qerror(kNetcheckerSocketutilsTag).TSF("sendWithNonBlock send <= 0, errno:%0", errcode);
      return kStepSendFailed;
    }
    // Only EAGAIN gets this far with a negative count. It is treated as 0 bytes sent, and the loop
    // waits again within the same time limit.
    if (sent < 0) sent = 0;
    // For 10 bytes of which the first send takes 4, written becomes 4, the cursor moves on by 4
    // and the next round offers the remaining 6.
    written += static_cast<size_t>(sent);
    cursor += sent;
    if (written >= len) return kStepOk;
  }
}

// Collects bytes over as many rounds as needed. What has arrived stays in the buffer on a time-out
// or failure too, so a caller can still use a partial answer by looking at its length.
int readnWithNonBlock(int sock, SocketSelect& select, int timeout_ms, AutoBuffer& buf, size_t size,
                      int& errcode) {
  QSCOPE_TRACE(kLevelVerbose, kNetcheckerSocketutilsTag, "readnWithNonBlock");
  qdebug(kNetcheckerSocketutilsTag)
      .TSF("readnWithNonBlock socket:%0, timeoutMs:%1", sock, timeout_ms);
  if (size == 0) return kStepOk;
  // Unlike a write, a read has no unlimited form, so the remaining time below can be passed to
  // Wait only as a positive number.
  if (timeout_ms <= 0) timeout_ms = kDefaultReadTimeoutMs;
  // The buffer may already hold data. Progress is measured against this length, so earlier content
  // is kept and does not count towards the size.
  size_t old_length = buf.Length();
  uint64_t start = GetTickCountMs();
  for (int retries = 0;;) {
    int64_t wait = timeout_ms - static_cast<int64_t>(TickCountElapsed(start));
    if (wait <= 0) {
      errcode = -1;
      return kStepTimeout;
    }
    select.PreSelect();
    select.WatchRead(sock);
    select.WatchException(sock);
    int ret = Wait(select, wait);
    if (ret < 0) {
      errcode = select.Errno();
      qerror(kNetcheckerSocketutilsTag).TSF("select return -1, error:%0", strerror(errcode));
      if (errcode == EINTR && retries < kMaxEintrRetries) {
        ++retries;
        continue;
      }
      return kStepFailed;
    }
    if (ret == 0) {
      qerror(kNetcheckerSocketutilsTag) << "select timeout";
      errcode = -1;
      return kStepTimeout;
    }
    if (select.IsBreakerError()) {
      qerror(kNetcheckerSocketutilsTag) << "select pipe exception";
      errcode = errno;
      return kStepPipeError;
    }
    if (select.IsBreak()) {
      qwarn(kNetcheckerSocketutilsTag) << "INTR by pipe";
      return kStepBreak;
    }
    if (select.IsExceptionSet(sock)) {
      ReadSocketError(sock, errcode);
      return kStepSocketError;
    }
    // Nothing to read is no error here: the loop starts over, and the time limit ends it if no
    // data comes.
    if (!select.IsReadSet(sock)) continue;
    char chunk[4096];
    // Asks for no more than is missing, so later bytes stay in the socket. With 3 bytes held
    // before, a size of 10 and a length now of 7, this gives 3 + 10 - 7 = 6. A size of 5000 takes
    // at least two rounds, because one chunk holds 4096.
    size_t want = old_length + size - buf.Length();
    if (want > sizeof(chunk)) want = sizeof(chunk);
    ssize_t got = recv(sock, chunk, want, 0);
    errcode = errno;
    qdebug(kNetcheckerSocketutilsTag).TSF("readnWithNonBlock recv :%0", got);
    if (got < 0) {
      // These retries do not use up the EINTR allowance of the select; only the time limit bounds
      // them.
      if (errcode == EAGAIN || errcode == EINTR) continue;
      qerror(kNetcheckerSocketutilsTag).TSF("readnWithNonBlock readn nrecv < 0, errno:%0", errcode);
      return kStepFailed;
    }
    // An orderly close by the peer gives the same result as a full read, even with no bytes at
    // all, so the caller has to compare the length to tell them apart.
    if (got == 0) {
      qinfo(kNetcheckerSocketutilsTag).TSF("nrecv==0, socket close:%0", errcode);
      return kStepDone;
    }
    buf.Write(AutoBuffer::ESeekEnd, chunk, static_cast<size_t>(got));
    if (buf.Length() - old_length >= size) {
      qdebug(kNetcheckerSocketutilsTag)
          .TSF("recvBuf.Length()=%0, oldLength=%1, unSize=%2", buf.Length(), old_length, size);
      return kStepDone;
    }
  }
}

}  // namespace core::sdt
