/*
 * Chains RunOne calls: Post starts the chain when none is active, and each run schedules the next
 * while steps remain.
 */
#include "platform/http/ordered_delivery.h"

#include <utility>

namespace platform::http {

void OrderedDelivery::Post(std::function<void()> step) {
  std::lock_guard<std::mutex> lock(mutex_);
  steps_.push_back(std::move(step));
  if (scheduled_) return;
  scheduled_ = true;
  queue_.Async([self = shared_from_this()] { self->RunOne(); });
}

void OrderedDelivery::RunOne() {
  std::function<void()> step;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    step = std::move(steps_.front());
    steps_.pop_front();
  }
  // Runs without the lock, so a step may itself call Post; scheduled_ is still true then, so that
  // only appends.
  step();
  std::lock_guard<std::mutex> lock(mutex_);
  if (steps_.empty()) {
    scheduled_ = false;
  } else {
    queue_.Async([self = shared_from_this()] { self->RunOne(); });
  }
}

}  // namespace platform::http
