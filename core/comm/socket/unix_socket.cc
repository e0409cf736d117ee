/*
 * Thin wrappers that set or query one property of a socket through a single kind of system call.
 * They keep no state and leave the descriptor open, whatever the result.
 */
#include "core/comm/socket/unix_socket.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

int socket_set_nobio(SOCKET fd) {
  // F_SETFL replaces the whole set of status flags, so the current ones are read first and kept.
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return flags;
  return fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int SetTcpMss(SOCKET fd) {
  const int mss = 1400;
  return setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &mss, sizeof(mss));
}

int socket_disable_nagle(SOCKET fd, int nodelay) {
  return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof(nodelay));
}

int SetIPv6Only(SOCKET fd, int only) {
  return setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof(only));
}

int GetSocketError(SOCKET fd) {
  int error = 0;
  socklen_t length = sizeof(error);
  // Reading SO_ERROR also clears it, so a second call gives 0 unless a new error has come up.
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

int GetSocketUnsentBytes(SOCKET fd) {
  int count = 0;
  const int ret = ioctl(fd, SIOCOUTQ, &count);
  // A failed ioctl gives -1, which cannot be mistaken for a byte count.
  return ret == 0 ? count : ret;
}

int GetSocketUnreadBytes(SOCKET fd) {
  int count = 0;
  const int ret = ioctl(fd, FIONREAD, &count);
  return ret == 0 ? count : ret;
}
