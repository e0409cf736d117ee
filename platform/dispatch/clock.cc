/*
 * Backs the clock interface with the standard library: steady time for deadlines, system time for
 * the calendar.
 */
#include "platform/dispatch/clock.h"

namespace platform::dispatch {
namespace {

class RealClock : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
  WallTime WallNow() const override { return std::chrono::system_clock::now(); }
  void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                 TimePoint deadline) const override {
    cv.wait_until(lock, deadline);
  }
  // Nothing moves this clock by hand, so the callback is dropped and 0 is a dummy id.
  int AddWaker(std::function<void()>) override { return 0; }
  void RemoveWaker(int) override {}
};

}  // namespace

Clock& Clock::Real() {
  static RealClock* clock = new RealClock();
  return *clock;
}

}  // namespace platform::dispatch
