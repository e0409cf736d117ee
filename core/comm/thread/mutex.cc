#include "core/comm/thread/mutex.h"

#include <errno.h>

#include "core/log/qlogger.h"

Mutex::Mutex(bool recursive) : magic_(reinterpret_cast<uintptr_t>(this)) {
  int ret = pthread_mutexattr_init(&attr_);
  if (ENOMEM == ret)
    QASSERT_TEXT("0 == ENOMEM");
  else if (0 != ret)
    QASSERT_TEXT("0 == ret");

  ret = pthread_mutexattr_settype(&attr_,
                                  recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_ERRORCHECK);
  if (EINVAL == ret)
    QASSERT_TEXT("0 == EINVAL");
  else if (0 != ret)
    QASSERT_TEXT("0 == ret");

  ret = pthread_mutex_init(&mutex_, &attr_);
  if (EAGAIN == ret)
    QASSERT_TEXT("0 == EAGAIN");
  else if (ENOMEM == ret)
    QASSERT_TEXT("0 == ENOMEM");
  else if (EPERM == ret)
    QASSERT_TEXT("0 == EPERM");
  else if (EBUSY == ret)
    QASSERT_TEXT("0 == EBUSY");
  else if (EINVAL == ret)
    QASSERT_TEXT("0 == EINVAL");
  else if (0 != ret)
    QASSERT_TEXT("0 == ret");
}

Mutex::~Mutex() {
  magic_ = 0;
  int ret = pthread_mutex_destroy(&mutex_);
  if (EBUSY == ret)
    QASSERT_TEXT("0 == EBUSY");
  else if (EINVAL == ret)
    QASSERT_TEXT("0 == EINVAL");
  else if (0 != ret)
    QASSERT_TEXT("0 == ret");

  ret = pthread_mutexattr_destroy(&attr_);
  if (EINVAL == ret)
    QASSERT_TEXT("0 == EINVAL");
  else if (0 != ret)
    QASSERT_TEXT("0 == ret");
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
  if (EDEADLK == ret)
    QASSERT_TEXT("0 == EDEADLK");
  else if (EINVAL == ret)
    QASSERT_TEXT("0 == EINVAL");
  else if (EAGAIN == ret)
    QASSERT_TEXT("0 == EAGAIN");
  else if (0 != ret)
    QASSERT_TEXT("0 == ret");
  return 0 == ret;
}

bool Mutex::unlock() {
  MagicOk();  // reported, but unlock in any case
  int ret = pthread_mutex_unlock(&mutex_);
  if (EPERM == ret)
    QASSERT_TEXT("0 == EPERM");
  else if (EINVAL == ret)
    QASSERT_TEXT("0 == EINVAL");
  else if (EAGAIN == ret)
    QASSERT_TEXT("0 == EAGAIN");
  else if (0 != ret)
    QASSERT_TEXT("0 == ret");
  return 0 == ret;
}

bool Mutex::trylock() {
  if (!MagicOk()) return false;
  int ret = pthread_mutex_trylock(&mutex_);
  if (EBUSY == ret) return false;
  if (EDEADLK == ret)
    QASSERT_TEXT("0 == EDEADLK");
  else if (EINVAL == ret)
    QASSERT_TEXT("0 == EINVAL");
  else if (EAGAIN == ret)
    QASSERT_TEXT("0 == EAGAIN");
  else if (0 != ret)
    QASSERT_TEXT("0 == ret");
  return 0 == ret;
}
