/*
 * Keeps a list of poll entries and waits on them together with a breaker that another thread can
 * fire. Callers register interest per descriptor, call Poll, then read the triggered entries,
 * which are copies and stay valid until the next Poll. User data sits in a map keyed by descriptor
 * and is attached when an entry triggers.
 */
#include "core/comm/unix/socket/socketpoll.h"

#include <cerrno>

#include "core/log/qlogger.h"

SocketPoll::SocketPoll(SocketBreaker& breaker, bool autoclear)
    : breaker_(breaker), autoclear_(autoclear) {
  pollfd entry{};
  entry.fd = breaker_.BreakerFD();
  entry.events = POLLIN;
  events_.push_back(entry);
}

SocketPoll::~SocketPoll() {}

int SocketPoll::Poll() { return Poll(-1); }

int SocketPoll::Poll(int msec) {
  if (msec < -1) {
    QASSERT_TEXT("-1 <= _msec");
    msec = 0;
  }
  triggered_events_.clear();
  ret_ = 0;
  errno_ = 0;
  // The breaker may have been re-created since the entry was made.
  events_[0].fd = breaker_.BreakerFD();
  // A failed poll may leave these fields untouched, and the breaker queries would then report the
  // previous wait.
  for (pollfd& entry : events_) entry.revents = 0;

  ret_ = poll(events_.data(), events_.size(), msec);
  if (ret_ < 0) {
    // Saved right away, because the breaker's Clear below makes system calls that can change
    // errno.
    errno_ = errno;
  } else if (ret_ > 0) {
    for (size_t i = 1; i < events_.size(); ++i) {
      if (events_[i].revents == 0) continue;
      triggered_events_.emplace_back(events_[i], events_user_data_[events_[i].fd]);
    }
  }
  // Only a breaker that fired has a byte to take; reading an empty pipe would
  // cost a system call on every wait and change nothing.
  if (autoclear_ && (ret_ < 0 || events_[0].revents != 0)) breaker_.Clear();
  return ret_;
}

void SocketPoll::ClearEvent() {
  // Entry 0 must survive, since Poll and the breaker queries index it unconditionally.
  events_.resize(1);
  events_user_data_.clear();
}

// Each descriptor has one entry whose bits are merged: read then write gives POLLIN | POLLOUT.
// Turning off the last bit keeps the entry, which still reports errors and hang-ups.
void SocketPoll::SetInterest(int fd, short bit, bool active) {  // NOLINT(runtime/int)
  for (size_t i = 1; i < events_.size(); ++i) {
    if (events_[i].fd != fd) continue;
    if (active) {
      events_[i].events |= bit;
    } else {
      events_[i].events &= static_cast<short>(~bit);  // NOLINT(runtime/int)
    }
    return;
  }
  pollfd entry{};
  entry.fd = fd;
  entry.events = active ? bit : 0;
  events_.push_back(entry);
  events_user_data_[fd] = nullptr;
}

void SocketPoll::ReadEvent(int fd, bool active) { SetInterest(fd, POLLIN, active); }

void SocketPoll::WriteEvent(int fd, bool active) { SetInterest(fd, POLLOUT, active); }

void SocketPoll::NullEvent(int fd) {
  for (size_t i = 1; i < events_.size(); ++i) {
    if (events_[i].fd == fd) return;
  }
  pollfd entry{};
  entry.fd = fd;
  events_.push_back(entry);
  events_user_data_[fd] = nullptr;
}

void SocketPoll::AddEvent(int fd, bool read, bool write, void* user_data) {
  SetInterest(fd, POLLIN, read);
  SetInterest(fd, POLLOUT, write);
  // Stored last, because SetInterest puts a null pointer in the map for a new descriptor.
  events_user_data_[fd] = user_data;
}

void SocketPoll::DelEvent(int fd) {
  // Starting at 1 keeps the breaker's entry from being removed.
  for (size_t i = 1; i < events_.size(); ++i) {
    if (events_[i].fd == fd) {
      events_.erase(events_.begin() + static_cast<long>(i));  // NOLINT(runtime/int)
      break;
    }
  }
  events_user_data_.erase(fd);
}

bool SocketPoll::BreakerIsError() const { return events_[0].revents & (POLLERR | POLLNVAL); }

bool SocketPoll::BreakerIsBreak() const { return events_[0].revents & POLLIN; }
