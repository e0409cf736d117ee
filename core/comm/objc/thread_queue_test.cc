/*
 * Checks that queued operations run in order on another thread, and which of its two functions a
 * __CThreadWarp calls.
 */
#include "core/comm/objc/thread_queue.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

TEST(ThreadQueueThreads, RunsOperationsInOrderOffTheCaller) {
  std::promise<std::thread::id> first;
  std::promise<int> second;
  int order = 0;
  EXPECT_TRUE(ThreadQueue::RunWithTarget([&] {
    order = 1;
    first.set_value(std::this_thread::get_id());
  }));
  // Both lambdas refer to locals, so the test must wait on both futures before it returns.
  EXPECT_TRUE(ThreadQueue::RunWithTarget([&] { second.set_value(order); }));
  EXPECT_NE(std::this_thread::get_id(), first.get_future().get());
  EXPECT_EQ(1, second.get_future().get());
  EXPECT_FALSE(ThreadQueue::RunWithTarget(nullptr));
}

TEST(ThreadQueueTest, WarpRunsPointerOrPlainFunction) {
  __CThreadWarp warp;
  int hits = 0;
  warp.m_fun = [&] { hits += 1; };
  warp.Run();
  warp.m_funp = [](void* arg) { *static_cast<int*>(arg) += 10; };
  warp.m_arg = &hits;
  // m_fun is still set, but the pointer wins: 1 + 10 gives 11.
  warp.Run();
  EXPECT_EQ(11, hits);
  warp.init();
  warp.Run();
  EXPECT_EQ(11, hits);
}

}  // namespace
