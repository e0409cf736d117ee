// The waiting tasks of one queue: those ready to run in the order they were
// given, and delayed ones by due time (ties in the order given). A delayed
// task joins the ready ones when the clock reaches its time.
#ifndef PLATFORM_DISPATCH_TASK_LIST_H_
#define PLATFORM_DISPATCH_TASK_LIST_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/dispatch/clock.h"
#include "platform/dispatch/task_handle.h"

namespace platform::dispatch {

class TaskList {
 public:
  explicit TaskList(Clock& clock);
  ~TaskList();
  TaskList(const TaskList&) = delete;
  TaskList& operator=(const TaskList&) = delete;

  Clock& clock() const { return clock_; }

  // |delay| empty or not above zero: ready at once. The list may be destroyed
  // as soon as the task has run, even while the adding thread is still in Add
  // (the destructor waits for it); not once destruction has begun.
  std::shared_ptr<Task> Add(std::function<void()> body, std::optional<Duration> delay);

  // The next task that may run now, or null.
  std::shared_ptr<Task> TryTake();
  // Waits for the next task that may run; null once Interrupt was called (the
  // interruption is used up by the waiter it wakes, unless |sticky|).
  std::shared_ptr<Task> WaitAndTake();
  // Wakes one waiter with null. Sticky interruptions wake every waiter, now
  // and later (for stopping worker threads).
  void Interrupt(bool sticky);
  // Drops every waiting task.
  void Clear();

  // |on_add| runs on the adding thread after each Add, outside the list's lock;
  // replacing it waits for a call in progress. Empty: none.
  void SetOnAdd(std::function<void()> on_add);
  // The due time of the earliest delayed task, if any.
  std::optional<TimePoint> NextDueTime();

 private:
  void PromoteDueLocked();
  std::shared_ptr<Task> TakeLocked();

  Clock& clock_;
  int waker_id_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Task>> ready_;
  std::map<std::pair<TimePoint, uint64_t>, std::shared_ptr<Task>> delayed_;
  uint64_t next_sequence_ = 0;
  int interruptions_ = 0;
  bool stopped_ = false;

  // Held by Add from start to end, so the destructor can wait for an Add in
  // progress; it also guards on_add_.
  std::mutex adding_mutex_;
  std::function<void()> on_add_;
};

}  // namespace platform::dispatch

#endif  // PLATFORM_DISPATCH_TASK_LIST_H_
