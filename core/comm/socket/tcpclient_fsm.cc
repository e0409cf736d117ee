/*
 * Drives one TCP connection through a select loop: the owner calls PreSelect to register interest,
 * waits, then calls AfterSelect to act on the result. The state moves from EStart through
 * EConnecting and EReadWrite to EEnd, and the _On callbacks report the steps. Failures are stored
 * in error_ with the state they came from in last_status_, and AfterSelect reports the end while
 * the socket is still open. Close then releases the socket.
 */
#include "core/comm/socket/tcpclient_fsm.h"

#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/comm/network/netinfo_util.h"
#include "core/comm/time_utils.h"

namespace {

constexpr char kTcpclientFsmTag[] = "core::comm";
constexpr size_t kBufferUnit = 128;
constexpr size_t kMinRecvSpace = 8192;
constexpr size_t kRecvGrowth = 16384;

// Writes one part of the owner's line.
template <typename... Args>
void LogInto(QLogger& log, int level, int line, const char* format, const Args&... args) {
  // The level is tested first, so no log part is built for a disabled level.
  if (!qlogger_IsLevelEnabled(level)) return;
  QLogger part(level, kTcpclientFsmTag, __FILE__, "TcpClientFSM", line);
  part.TSF(format, args...);
  log.MergeFrom(part);
}

}  // namespace

TcpClientFSM::TcpClientFSM(const sockaddr* addr)
    : addr_(addr), m_send_buf(kBufferUnit), m_recv_buf(kBufferUnit) {}

TcpClientFSM::TcpClientFSM(const socket_address& addr)
    : addr_(addr), m_send_buf(kBufferUnit), m_recv_buf(kBufferUnit) {}

// Closes without notifying, because any derived part of the object is already destroyed when this
// body runs.
TcpClientFSM::~TcpClientFSM() {
  Close(false);
  if (sock_ != INVALID_SOCKET) QASSERT_TEXT("INVALID_SOCKET == sock_");
}

// In EStart this does more than register: it creates the socket and begins to connect. A finished
// connection must not be passed in again; EEnd falls to the error log.
void TcpClientFSM::PreSelect(SocketSelect& sel, QLogger& log) {
  switch (status_) {
    case EStart:
      PreConnectSelect(sel, log);
      break;
    case EConnecting:
      sel.WatchWrite(sock_);
      sel.WatchException(sock_);
      break;
    case EReadWrite:
      PreReadWriteSelect(sel, log);
      break;
    default:
      LogInto(log, kLevelFatal, __LINE__, "preselect status error");
      break;
  }
}

void TcpClientFSM::AfterSelect(SocketSelect& sel, QLogger& log) {
  // One handler runs per call. A connection completed in this round starts its reads and writes in
  // the next one, after PreSelect has registered for them.
  if (status_ == EConnecting) {
    AfterConnectSelect(sel, log);
  } else if (status_ == EReadWrite) {
    AfterReadWriteSelect(sel, log);
  }
  // Failures found in PreSelect after the socket was created are reported here as well. The socket
  // is not closed by this line, so the owner has to call Close, or another AfterSelect would
  // report the end again.
  if (status_ == EEnd && sock_ != INVALID_SOCKET) _OnClose(last_status_, error_, false);
}

int TcpClientFSM::TimeLeft() const {
  switch (status_) {
    case EConnecting:
      return ConnectTimeLeft();
    case EReadWrite:
      return ReadWriteTimeLeft();
    case EEnd:
      return 0;
    default:
      return kNoTimeLimit;
  }
}

void TcpClientFSM::Close(bool notify) {
  if (sock_ == INVALID_SOCKET) return;
  // An error or a close by the peer has already set EEnd and is reported by AfterSelect, so the
  // socket is released without a callback, even with notify set.
  if (error_ != 0 || remote_close_) {
    close(sock_);
    sock_ = INVALID_SOCKET;
    return;
  }
  qinfo(kTcpclientFsmTag)
      .TSF("sock:%_, (%_:%_), close local socket close, notify:%_", sock_, addr_.ip(), addr_.port(),
           notify);
  close(sock_);
  // Invalidated before the callback, so that a later AfterSelect does not report the same close
  // twice.
  sock_ = INVALID_SOCKET;
  last_status_ = status_;
  status_ = EEnd;
  if (notify) _OnClose(last_status_, error_, false);
}

