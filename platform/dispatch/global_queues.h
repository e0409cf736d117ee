// The process's main queue and its global worker queues, as the app layer
// reaches them. The main queue is a RunLoop that the program's main function
// runs; tests put a queue of their own in place of either for their duration.
#ifndef PLATFORM_DISPATCH_GLOBAL_QUEUES_H_
#define PLATFORM_DISPATCH_GLOBAL_QUEUES_H_

#include "platform/dispatch/queue.h"
#include "platform/dispatch/run_loop.h"

namespace platform::dispatch {

enum class QualityOfService {
  kUserInteractive,
  kUserInitiated,
  kDefault,
  kUtility,
  kBackground,
};

// The installed main queue, else the process's own (on the real clock).
RunLoop& MainQueue();
// True on the thread that runs the main queue.
bool IsMainThread();

// The global concurrent queue of that class of work, else the installed
// replacement. The process's own are made on first use and live until exit.
Queue& GlobalQueue(QualityOfService qos = QualityOfService::kDefault);

// While alive, MainQueue() is |loop|. Nests; not for use across threads that
// are already posting.
class ScopedMainQueue {
 public:
  explicit ScopedMainQueue(RunLoop& loop);
  ~ScopedMainQueue();
  ScopedMainQueue(const ScopedMainQueue&) = delete;
  ScopedMainQueue& operator=(const ScopedMainQueue&) = delete;

 private:
  RunLoop* previous_;
};

// While alive, GlobalQueue() of every class is |queue| (a test may give a
// RunLoop that it runs by hand). Nests like ScopedMainQueue.
class ScopedGlobalQueue {
 public:
  explicit ScopedGlobalQueue(Queue& queue);
  ~ScopedGlobalQueue();
  ScopedGlobalQueue(const ScopedGlobalQueue&) = delete;
  ScopedGlobalQueue& operator=(const ScopedGlobalQueue&) = delete;

 private:
  Queue* previous_;
};

}  // namespace platform::dispatch

#endif  // PLATFORM_DISPATCH_GLOBAL_QUEUES_H_
