/*
 * Checks that blocks posted to the main queue from several threads at once all run on the main
 * thread, and that each thread's blocks keep their order.
 */
#include "platform/dispatch/global_queues.h"

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dispatch/run_loop.h"

namespace platform::dispatch {
namespace {

TEST(MainQueueThreads, BlocksPostedFromManyThreadsAllRunOnMainInOrderPerThread) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2500;
  RunLoop loop;
  // Makes MainQueue() in the posting threads, and IsMainThread() in the blocks, refer to this
  // loop.
  ScopedMainQueue scoped(loop);
  std::vector<std::pair<int, int>> ran;  // touched by main only
  std::atomic<int> offMain{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        MainQueue().Async([&, t, i] {
          if (!IsMainThread()) offMain.fetch_add(1);
          ran.emplace_back(t, i);
          // The 10,000th block ends Run(); a lost block would leave the test hanging here.
          if (ran.size() == kThreads * kPerThread) loop.Quit();
        });
      }
    });
  }
  loop.Run();
  for (std::thread& poster : posters) poster.join();

  ASSERT_EQ(ran.size(), size_t{kThreads * kPerThread});
  EXPECT_EQ(offMain.load(), 0);
  std::vector<int> next(kThreads, 0);
  // Threads may interleave freely; only the indexes within one thread must count up from 0.
  for (const auto& [thread, index] : ran) {
    ASSERT_EQ(index, next[thread]) << "thread " << thread;
    ++next[thread];
  }
}

}  // namespace
}  // namespace platform::dispatch
