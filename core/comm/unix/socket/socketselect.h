// The select-style face of SocketPoll used by every socket wait of the core.
// It sits on poll(), so descriptors above FD_SETSIZE work.
#ifndef CORE_COMM_UNIX_SOCKET_SOCKETSELECT_H_
#define CORE_COMM_UNIX_SOCKET_SOCKETSELECT_H_

#include "core/comm/unix/socket/socketbreaker.h"
#include "core/comm/unix/socket/socketpoll.h"

class SocketSelect {
 public:
  explicit SocketSelect(SocketBreaker& breaker, bool autoclear = false);
  virtual ~SocketSelect();

  SocketSelect(const SocketSelect&) = delete;
  SocketSelect& operator=(const SocketSelect&) = delete;

  void PreSelect();
  void WatchRead(int fd);
  void WatchWrite(int fd);
  void WatchException(int fd);

  virtual int Select();
  virtual int Select(int msec);

  int Errno() const;
  // Readable or hung up.
  bool IsReadSet(int fd) const;
  bool IsWriteSet(int fd) const;
  // Error or invalid descriptor.
  bool IsExceptionSet(int fd) const;
  bool IsBreakerError() const;
  bool IsBreak() const;

  SocketBreaker& Breaker();
  SocketPoll& Poll();

 private:
  const PollEvent* Find(int fd) const;

  SocketPoll socket_poll_;
};

#endif  // CORE_COMM_UNIX_SOCKET_SOCKETSELECT_H_
