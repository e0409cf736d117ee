/*
 * Checks RunLoop's ordering, cancelling, wake handler and threading. The RunLoopTest cases stay on
 * one thread and use RunUntilIdle, with a virtual clock where delays matter. The RunLoopThreads
 * cases cover the main queue override, concurrent posting, destruction during a post and a
 * blocking Run, using joins, promises or atomics to fix the order they depend on.
 */
#include "platform/dispatch/run_loop.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/virtual_clock.h"

namespace platform::dispatch {
namespace {

using std::chrono::milliseconds;

TEST(RunLoopTest, DelayedTasksRunInDueOrderOnlyOnceTheClockReachesThem) {
  VirtualClock clock;
  RunLoop loop(clock);
  std::string ran;
  loop.AsyncAfter(milliseconds(100), [&] { ran += "c"; });
  loop.AsyncAfter(milliseconds(50), [&] { ran += "a"; });
  loop.AsyncAfter(milliseconds(50), [&] { ran += "b"; });  // same time: order given
  loop.Async([&] { ran += "0"; });

  // Only the undelayed task is ready. The clock then goes to 49 ms (nothing), 50 ms (a and b) and
  // 100 ms (c).
  EXPECT_EQ(loop.RunUntilIdle(), 1u);
  clock.Advance(milliseconds(49));
  EXPECT_EQ(loop.RunUntilIdle(), 0u);
  EXPECT_EQ(ran, "0");
  clock.Advance(milliseconds(1));
  EXPECT_EQ(loop.RunUntilIdle(), 2u);
  EXPECT_EQ(ran, "0ab");
  clock.Advance(milliseconds(50));
  loop.RunUntilIdle();
  EXPECT_EQ(ran, "0abc");
}

TEST(RunLoopTest, WakeHandlerHearsEveryPostAndNextDueTimeNamesTheEarliestDelay) {
  VirtualClock clock;
  RunLoop loop(clock);
  int wakes = 0;
  loop.SetWakeHandler([&] { ++wakes; });
  EXPECT_FALSE(loop.NextDueTime().has_value());

  loop.Async([] {});
  loop.AsyncAfter(milliseconds(80), [] {});
  loop.AsyncAfter(milliseconds(30), [] {});
  EXPECT_EQ(wakes, 3);
  ASSERT_TRUE(loop.NextDueTime().has_value());
  EXPECT_EQ(*loop.NextDueTime(), clock.Now() + milliseconds(30));

  clock.Advance(milliseconds(30));
  loop.RunUntilIdle();
  // The clock stands at 30 ms and the remaining task is due at 80 ms, so 50 ms are left.
  EXPECT_EQ(*loop.NextDueTime(), clock.Now() + milliseconds(50));

  loop.SetWakeHandler(nullptr);
  loop.Async([] {});
  EXPECT_EQ(wakes, 3);
}

TEST(RunLoopTest, CancelledDelayedTaskNeverRunsAndIsLetGoOfAtOnce) {
  VirtualClock clock;
  RunLoop loop(clock);
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  bool ran = false;
  // The lambda copies held, so after the reset below the queued task is the only owner and watch
  // shows when its body is destroyed.
  TaskHandle handle = loop.AsyncAfter(milliseconds(50), [&ran, held] { ran = *held == 7; });
  held.reset();
  clock.Advance(milliseconds(30));
  loop.RunUntilIdle();

  handle.Cancel();
  EXPECT_TRUE(handle.cancelled());
  EXPECT_TRUE(watch.expired());  // what the task held is gone before its time
  clock.Advance(milliseconds(100));
  // The cancelled entry may still be in the list when its time comes, but it is skipped when taken
  // and so does not count as run.
  EXPECT_EQ(loop.RunUntilIdle(), 0u);
  EXPECT_FALSE(ran);
  handle.Cancel();  // a second cancel is harmless
}

TEST(RunLoopTest, CancelAfterTheTaskRanChangesNothing) {
  RunLoop loop;
  int runs = 0;
  TaskHandle handle = loop.Async([&] { ++runs; });
  loop.RunUntilIdle();
  // The task has already started, so Cancel is refused and cancelled() stays false.
  handle.Cancel();
  EXPECT_FALSE(handle.cancelled());
  EXPECT_EQ(runs, 1);
}

TEST(RunLoopTest, TaskPostedByATaskRunsInTheSameIdleRunAfterThoseAlreadyWaiting) {
  RunLoop loop;
  std::string ran;
  loop.Async([&] {
    ran += "a";
    // Posted while b is already waiting, so c goes behind it. The same RunUntilIdle picks it up,
    // which makes the count 3.
    loop.Async([&] { ran += "c"; });
  });
  loop.Async([&] { ran += "b"; });
  EXPECT_EQ(loop.RunUntilIdle(), 3u);
  EXPECT_EQ(ran, "abc");
}

TEST(RunLoopThreads, ScopedMainQueueReplacesTheMainQueueForItsLifetime) {
  // Taken before any override, to check at the end that the scopes put back the queue that was
  // there first.
  RunLoop& own = MainQueue();
  {
    RunLoop loop;
    ScopedMainQueue scoped(loop);
    EXPECT_EQ(&MainQueue(), &loop);
    EXPECT_TRUE(IsMainThread());
    bool off_main = true;
    std::thread([&] { off_main = !IsMainThread(); }).join();
    EXPECT_TRUE(off_main);
    {
      RunLoop inner;
      ScopedMainQueue nested(inner);
      EXPECT_EQ(&MainQueue(), &inner);
    }
    EXPECT_EQ(&MainQueue(), &loop);
  }
  EXPECT_EQ(&MainQueue(), &own);
}

TEST(RunLoopThreads, FourPostingThreadsKeepEachThreadsOrder) {
  RunLoop loop;
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<std::vector<int>> seen(kThreads);
  // Needs no atomic, and neither does seen: the posted tasks touch them only on the thread inside
  // Run. The 8000th task (4 * 2000) quits the loop.
  int total = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        loop.Async([&, t, i] {
          seen[t].push_back(i);
          if (++total == kThreads * kEach) loop.Quit();
        });
      }
    });
  }
  loop.Run();
  for (std::thread& p : posters) p.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

