/*
 * Offers the select calling pattern over a poll object: PreSelect empties the watch set, the Watch
 * calls fill it, Select waits, and the Is queries read the result. The set persists between waits
 * until PreSelect is called again.
 */
#include "core/comm/unix/socket/socketselect.h"

SocketSelect::SocketSelect(SocketBreaker& breaker, bool autoclear)
    : socket_poll_(breaker, autoclear) {}

SocketSelect::~SocketSelect() {}

void SocketSelect::PreSelect() { socket_poll_.ClearEvent(); }

void SocketSelect::WatchRead(int fd) { socket_poll_.ReadEvent(fd, true); }

void SocketSelect::WatchWrite(int fd) { socket_poll_.WriteEvent(fd, true); }

void SocketSelect::WatchException(int fd) { socket_poll_.NullEvent(fd); }

int SocketSelect::Select() { return Select(-1); }

int SocketSelect::Select(int msec) { return socket_poll_.Poll(msec); }

int SocketSelect::Errno() const { return socket_poll_.Errno(); }

// Returns null for a descriptor that did not trigger, which the queries read as not set. The
// pointer goes stale at the next Select.
const PollEvent* SocketSelect::Find(int fd) const {
  for (const PollEvent& event : socket_poll_.TriggeredEvents()) {
    if (event.FD() == fd) return &event;
  }
  return nullptr;
}

bool SocketSelect::IsReadSet(int fd) const {
  const PollEvent* event = Find(fd);
  // Hang-up counts as readable so that a caller goes on to read and finds the end of the stream.
  return event != nullptr && (event->Readable() || event->HangUp());
}

bool SocketSelect::IsWriteSet(int fd) const {
  const PollEvent* event = Find(fd);
  return event != nullptr && event->Writable();
}

bool SocketSelect::IsExceptionSet(int fd) const {
  const PollEvent* event = Find(fd);
  return event != nullptr && (event->Error() || event->Invalid());
}

bool SocketSelect::IsBreakerError() const { return socket_poll_.BreakerIsError(); }

bool SocketSelect::IsBreak() const { return socket_poll_.BreakerIsBreak(); }

SocketBreaker& SocketSelect::Breaker() { return socket_poll_.Breaker(); }

SocketPoll& SocketSelect::Poll() { return socket_poll_; }
