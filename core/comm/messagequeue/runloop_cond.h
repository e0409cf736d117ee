// The wake-up condition of a queue's run loop. Both operations are called with
// the queue's lock held; waiting releases it.
#ifndef CORE_COMM_MESSAGEQUEUE_RUNLOOP_COND_H_
#define CORE_COMM_MESSAGEQUEUE_RUNLOOP_COND_H_

#include <cstdint>
#include <typeinfo>

#include "core/comm/thread/condition.h"
#include "core/comm/thread/lock.h"

namespace MessageQueue {

class RunloopCond {
 public:
  RunloopCond() = default;
  virtual ~RunloopCond() {}
  RunloopCond(const RunloopCond&) = delete;
  RunloopCond& operator=(const RunloopCond&) = delete;

  virtual const std::type_info& type() const = 0;
  virtual void Wait(ScopedLock& lock, int64_t millis) = 0;
  virtual void Notify(ScopedLock& lock) = 0;
};

class Cond : public RunloopCond {
 public:
  const std::type_info& type() const override { return typeid(Cond); }
  void Wait(ScopedLock& lock, int64_t millis) override { cond_.wait(lock, millis); }
  void Notify(ScopedLock& lock) override { cond_.notifyAll(lock, false); }

 private:
  Condition cond_;
};

}  // namespace MessageQueue

#endif  // CORE_COMM_MESSAGEQUEUE_RUNLOOP_COND_H_