// The owner of a loop may let it go once the task it waited for has run, while
// the posting thread is still inside Async (here: held in the wake handler).
TEST(RunLoopThreads, ALoopLetGoRightAfterItsLastTaskRanWaitsForThePosterToLeave) {
  auto loop = std::make_unique<RunLoop>();
  std::promise<void> in_wake;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  loop->SetWakeHandler([&in_wake, released] {
    in_wake.set_value();
    released.wait();
  });
  bool ran = false;
  std::thread poster([&] { loop->Async([&] { ran = true; }); });
  // The task is queued before the wake handler is called, so from here on it can be run although
  // its poster is still inside Async.
  in_wake.get_future().wait();
  EXPECT_EQ(loop->RunUntilIdle(), 1u);
  EXPECT_TRUE(ran);

  std::promise<void> destroying;
  std::thread destroyer([&] {
    destroying.set_value();
    loop.reset();
  });
  destroying.get_future().wait();
  // Released only after the destroyer has announced itself, so destruction can overlap the post.
  // The list's destructor must wait for the poster; otherwise Async would return into a destroyed
  // loop.
  release.set_value();
  poster.join();
  destroyer.join();
}

TEST(RunLoopThreads, RunWaitsForTheVirtualClockAndQuitFromAnotherThreadEndsIt) {
  VirtualClock clock;
  RunLoop loop(clock);
  std::atomic<bool> fired{false};
  loop.AsyncAfter(milliseconds(500), [&] { fired = true; });
  std::thread runner([&] { loop.Run(); });
  // Works whether or not the runner is waiting yet, since the due time was fixed when the task was
  // posted.
  clock.Advance(milliseconds(500));
  while (!fired) std::this_thread::yield();
  // Must follow the wait for fired: Run checks for a Quit before it takes a task, so an earlier
  // one could end it with the task unrun.
  loop.Quit();
  runner.join();
  EXPECT_TRUE(fired);
}

}  // namespace
}  // namespace platform::dispatch
