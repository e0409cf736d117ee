// Test helper: a DNS server on 127.0.0.1:53 (inside a test's own namespace)
// that records every query and answers it with what a responder builds.
// Header-only; for tests.
#ifndef CORE_SDT_TESTING_FAKE_DNS_SERVER_H_
#define CORE_SDT_TESTING_FAKE_DNS_SERVER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace core::sdt::testing {

class FakeDnsServer {
 public:
  // Query bytes -> the datagrams to send back, in order.
  using Responder = std::function<std::vector<std::string>(const std::string& query)>;

  explicit FakeDnsServer(Responder responder) : responder_(std::move(responder)) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    if (ok_) thread_ = std::thread([this] { Serve(); });
  }
  ~FakeDnsServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }

  bool ok() const { return ok_; }
  std::vector<std::string> queries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
  }

  // Answer helpers, big-endian as on the wire.
  static std::string U16(uint16_t v) {
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xff)};
  }
  // A header echoing |query|'s identifier with |answers| records, then the question.
  static std::string Reply(const std::string& query, uint16_t answers) {
    std::string out =
        query.substr(0, 2) + std::string("\x81\x80", 2) + U16(1) + U16(answers) + U16(0) + U16(0);
    return out + query.substr(12);
  }
  // A record whose owner is a pointer to the question name.
  static std::string Record(uint16_t type, const std::string& data) {
    return std::string("\xc0\x0c", 2) + U16(type) + U16(1) + std::string(4, '\0') +
           U16(static_cast<uint16_t>(data.size())) + data;
  }
  static std::string A(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return Record(1, std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                                 static_cast<char>(d)});
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[65536];
      sockaddr_in from{};
      socklen_t len = sizeof(from);
      ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      std::string query(buf, static_cast<size_t>(n));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        queries_.push_back(query);
      }
      for (const std::string& reply : responder_(query)) {
        sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      }
    }
  }

  Responder responder_;
  int fd_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> queries_;
};

}  // namespace core::sdt::testing

#endif  // CORE_SDT_TESTING_FAKE_DNS_SERVER_H_
