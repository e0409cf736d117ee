// The handle of one task given to a queue. Cancel keeps the task from starting
// and lets go of it (and of what it holds) at once; a task that has started
// runs to its end.
#ifndef PLATFORM_DISPATCH_TASK_HANDLE_H_
#define PLATFORM_DISPATCH_TASK_HANDLE_H_

#include <functional>
#include <memory>
#include <mutex>

namespace platform::dispatch {

// One queued task, shared by its queue and its handles.
class Task {
 public:
  explicit Task(std::function<void()> body) : body_(std::move(body)) {}

  // Runs the body unless the task was cancelled or has run; true when it ran.
  bool Run();
  // False when the task has started or had been cancelled already.
  bool Cancel();
  bool cancelled() const;

 private:
  mutable std::mutex mutex_;
  std::function<void()> body_;
  bool started_ = false;
  bool cancelled_ = false;
};

class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<Task> task) : task_(std::move(task)) {}

  // Safe from any thread and more than once; nothing for an empty handle.
  void Cancel() const;
  bool cancelled() const { return task_ != nullptr && task_->cancelled(); }
  bool empty() const { return task_ == nullptr; }

 private:
  std::shared_ptr<Task> task_;
};

}  // namespace platform::dispatch

#endif  // PLATFORM_DISPATCH_TASK_HANDLE_H_
