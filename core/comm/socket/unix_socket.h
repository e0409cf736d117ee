// Small socket-option helpers used at connect time. Each returns the system
// call's result unless stated.
#ifndef CORE_COMM_SOCKET_UNIX_SOCKET_H_
#define CORE_COMM_SOCKET_UNIX_SOCKET_H_

#ifndef INVALID_SOCKET
#define INVALID_SOCKET (-1)
#endif

typedef int SOCKET;

// Adds O_NONBLOCK; a failed read of the flags is returned as it is.
int socket_set_nobio(SOCKET fd);
// The same, under the name the diagnosis uses: 0 on success, negative on failure.
inline int SetNonBlocking(SOCKET fd) { return socket_set_nobio(fd); }
// TCP_MAXSEG = 1400.
int SetTcpMss(SOCKET fd);
// TCP_NODELAY = |nodelay|.
int socket_disable_nagle(SOCKET fd, int nodelay);
int SetIPv6Only(SOCKET fd, int only);
// SO_ERROR of the socket; errno when getsockopt itself fails.
int GetSocketError(SOCKET fd);
// Bytes still in the send queue (SIOCOUTQ); the failing call's result on failure.
int GetSocketUnsentBytes(SOCKET fd);
// Bytes waiting to be read (FIONREAD); the failing call's result on failure.
int GetSocketUnreadBytes(SOCKET fd);

#endif  // CORE_COMM_SOCKET_UNIX_SOCKET_H_
