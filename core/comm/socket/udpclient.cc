/*
 * Sends queued datagrams in order on a worker thread and, while the queue is empty, waits to
 * receive on the same socket. SendAsync adds to the queue, starts the worker if it has stopped and
 * breaks its wait; __RunLoop picks sending or receiving for each pass and leaves the wait and the
 * transfer to __DoSelect. mutex_ guards the queue, the destination, worker_active_ and
 * accepted_count_; the worker never holds it while it waits, transfers or calls the sink. Clearing
 * event_ tells the worker to stop, and an error can stop it until a later SendAsync.
 */
#include "core/comm/socket/udpclient.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/comm/socket/socket_address.h"
#include "core/comm/thread/lock.h"
#include "core/log/qlogger.h"

namespace {

constexpr char kUdpclientTag[] = "core::comm";
// Above the largest IPv4 UDP payload, 65507 bytes, even with the last byte kept zero.
constexpr size_t kReadBufferSize = 64 * 1024;

}  // namespace

// The worker is only prepared here; the first SendAsync starts it, so nothing is received before
// then.
UdpClient::UdpClient(const std::string& ip, int port, IAsyncUdpClientEvent* event)
    : fd_socket_(INVALID_SOCKET),
      addr_{},
      event_(event),
      breaker_(),
      selector_(breaker_, true),
      thread_(new Thread([this] { __RunLoop(); })),
      worker_active_(false),
      accepted_count_(0) {
  __InitSocket(ip, port);
}

// event_ is cleared before the break, because a woken worker leaves only if it finds event_ null
// and would otherwise wait again, leaving join stuck. The join must come before the queue is
// cleared and the socket closed, as the worker uses both. A sink call already under way still
// finishes, so the sink must outlive this destructor.
UdpClient::~UdpClient() {
  if (thread_ != nullptr && thread_->isruning()) {
    event_ = nullptr;
    breaker_.Break();
    thread_->join();
  }
  breaker_.Break();
  delete thread_;
  thread_ = nullptr;
  {
    ScopedLock lock(mutex_);
    list_buffer_.clear();
  }
  if (fd_socket_ != INVALID_SOCKET) close(fd_socket_);
  fd_socket_ = INVALID_SOCKET;
}

void UdpClient::__InitSocket(const std::string& ip, int port) {
  SetIpPort(ip, port);
  fd_socket_ = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_socket_ == INVALID_SOCKET) {
    qerror(kUdpclientTag).TSF("udp socket create error, error: %0", strerror(errno));
    return;
  }
  if (ip == "255.255.255.255") {
    const int on = 1;
    if (setsockopt(fd_socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
      qerror(kUdpclientTag).TSF("udp set broadcast error: %0", strerror(errno));
    }
  }
}

// Datagrams already queued go to the new address too, since it is read at the moment of sending.
// An address that is not IPv4 is stored as all zeros.
void UdpClient::SetIpPort(const std::string& ip, int port) {
  socket_address addr(ip.c_str(), static_cast<uint16_t>(port));
  sockaddr_in v4{};
  if (addr.address().sa_family == AF_INET) {
    v4 = reinterpret_cast<const sockaddr_in&>(addr.address());
  }
  ScopedLock lock(mutex_);
  addr_ = v4;
}

void UdpClient::SendAsync(void* buf, size_t len) {
  if (fd_socket_ == INVALID_SOCKET || event_.load() == nullptr) {
    QASSERT_TEXT2("(fd_socket_ != INVALID_SOCKET && event_ != NULL)", "%s", "socket invalid");
    return;
  }
  ScopedLock lock(mutex_);
  list_buffer_.emplace_back(128);
  list_buffer_.back().Write(buf, len);
  ++accepted_count_;
  if (!worker_active_) {
    // A worker that has taken its last look may still be returning; it needs
    // nothing more from this lock, so waiting for it here is safe.
    if (thread_->isruning()) thread_->join();
    worker_active_ = true;
    thread_->start();
  }
  // Ends the worker's unlimited wait for input, so that its next pass finds the new datagram.
  breaker_.Break();
}

bool UdpClient::HasBufferToSend() {
  ScopedLock lock(mutex_);
  return !list_buffer_.empty();
}

