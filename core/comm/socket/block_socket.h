// Blocking send and receive with a time-out on a non-blocking socket, woken
// early by a SocketBreaker. Results travel in |errcode|: 0 for success, a
// break and a peer close; ETIMEDOUT for the time-out; else errno or SO_ERROR.
#ifndef CORE_COMM_SOCKET_BLOCK_SOCKET_H_
#define CORE_COMM_SOCKET_BLOCK_SOCKET_H_

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/comm/autobuffer.h"
#include "core/comm/socket/unix_socket.h"
#include "core/comm/unix/socket/socketbreaker.h"

// Called during a blocking send after every partial send that leaves bytes
// to go: (caller value, bytes sent so far, total bytes).
using SendProgressHook_t = void (*)(uint32_t caller_value, size_t sent, size_t total);
extern std::atomic<SendProgressHook_t> SendProgressHook;

// Bytes sent (fewer on a time-out or a break), or -1. |timeout| < 0 waits for ever.
ssize_t BlockSocketSend(SOCKET sock, const void* buffer, size_t len, SocketBreaker& breaker,
                        int& errcode, uint32_t caller_value = 0, int timeout = -1);

// Receives up to |max_size| bytes behind |buffer|'s data and advances its
// length; without |wait_full| it returns once anything arrived.
ssize_t BlockSocketReceive(SOCKET sock, AutoBuffer& buffer, size_t max_size, SocketBreaker& breaker,
                           int& errcode, int timeout = -1, bool wait_full = false);

#endif  // CORE_COMM_SOCKET_BLOCK_SOCKET_H_
