// A run-loop timer: fires its action on a queue once its interval has passed,
// and again every interval when it repeats. A scheduled timer keeps itself
// alive until it is invalidated or, for a one-shot timer, has fired; firings
// missed while the queue was busy are not made up (the next one is the first
// interval mark after now).
#ifndef PLATFORM_DISPATCH_TIMER_H_
#define PLATFORM_DISPATCH_TIMER_H_

#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/queue.h"

namespace platform::dispatch {

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Action = std::function<void(Timer&)>;

  // |queue| must outlive the timer's schedule. An interval of zero or less is
  // taken as one millisecond, so that a repeating timer cannot starve its queue.
  static std::shared_ptr<Timer> Schedule(Queue& queue, Duration interval, bool repeats,
                                         Action action);

  // No firing starts after this returns when called on the timer's queue (from
  // elsewhere a firing already under way may still finish). Lets go of the
  // action. Safe more than once.
  void Invalidate();
  bool IsValid() const;

  Duration interval() const { return interval_; }
  bool repeats() const { return repeats_; }

  Timer(Queue& queue, Duration interval, bool repeats, Action action);

 private:
  void ArmLocked(TimePoint due);
  void Fire(TimePoint due);

  Queue& queue_;
  const Duration interval_;
  const bool repeats_;

  mutable std::mutex mutex_;
  Action action_;
  bool valid_ = true;
  TaskHandle pending_;
};

}  // namespace platform::dispatch

#endif  // PLATFORM_DISPATCH_TIMER_H_
