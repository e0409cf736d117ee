/*
 * Checks timers without real waiting: a virtual clock is moved by hand and a run loop on the test
 * thread runs what has come due. The tests count firings in a local variable that the action holds
 * by reference. This allows exact times, such as no firing at 2990 ms and one at 3000.
 */
#include "platform/dispatch/timer.h"

#include <chrono>
#include <memory>

#include "gtest/gtest.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"

namespace platform::dispatch {
namespace {

using std::chrono::milliseconds;

class TimerTest : public ::testing::Test {
 protected:
  // Moves the clock in steps and lets the loop run after each.
  void Pass(milliseconds total, milliseconds step = milliseconds(10)) {
    // A due timer is late by less than one step; a total that is no multiple of the step is
    // rounded up.
    for (milliseconds done(0); done < total; done += step) {
      clock_.Advance(step);
      loop_.RunUntilIdle();
    }
  }

  VirtualClock clock_;
  RunLoop loop_{clock_};
};

TEST_F(TimerTest, OneShotFiresOnceAfterItsIntervalAndIsThenInvalid) {
  int fired = 0;
  std::shared_ptr<Timer> timer =
      Timer::Schedule(loop_, milliseconds(3000), false, [&](Timer&) { ++fired; });
  Pass(milliseconds(2990));
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(timer->IsValid());
  Pass(milliseconds(10));
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer->IsValid());
  Pass(milliseconds(10000), milliseconds(1000));
  EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, InvalidatedBeforeItsTimeNeverFiresAndLetsGoOfItsAction) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watch = held;
  int fired = 0;
  std::shared_ptr<Timer> timer =
      Timer::Schedule(loop_, milliseconds(100), false, [&fired, held](Timer&) { fired += *held; });
  // Now the timer's action has the only strong reference, so the weak pointer shows when the
  // action goes.
  held.reset();
  Pass(milliseconds(50));
  timer->Invalidate();
  EXPECT_TRUE(watch.expired());
  Pass(milliseconds(200));
  EXPECT_EQ(fired, 0);
  timer->Invalidate();
}

TEST_F(TimerTest, ScheduledTimerKeepsItselfAliveWithoutAnOwner) {
  int fired = 0;
  // The returned pointer is dropped at once, which leaves the queued task as the timer's owner.
  Timer::Schedule(loop_, milliseconds(100), false, [&](Timer&) { ++fired; });
  Pass(milliseconds(100));
  EXPECT_EQ(fired, 1);
}

TEST_F(TimerTest, RepeatingTimerFiresEachIntervalUntilItInvalidatesItself) {
  int fired = 0;
  Timer::Schedule(loop_, milliseconds(3000), true, [&](Timer& t) {
    // By the third firing, at 9000, the task for 12000 is already armed, so this call has to
    // cancel it as well.
    if (++fired == 3) t.Invalidate();
  });
  Pass(milliseconds(8990));
  EXPECT_EQ(fired, 2);
  Pass(milliseconds(10));
  EXPECT_EQ(fired, 3);
  Pass(milliseconds(30000), milliseconds(1000));
  EXPECT_EQ(fired, 3);
}

TEST_F(TimerTest, RepeatingTimerDoesNotMakeUpFiringsMissedWhileTheLoopWasAway) {
  int fired = 0;
  std::shared_ptr<Timer> timer =
      Timer::Schedule(loop_, milliseconds(100), true, [&](Timer&) { ++fired; });
  clock_.Advance(milliseconds(1050));  // ten marks pass without the loop running
  loop_.RunUntilIdle();
  EXPECT_EQ(fired, 1);
  Pass(milliseconds(50));  // the next mark is 1100, not 200
  EXPECT_EQ(fired, 2);
  // A repeating timer would otherwise stay queued with a reference to the local counter.
  timer->Invalidate();
}

}  // namespace
}  // namespace platform::dispatch
