// A concurrent queue served by a fixed set of worker threads: tasks start in
// the order they became ready and may run at the same time. The global queues
// (global_queues.h) are worker queues.
#ifndef PLATFORM_DISPATCH_WORKER_QUEUE_H_
#define PLATFORM_DISPATCH_WORKER_QUEUE_H_

#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/task_list.h"

namespace platform::dispatch {

class WorkerQueue : public Queue {
 public:
  WorkerQueue(std::string name, int threads, Clock& clock = Clock::Real());
  // Lets the running tasks end, drops the waiting ones and joins the threads.
  // Must not be called from one of the queue's own tasks.
  ~WorkerQueue() override;

  TaskHandle Async(std::function<void()> task) override;
  TaskHandle AsyncAfter(Duration delay, std::function<void()> task) override;
  bool IsCurrent() const override;
  Clock& clock() const override { return tasks_.clock(); }

  const std::string& name() const { return name_; }

 private:
  void Work();

  const std::string name_;
  TaskList tasks_;
  std::vector<std::thread> threads_;
};

}  // namespace platform::dispatch

#endif  // PLATFORM_DISPATCH_WORKER_QUEUE_H_
