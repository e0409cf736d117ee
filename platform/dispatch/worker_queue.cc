/*
 * Worker threads share one task list: callers add tasks to it, and each thread takes and runs them
 * until the list hands it null. A thread-local pointer tells a thread which queue it works for.
 * Shutdown depends on its order: interrupt, join, then clear.
 */
#include "platform/dispatch/worker_queue.h"

#include <pthread.h>

#include <utility>

namespace platform::dispatch {
namespace {

thread_local const WorkerQueue* current_worker_queue = nullptr;

}  // namespace

WorkerQueue::WorkerQueue(std::string name, int threads, Clock& clock)
    : name_(std::move(name)), tasks_(clock) {
  // Without a thread, no task would ever run.
  if (threads < 1) threads = 1;
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerQueue::~WorkerQueue() {
  // A plain interruption is used up by the one worker it wakes, and joining the others could block
  // for ever.
  tasks_.Interrupt(/*sticky=*/true);
  for (std::thread& t : threads_) t.join();
  tasks_.Clear();
}

TaskHandle WorkerQueue::Async(std::function<void()> task) {
  return TaskHandle(tasks_.Add(std::move(task), std::nullopt));
}

TaskHandle WorkerQueue::AsyncAfter(Duration delay, std::function<void()> task) {
  return TaskHandle(tasks_.Add(std::move(task), delay));
}

bool WorkerQueue::IsCurrent() const { return current_worker_queue == this; }

void WorkerQueue::Work() {
  // Thread names are cut to 15 bytes by the system.
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  current_worker_queue = this;
  while (std::shared_ptr<Task> task = tasks_.WaitAndTake()) task->Run();
  current_worker_queue = nullptr;
}

}  // namespace platform::dispatch
