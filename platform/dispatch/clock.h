// The time source of queues and timers. The real clock follows the machine's
// steady clock; a virtual clock (virtual_clock.h) only moves when a test moves
// it, so rules about delays run without sleeping.
#ifndef PLATFORM_DISPATCH_CLOCK_H_
#define PLATFORM_DISPATCH_CLOCK_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform::dispatch {

using Duration = std::chrono::steady_clock::duration;
using TimePoint = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;

  virtual TimePoint Now() const = 0;
  // The calendar time that goes with Now().
  virtual WallTime WallNow() const = 0;

  // Blocks the caller, who holds |lock|, until |cv| is notified or this clock
  // reaches |deadline|. May return early; callers check their condition again.
  virtual void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                         TimePoint deadline) const = 0;
  // |wake| is called each time the clock jumps forward by itself being moved
  // (never for the real clock), so that waiters look at the time again. Returns
  // an id for RemoveWaker; after RemoveWaker returns, |wake| is not called again.
  virtual int AddWaker(std::function<void()> wake) = 0;
  virtual void RemoveWaker(int id) = 0;

  // The machine's clock, shared by the process.
  static Clock& Real();
};

// Converts seconds given as a floating-point number, the way delays are spoken
// of (0.05 s), into a duration.
inline Duration Seconds(double seconds) {
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

}  // namespace platform::dispatch

#endif  // PLATFORM_DISPATCH_CLOCK_H_
