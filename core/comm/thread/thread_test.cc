/*
 * Exercises the thread object with real threads: repeated starts, joins, delays, periodic runs,
 * early destruction and names. Atomics shared with the targets show progress, and Eventually polls
 * them instead of trusting fixed sleeps. Counters and flags are declared before the Thread that
 * captures them.
 */
#include "core/comm/thread/thread.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/log_capture.h"

namespace {

// Waits (generously) until |pred| holds; the test fails on the assertion that
// follows if it never does.
template <typename Pred>
bool Eventually(Pred pred, int ms = 20000) {
  // The default of 20000 ms gives 4000 tries, 5 ms apart; the check after the loop catches a
  // change during the last sleep.
  for (int i = 0; i < ms / 5; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return pred();
}

// The release flag holds the first run open, so the second start is certain to meet a running
// thread.
TEST(ThreadThreads, StartOnRunningThreadStartsNothing) {
  std::atomic<int> runs{0};
  std::atomic<bool> release{false};
  Thread t([&] {
    ++runs;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  bool newone = false;
  ASSERT_EQ(0, t.start(&newone));
  EXPECT_TRUE(newone);
  ASSERT_TRUE(Eventually([&] { return runs == 1; }));
  EXPECT_EQ(0, t.start(&newone));
  EXPECT_FALSE(newone);
  release = true;
  EXPECT_EQ(0, t.join());
  EXPECT_EQ(1, runs);
}

TEST(ThreadThreads, StartsAgainAfterTheRunEnded) {
  std::atomic<int> runs{0};
  Thread t([&] { ++runs; });
  t.start();
  t.join();
  // Start does nothing while the record reads running, so the second run depends on this.
  ASSERT_TRUE(Eventually([&] { return !t.isruning(); }));
  t.start();
  ASSERT_TRUE(Eventually([&] { return runs == 2; }));
}

TEST(ThreadThreads, JoinFromOwnThreadIsDeadlock) {
  std::atomic<int> result{-1};
  // The target reaches the Thread through a pointer that is filled in before start, as the object
  // does not exist yet when the lambda is made.
  Thread* self = nullptr;
  Thread t([&] { result = self->join(); });
  self = &t;
  t.start();
  ASSERT_TRUE(Eventually([&] { return result != -1; }));
  EXPECT_EQ(EDEADLK, result.load());
  EXPECT_EQ(EDEADLK, Thread::join(pthread_self()));
}

TEST(ThreadThreads, JoinAfterEndReturnsAtOnce) {
  Thread t([] {});
  t.start();
  ASSERT_TRUE(Eventually([&] { return !t.isruning(); }));
  EXPECT_EQ(0, t.join());
}

// Thread-local clean-up runs after the thread's exit step: the thread is still
// there although the record already reads ended.
std::atomic<bool> g_exit_cleanup_done{false};
// The 200 ms sleep widens the gap between the record reading ended and the thread being gone, so a
// join that trusted the record would return before the flag is set.
struct SlowExitCleanup {
  ~SlowExitCleanup() {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    g_exit_cleanup_done = true;
  }
  void Touch() {}
};

TEST(ThreadThreads, JoinWaitsForAThreadStillInItsCleanUp) {
  g_exit_cleanup_done = false;
  Thread t([] {
    thread_local SlowExitCleanup cleanup;
    // Using the object makes sure it is constructed in this thread, and so destroyed when the
    // thread exits.
    cleanup.Touch();
  });
  ASSERT_EQ(0, t.start());
  ASSERT_TRUE(Eventually([&] { return !t.isruning(); }));
  EXPECT_EQ(0, t.join());
  EXPECT_TRUE(g_exit_cleanup_done);
  // Joined once: a second join has nothing left to wait for.
  EXPECT_EQ(0, t.join());
}

TEST(ThreadThreads, JoinOfANeverStartedThreadReturnsAtOnce) {
  Thread t([] {});
  EXPECT_EQ(0, t.join());
}

TEST(ThreadThreads, CancelledDelayedStartNeverRuns) {
  std::atomic<int> runs{0};
  {
    Thread t([&] { ++runs; });
    ASSERT_EQ(0, t.start_after(60000));
    t.cancel_delay();
    // The pending notification wakes the wait at once, long before 60 s.
    ASSERT_TRUE(Eventually([&] { return !t.isruning(); }));
  }
  EXPECT_EQ(0, runs);
}

TEST(ThreadThreads, DelayedStartRuns) {
  std::atomic<int> runs{0};
  Thread t([&] { ++runs; });
  t.start_after(1);
  ASSERT_TRUE(Eventually([&] { return runs == 1; }));
  t.join();
}

TEST(ThreadThreads, PeriodicRunsNeverOverlap) {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> runs{0};
  Thread t([&] {
    // A count above 1 on entry means another run has not left yet.
    if (++inside > 1) ++overlaps;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // longer than the period
    --inside;
    ++runs;
  });
  t.start_periodic(0, 1);
  ASSERT_TRUE(Eventually([&] { return runs >= 5; }));
  t.cancel_periodic();
  t.join();
  EXPECT_EQ(0, overlaps);
  // After the join the count must stand still; 20 ms would have room for further runs if the loop
  // were alive.
  int after = runs;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(after, runs);
}

// The target is held until the Thread object is gone, so its last steps run with only the thread's
// own reference left. No join is possible by then, hence the polling.
TEST(ThreadThreads, DestroyingARunningThreadLetsItFinish) {
  std::atomic<bool> release{false};
  std::atomic<bool> done{false};
  {
    Thread t([&] {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      done = true;
    });
    t.start();
  }
  release = true;
  EXPECT_TRUE(Eventually([&] { return done.load(); }));
}

// The name is cut twice: 200 characters become 127 in the record and 15 in the kernel.
TEST(ThreadThreads, LongNamesAreCut) {
  std::string name(200, 'n');
  std::string seen;
  std::atomic<bool> ran{false};
  Thread t(
      [&] {
        char buf[64] = {0};
        pthread_getname_np(pthread_self(), buf, sizeof(buf));
        seen = buf;
        ran = true;
      },
      name.c_str());
  EXPECT_EQ(127u, std::string(t.thread_name()).size());
  t.start();
  t.join();
  // The join orders the target's write to the plain string before the read here.
  ASSERT_TRUE(ran);
  EXPECT_EQ(std::string(15, 'n'), seen);
}

}  // namespace
