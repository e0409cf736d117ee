// A condition variable that keeps a notification sent with notifyAll(true)
// before anybody waits: the next wait consumes it and returns at once.
// Timed waits run on the monotonic clock, so a wall-clock change never
// stretches them.
#ifndef CORE_COMM_THREAD_CONDITION_H_
#define CORE_COMM_THREAD_CONDITION_H_

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "core/comm/thread/lock.h"
#include "core/comm/thread/mutex.h"

class Condition {
 public:
  Condition();
  ~Condition();

  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  int wait(ScopedLock& lock);
  // 0 when woken (or a notification was pending), ETIMEDOUT when the time passed.
  int wait(ScopedLock& lock, int64_t millis);
  int wait(int64_t millis);

  void notifyOne(bool anyway = false);
  void notifyOne(ScopedLock& lock, bool anyway = false);
  void notifyAll(bool anyway = false);
  void notifyAll(ScopedLock& lock, bool anyway = false);

  void cancelAnyWayNotify() { anyway_notify_.store(0); }

 private:
  bool ConsumePending();
  void SetPending(bool anyway);

  pthread_cond_t condition_;
  Mutex mutex_;
  std::atomic<int32_t> anyway_notify_{0};
};

#endif  // CORE_COMM_THREAD_CONDITION_H_
