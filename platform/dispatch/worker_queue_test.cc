/*
 * Runs worker queues on real threads and makes the timing certain with latches and a virtual clock
 * instead of sleeps. Worker tasks store their results in atomics before they count a latch down,
 * so the results are there once the test thread's wait returns. The last test turns to the global
 * queues and swaps in a loop that is run by hand.
 */
#include "platform/dispatch/worker_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/virtual_clock.h"

namespace platform::dispatch {
namespace {

using std::chrono::milliseconds;

// Counts down from the worker threads; the test thread waits for zero.
class Latch {
 public:
  explicit Latch(int count) : count_(count) {}
  void CountDown() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Notifying under the lock keeps the waiter from returning, and destroying the latch, before
    // notify_all has finished.
    if (--count_ == 0) zero_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    zero_.wait(lock, [&] { return count_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable zero_;
  int count_;
};

TEST(WorkerQueueThreads, TasksRunOnTheWorkersAtTheSameTime) {
  WorkerQueue queue("test.workers", 2);
  // Each task waits for the other: both finish only if they overlap.
  Latch both(2);
  Latch done(2);
  std::atomic<bool> on_queue{true};
  for (int i = 0; i < 2; ++i) {
    queue.Async([&] {
      if (!queue.IsCurrent()) on_queue = false;
      both.CountDown();
      // With a single worker the first task would block here for good, and the test would hang,
      // not fail.
      both.Wait();
      done.CountDown();
    });
  }
  done.Wait();
  EXPECT_TRUE(on_queue);
  EXPECT_FALSE(queue.IsCurrent());
}

TEST(WorkerQueueThreads, DelayedTaskWaitsForTheVirtualClockAndCancelledOneNeverRuns) {
  VirtualClock clock;
  WorkerQueue queue("test.workers", 2, clock);
  std::atomic<int> late{0};
  std::atomic<bool> cancelled_ran{false};
  Latch done(1);
  TaskHandle doomed = queue.AsyncAfter(milliseconds(100), [&] { cancelled_ran = true; });
  queue.AsyncAfter(milliseconds(200), [&] {
    late = 1;
    done.CountDown();
  });
  // Time stands at 50 after this; the later move by 150 brings it to 200, past the cancelled
  // task's 100 and exactly to the other's due time.
  clock.Advance(milliseconds(50));
  doomed.Cancel();
  // Nothing is due yet: an immediate task runs, the delayed ones wait.
  Latch now(1);
  queue.Async([&] { now.CountDown(); });
  now.Wait();
  EXPECT_EQ(late.load(), 0);
  clock.Advance(milliseconds(150));
  done.Wait();
  EXPECT_EQ(late.load(), 1);
  EXPECT_FALSE(cancelled_ran);
}

TEST(WorkerQueueThreads, GlobalQueuesAreWorkerQueuesUnlessReplaced) {
  Latch done(1);
  std::atomic<bool> on_global{false};
  Queue& global = GlobalQueue(QualityOfService::kUtility);
  global.Async([&] {
    on_global = global.IsCurrent() && !IsMainThread();
    done.CountDown();
  });
  done.Wait();
  EXPECT_TRUE(on_global);
  EXPECT_NE(&GlobalQueue(QualityOfService::kUtility), &GlobalQueue(QualityOfService::kDefault));

  RunLoop by_hand;
  {
    ScopedGlobalQueue scoped(by_hand);
    // A plain bool is enough, as this task runs on the test thread inside RunUntilIdle.
    bool ran = false;
    GlobalQueue().Async([&] { ran = true; });
    GlobalQueue(QualityOfService::kBackground).Async([] {});
    EXPECT_EQ(by_hand.RunUntilIdle(), 2u);
    EXPECT_TRUE(ran);
  }
  // Once the scope has ended, the lookup gives the very same queue object as before.
  EXPECT_EQ(&GlobalQueue(QualityOfService::kUtility), &global);
}

}  // namespace
}  // namespace platform::dispatch
