// A loopback TCP port that nobody listens on, for the tests of a refused
// connection: one the kernel hands out, bound and closed again at once.
#ifndef TESTS_SUPPORT_CLOSED_LOOPBACK_PORT_H_
#define TESTS_SUPPORT_CLOSED_LOOPBACK_PORT_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace qtest {

// 0 when no socket could be bound.
inline uint16_t ClosedLoopbackPort() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  uint16_t port = 0;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(probe);
  return port;
}

}  // namespace qtest

#endif  // TESTS_SUPPORT_CLOSED_LOOPBACK_PORT_H_
