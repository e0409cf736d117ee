/*
 * Settles under one mutex whether a cancel or the end of a transfer came first.
 */
#include "platform/http/http_task.h"

namespace platform::http {

void HttpTask::Cancel() {
  delivery_stopped_.store(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_ || cancel_requested_.load()) return;
    cancel_requested_.store(true);
  }
  // Called after the lock is released, so the callback may use this task without deadlock.
  if (wake_) wake_();
}

bool HttpTask::finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

bool HttpTask::MarkFinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (finished_) return false;
  finished_ = true;
  return true;
}

}  // namespace platform::http
