// A dispatch queue: tasks given to it run on its thread or threads, either as
// soon as possible or once a delay has passed on the queue's clock.
#ifndef PLATFORM_DISPATCH_QUEUE_H_
#define PLATFORM_DISPATCH_QUEUE_H_

#include <functional>

#include "platform/dispatch/clock.h"
#include "platform/dispatch/task_handle.h"

namespace platform::dispatch {

class Queue {
 public:
  virtual ~Queue() = default;

  // Safe from any thread, and from the queue's own tasks.
  virtual TaskHandle Async(std::function<void()> task) = 0;
  // Runs |task| once |delay| has passed on clock(); a delay of zero or less
  // behaves as Async.
  virtual TaskHandle AsyncAfter(Duration delay, std::function<void()> task) = 0;

  // Whether the calling thread is one that runs this queue's tasks.
  virtual bool IsCurrent() const = 0;
  virtual Clock& clock() const = 0;
};

}  // namespace platform::dispatch

#endif  // PLATFORM_DISPATCH_QUEUE_H_
