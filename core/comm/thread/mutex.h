// A pthread mutex (error-checking, recursive, or plain) that notices when it
// is used after destruction or over overwritten memory. A plain one skips the
// owner checks: for hot locks whose holders never lock twice or unlock another
// thread's hold.
#ifndef CORE_COMM_THREAD_MUTEX_H_
#define CORE_COMM_THREAD_MUTEX_H_

#include <pthread.h>

#include <cstdint>

class Mutex {
 public:
  enum Kind { kErrorCheck, kRecursive, kPlain };

  explicit Mutex(bool recursive = false);
  explicit Mutex(Kind kind);
  ~Mutex();

  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  bool lock();
  bool unlock();
  bool trylock();

  pthread_mutex_t& internal() { return mutex_; }

 private:
  bool MagicOk();

  uintptr_t magic_;
  pthread_mutex_t mutex_;
  pthread_mutexattr_t attr_;
};

#endif  // CORE_COMM_THREAD_MUTEX_H_
