// Work bound to the main queue, written as C++20 coroutines.
//
// A function returning MainActorTask is a task: calling it posts its start to
// MainQueue() and returns its handle at once; every step of its body runs on
// the main queue's thread. It leaves the main thread only while it waits
// (co_await): for a delay on the main queue's clock (Sleep), for work on a
// global queue (OnGlobalQueue), or for a callback (WaitFor). After each wait
// it resumes on the main queue.
//
// Cancellation is cooperative: cancel() marks the task, and a Sleep under way
// ends at once as cancelled; the body looks at isCancelled() and decides.
//
// A task whose resumption can no longer come (its queue dropped it, or a
// callback it waits for was let go of without being called) is destroyed as
// if it had returned at that wait: its locals are destroyed, nothing after
// the wait runs.
//
// Coroutine arguments are copied into the task; a coroutine lambda's captures
// are not (they die with the lambda), so use StartMainActorTask for lambdas.
//
// GCC 12 miscompiles a lambda with captures of non-trivial type (a string)
// written inside a co_await expression: the captures are copied bytewise and
// freed twice. Give WaitFor and OnGlobalQueue a named local instead:
//   std::function<void(std::function<void(T)>)> start = [name](auto resume) {...};
//   T value = co_await WaitFor<T>(std::move(start));
#ifndef PLATFORM_DISPATCH_MAIN_ACTOR_TASK_H_
#define PLATFORM_DISPATCH_MAIN_ACTOR_TASK_H_

#include <atomic>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/dispatch/clock.h"
#include "platform/dispatch/global_queues.h"

namespace platform::dispatch {

namespace internal {

// What the running chain of coroutines of one task shares: the cancel mark,
// the wake-up of a cancellable wait, and the outermost coroutine, which is
// what gets destroyed when the task is given up.
class TaskState {
 public:
  void Cancel();
  bool cancelled() const;
  bool finished() const;
  void MarkFinished();
  // |wake| runs (on the cancelling thread) when the task is cancelled while
  // it is set. Returns false, setting nothing, when the task is already
  // cancelled.
  bool SetCancelWake(std::function<void()> wake);
  void ClearCancelWake();

  std::coroutine_handle<> root;

 private:
  mutable std::mutex mutex_;
  bool cancelled_ = false;
  bool finished_ = false;
  std::function<void()> wake_;
};

// The right to resume one suspended coroutine, claimed once. Dropped
// unclaimed, it destroys the task's outermost coroutine.
class Continuation {
 public:
  Continuation(std::coroutine_handle<> leaf, std::shared_ptr<TaskState> state)
      : leaf_(leaf), state_(std::move(state)) {}
  ~Continuation();
  Continuation(const Continuation&) = delete;
  Continuation& operator=(const Continuation&) = delete;

  // On the main queue: true for the first caller, who must then Resume.
  bool Claim() { return !claimed_.exchange(true); }
  void Resume() { leaf_.resume(); }

 private:
  std::coroutine_handle<> leaf_;
  std::shared_ptr<TaskState> state_;
  std::atomic<bool> claimed_{false};
};

// Posts the resumption of |leaf| to the main queue.
void ResumeOnMain(std::coroutine_handle<> leaf, std::shared_ptr<TaskState> state);

}  // namespace internal

class MainActorTask {
 public:
  struct promise_type {
    promise_type() : state(std::make_shared<internal::TaskState>()) {
      state->root = std::coroutine_handle<promise_type>::from_promise(*this);
    }
    ~promise_type() { state->MarkFinished(); }

    MainActorTask get_return_object() { return MainActorTask(state); }
    auto initial_suspend() noexcept {
      struct StartOnMain {
        std::shared_ptr<internal::TaskState> state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> self) { internal::ResumeOnMain(self, state); }
        void await_resume() const noexcept {}
      };
      return StartOnMain{state};
    }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }

    const std::shared_ptr<internal::TaskState>& taskState() const { return state; }

