/*
 * Joins a pthread condition variable with an atomic flag that remembers a notification. A notify
 * with |anyway| set stores the flag and then signals; a wait first tries to take the flag and
 * blocks only when there is none. While blocked, a wait releases the caller's mutex, or the
 * condition's own one in wait(millis).
 */
#include "core/comm/thread/condition.h"

#include <errno.h>
#include <time.h>

#include "core/comm/thread/pthread_error_text.h"
#include "core/log/qlogger.h"

Condition::Condition() : mutex_(false) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Has to be the clock that the timed wait reads for its absolute deadline.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  int ret = pthread_cond_init(&condition_, &attr);
  pthread_condattr_destroy(&attr);
  if (0 != ret) QASSERT_TEXT2(PthreadErrorText(ret, {EAGAIN, ENOMEM, EBUSY, EINVAL}), "%d", ret);
}

Condition::~Condition() {
  int ret = pthread_cond_destroy(&condition_);
  if (0 != ret) QASSERT_TEXT(PthreadErrorText(ret, {EBUSY, EINVAL}));
}

// Taking the own mutex orders the store against a waiter of wait(millis) that
// has checked the flag but not yet begun to wait, so that waiter is woken.
void Condition::SetPending(bool anyway) {
  if (!anyway) return;
  ScopedLock lock(mutex_);
  anyway_notify_.store(1);
}

bool Condition::ConsumePending() {
  int32_t expected = 1;
  // Test and clear are one atomic step, so a single pending flag lets only one waiter through.
  return anyway_notify_.compare_exchange_strong(expected, 0);
}

int Condition::wait(ScopedLock& lock) {
  QASSERT(lock.islocked());
  if (ConsumePending()) return 0;
  // POSIX allows this to return 0 without a notification, so callers should check their own
  // condition again.
  int ret = pthread_cond_wait(&condition_, &lock.internal().internal());
  // The notification that woke this thread may have set the flag as well; left set, it would end
  // the next wait at once.
  anyway_notify_.store(0);
  if (0 != ret) QASSERT_TEXT(PthreadErrorText(ret, {EPERM, EINVAL}));
  return ret;
}

int Condition::wait(ScopedLock& lock, int64_t millis) {
  QASSERT(lock.islocked());
  if (ConsumePending()) return 0;
  if (millis < 0) millis = 0;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Carries whole seconds out of the nanoseconds, which must stay below 1000000000. With tv_nsec
  // at 700000000 and millis 1500, nsec is 1200000000, so tv_sec grows by 2 and tv_nsec becomes
  // 200000000.
  int64_t nsec = static_cast<int64_t>(ts.tv_nsec) + (millis % 1000) * 1000000;
  ts.tv_sec += static_cast<time_t>(millis / 1000 + nsec / 1000000000);
  ts.tv_nsec = static_cast<long>(nsec % 1000000000);
  int ret = pthread_cond_timedwait(&condition_, &lock.internal().internal(), &ts);
  anyway_notify_.store(0);
  // Running out of time is a normal result and is not reported.
  if (ETIMEDOUT == ret) return ret;
  if (0 != ret) QASSERT_TEXT(PthreadErrorText(ret, {EPERM, EINVAL}));
  return ret;
}

int Condition::wait(int64_t millis) {
  ScopedLock lock(mutex_);
  return wait(lock, millis);
}

void Condition::notifyOne(bool anyway) {
  // The flag goes first, so a thread that starts waiting after the signal still finds it.
  SetPending(anyway);
  int ret = pthread_cond_signal(&condition_);
  if (0 != ret) QASSERT_TEXT(PthreadErrorText(ret, {EINVAL}));
}

void Condition::notifyOne(ScopedLock& lock, bool anyway) {
  QASSERT(lock.islocked());
  notifyOne(anyway);
}

void Condition::notifyAll(bool anyway) {
  SetPending(anyway);
  int ret = pthread_cond_broadcast(&condition_);
  if (0 != ret) QASSERT_TEXT(PthreadErrorText(ret, {EINVAL}));
}

void Condition::notifyAll(ScopedLock& lock, bool anyway) {
  QASSERT(lock.islocked());
  notifyAll(anyway);
}
