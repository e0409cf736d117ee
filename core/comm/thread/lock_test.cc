/*
 * Checks the scoped guard, the three kinds of mutex and the condition variable together, since the
 * guard drives the mutex and the condition waits through the guard. Misuse is meant to be reported
 * and survived, so those tests count assertion texts in the captured log. The threaded tests use
 * atomics to line up the two sides.
 */
#include "core/comm/thread/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/comm/thread/condition.h"
#include "core/comm/time_utils.h"
#include "tests/support/log_capture.h"

namespace {

TEST(ScopedLockTest, DoubleLockAndUnlockAreReported) {
  LogCapture capture;
  Mutex m;
  ScopedLock lock(m);
  lock.lock();
  EXPECT_EQ(1u, capture.Count("[ASSERT(!islocked_)]"));
  EXPECT_TRUE(lock.islocked());
  lock.unlock();
  lock.unlock();
  EXPECT_EQ(1u, capture.Count("[ASSERT(islocked_)]"));
  EXPECT_FALSE(lock.islocked());
  // Taking the mutex directly shows that the first unlock really freed it.
  EXPECT_TRUE(m.trylock());
  m.unlock();
}

TEST(ScopedLockTest, ErrorCheckingMutexRefusesRelock) {
  LogCapture capture;
  Mutex m;
  ASSERT_TRUE(m.lock());
  // The same thread asks again and gets EDEADLK back as false, where a plain mutex would block
  // forever.
  EXPECT_FALSE(m.lock());
  EXPECT_TRUE(capture.Contains("0 == EDEADLK"));
  EXPECT_TRUE(m.unlock());
  Mutex r(true);
  EXPECT_TRUE(r.lock());
  EXPECT_TRUE(r.lock());
  // A recursive mutex counts its holds, so two locks need two unlocks.
  r.unlock();
  r.unlock();
}

TEST(ScopedLockTest, PlainMutexExcludesWithoutOwnerChecks) {
  LogCapture capture;
  Mutex m(Mutex::kPlain);
  {
    ScopedLock lock(m);
    EXPECT_TRUE(lock.islocked());
    // Held by this very thread, but a plain mutex only answers that it is busy, which is false
    // without a report.
    EXPECT_FALSE(m.trylock());
  }
  EXPECT_TRUE(m.trylock());
  EXPECT_TRUE(m.unlock());
  EXPECT_EQ(0u, capture.Count("[ASSERT("));
}

TEST(ScopedLockThreads, TimedLockGivesUpAndSucceeds) {
  Mutex m;
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    ScopedLock lock(m);
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    // Passing false leaves the guard unlocked, so the whole wait falls within the timedlock call
    // being measured.
    ScopedLock lock(m, false);
    uint64_t start = GetTickCountMs();
    EXPECT_FALSE(lock.timedlock(100));
    EXPECT_GE(GetTickCountMs() - start, 100u);
  }
  release = true;
  holder.join();
  // The holder has been joined, so the first attempt succeeds.
  ScopedLock lock(m, false);
  EXPECT_TRUE(lock.timedlock(100));
}

TEST(ConditionTest, PendingNotifyIsConsumedOnce) {
  Condition c;
  c.notifyAll(true);
  EXPECT_EQ(0, c.wait(60000));  // returns at once: the notification was kept
  uint64_t start = GetTickCountMs();
  // The wait above used up the flag, so this one runs its full time.
  EXPECT_EQ(ETIMEDOUT, c.wait(30));
  EXPECT_GE(GetTickCountMs() - start, 30u);
}

TEST(ConditionTest, PlainNotifyWithNobodyWaitingIsLost) {
  Condition c;
  c.notifyAll(false);
  EXPECT_EQ(ETIMEDOUT, c.wait(20));
}

TEST(ConditionThreads, NotifyWakesAWaiter) {
  Condition c;
  Mutex m;
  std::atomic<int> result{-1};
  std::thread waiter([&] {
    ScopedLock lock(m);
    result = c.wait(lock, 60000);
  });
  // notifyAll(true) cannot be lost: either the waiter is already waiting, or it
  // finds the pending flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  {
    ScopedLock lock(m);
    // Passes the guard that holds the waiter's mutex, as this overload asserts that it is locked.
    c.notifyAll(lock, true);
  }
  waiter.join();
  EXPECT_EQ(0, result.load());
}

}  // namespace