    std::shared_ptr<internal::TaskState> state;
  };

  // An empty handle: names no task, equal only to other empty handles.
  MainActorTask() = default;

  // Safe from any thread and more than once.
  void cancel() const {
    if (state_) state_->Cancel();
  }
  bool isCancelled() const { return state_ != nullptr && state_->cancelled(); }
  // The body has returned or was given up.
  bool isFinished() const { return state_ != nullptr && state_->finished(); }
  bool empty() const { return state_ == nullptr; }

  // Two handles are equal when they name the same task.
  bool operator==(const MainActorTask& other) const { return state_ == other.state_; }
  size_t hash() const { return std::hash<const void*>()(state_.get()); }

 private:
  explicit MainActorTask(std::shared_ptr<internal::TaskState> state) : state_(std::move(state)) {}
  friend struct CurrentTaskAwaiter;

  std::shared_ptr<internal::TaskState> state_;
};

// An asynchronous step of a task: a coroutine that starts when it is awaited,
// runs as part of the awaiting task (its Sleep sees the task's cancel) and
// hands its result back to the awaiter.
template <typename T>
class Async;

namespace internal {

template <typename T>
struct AsyncResult {
  std::optional<T> value;
  void return_value(T v) { value.emplace(std::move(v)); }
  T take() { return std::move(*value); }
};

template <>
struct AsyncResult<void> {
  void return_void() {}
  void take() {}
};

}  // namespace internal

template <typename T>
class [[nodiscard]] Async {
 public:
  struct promise_type : internal::AsyncResult<T> {
    Async get_return_object() {
      return Async(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept {
      struct BackToAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept {
          return self.promise().awaiter;
        }
        void await_resume() const noexcept {}
      };
      return BackToAwaiter{};
    }
    void unhandled_exception() { std::terminate(); }

    const std::shared_ptr<internal::TaskState>& taskState() const { return state; }

    std::coroutine_handle<> awaiter;
    std::shared_ptr<internal::TaskState> state;
  };

  Async(Async&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Async& operator=(Async&&) = delete;
  ~Async() {
    if (handle_) handle_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  template <typename P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> outer) {
    handle_.promise().awaiter = outer;
    handle_.promise().state = outer.promise().taskState();
    return handle_;
  }
  T await_resume() { return handle_.promise().take(); }

 private:
  explicit Async(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
  std::coroutine_handle<promise_type> handle_;
};

// co_await CurrentTask() gives the handle of the task the awaiting code runs
// in, without suspending.
struct CurrentTaskAwaiter {
  MainActorTask task;
  bool await_ready() const noexcept { return false; }
  template <typename P>
  bool await_suspend(std::coroutine_handle<P> self) {
    task = MainActorTask(self.promise().taskState());
    return false;
  }
  MainActorTask await_resume() { return std::move(task); }
};
inline CurrentTaskAwaiter CurrentTask() { return {}; }

enum class SleepOutcome { kElapsed, kCancelled };

// co_await Sleep(d) waits |d| on the main queue's clock. It ends at once as
// kCancelled when the task is or becomes cancelled, else as kElapsed once the
// clock has reached the end of the delay (never before).
struct SleepAwaiter {
  Duration delay;
  SleepOutcome outcome = SleepOutcome::kElapsed;
  std::shared_ptr<internal::TaskState> state;

  bool await_ready() const noexcept { return false; }
  template <typename P>
  bool await_suspend(std::coroutine_handle<P> self) {
    return Suspend(self, self.promise().taskState());
  }
  SleepOutcome await_resume() {
    if (state) state->ClearCancelWake();
    return outcome;
  }

  // False when the task is already cancelled (the sleep then does not wait).
  bool Suspend(std::coroutine_handle<> self, std::shared_ptr<internal::TaskState> task_state);
};
inline SleepAwaiter Sleep(Duration delay) {
  return SleepAwaiter{delay, SleepOutcome::kElapsed, nullptr};
}

// co_await OnGlobalQueue(qos, work) runs |work| on that global queue and
// resumes on the main queue with what it returned. The work runs to its end
// even when the task is cancelled meanwhile.
template <typename F>
struct GlobalQueueAwaiter {
  using Result = std::invoke_result_t<F&>;
  using Stored = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

  QualityOfService qos;
  F work;
  std::optional<Stored> result;

  bool await_ready() const noexcept { return false; }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> self) {
    auto continuation = std::make_shared<internal::Continuation>(self, self.promise().taskState());
    GlobalQueue(qos).Async([this, continuation] {
      if constexpr (std::is_void_v<Result>) {
        work();
        result.emplace();
      } else {
        result.emplace(work());
      }
      MainQueue().Async([continuation] {
        if (continuation->Claim()) continuation->Resume();
      });
    });
  }
  Result await_resume() {
    if constexpr (!std::is_void_v<Result>) return std::move(*result);
  }
};
template <typename F>
GlobalQueueAwaiter<std::decay_t<F>> OnGlobalQueue(QualityOfService qos, F&& work) {
  return GlobalQueueAwaiter<std::decay_t<F>>{qos, std::forward<F>(work), std::nullopt};
}

// co_await WaitFor<T>(start) calls start(resume) on the main queue's thread
// and suspends until resume(value) is called, from any thread; the task then
// goes on on the main queue with the value. Only the first call of resume
// counts. When every copy of resume is let go of without a call, the task is
// given up. Not ended by cancel.
template <typename T>
struct WaitForAwaiter {
  std::function<void(std::function<void(T)>)> start;
  std::optional<T> value;

