// A clock that stands still until Advance moves it. Queues and timers on this
// clock run a delayed task once the clock has been moved past its time and the
// queue is given the chance to run (RunLoop::RunUntilIdle, or a worker that
// the move wakes).
#ifndef PLATFORM_DISPATCH_VIRTUAL_CLOCK_H_
#define PLATFORM_DISPATCH_VIRTUAL_CLOCK_H_

#include <map>
#include <mutex>

#include "platform/dispatch/clock.h"

namespace platform::dispatch {

class VirtualClock : public Clock {
 public:
  // Starts at an arbitrary steady time and at |wall_start| on the calendar.
  explicit VirtualClock(WallTime wall_start = WallTime(std::chrono::hours(24 * 365 * 56)));

  TimePoint Now() const override;
  WallTime WallNow() const override;
  void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 TimePoint deadline) const override;
  int AddWaker(std::function<void()> wake) override;
  void RemoveWaker(int id) override;

  // Moves the clock forward by |by| (negative values are ignored) and wakes
  // everything that waits on it.
  void Advance(Duration by);

 private:
  mutable std::mutex time_mutex_;
  Duration elapsed_{0};
  const TimePoint start_;
  const WallTime wall_start_;

  // Held while wakers run, so that RemoveWaker returns only after a running
  // wake-up is over.
  std::recursive_mutex wakers_mutex_;
  std::map<int, std::function<void()>> wakers_;
  int next_waker_ = 1;
};

}  // namespace platform::dispatch

#endif  // PLATFORM_DISPATCH_VIRTUAL_CLOCK_H_
