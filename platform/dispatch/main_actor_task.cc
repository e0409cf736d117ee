/*
 * Carries out the waiting and cancelling behind main-queue coroutines. A wait wraps the suspended
 * coroutine in a Continuation, and whichever block claims it first on the main queue resumes it.
 * TaskState holds the cancel mark and the wake-up of the current wait under one mutex, so a cancel
 * from another thread either finds the wake-up or makes setting it fail.
 */
#include "platform/dispatch/main_actor_task.h"

#include <cstdio>
#include <cstdlib>

namespace platform::dispatch {
namespace internal {

void TaskState::Cancel() {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (cancelled_) return;
    cancelled_ = true;
    wake = std::move(wake_);
    wake_ = nullptr;
  }
  // Runs outside the lock, as the wake-up is outside code that may call back into this state.
  if (wake) wake();
}

bool TaskState::cancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

bool TaskState::finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

void TaskState::MarkFinished() {
  // Declared before the lock and so destroyed after it: destructors of what the wake-up captured
  // run with the mutex free.
  std::function<void()> wake;
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  wake = std::move(wake_);
  wake_ = nullptr;
}

bool TaskState::SetCancelWake(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) return false;
  wake_ = std::move(wake);
  return true;
}

void TaskState::ClearCancelWake() {
  std::function<void()> wake;
  std::lock_guard<std::mutex> lock(mutex_);
  wake = std::move(wake_);
  wake_ = nullptr;
}

Continuation::~Continuation() {
  // Destroys the outermost coroutine, not the waiting one; the inner ones go with the Async
  // objects it owns.
  if (!claimed_.load()) state_->root.destroy();
}

void ResumeOnMain(std::coroutine_handle<> leaf, std::shared_ptr<TaskState> state) {
  MainQueue().Async([continuation = std::make_shared<Continuation>(leaf, std::move(state))] {
    if (continuation->Claim()) continuation->Resume();
  });
}

}  // namespace internal

bool SleepAwaiter::Suspend(std::coroutine_handle<> self,
                           std::shared_ptr<internal::TaskState> task_state) {
  state = task_state;
  if (state->cancelled()) {
    outcome = SleepOutcome::kCancelled;
    return false;
  }
  auto continuation = std::make_shared<internal::Continuation>(self, state);
  // The wake-up is stored in the state that the continuation itself owns. A strong pointer there
  // would form a cycle, and a dropped timer could no longer give the task up.
  std::weak_ptr<internal::Continuation> weak = continuation;
  TaskHandle timer = MainQueue().AsyncAfter(delay, [this, continuation] {
    if (!continuation->Claim()) return;
    outcome = SleepOutcome::kElapsed;
    continuation->Resume();
  });
  const bool wake_set = state->SetCancelWake([this, weak, timer] {
    std::shared_ptr<internal::Continuation> held = weak.lock();
    if (!held) return;
    timer.Cancel();
    // Cancel may come from any thread, so the resumption is posted; if the timer's block claimed
    // first, this one does nothing.
    MainQueue().Async([this, held] {
      if (!held->Claim()) return;
      outcome = SleepOutcome::kCancelled;
      held->Resume();
    });
  });
  if (wake_set) return true;
  // Cancelled from another thread since the check above: do not wait at all.
  continuation->Claim();
  // The claim above also keeps the continuation's destructor from destroying this coroutine, which
  // goes on running.
  timer.Cancel();
  outcome = SleepOutcome::kCancelled;
  return false;
}

void AssertOnMain(const char* caller, const char* file, int line) {
  if (IsMainThread()) return;
  std::fprintf(stderr, "%s:%d: %s must be called on the main thread\n", file, line, caller);
  std::fflush(stderr);
  std::abort();
}

}  // namespace platform::dispatch
