#include "platform/dispatch/task_list.h"

namespace platform::dispatch {

TaskList::TaskList(Clock& clock) : clock_(clock) {
  waker_id_ = clock_.AddWaker([this] {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  });
}

TaskList::~TaskList() {
  // A task may have run (and its owner let the list go) while the thread that
  // added it is still inside Add; the list waits for that thread to leave.
  { std::lock_guard<std::mutex> adding(adding_mutex_); }
  clock_.RemoveWaker(waker_id_);
}

std::shared_ptr<Task> TaskList::Add(std::function<void()> body, std::optional<Duration> delay) {
  auto task = std::make_shared<Task>(std::move(body));
  // Held until Add is done with the list: the task can be taken and run as
  // soon as |mutex_| is let go, before on_add_ is called.
  std::lock_guard<std::mutex> adding(adding_mutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (delay && *delay > Duration::zero()) {
      delayed_.emplace(std::make_pair(clock_.Now() + *delay, next_sequence_++), task);
    } else {
      ready_.push_back(task);
    }
    changed_.notify_one();
  }
  if (on_add_) on_add_();
  return task;
}

void TaskList::SetOnAdd(std::function<void()> on_add) {
  std::function<void()> previous;
  std::lock_guard<std::mutex> lock(adding_mutex_);
  previous.swap(on_add_);
  on_add_ = std::move(on_add);
}

std::optional<TimePoint> TaskList::NextDueTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (delayed_.empty()) return std::nullopt;
  return delayed_.begin()->first.first;
}

void TaskList::PromoteDueLocked() {
  if (delayed_.empty()) return;
  const TimePoint now = clock_.Now();
  while (!delayed_.empty() && delayed_.begin()->first.first <= now) {
    ready_.push_back(std::move(delayed_.begin()->second));
    delayed_.erase(delayed_.begin());
  }
}

std::shared_ptr<Task> TaskList::TakeLocked() {
  PromoteDueLocked();
  while (!ready_.empty()) {
    std::shared_ptr<Task> task = std::move(ready_.front());
    ready_.pop_front();
    if (!task->cancelled()) return task;
  }
  return nullptr;
}

std::shared_ptr<Task> TaskList::TryTake() {
  std::lock_guard<std::mutex> lock(mutex_);
  return TakeLocked();
}

std::shared_ptr<Task> TaskList::WaitAndTake() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopped_) return nullptr;
    if (interruptions_ > 0) {
      --interruptions_;
      return nullptr;
    }
    if (std::shared_ptr<Task> task = TakeLocked()) return task;
    if (delayed_.empty()) {
      changed_.wait(lock);
    } else {
      clock_.WaitUntil(changed_, lock, delayed_.begin()->first.first);
    }
  }
}

void TaskList::Interrupt(bool sticky) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sticky) {
    stopped_ = true;
    changed_.notify_all();
  } else {
    ++interruptions_;
    changed_.notify_one();
  }
}

void TaskList::Clear() {
  std::deque<std::shared_ptr<Task>> ready;
  std::map<std::pair<TimePoint, uint64_t>, std::shared_ptr<Task>> delayed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ready.swap(ready_);
    delayed.swap(delayed_);
  }
  // Tasks are let go of outside the lock: what they hold may post again. A
  // handle that outlives the list must not keep the body (and what it holds)
  // alive, so each dropped task is cancelled.
  for (const std::shared_ptr<Task>& task : ready) task->Cancel();
  for (const auto& [key, task] : delayed) task->Cancel();
}

}  // namespace platform::dispatch
