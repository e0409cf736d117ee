/*
 * Gives send and receive calls that block up to a time limit. Each loop tries the socket first and
 * waits in select only when more is to be done, so data that is ready costs no wait. One start
 * time covers all waits of a call, and the breaker can end a wait early. The socket should be
 * non-blocking: on a blocking one, send or recv itself could wait beyond the reach of both timeout
 * and breaker.
 */
#include "core/comm/socket/block_socket.h"

#include <sys/socket.h>

#include <cerrno>

#include "core/comm/time_utils.h"
#include "core/comm/unix/socket/socketselect.h"

// Atomic, so it can be replaced while sends run on other threads; null means no reporting.
std::atomic<SendProgressHook_t> SendProgressHook{nullptr};

namespace {

// With a timeout of 1000 and 300 ms gone, 700 remain. The comparison comes first, so the result
// never goes negative and the cast stays in range.
int RemainingMs(int timeout, uint64_t start) {
  const uint64_t elapsed = TickCountElapsed(start);
  if (elapsed >= static_cast<uint64_t>(timeout)) return 0;
  return timeout - static_cast<int>(elapsed);
}

// Waits for |sock| to become writable (or readable) or to fail, within what is
// left of |timeout| ms counted from |start| (no limit when negative).
int WaitSocket(SocketSelect& sel, SOCKET sock, bool write, int timeout, uint64_t start) {
  sel.PreSelect();
  if (write) {
    sel.WatchWrite(sock);
  } else {
    sel.WatchRead(sock);
  }
  sel.WatchException(sock);
  return timeout < 0 ? sel.Select() : sel.Select(RemainingMs(timeout, start));
}

// Takes the received bytes into the buffer's length without moving its position.
void AdvanceLength(AutoBuffer& buffer, size_t received) {
  buffer.Length(buffer.Pos(), buffer.Length() + received);
}

}  // namespace

// Returns the bytes sent, or -1 with the error in |errcode|. A timeout returns the partial count
// with ETIMEDOUT, and a break returns it with 0, so callers must compare the result with |len|.
ssize_t BlockSocketSend(SOCKET sock, const void* buffer, size_t len, SocketBreaker& breaker,
                        int& errcode, uint32_t caller_value, int timeout) {
  const uint64_t start = GetTickCountMs();
  SocketSelect sel(breaker);
  size_t sent = 0;
  const char* data = static_cast<const char*>(buffer);
  for (;;) {
    // MSG_NOSIGNAL turns a connection closed by the peer into an EPIPE error instead of a SIGPIPE
    // signal.
    const ssize_t nwrite = send(sock, data + sent, len - sent, MSG_NOSIGNAL);
    if (nwrite == 0 || (nwrite < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
      errcode = errno;
      return -1;
    }
    if (nwrite > 0) sent += static_cast<size_t>(nwrite);
    if (sent >= len) {
      errcode = 0;
      return static_cast<ssize_t>(sent);
    }

    const int ret = WaitSocket(sel, sock, true, timeout, start);
    if (ret < 0) {
      errcode = sel.Errno();
      return -1;
    }
    if (ret == 0) {
      errcode = ETIMEDOUT;
      return static_cast<ssize_t>(sent);
    }
    if (sel.IsBreakerError() || sel.IsBreak()) {
      errcode = 0;
      return static_cast<ssize_t>(sent);
    }
    if (sel.IsExceptionSet(sock) || !sel.IsWriteSet(sock)) {
      errcode = GetSocketError(sock);
      return -1;
    }
    // Reached only after a wait found the socket writable, so a send that finishes at the first
    // try reports no progress.
    if (SendProgressHook_t hook = SendProgressHook.load()) hook(caller_value, sent, len);
  }
}

// Appends up to |max_size| bytes behind the buffer's current length. With |wait_full| false the
// first bytes to arrive end the call; with true it goes on until the full size, a close, a
// timeout, a break or an error.
ssize_t BlockSocketReceive(SOCKET sock, AutoBuffer& buffer, size_t max_size, SocketBreaker& breaker,
                           int& errcode, int timeout, bool wait_full) {
  const uint64_t start = GetTickCountMs();
  const size_t free_space = buffer.Capacity() - buffer.Length();
  // With capacity 100, length 60 and |max_size| 100, 40 bytes are free and 60 are added.
  if (free_space < max_size) buffer.AddCapacity(max_size - free_space);
  if (buffer.Capacity() - buffer.Length() < max_size) {
    errcode = ENOMEM;  // the buffer could not grow; never receive past its end
    return -1;
  }
  SocketSelect sel(breaker);
  size_t received = 0;
  for (;;) {
    // The buffer's length stays put during the loop, so |received| must be added to find the next
    // free byte.
    const ssize_t nrecv = recv(sock, static_cast<char*>(buffer.Ptr()) + buffer.Length() + received,
                               max_size - received, 0);
    if (nrecv == 0) {
      errcode = 0;
      // The peer closed the connection; bytes from earlier passes are still handed over.
      AdvanceLength(buffer, received);
      return static_cast<ssize_t>(received);
    }
    if (nrecv < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      errcode = errno;
      return -1;
    }
    if (nrecv > 0) received += static_cast<size_t>(nrecv);
    if (received >= max_size || (received > 0 && !wait_full)) {
      AdvanceLength(buffer, received);
      errcode = 0;
      return static_cast<ssize_t>(received);
    }

    const int ret = WaitSocket(sel, sock, false, timeout, start);
    if (ret < 0) {
      errcode = sel.Errno();
      return -1;
    }
    if (ret == 0) {
      errcode = ETIMEDOUT;
      // A timeout keeps what has arrived, so a positive result can come with ETIMEDOUT.
      AdvanceLength(buffer, received);
      return static_cast<ssize_t>(received);
    }
    if (sel.IsBreakerError() || sel.IsBreak()) {
      errcode = sel.Errno();
      AdvanceLength(buffer, received);
      return static_cast<ssize_t>(received);
    }
    if (sel.IsExceptionSet(sock)) {
      errcode = GetSocketError(sock);
      return -1;
    }
    if (!sel.IsReadSet(sock)) {
      errcode = GetSocketError(sock);
      return -1;
    }
  }
}
