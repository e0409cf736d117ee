/*
 * Times animation blocks on the main queue without drawing frames in between: a block runs once,
 * after its delay, and the completion follows when the duration is over. Each run is recorded with
 * its due time until it finishes, which is what pending() and lastDue() report. Main thread only,
 * as the shared state has no lock.
 */
#include "platform/uikit/animator.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/dispatch/global_queues.h"

namespace platform::uikit {
namespace {

struct State {
  bool enabled = true;
  // A depth instead of a flag, so that leaving an inner call does not switch animation back on for
  // the outer one.
  int without_depth = 0;
  std::map<uint64_t, dispatch::TimePoint> due;
  uint64_t next_id = 1;
};

// Animations belong to the main thread.
State& state() {
  static State* s = new State();
  return *s;
}

}  // namespace

bool Animator::enabled() { return state().enabled; }
void Animator::setEnabled(bool enabled) { state().enabled = enabled; }

void Animator::WithoutAnimation(const std::function<void()>& actions) {
  ++state().without_depth;
  actions();
  --state().without_depth;
}

// Drops only the records. Blocks already queued still run, and as ids are not reused, their late
// erase removes nothing else.
void Animator::forgetPending() { state().due.clear(); }

size_t Animator::pending() { return state().due.size(); }

std::optional<dispatch::TimePoint> Animator::lastDue() {
  if (state().due.empty()) return std::nullopt;
  dispatch::TimePoint latest = state().due.begin()->second;
  for (const auto& [id, due] : state().due) latest = std::max(latest, due);
  return latest;
}

void Animator::Run(double duration, double delay, std::function<void()> animations,
                   std::function<void(bool)> completion) {
  dispatch::RunLoop& queue = dispatch::MainQueue();
  const bool instant = !state().enabled || state().without_depth > 0;
  if (instant) {
    duration = 0;
    delay = 0;
  }
  if (duration < 0) duration = 0;
  if (delay < 0) delay = 0;
  // With a delay of 0.2 and a duration of 0.3, the run is due 0.5 seconds from now.
  const dispatch::TimePoint due = queue.clock().Now() + dispatch::Seconds(delay + duration);
  const uint64_t id = state().next_id++;
  state().due.emplace(id, due);
  auto finish = [id, completion = std::move(completion)]() {
    state().due.erase(id);
    if (completion) completion(true);
  };
  auto start = [&queue, duration, animations = std::move(animations), finish]() mutable {
    // Animations started inside the block are made instant, with no delay or duration of their
    // own.
    if (animations) Animator::WithoutAnimation(animations);
    if (duration > 0) {
      queue.AsyncAfter(dispatch::Seconds(duration), std::move(finish));
    } else {
      // Even an instant run posts its completion, so it is not called before Run() returns.
      queue.Async(std::move(finish));
    }
  };
  if (delay > 0) {
    queue.AsyncAfter(dispatch::Seconds(delay), std::move(start));
  } else {
    start();
  }
}

}  // namespace platform::uikit
