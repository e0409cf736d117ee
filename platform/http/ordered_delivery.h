// Runs steps on a queue one at a time in the order they were given, even when
// the queue is a concurrent one: each step is handed to the queue only after
// the one before has finished.
#ifndef PLATFORM_HTTP_ORDERED_DELIVERY_H_
#define PLATFORM_HTTP_ORDERED_DELIVERY_H_

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/queue.h"

namespace platform::http {

class OrderedDelivery : public std::enable_shared_from_this<OrderedDelivery> {
 public:
  // |queue| must outlive the steps given to it.
  explicit OrderedDelivery(dispatch::Queue& queue) : queue_(queue) {}

  void Post(std::function<void()> step);

 private:
  void RunOne();

  dispatch::Queue& queue_;
  std::mutex mutex_;
  std::deque<std::function<void()>> steps_;
  bool scheduled_ = false;
};

}  // namespace platform::http

#endif  // PLATFORM_HTTP_ORDERED_DELIVERY_H_