void TcpClientFSM::PreConnectSelect(SocketSelect& sel, QLogger& log) {
  if (status_ != EStart) QASSERT_TEXT("EStart == status_");
  _OnCreate();

  LogInto(log, kLevelInfo, __LINE__, "addr:(%_:%_), ", addr_.ip(), addr_.port());
  sock_ = socket(addr_.address().sa_family, SOCK_STREAM, IPPROTO_TCP);
  if (sock_ == INVALID_SOCKET) {
    // errno is saved at once, since the callback and the logging may overwrite it.
    const int err = errno;
    last_status_ = status_;
    error_ = err;
    status_ = EEnd;
    // Reported directly because AfterSelect skips the callback when there is no valid socket.
    _OnClose(last_status_, err, false);
    LogInto(log, kLevelError, __LINE__, "close socket err:(%_, %_)", err, strerror(err));
    return;
  }

  // Comes before connect because TCP announces the segment size in the handshake.
  if (getNetInfo() == kWifi) SetTcpMss(sock_);

  // Without non-blocking mode connect would hold up the whole select loop; with it, the usual
  // result is EINPROGRESS, which is not treated as an error below.
  if (socket_set_nobio(sock_) != 0) {
    error_ = errno;
    LogInto(log, kLevelError, __LINE__, "close socket_set_nobio:(%_, %_)", error_,
            strerror(error_));
  } else {
    LogInto(log, kLevelInfo, __LINE__, "socket:%_, ", sock_);
  }
  if (error_ != 0) {
    last_status_ = status_;
    status_ = EEnd;
    return;
  }

  start_connecttime_ = GetTickCountMs();
  // An immediate success also goes on to EConnecting; the socket is then writable and the next
  // AfterSelect completes the step.
  if (connect(sock_, &addr_.address(), addr_.address_length()) != 0 && errno != EINPROGRESS) {
    const int err = errno;
    end_connecttime_ = GetTickCountMs();
    error_ = err;
    LogInto(log, kLevelError, __LINE__, "close connect err:(%_, %_), localip:%_", err,
            strerror(err), GetLocalSocketAddress(sock_).ip());
  } else {
    LogInto(log, kLevelInfo, __LINE__, "connect");
    // PreSelect has already chosen the EStart branch for this round, so the new socket must be
    // registered here or the coming select would not watch it.
    sel.WatchWrite(sock_);
    sel.WatchException(sock_);
  }

  last_status_ = EStart;
  if (error_ != 0) {
    status_ = EEnd;
  } else {
    // Set before the callback, so that _OnConnect sees the connecting state.
    status_ = EConnecting;
    _OnConnect();
  }
}

void TcpClientFSM::AfterConnectSelect(const SocketSelect& sel, QLogger& log) {
  if (status_ != EConnecting) QASSERT_TEXT("EConnecting == status_");
  const int time_left = ConnectTimeLeft();
  LogInto(log, kLevelInfo, __LINE__, "sock:%_, (%_:%_), ", sock_, addr_.ip(), addr_.port());

  // The order matters: a failed connect also makes a socket writable, so exceptions and the
  // pending socket error are examined before writability may count as connected.
  if (sel.IsExceptionSet(sock_)) {
    error_ = GetSocketError(sock_);
    LogInto(log, kLevelError, __LINE__, "close connect exception: (%_, %_)", error_,
            strerror(error_));
  } else if ((error_ = GetSocketError(sock_)) != 0) {
    LogInto(log, kLevelError, __LINE__, "close connect error:(%_, %_), ", error_, strerror(error_));
  } else if (sel.IsWriteSet(sock_)) {
    end_connecttime_ = GetTickCountMs();
    last_status_ = EConnecting;
    status_ = EReadWrite;
    LogInto(log, kLevelInfo, __LINE__, "connected Rtt:%_, ", ConnectRtt());
    _OnConnected(ConnectRtt());
    return;
  } else {
    // With at least 1 left the state stays as it is for another round. At 0 or below the attempt
    // has timed out, and -time_left logs the overrun: -30 is written as 30.
    if (time_left >= 1) return;
    end_connecttime_ = GetTickCountMs();
    LogInto(log, kLevelError, __LINE__, "close connect timeout:(%_, %_), (%_, %_)",
            ConnectTimeoutLimit(), -time_left, ETIMEDOUT, strerror(ETIMEDOUT));
    error_ = ETIMEDOUT;
    last_status_ = status_;
    status_ = EEnd;
    return;
  }
  // Shared end of the exception and socket error branches; the connected and timeout branches have
  // returned before this.
  end_connecttime_ = GetTickCountMs();
  last_status_ = status_;
  status_ = EEnd;
}

void TcpClientFSM::PreReadWriteSelect(SocketSelect& sel, QLogger& /*log*/) {
  if (status_ != EReadWrite) QASSERT_TEXT("EReadWrite == status_");
  sel.WatchRead(sock_);
  sel.WatchException(sock_);
  // Writability is watched only when there is something to send or a request for data is open. An
  // idle socket is nearly always writable, so watching it constantly would make select return at
  // once each time.
  if (m_send_buf.Length() > 0 || request_send_) sel.WatchWrite(sock_);
}

