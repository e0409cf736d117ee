/*
 * Decides the race between running and cancelling a task: under the mutex, whichever comes first
 * sets its flag and takes the body, and the other returns false.
 */
#include "platform/dispatch/task_handle.h"

#include <utility>

namespace platform::dispatch {

bool Task::Run() {
  std::function<void()> body;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_ || cancelled_) return false;
    started_ = true;
    body = std::move(body_);
    body_ = nullptr;
  }
  // Called without the lock, so the body can cancel or query its own task without deadlock.
  if (body) body();
  return true;
}

bool Task::Cancel() {
  std::function<void()> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (started_ || cancelled_) return false;
    cancelled_ = true;
    released = std::move(body_);
    body_ = nullptr;
  }
  // |released| goes here, outside the lock: what it holds may cancel tasks too.
  return true;
}

bool Task::cancelled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

void TaskHandle::Cancel() const {
  if (task_ != nullptr) task_->Cancel();
}

}  // namespace platform::dispatch
