// The two steps every loopback test server takes on its non-blocking sockets:
// switching a socket to non-blocking, and draining what it has to read.
#ifndef TESTS_SUPPORT_NONBLOCKING_SOCKET_H_
#define TESTS_SUPPORT_NONBLOCKING_SOCKET_H_

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

namespace qtest {

inline void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK); }

// Appends everything |fd| has to read now to |in|; true once the peer closed
// (or the socket failed).
inline bool ReadAvailable(int fd, std::string& in) {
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
  }
}

}  // namespace qtest

#endif  // TESTS_SUPPORT_NONBLOCKING_SOCKET_H_
