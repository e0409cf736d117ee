// The poll() loop behind every blocking socket wait: entry 0 is always the
// breaker's read end, the other entries carry per-socket interest.
#ifndef CORE_COMM_UNIX_SOCKET_SOCKETPOLL_H_
#define CORE_COMM_UNIX_SOCKET_SOCKETPOLL_H_

#include <poll.h>

#include <map>
#include <vector>

#include "core/comm/unix/socket/socketbreaker.h"

class PollEvent {
 public:
  PollEvent(const pollfd& event, void* user_data) : poll_event_(event), user_data_(user_data) {}

  bool Readable() const { return poll_event_.revents & POLLIN; }
  bool Writable() const { return poll_event_.revents & POLLOUT; }
  bool HangUp() const { return poll_event_.revents & POLLHUP; }
  bool Error() const { return poll_event_.revents & POLLERR; }
  bool Invalid() const { return poll_event_.revents & POLLNVAL; }
  int FD() const { return poll_event_.fd; }
  void* UserData() const { return user_data_; }

 private:
  pollfd poll_event_;
  void* user_data_;
};

class SocketPoll {
 public:
  explicit SocketPoll(SocketBreaker& breaker, bool autoclear = false);
  virtual ~SocketPoll();

  SocketPoll(const SocketPoll&) = delete;
  SocketPoll& operator=(const SocketPoll&) = delete;

  virtual int Poll();
  // A time-out below -1 is a contract error and counts as 0.
  virtual int Poll(int msec);

  // Forgets every socket but the breaker.
  void ClearEvent();
  void ReadEvent(int fd, bool active);
  void WriteEvent(int fd, bool active);
  // Adds |fd| without interest bits; error, hang-up and invalid are always reported.
  void NullEvent(int fd);
  void AddEvent(int fd, bool read, bool write, void* user_data);
  void DelEvent(int fd);

  const std::vector<PollEvent>& TriggeredEvents() const { return triggered_events_; }
  int Ret() const { return ret_; }
  int Errno() const { return errno_; }
  bool BreakerIsError() const;
  bool BreakerIsBreak() const;
  SocketBreaker& Breaker() { return breaker_; }

 private:
  void SetInterest(int fd, short bit, bool active);  // NOLINT(runtime/int)

  SocketBreaker& breaker_;
  const bool autoclear_;
  std::vector<pollfd> events_;
  std::map<int, void*> events_user_data_;
  std::vector<PollEvent> triggered_events_;
  int ret_ = 0;
  int errno_ = 0;
};

#endif  // CORE_COMM_UNIX_SOCKET_SOCKETPOLL_H_
