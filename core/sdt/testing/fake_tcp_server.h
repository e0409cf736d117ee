// Test helper: a TCP server on 127.0.0.1 (an ephemeral port) that takes one
// connection, keeps what it reads and answers as told: some bytes, then
// closing or staying open until the server goes. Header-only; for tests.
#ifndef CORE_SDT_TESTING_FAKE_TCP_SERVER_H_
#define CORE_SDT_TESTING_FAKE_TCP_SERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace core::sdt::testing {

class FakeTcpServer {
 public:
  // Sends |answer| once |expect| bytes have come in, then closes when |close_after|.
  FakeTcpServer(std::string answer, bool close_after, size_t expect = 1)
      : answer_(std::move(answer)), close_after_(close_after), expect_(expect) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(listen_fd_, 4) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeTcpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) close(listen_fd_);
  }

  uint16_t port() const { return port_; }
  std::string received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  bool WaitReadable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }
  void Serve() {
    if (!WaitReadable(listen_fd_)) return;
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) return;
    size_t got = 0;
    while (got < expect_ && WaitReadable(fd)) {
      char buf[4096];
      ssize_t n = recv(fd, buf, sizeof(buf), 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buf, static_cast<size_t>(n));
    }
    if (!answer_.empty()) send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    if (!close_after_) {
      while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
          char buf[4096];
          if (recv(fd, buf, sizeof(buf), 0) <= 0) break;
        }
      }
    }
    close(fd);
  }

  std::string answer_;
  bool close_after_;
  size_t expect_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string received_;
};

}  // namespace core::sdt::testing

#endif  // CORE_SDT_TESTING_FAKE_TCP_SERVER_H_
