// Test helper: a connected TCP pair on 127.0.0.1, both ends non-blocking.
// Header-only; for tests.
#ifndef CORE_COMM_SOCKET_TESTING_TCP_LOOPBACK_PAIR_H_
#define CORE_COMM_SOCKET_TESTING_TCP_LOOPBACK_PAIR_H_

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace testing_support {

// Listens on 127.0.0.1 with a kernel-chosen port; -1 on failure.
inline int ListenLoopback(uint16_t* port, int backlog = 8) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return fd;
}

// A blocking TCP connection to 127.0.0.1:|port|; -1 on failure.
inline int ConnectLoopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A port on 127.0.0.1 that nothing listens on (bound then closed).
inline uint16_t ClosedLoopbackPort() {
  uint16_t port = 0;
  int fd = ListenLoopback(&port);
  if (fd >= 0) close(fd);
  return port;
}

struct TcpLoopbackPair {
  int client = -1;
  int server = -1;

  // |small_buffers| shrinks both sides' buffers so a sender fills them quickly.
  bool Open(bool small_buffers = false) {
    uint16_t port = 0;
    int listener = ListenLoopback(&port);
    if (listener < 0) return false;
    client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (small_buffers) {
      const int size = 4096;
      setsockopt(client, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
      setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
      close(listener);
      return false;
    }
    server = accept(listener, nullptr, nullptr);
    close(listener);
    if (server < 0) return false;
    fcntl(client, F_SETFL, fcntl(client, F_GETFL) | O_NONBLOCK);
    fcntl(server, F_SETFL, fcntl(server, F_GETFL) | O_NONBLOCK);
    return true;
  }

  // Sends until the kernel refuses more; returns the bytes queued.
  size_t FillClientSendBuffer() {
    char chunk[4096] = {0};
    size_t total = 0;
    for (;;) {
      ssize_t n = send(client, chunk, sizeof(chunk), MSG_NOSIGNAL);
      if (n <= 0) break;
      total += static_cast<size_t>(n);
    }
    return total;
  }

  // Closes the server end with a reset instead of a FIN.
  void ResetServer() {
    linger option{1, 0};
    setsockopt(server, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
    close(server);
    server = -1;
  }

  ~TcpLoopbackPair() {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
};

}  // namespace testing_support

#endif  // CORE_COMM_SOCKET_TESTING_TCP_LOOPBACK_PAIR_H_
