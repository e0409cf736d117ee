/*
 * Wraps a pthread mutex and keeps the object's own address in magic_ as a sign of life. lock and
 * trylock check it first and refuse on a mismatch; unlock only reports it. Failures are logged as
 * assertions and returned as false, so a caller that ignores the result may go on without holding
 * the mutex.
 */
#include "core/comm/thread/mutex.h"

#include <errno.h>

#include "core/comm/thread/pthread_error_text.h"
#include "core/log/qlogger.h"

namespace {

int PthreadType(Mutex::Kind kind) {
  switch (kind) {
    case Mutex::kRecursive:
      return PTHREAD_MUTEX_RECURSIVE;
    case Mutex::kPlain:
      return PTHREAD_MUTEX_NORMAL;
    case Mutex::kErrorCheck:
      break;
  }
  // Reached by kErrorCheck and by any value outside the enum, so an unexpected kind gets the
  // checking type.
  return PTHREAD_MUTEX_ERRORCHECK;
}

}  // namespace

Mutex::Mutex(bool recursive) : Mutex(recursive ? kRecursive : kErrorCheck) {}

// The address differs for each live object, so a byte-wise copy at another place fails MagicOk.
Mutex::Mutex(Kind kind) : magic_(reinterpret_cast<uintptr_t>(this)) {
  int ret = pthread_mutexattr_init(&attr_);
  if (0 != ret) QASSERT_TEXT(PthreadErrorText(ret, {ENOMEM}));

  ret = pthread_mutexattr_settype(&attr_, PthreadType(kind));
  if (0 != ret) QASSERT_TEXT(PthreadErrorText(ret, {EINVAL}));

  ret = pthread_mutex_init(&mutex_, &attr_);
  if (0 != ret) QASSERT_TEXT(PthreadErrorText(ret, {EAGAIN, ENOMEM, EPERM, EBUSY, EINVAL}));
}

Mutex::~Mutex() {
  // No live object has address 0, so MagicOk fails once destruction has begun.
  magic_ = 0;
  int ret = pthread_mutex_destroy(&mutex_);
  // EBUSY here typically means the mutex was destroyed while still locked.
  if (0 != ret) QASSERT_TEXT(PthreadErrorText(ret, {EBUSY, EINVAL}));

  ret = pthread_mutexattr_destroy(&attr_);
  if (0 != ret) QASSERT_TEXT(PthreadErrorText(ret, {EINVAL}));
}

bool Mutex::MagicOk() {
  if (reinterpret_cast<uintptr_t>(this) != magic_ || 0 == magic_) {
    QASSERT_TEXT2("reinterpret_cast<uintptr_t>(this) == magic_ && 0 != magic_",
                  "this:%p != mageic:%p", static_cast<void*>(this),
                  reinterpret_cast<void*>(magic_));
  }
  return reinterpret_cast<uintptr_t>(this) == magic_;
}

bool Mutex::lock() {
  if (!MagicOk()) return false;
  int ret = pthread_mutex_lock(&mutex_);
  // EDEADLK comes from an error-checking mutex that the calling thread already holds.
  if (0 != ret) QASSERT_TEXT(PthreadErrorText(ret, {EDEADLK, EINVAL, EAGAIN}));
  return 0 == ret;
}

bool Mutex::unlock() {
  MagicOk();  // reported, but unlock in any case
  int ret = pthread_mutex_unlock(&mutex_);
  if (0 != ret) QASSERT_TEXT(PthreadErrorText(ret, {EPERM, EINVAL, EAGAIN}));
  return 0 == ret;
}

bool Mutex::trylock() {
  if (!MagicOk()) return false;
  int ret = pthread_mutex_trylock(&mutex_);
  // Finding the mutex taken is an ordinary answer for trylock, so it is not reported.
  if (EBUSY == ret) return false;
  if (0 != ret) QASSERT_TEXT(PthreadErrorText(ret, {EDEADLK, EINVAL, EAGAIN}));
  return 0 == ret;
}
