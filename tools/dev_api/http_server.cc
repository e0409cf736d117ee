/*
 * Runs a single-threaded poll loop over the listening socket, an eventfd and the open connections.
 * Bytes read go into a connection's input buffer, are parsed into requests and answered by the
 * handler or the rejecter; answers and published events gather in its output buffer, which only
 * the server thread sends. The mutex guards the connection map and the stop flag, and is released
 * while the loop polls or the handler runs. Other threads change state under that mutex and then
 * write to the eventfd, since the poll has no timeout.
 */
#include "tools/dev_api/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace devserver {
namespace {

// Keeps the flags already set. The listening socket needs this because Accept calls accept4 until
// it fails, which would otherwise block the whole server.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

// Appends what |fd| has to read now; true once the peer closed or failed.
bool ReadAvailable(int fd, std::string& in) {
  char buf[65536];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
      if (errno == EINTR) continue;
      return true;
    }
    in.append(buf, static_cast<size_t>(n));
    // The reader refuses more than this anyway; the rest waits in the socket.
    if (in.size() > kMaxHeadBytes + kMaxBodyBytes + 4) return false;
  }
}

// Gives each line its own "data: " prefix and ends the event with an empty line: "a\nb" becomes
// "data: a\ndata: b\n\n". Empty data still makes one event, "data: \n\n".
std::string EventText(const std::string& data) {
  std::string text;
  size_t start = 0;
  for (;;) {
    size_t end = data.find('\n', start);
    text += "data: " + data.substr(start, end - start) + "\n";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return text + "\n";
}

}  // namespace

// Each failing step returns with listen_fd_ still -1, which is what ok() reports, and no thread is
// started.
HttpServer::HttpServer(const std::string& address, uint16_t port, Handler handler,
                       Rejecter rejecter, Observer observer)
    : handler_(std::move(handler)), rejecter_(std::move(rejecter)), observer_(std::move(observer)) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  socklen_t len = sizeof(addr);
  // getsockname writes the bound address back into addr, so port_ holds the kernel's choice when
  // port 0 was asked for.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return;
  }
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    close(fd);
    return;
  }
  SetNonBlocking(fd);
  listen_fd_ = fd;
  port_ = ntohs(addr.sin_port);
  // Started last, because Run uses both descriptors from its first round.
  thread_ = std::thread([this] { Run(); });
}

// The thread is joined before any descriptor is closed, so the loop cannot poll or read one that
// is gone.
HttpServer::~HttpServer() {
  Stop();
  for (auto& [fd, conn] : open_) close(fd);
  if (listen_fd_ >= 0) close(listen_fd_);
  if (wake_fd_ >= 0) close(wake_fd_);
}

// The lock is let go before the join, since the thread needs it to come back from poll and see the
// flag. A second call finds nothing to join. A callback must not call this: the thread would join
// itself.
void HttpServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  if (wake_fd_ >= 0) Wake();
  if (thread_.joinable()) thread_.join();
}

// Wakes add up in the eventfd's counter, so several before the next read cost one round. A write
// refused because the counter is full loses nothing, as the eventfd is readable then anyway.
void HttpServer::Wake() {
  uint64_t one = 1;
  ssize_t ignored = write(wake_fd_, &one, sizeof(one));
  (void)ignored;
}

// Only queues the event; the server thread sends it after the wake. The count is of connections it
// was queued for, not of deliveries.
size_t HttpServer::Publish(const std::string& stream, const std::string& data) {
  size_t sent = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [fd, conn] : open_) {
      if (conn.stream != stream || conn.close_after_flush) continue;
      conn.out += EventText(data);
      ++sent;
    }
  }
  Wake();
  return sent;
}

size_t HttpServer::listeners(const std::string& stream) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = 0;
  for (const auto& [fd, conn] : open_) count += conn.stream == stream;
  return count;
}

bool HttpServer::WaitForListeners(const std::string& stream, size_t count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts here instead of calling listeners(), which would lock the mutex this thread already
  // holds. The loop notifies when a stream opens and when connections are dropped.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    size_t open = 0;
    for (const auto& [fd, conn] : open_) open += conn.stream == stream;
    return open >= count;
  });
}

// Takes waiting connections until accept4 fails, normally because the queue is empty. The caller
// holds the lock, as open_ grows here.
void HttpServer::Accept() {
  for (;;) {
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    int fd =
        accept4(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    int one = 1;
    // Sends small answers and events at once instead of letting TCP hold them back to join with
    // later data.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    Connection conn;
    conn.fd = fd;
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof(text));
    conn.peer = text;
    open_.emplace(fd, std::move(conn));
  }
}

