#include "platform/dispatch/virtual_clock.h"

#include <utility>

namespace platform::dispatch {

VirtualClock::VirtualClock(WallTime wall_start)
    : start_(TimePoint(std::chrono::hours(1))), wall_start_(wall_start) {}

TimePoint VirtualClock::Now() const {
  std::lock_guard<std::mutex> lock(time_mutex_);
  return start_ + elapsed_;
}

WallTime VirtualClock::WallNow() const {
  std::lock_guard<std::mutex> lock(time_mutex_);
  return wall_start_ + std::chrono::duration_cast<WallTime::duration>(elapsed_);
}

void VirtualClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                             TimePoint deadline) const {
  // Time passes only through Advance, whose wakers notify |cv|; the caller has
  // checked the time under |lock| and the waker takes that lock, so no move
  // between the check and the wait is lost.
  if (Now() >= deadline) return;
  cv.wait(lock);
}

int VirtualClock::AddWaker(std::function<void()> wake) {
  std::lock_guard<std::recursive_mutex> lock(wakers_mutex_);
  int id = next_waker_++;
  wakers_.emplace(id, std::move(wake));
  return id;
}

void VirtualClock::RemoveWaker(int id) {
  std::lock_guard<std::recursive_mutex> lock(wakers_mutex_);
  wakers_.erase(id);
}

void VirtualClock::Advance(Duration by) {
  if (by > Duration::zero()) {
    std::lock_guard<std::mutex> lock(time_mutex_);
    elapsed_ += by;
  }
  std::lock_guard<std::recursive_mutex> lock(wakers_mutex_);
  for (auto& [id, wake] : wakers_) wake();
}

}  // namespace platform::dispatch
