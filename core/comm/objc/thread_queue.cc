/*
 * Runs queued functions one at a time, in the order they were queued, on a single detached worker
 * thread. The first valid request creates the queue and starts the worker, which then sleeps until
 * operations arrive.
 */
#include "core/comm/objc/thread_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Never destroyed: the worker may still run while static objects are torn down.
struct SharedQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> operations;

  SharedQueue() {
    std::thread([this] {
      for (;;) {
        std::function<void()> op;
        {
          std::unique_lock<std::mutex> lock(mutex);
          ready.wait(lock, [this] { return !operations.empty(); });
          op = std::move(operations.front());
          operations.pop_front();
        }
        // Runs with the mutex released, so an operation may queue another. An exception leaving it
        // would end the process through std::terminate.
        op();
      }
    }).detach();
  }
};

SharedQueue& Queue() {
  static SharedQueue* queue = new SharedQueue;
  return *queue;
}

}  // namespace

bool ThreadQueue::RunWithTarget(std::function<void()> operation) {
  // Calling an empty function would throw on the worker, so it is refused here.
  if (!operation) return false;
  SharedQueue& q = Queue();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.operations.push_back(std::move(operation));
  }
  q.ready.notify_one();
  return true;
}