void UdpClient::__RunLoop() {
  if (fd_socket_ == INVALID_SOCKET) {
    QASSERT_TEXT2("fd_socket_ != INVALID_SOCKET", "%s", "socket invalid");
    ScopedLock lock(mutex_);
    worker_active_ = false;
    return;
  }
  std::vector<char> read_buffer(kReadBufferSize);
  for (;;) {
    bool read_mode = false;
    void* buf = nullptr;
    size_t len = 0;
    {
      ScopedLock lock(mutex_);
      if (list_buffer_.empty()) {
        read_mode = true;
        memset(read_buffer.data(), 0, read_buffer.size());
        buf = read_buffer.data();
        // Takes 65535 of the 65536 cleared bytes, so a zero always follows the payload.
        len = read_buffer.size() - 1;
      } else {
        // The worker alone removes entries, so the front stays valid unlocked.
        buf = list_buffer_.front().Ptr();
        len = list_buffer_.front().Length();
      }
    }
    int errcode = 0;
    const int ret = __DoSelect(read_mode, !read_mode, buf, len, errcode, -1);
    if (ret == -2) {
      if (event_.load() != nullptr) continue;
      qinfo(kUdpclientTag) << "normal break";
      ScopedLock lock(mutex_);
      worker_active_ = false;
      return;
    }
    if (ret == -1) {
      // The queue is left alone, so a datagram that failed to go out stays at the front and is the
      // first one tried in the next run.
      qerror(kUdpclientTag) << "select error";
      uint64_t accepted_before;
      {
        ScopedLock lock(mutex_);
        // If this reads 5 and the sink calls SendAsync from OnError, the count becomes 6 and the
        // worker goes on instead of stopping.
        accepted_before = accepted_count_;
      }
      if (IAsyncUdpClientEvent* event = event_.load()) event->OnError(this, errcode);
      ScopedLock lock(mutex_);
      // A datagram accepted while the error was being reported found this
      // worker still running and started none: try the queue again for it.
      if (accepted_count_ != accepted_before && event_.load() != nullptr) continue;
      worker_active_ = false;
      return;
    }
    if (read_mode) continue;
    {
      ScopedLock lock(mutex_);
      list_buffer_.pop_front();
    }
    // Only now: a sink that asks HasBufferToSend from its report must not
    // count the datagram just sent as still waiting.
    if (IAsyncUdpClientEvent* event = event_.load()) event->OnDataSent(this);
  }
}

int UdpClient::__DoSelect(bool _bReadSet, bool _bWriteSet, void* buf, size_t len, int& errcode,
                          int timeout) {
  if ((_bReadSet && _bWriteSet) || (!_bReadSet && !_bWriteSet)) {
    QASSERT_TEXT2("(!(_bReadSet && _bWriteSet) && (_bReadSet || _bWriteSet))", "%s",
                  "only read or write can be true, not both");
    return -1;
  }
  selector_.PreSelect();
  if (_bWriteSet) selector_.WatchWrite(fd_socket_);
  if (_bReadSet) selector_.WatchRead(fd_socket_);
  selector_.WatchException(fd_socket_);
  const int ret = timeout == -1 ? selector_.Select() : selector_.Select(timeout);
  if (ret < 0) {
    qerror(kUdpclientTag).TSF("udp select error: %0", strerror(selector_.Errno()));
    errcode = selector_.Errno();
    return -1;
  }
  if (ret == 0) {
    qinfo(kUdpclientTag).TSF("udp select timeout:%0 ms", timeout);
    return 0;
  }
  if (selector_.IsBreakerError()) {
    errcode = selector_.Errno();
    qerror(kUdpclientTag) << "sel exception";
    return -1;
  }
  // Looked at before the socket: a datagram that came at the same time is left in the kernel for a
  // later pass.
  if (selector_.IsBreak()) {
    qinfo(kUdpclientTag) << "sel breaker";
    return -2;
  }
  if (selector_.IsExceptionSet(fd_socket_)) {
    // The pending socket error names the failure; errno here would be stale.
    errcode = GetSocketError(fd_socket_);
    qerror(kUdpclientTag) << "socket exception error";
    return -1;
  }
  if (selector_.IsWriteSet(fd_socket_)) {
    sockaddr_in to;
    {
      ScopedLock lock(mutex_);
      to = addr_;
    }
    const ssize_t sent = sendto(fd_socket_, buf, len, MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    if (sent < 0) {
      errcode = errno;
      qerror(kUdpclientTag).TSF("sendto error: %0", strerror(errcode));
      return -1;
    }
    return static_cast<int>(sent);
  }
  if (selector_.IsReadSet(fd_socket_)) {
    const ssize_t got = recvfrom(fd_socket_, buf, len, 0, nullptr, nullptr);
    if (got < 0) {
      errcode = errno;
      qerror(kUdpclientTag).TSF("recvfrom error: %0", strerror(errcode));
      return -1;
    }
    // |buf| is the worker's own read buffer, cleared and reused in the next read pass, so the sink
    // must not keep the pointer.
    if (IAsyncUdpClientEvent* event = event_.load()) {
      event->OnDataReceived(this, buf, static_cast<size_t>(got));
    }
    return static_cast<int>(got);
  }
  return -1;
}
