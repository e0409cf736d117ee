// A small spin lock (the platform's spin-lock integer, initialised to 0).
#ifndef CORE_COMM_THREAD_SPINLOCK_H_
#define CORE_COMM_THREAD_SPINLOCK_H_

#include <atomic>

class SpinLock {
 public:
  SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  bool lock();
  bool unlock();
  bool trylock();

 private:
  std::atomic<int> state_{0};
};

#endif  // CORE_COMM_THREAD_SPINLOCK_H_
