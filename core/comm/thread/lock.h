// Scoped guards over Mutex and SpinLock. The guard locks when made and unlocks
// at its end when it still holds the lock.
#ifndef CORE_COMM_THREAD_LOCK_H_
#define CORE_COMM_THREAD_LOCK_H_

#include <unistd.h>

#include <cstdint>

#include "core/comm/thread/mutex.h"
#include "core/comm/thread/spinlock.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"

// Works with any type that has lock, unlock and trylock. islocked_ follows only calls made through
// this guard, so locking or unlocking the mutex directly goes unnoticed. Only a reference is kept,
// so the mutex must outlive the guard.
template <typename MutexType>
class BaseScopedLock {
 public:
  // The type of the second argument picks the constructor: a bool says whether to lock now, an
  // int64_t is a timeout.
  explicit BaseScopedLock(MutexType& mutex, bool initiallyLocked = true)
      : mutex_(mutex), islocked_(false) {
    if (initiallyLocked) lock();
  }

  // Tries to take the mutex for at most |timeout_ms| (at least one attempt).
  BaseScopedLock(MutexType& mutex, int64_t timeout_ms) : mutex_(mutex), islocked_(false) {
    // The result is dropped here, so the caller has to ask islocked() before relying on the lock.
    timedlock(timeout_ms);
  }

  ~BaseScopedLock() {
    if (islocked_) unlock();
  }

  BaseScopedLock(const BaseScopedLock&) = delete;
  BaseScopedLock& operator=(const BaseScopedLock&) = delete;

  bool islocked() const { return islocked_; }

  void lock() {
    if (islocked_) {
      QASSERT(!islocked_);
      return;
    }
    if (mutex_.lock()) {
      islocked_ = true;
    } else {
      // A refused lock leaves islocked_ false, so the destructor does not unlock something this
      // guard never took.
      QASSERT(islocked_);
    }
  }

  void unlock() {
    if (!islocked_) {
      QASSERT(islocked_);
      return;
    }
    mutex_.unlock();
    islocked_ = false;
  }

  bool trylock() {
    if (islocked_) {
      QASSERT(!islocked_);
      return false;
    }
    islocked_ = mutex_.trylock();
    return islocked_;
  }

  bool timedlock(int64_t timeout_ms) {
    if (islocked_) {
      QASSERT(!islocked_);
      return true;
    }
    // A negative timeout counts as 0; cast directly, it would become a huge unsigned value.
    uint64_t deadline = GetTickCountMs() + static_cast<uint64_t>(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      if (mutex_.trylock()) {
        islocked_ = true;
        break;
      }
      // Polls every 50 ms, and the deadline is looked at only after a sleep. Even a timeout of 0
      // therefore takes about 50 ms to fail.
      usleep(50 * 1000);
      if (GetTickCountMs() > deadline) break;
    }
    return islocked_;
  }

  MutexType& internal() { return mutex_; }

 private:
  MutexType& mutex_;
  bool islocked_;
};

using ScopedLock = BaseScopedLock<Mutex>;
using ScopedSpinLock = BaseScopedLock<SpinLock>;

#endif  // CORE_COMM_THREAD_LOCK_H_
