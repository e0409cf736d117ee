/*
 * Serves scripted HTTP answers over loopback sockets. One thread accepts connections and starts a
 * thread for each, which feeds received bytes to the HTTP parser, records the finished request,
 * asks the handler for a reply and writes it, whole or in held pieces. Counters, requests and the
 * handler share one mutex, and a condition variable announces their changes to waiting tests and
 * held pieces. Threads blocked in poll are woken by a stop pipe instead. HangingListener, at the
 * end, is independent of the server and keeps a port whose queue is already occupied.
 */
#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "core/comm/autobuffer.h"
#include "core/comm/http.h"
#include "core/comm/socket/testing/tcp_loopback_pair.h"

namespace qtest {
namespace {

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into a
// false result; otherwise SIGPIPE could end the test process.
bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

const char* ReasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

HttpTestServer::HttpTestServer() {
  // If the pipe or the listener fails, listener_ stays negative, ok() is false and no thread is
  // started.
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  listener_ = testing_support::ListenLoopback(&port_, 64);
  if (listener_ < 0) return;
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
  // The threads poll these descriptors, so they must be joined before anything is closed.
  Stop();
  if (listener_ >= 0) close(listener_);
  for (int fd : stop_pipe_) {
    if (fd >= 0) close(fd);
  }
}

void HttpTestServer::SetReply(const Reply& reply) {
  // The lambda holds its own copy, so the caller may change or drop its reply afterwards.
  SetHandler([reply](const Request&) { return reply; });
}

void HttpTestServer::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

void HttpTestServer::ReleasePiece() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Releases are counted, not just signalled: one given before a piece is held lets that piece
  // pass without waiting.
  ++released_pieces_;
  changed_.notify_all();
}

std::vector<HttpTestServer::Request> HttpTestServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int HttpTestServer::accepted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

int HttpTestServer::peer_closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peer_closed_;
}

bool HttpTestServer::WaitForRequests(size_t count, int timeout_ms) const {
  return WaitFor([&] { return requests_.size() >= count; }, timeout_ms);
}

bool HttpTestServer::WaitForAccepted(int count, int timeout_ms) const {
  return WaitFor([&] { return accepted_ >= count; }, timeout_ms);
}

bool HttpTestServer::WaitForPeerClosed(int count, int timeout_ms) const {
  return WaitFor([&] { return peer_closed_ >= count; }, timeout_ms);
}

bool HttpTestServer::WaitForHeldPieces(int count, int timeout_ms) const {
  return WaitFor([&] { return held_pieces_ >= count; }, timeout_ms);
}

bool HttpTestServer::WaitFor(const std::function<bool()>& ready, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate runs with mutex_ held, so it may read the counters directly but must not call
  // the locking getters. On a timeout its last value is returned.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
}

void HttpTestServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    // The flag wakes threads waiting on the condition variable, and the pipe below wakes those in
    // poll; both are needed.
    stopping_ = true;
    changed_.notify_all();
  }
  if (stop_pipe_[1] >= 0) {
    char byte = 1;
    // The byte is never read back, so this single write keeps the pipe readable for every polling
    // thread.
    ssize_t ignored = write(stop_pipe_[1], &byte, 1);
    (void)ignored;
  }
  // Joined without holding mutex_, which the threads still need in order to finish.
  if (accept_thread_.joinable()) accept_thread_.join();
  // No new connection thread can start now.
  for (std::thread& thread : connection_threads_) thread.join();
  connection_threads_.clear();
}

std::string HttpTestServer::Render(const Reply& reply) {
  if (!reply.raw.empty()) return reply.raw;
  std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonOf(reply.status) +
                     "\r\nContent-Type: application/octet-stream\r\n";
  if (!reply.chunked) {
    text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
    return text;
  }
  text += "Transfer-Encoding: chunked\r\n\r\n";
  // Two chunks when the body allows, so the receiver has to join them.
  size_t half = reply.body.size() / 2;
  for (const std::string& chunk : {reply.body.substr(0, half), reply.body.substr(half)}) {
    // A chunk of size zero would end the body early. A one-byte body gives half = 0, so its empty
    // first part is skipped and one chunk remains.
    if (chunk.empty()) continue;
    char size[32];
    // Chunk sizes are hexadecimal: 26 bytes are announced as "1a".
    snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
    text += size + chunk + "\r\n";
  }
  return text + "0\r\n\r\n";
}

