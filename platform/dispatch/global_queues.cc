#include "platform/dispatch/global_queues.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/dispatch/worker_queue.h"

namespace platform::dispatch {
namespace {

std::atomic<RunLoop*> installed_main{nullptr};
std::atomic<Queue*> installed_global{nullptr};

int WorkersPerQueue() {
  unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 2u, 8u));
}

const char* QueueName(QualityOfService qos) {
  switch (qos) {
    case QualityOfService::kUserInteractive:
      return "global.ui";
    case QualityOfService::kUserInitiated:
      return "global.initiated";
    case QualityOfService::kDefault:
      return "global.default";
    case QualityOfService::kUtility:
      return "global.utility";
    case QualityOfService::kBackground:
      return "global.background";
  }
  return "global";
}

RunLoop& OwnMainQueue() {
  // Never destroyed: tasks may still be posted while the process exits.
  static RunLoop* own = new RunLoop();
  return *own;
}

// A run loop belongs to the thread that makes it: the process's own is made
// before main, on the main thread, and not by whichever thread asks first.
[[maybe_unused]] const bool own_main_queue_made_at_start = (OwnMainQueue(), true);

}  // namespace

RunLoop& MainQueue() {
  if (RunLoop* loop = installed_main.load()) return *loop;
  return OwnMainQueue();
}

bool IsMainThread() { return MainQueue().IsCurrent(); }

Queue& GlobalQueue(QualityOfService qos) {
  if (Queue* queue = installed_global.load()) return *queue;
  static std::mutex mutex;
  static WorkerQueue* queues[5] = {};
  const int index = static_cast<int>(qos);
  std::lock_guard<std::mutex> lock(mutex);
  if (queues[index] == nullptr) {
    queues[index] = new WorkerQueue(QueueName(qos), WorkersPerQueue());
  }
  return *queues[index];
}

ScopedMainQueue::ScopedMainQueue(RunLoop& loop) : previous_(installed_main.exchange(&loop)) {}

ScopedMainQueue::~ScopedMainQueue() { installed_main.store(previous_); }

ScopedGlobalQueue::ScopedGlobalQueue(Queue& queue) : previous_(installed_global.exchange(&queue)) {}

ScopedGlobalQueue::~ScopedGlobalQueue() { installed_global.store(previous_); }

}  // namespace platform::dispatch