  bool await_ready() const noexcept { return false; }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> self) {
    struct Resumer {
      std::shared_ptr<internal::Continuation> continuation;
      WaitForAwaiter* awaiter;
      std::atomic<bool> called{false};
      ~Resumer() {
        // Not called: the continuation, dropped on the main queue, gives the task up.
        if (!called.load()) MainQueue().Async([c = std::move(continuation)] {});
      }
    };
    auto resumer = std::make_shared<Resumer>();
    resumer->continuation =
        std::make_shared<internal::Continuation>(self, self.promise().taskState());
    resumer->awaiter = this;
    start([resumer](T v) {
      if (resumer->called.exchange(true)) return;
      MainQueue().Async(
          [c = resumer->continuation, a = resumer->awaiter, v = std::move(v)]() mutable {
            if (!c->Claim()) return;
            a->value.emplace(std::move(v));
            c->Resume();
          });
    });
  }
  T await_resume() { return std::move(*value); }
};
template <typename T>
WaitForAwaiter<T> WaitFor(std::function<void(std::function<void(T)>)> start) {
  return {std::move(start), std::nullopt};
}

// co_await WaitForCancellable<T>(start): as WaitFor, for an operation that
// can be ended early. start(resume) begins it and returns the action that ends
// it; cancelling the task runs that action (on the cancelling thread), and the
// operation's own answer, its failure, then resumes the task. A task already
// cancelled ends the operation as soon as it has begun.
template <typename T>
struct CancellableWaitAwaiter {
  std::function<std::function<void()>(std::function<void(T)>)> start;
  WaitForAwaiter<T> wait;
  std::shared_ptr<internal::TaskState> state;

  bool await_ready() const noexcept { return false; }
  template <typename P>
  void await_suspend(std::coroutine_handle<P> self) {
    state = self.promise().taskState();
    std::function<void()> end;
    wait.start = [this, &end](std::function<void(T)> resume) { end = start(std::move(resume)); };
    wait.await_suspend(self);
    // The answer is resumed through the main queue, so it cannot have run yet.
    if (end && !state->SetCancelWake(end)) end();
  }
  T await_resume() {
    state->ClearCancelWake();
    return wait.await_resume();
  }
};
template <typename T>
CancellableWaitAwaiter<T> WaitForCancellable(
    std::function<std::function<void()>(std::function<void(T)>)> start) {
  return {std::move(start), {}, nullptr};
}

// Starts |body|, a callable returning Async<void>, as a task; the callable
// (and what it captured) lives until the task ends.
template <typename F>
MainActorTask StartMainActorTask(F body) {
  co_await body();
}

// Stops the process with a message naming the caller when not called on the
// main queue's thread. Entry points of main-thread-only objects call it.
void AssertOnMain(const char* caller = __builtin_FUNCTION(), const char* file = __builtin_FILE(),
                  int line = __builtin_LINE());

}  // namespace platform::dispatch

template <>
struct std::hash<platform::dispatch::MainActorTask> {
  size_t operator()(const platform::dispatch::MainActorTask& task) const { return task.hash(); }
};

#endif  // PLATFORM_DISPATCH_MAIN_ACTOR_TASK_H_