bool HttpTestServer::WaitReadable(int fd) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  while (true) {
    int n = poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Stop is looked at first, so it wins even when data is waiting on the other descriptor.
    if (fds[1].revents != 0) return false;
    // A hang-up or an error counts as readable too; the following recv or accept4 then reports it.
    return fds[0].revents != 0;
  }
}

bool HttpTestServer::WaitForRelease() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counted before the wait, so WaitForHeldPieces can return while this piece is still held. Stop
  // takes precedence over a pending release.
  ++held_pieces_;
  changed_.notify_all();
  changed_.wait(lock, [this] { return stopping_ || released_pieces_ > 0; });
  if (stopping_) return false;
  --released_pieces_;
  return true;
}

void HttpTestServer::AcceptLoop() {
  while (WaitReadable(listener_)) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    // Stop may have set the flag after poll returned. Starting no thread here keeps the list
    // complete for the joins.
    if (stopping_) {
      close(fd);
      break;
    }
    ++accepted_;
    changed_.notify_all();
    connection_threads_.emplace_back([this, fd] { Serve(fd); });
  }
}

// Answers at most one request per connection. After that the loop goes on reading and discarding,
// so that it notices when the peer closes.
void HttpTestServer::Serve(int fd) {
  AutoBuffer body;
  http::MemoryBodyReceiver receiver(body);
  http::Parser parser(&receiver, false);
  bool answered = false;
  bool peer_closed = false;
  char data[8192];

  while (WaitReadable(fd)) {
    ssize_t n = recv(fd, data, sizeof(data), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      peer_closed = true;
      break;
    }
    // Bytes that are not a request (a proxy handshake, say) are read and ignored.
    if (answered || parser.Recv(data, static_cast<size_t>(n)) != http::TRecvStatus::End) continue;
    answered = true;

    Request request;
    request.method = http::MethodText(parser.Request().Method());
    request.url = parser.Request().Url();
    for (const auto& [name, value] : parser.Fields().GetMap()) request.headers[name] = value;
    if (body.Length() > 0) request.body.assign(static_cast<const char*>(body.Ptr()), body.Length());
    Handler handler;
    {
      // The request is recorded before the handler runs, and the handler is copied so that it runs
      // without the lock: it may call requests() or ReleasePiece() without deadlock.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
      handler = handler_;
      changed_.notify_all();
    }
    Reply reply = handler ? handler(request) : Reply();
    if (reply.silent) continue;
    // Leaves with peer_closed still false, so a close made by the server is not counted as the
    // peer's.
    if (reply.close) break;

    std::string bytes = Render(reply);
    size_t offset = 0;
    bool first = true;
    bool sent = true;
    for (size_t piece : reply.pieces) {
      if (offset >= bytes.size()) break;
      if (!first && !WaitForRelease()) {
        sent = false;
        break;
      }
      first = false;
      // The last piece is cut to what is left: 12 bytes with pieces {5, 10} go out as 5 and 7, and
      // no rest remains.
      size_t size = std::min(piece, bytes.size() - offset);
      sent = SendAll(fd, bytes.substr(offset, size));
      offset += size;
      if (!sent) break;
    }
    // Without pieces, first is still true and the whole answer goes out here at once. After
    // pieces, the rest waits for a release of its own.
    if (sent && offset < bytes.size()) {
      if (!first && !WaitForRelease()) break;
      SendAll(fd, bytes.substr(offset));
    }
  }
  // Closed before the count goes up, so a test woken by WaitForPeerClosed finds the server's
  // descriptor already closed.
  close(fd);
  if (peer_closed) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++peer_closed_;
    changed_.notify_all();
  }
}

HangingListener::HangingListener() {
  listener_ = testing_support::ListenLoopback(&port_, 0);
  if (listener_ < 0) return;
  filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // This connect succeeds without an accept because the kernel completes the handshake itself; the
  // connection then stays in the listener's queue.
  ok_ = filler_ >= 0 && connect(filler_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
}

HangingListener::~HangingListener() {
  if (filler_ >= 0) close(filler_);
  if (listener_ >= 0) close(listener_);
}

}  // namespace qtest