void TcpClientFSM::AfterReadWriteSelect(const SocketSelect& sel, QLogger& log) {
  if (status_ != EReadWrite) QASSERT_TEXT("EReadWrite == status_");
  // Measured before any I/O, so the time spent in the callbacks below does not count against this
  // round.
  const int time_left = ReadWriteTimeLeft();
  LogInto(log, kLevelInfo, __LINE__, "sock:%_, (%_:%_), ", sock_, addr_.ip(), addr_.port());

  if (sel.IsExceptionSet(sock_)) {
    error_ = GetSocketError(sock_);
    LogInto(log, kLevelError, __LINE__, "close exception:(%_, %_), ", error_, strerror(error_));
    last_status_ = status_;
    status_ = EEnd;
    return;
  }

  const bool writable = sel.IsWriteSet(sock_);
  const bool readable = sel.IsReadSet(sock_);

  if (writable) {
    if (request_send_ && m_send_buf.Length() == 0) {
      // Cleared before the callback, so that a new request made inside it is not lost.
      request_send_ = false;
      _OnRequestSend(m_send_buf);
    }
    // Nothing to send is not a failure: a zero-byte send says nothing of the socket.
    if (m_send_buf.Length() > 0) {
      // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
      // that could end the process.
      const ssize_t ret = send(sock_, m_send_buf.Ptr(), m_send_buf.Length(), MSG_NOSIGNAL);
      if (ret < 1) {
        const int err = errno;
        // A full socket buffer is not a failure; the data stays in m_send_buf, and its length
        // makes PreReadWriteSelect watch for writability again.
        if (err != EAGAIN && err != EWOULDBLOCK) {
          last_status_ = status_;
          error_ = err;
          status_ = EEnd;
          LogInto(log, kLevelError, __LINE__, "close send err:(%_, %_, %_), localip:%_", ret, err,
                  strerror(err), GetLocalSocketAddress(sock_).ip());
          return;
        }
        LogInto(log, kLevelInfo, __LINE__,
                "buffer full wait for next select, send err:(%_, %_, %_)", ret, err, strerror(err));
      } else {
        // Removes what was sent, so the next send begins at the first unsent byte. Of 1000 bytes
        // with 600 accepted, 400 remain, and _OnSend is told of the 600 even though the buffer is
        // not empty.
        m_send_buf.Move(-static_cast<off_t>(ret));
        if (m_send_buf.Length() == 0) {
          LogInto(log, kLevelInfo, __LINE__, "all buffer send:%_, m_send_buf:%_", ret,
                  m_send_buf.Length());
        }
        _OnSend(m_send_buf, ret);
      }
    }
  }

  if (readable) {
    if (m_recv_buf.Capacity() - m_recv_buf.Length() < kMinRecvSpace) {
      // Raises the free space to 16384 bytes. With length 1000 and capacity 1024 it adds 1000 +
      // 16384 - 1024 = 16360, giving a capacity of 17384.
      m_recv_buf.AddCapacity(m_recv_buf.Length() + kRecvGrowth - m_recv_buf.Capacity());
    }
    const size_t space = m_recv_buf.Capacity() - m_recv_buf.Length();
    const ssize_t ret =
        recv(sock_, static_cast<char*>(m_recv_buf.Ptr()) + m_recv_buf.Length(), space, 0);
    // The space is at least 8192 here, so 0 cannot come from an empty buffer and means that the
    // peer has closed. error_ stays 0, and remote_close_ is what tells Close about it.
    if (ret == 0) {
      last_status_ = status_;
      error_ = 0;
      status_ = EEnd;
      remote_close_ = true;
      LogInto(log, kLevelInfo, __LINE__, "close recv %_:(%_, %_, %_)", "remote socket close", ret,
              0, strerror(0));
      return;
    }
    if (ret < 0) {
      const int err = errno;
      if (err != EAGAIN && err != EWOULDBLOCK) {
        last_status_ = status_;
        error_ = err;
        status_ = EEnd;
        LogInto(log, kLevelError, __LINE__, "close recv %_:(%_, %_, %_), localip:%_", "err", ret,
                err, strerror(err), GetLocalSocketAddress(sock_).ip());
        return;
      }
      LogInto(log, kLevelInfo, __LINE__, "buffer empty wait for next select, recv err:(%_, %_, %_)",
              ret, err, strerror(err));
    } else {
      // Logged before the length is raised, so the first receive shows a buffer length of 0.
      if (m_recv_buf.Length() == 0) {
        LogInto(log, kLevelInfo, __LINE__, "first buffer recv:%_, m_recv_buf:%_", ret,
                m_recv_buf.Length());
      }
      // recv wrote straight into the storage, so the length has to be raised by hand before
      // _OnRecv can see the bytes: 50 held plus 100 received gives 150.
      m_recv_buf.Length(m_recv_buf.Pos(), m_recv_buf.Length() + static_cast<size_t>(ret));
      _OnRecv(m_recv_buf, ret);
    }
  }

  // Activity in this round outweighs an expired limit, even if the call only returned EAGAIN. The
  // timeout applies when the socket was neither readable nor writable and no time is left.
  if (writable || readable || time_left > 0) return;
  LogInto(log, kLevelError, __LINE__, "close readwrite timeout:(%_, %_), (%_, %_)",
          ReadWriteTimeoutLimit(), -time_left, ETIMEDOUT, strerror(ETIMEDOUT));
  error_ = ETIMEDOUT;
  last_status_ = status_;
  status_ = EEnd;
}
