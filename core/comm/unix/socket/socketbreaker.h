// A self-pipe that ends another thread's poll: Break writes one byte, the
// poller's Clear drains it. At most one byte is ever pending.
#ifndef CORE_COMM_UNIX_SOCKET_SOCKETBREAKER_H_
#define CORE_COMM_UNIX_SOCKET_SOCKETBREAKER_H_

#include <atomic>

#include "core/comm/thread/mutex.h"

class SocketBreaker {
 public:
  SocketBreaker();
  ~SocketBreaker();

  SocketBreaker(const SocketBreaker&) = delete;
  SocketBreaker& operator=(const SocketBreaker&) = delete;

  // Makes a new non-blocking pipe with nothing pending (not broken).
  bool ReCreate();
  bool Break();
  bool Clear();
  void Close();

  bool IsBreak() const { return broken_; }
  bool IsCreated() const { return create_success_; }
  int BreakerFD() const { return pipes_[0]; }

 private:
  int pipes_[2];
  std::atomic<bool> create_success_;
  std::atomic<bool> broken_;  // read by pollers without the mutex
  Mutex mutex_;
};

#endif  // CORE_COMM_UNIX_SOCKET_SOCKETBREAKER_H_