bool HttpServer::Read(Connection& conn, std::unique_lock<std::mutex>& lock) {
  const bool peer_closed = ReadAvailable(conn.fd, conn.in);
  // One read may bring several requests; they are served in order until the rest is incomplete, a
  // stream opens or the connection is due to close.
  while (conn.stream.empty() && !conn.close_after_flush) {
    HttpRequest request;
    size_t consumed = 0;
    HttpReadStatus status = ReadHttpRequest(conn.in, request, consumed);
    if (status == HttpReadStatus::kIncomplete) break;
    Exchange exchange;
    exchange.peer = conn.peer;
    HttpResponse response;
    bool keep_alive = false;
    if (status == HttpReadStatus::kOk) {
      conn.in.erase(0, consumed);
      exchange.method = request.method;
      exchange.path = request.path;
      exchange.in_bytes = consumed;
      keep_alive = request.keep_alive;
      // Without the lock the handler may call Publish or listeners. The connection stays valid
      // meanwhile: only this thread erases from open_, and other threads merely append to its
      // output.
      lock.unlock();
      response = handler_(request);
      lock.lock();
    } else {
      // After refused bytes the start of a next request cannot be found, so the whole buffer is
      // dropped; keep_alive is still false, which closes the connection once the answer is out.
      exchange.in_bytes = conn.in.size();
      conn.in.clear();
      response = rejecter_(status);
    }
    std::string bytes = response.Render(keep_alive && response.stream.empty());
    exchange.status = response.status;
    exchange.envelope_code = response.envelope_code;
    exchange.out_bytes = bytes.size();
    conn.out += bytes;
    if (!response.stream.empty()) {
      // Set under the same lock that queued the head, so a published event can only come after it.
      conn.stream = response.stream;
      conn.in.clear();
      changed_.notify_all();
    } else if (!keep_alive) {
      conn.close_after_flush = true;
    }
    // Runs with the lock held, so the observer must not call Publish, listeners or Stop.
    if (observer_) observer_(exchange);
  }
  // Nothing more is read from a stream; its peer closing ends it.
  if (!conn.stream.empty()) conn.in.clear();
  return !peer_closed;
}

// True keeps the connection, also when the socket is full and output remains. False means that
// sending failed or that all is sent and the connection was to close.
bool HttpServer::Flush(Connection& conn) {
  while (!conn.out.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process.
    ssize_t n = send(conn.fd, conn.out.data(), conn.out.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno == EINTR) continue;
      return false;
    }
    conn.out.erase(0, static_cast<size_t>(n));
  }
  return !conn.close_after_flush;
}

void HttpServer::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // Descriptors are collected first because erasing inside the range loop would invalidate its
    // iterator.
    std::vector<int> drop;
    for (auto& [fd, conn] : open_) {
      if (!Flush(conn)) drop.push_back(fd);
    }
    for (int fd : drop) {
      close(fd);
      open_.erase(fd);
    }
    if (!drop.empty()) changed_.notify_all();

    // Slots 0 and 1 are fixed; connections start at index 2, where the loop below begins.
    std::vector<pollfd> fds = {{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (auto& [fd, conn] : open_) {
      short events = POLLIN;
      // An idle socket is nearly always writable, so asking for POLLOUT without pending output
      // would make poll return at once, round after round.
      if (!conn.out.empty()) events |= POLLOUT;
      fds.push_back({fd, events, 0});
    }
    lock.unlock();
    int ret = poll(fds.data(), fds.size(), -1);
    lock.lock();
    if (ret < 0) continue;
    // Reading resets the counter; left alone, the eventfd would stay readable and the loop would
    // spin.
    if (fds[0].revents & POLLIN) {
      uint64_t value = 0;
      ssize_t ignored = read(wake_fd_, &value, sizeof(value));
      (void)ignored;
    }
    if (fds[1].revents & POLLIN) Accept();

    drop.clear();
    for (size_t i = 2; i < fds.size(); ++i) {
      // POLLOUT alone needs nothing here, as the next round begins with a flush.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      auto it = open_.find(fds[i].fd);
      if (it == open_.end()) continue;
      if (!Read(it->second, lock)) drop.push_back(fds[i].fd);
    }
    // Answers to what a closing peer sent still go out before the close.
    for (int fd : drop) {
      auto it = open_.find(fd);
      if (it == open_.end()) continue;
      Flush(it->second);
      close(fd);
      open_.erase(it);
    }
    if (!drop.empty()) changed_.notify_all();
  }
}

}  // namespace devserver
