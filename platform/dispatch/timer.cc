/*
 * Each firing is one delayed queue task that holds a shared_ptr to its timer. When it runs, it
 * checks validity under the mutex, arms the next task or ends a one-shot timer, then calls the
 * action with the mutex released, so the action may invalidate the timer. Invalidation clears the
 * same state and cancels the waiting task.
 */
#include "platform/dispatch/timer.h"

#include <chrono>
#include <utility>

namespace platform::dispatch {

Timer::Timer(Queue& queue, Duration interval, bool repeats, Action action)
    : queue_(queue),
      interval_(interval > Duration::zero()
                    ? interval
                    : std::chrono::duration_cast<Duration>(std::chrono::milliseconds(1))),
      repeats_(repeats),
      action_(std::move(action)) {}

std::shared_ptr<Timer> Timer::Schedule(Queue& queue, Duration interval, bool repeats,
                                       Action action) {
  auto timer = std::make_shared<Timer>(queue, interval, repeats, std::move(action));
  // Arming needs a shared_ptr owner, so the constructor cannot do it; the lock makes a firing on
  // another thread wait until pending_ is set.
  std::lock_guard<std::mutex> lock(timer->mutex_);
  timer->ArmLocked(queue.clock().Now() + timer->interval_);
  return timer;
}

void Timer::ArmLocked(TimePoint due) {
  // The queued task holds the timer: a scheduled timer stays alive on its own.
  std::shared_ptr<Timer> self = shared_from_this();
  pending_ = queue_.AsyncAfter(due - queue_.clock().Now(), [self, due] { self->Fire(due); });
}

void Timer::Fire(TimePoint due) {
  Action action;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!valid_) return;
    action = action_;
    if (repeats_) {
      // Counted from the due time, not from now, so lateness does not add up: due 100, interval
      // 100 and now 1050 give 1100.
      TimePoint next = due + interval_;
      const TimePoint now = queue_.clock().Now();
      while (next <= now) next += interval_;
      ArmLocked(next);
    } else {
      valid_ = false;
      action_ = nullptr;
      pending_ = TaskHandle();
    }
  }
  if (action) action(*this);
}

void Timer::Invalidate() {
  // Both locals outlive the lock, so the action's captures are destroyed with the mutex free and
  // may call back into the timer.
  Action released;
  TaskHandle pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!valid_) return;
    valid_ = false;
    released = std::move(action_);
    action_ = nullptr;
    pending = std::move(pending_);
    pending_ = TaskHandle();
  }
  pending.Cancel();
}

bool Timer::IsValid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return valid_;
}

}  // namespace platform::dispatch
