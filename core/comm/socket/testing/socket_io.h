// Test helper: bounded reads and writes on a socket for loopback servers in
// tests. Each wait gives up after |timeout_ms| or once |stop_fd| (when not -1)
// becomes readable. Header-only; for tests.
#ifndef CORE_COMM_SOCKET_TESTING_SOCKET_IO_H_
#define CORE_COMM_SOCKET_TESTING_SOCKET_IO_H_

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace testing_support {

// True once |fd| has one of |events| (or an error or hang-up) to report.
inline bool WaitFor(int fd, short events, int timeout_ms, int stop_fd = -1) {
  // poll skips the entry of a negative descriptor.
  struct pollfd p[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
  int ret;
  do {
    ret = poll(p, 2, timeout_ms);
  } while (ret < 0 && errno == EINTR);
  return ret > 0 && p[1].revents == 0 && p[0].revents != 0;
}

// Appends exactly |n| bytes from |fd| to |out|; false on close, error or time-out.
inline bool ReadExact(int fd, std::string& out, size_t n, int timeout_ms, int stop_fd = -1) {
  while (n > 0) {
    if (!WaitFor(fd, POLLIN, timeout_ms, stop_fd)) return false;
    char buf[512];
    ssize_t got = recv(fd, buf, std::min(n, sizeof(buf)), 0);
    if (got <= 0) return false;
    out.append(buf, static_cast<size_t>(got));
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Sends all of |bytes|; false on error or time-out. Adds what went out to
// |*sent| when given.
template <typename Counter = size_t>
bool WriteAll(int fd, const std::string& bytes, int timeout_ms, int stop_fd = -1,
              Counter* sent = nullptr) {
  size_t done = 0;
  while (done < bytes.size()) {
    if (!WaitFor(fd, POLLOUT, timeout_ms, stop_fd)) return false;
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    if (sent != nullptr) *sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace testing_support

#endif  // CORE_COMM_SOCKET_TESTING_SOCKET_IO_H_
