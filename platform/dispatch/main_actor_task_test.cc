/*
 * Checks coroutine tasks on the main queue: when they start, how sleeps and callback waits end,
 * what cancelling does and when a task's locals are destroyed. Apart from the global queue and
 * death tests, each test drives a RunLoop on a VirtualClock by hand. RunUntilIdle takes a task to
 * its next suspension; after the test advances the clock, cancels or calls a saved callback,
 * another RunUntilIdle lets the task carry on. Tasks report through pointers to the test's locals,
 * so those locals must outlive every step that writes them.
 */
#include "platform/dispatch/main_actor_task.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/virtual_clock.h"
#include "platform/dispatch/worker_queue.h"

namespace platform::dispatch {
namespace {

using std::chrono::milliseconds;

// A main queue on a virtual clock, installed for one test.
class MainActorTaskTest : public ::testing::Test {
 protected:
  MainActorTaskTest() : loop_(clock_), scoped_(loop_) {}

  // Declaration order matters: the loop keeps a reference to the clock and unregisters its waker
  // from it on destruction. Members die in reverse, so the main queue is restored first, then the
  // loop goes, then the clock.
  VirtualClock clock_;
  RunLoop loop_;
  ScopedMainQueue scoped_;
};

// Tests that reach the task from other threads (they also run under
// ThreadSanitizer).
class MainActorTaskThreads : public MainActorTaskTest {};

// Filled in by SleepFor through a raw pointer. An empty outcome means that the sleep has not ended
// yet, which is how tests tell waiting from resumed.
struct SleepLog {
  std::optional<SleepOutcome> outcome;
  TimePoint resumedAt;
  bool sawCancel = false;
  bool ranOffMain = false;
};

MainActorTask SleepFor(Duration delay, SleepLog* log) {
  log->outcome = co_await Sleep(delay);
  log->resumedAt = MainQueue().clock().Now();
  log->ranOffMain = !IsMainThread();
  // Asks for the task's own handle from inside the coroutine, so the log shows whether the body
  // itself can see a cancel made through the test's handle.
  log->sawCancel = (co_await CurrentTask()).isCancelled();
}

TEST_F(MainActorTaskTest, StartsOnTheMainQueueNotInsideTheCall) {
  bool ran = false;
  // The flag is a parameter and not a capture because parameters are copied into the coroutine
  // frame. Captures would stay in the temporary lambda, which is gone before the loop first runs
  // the body.
  MainActorTask task = [](bool* flag) -> MainActorTask {
    *flag = IsMainThread();
    co_return;
  }(&ran);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(task.isFinished());
  loop_.RunUntilIdle();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(task.isFinished());
}

TEST_F(MainActorTaskTest, SleepEndsWhenTheClockReachesItsEndAndNotBefore) {
  SleepLog log;
  const TimePoint start = clock_.Now();
  MainActorTask task = SleepFor(milliseconds(2500), &log);
  // Starts the task so that its sleep counts from the current time. Without this run the clock
  // would advance before the sleep had begun, and 2499 + 1 ms would no longer reach its end.
  loop_.RunUntilIdle();
  clock_.Advance(milliseconds(2499));
  loop_.RunUntilIdle();
  EXPECT_FALSE(log.outcome.has_value());
  clock_.Advance(milliseconds(1));
  loop_.RunUntilIdle();
  ASSERT_EQ(log.outcome, SleepOutcome::kElapsed);
  EXPECT_EQ(log.resumedAt - start, milliseconds(2500));
  EXPECT_FALSE(log.ranOffMain);
  EXPECT_FALSE(log.sawCancel);
  EXPECT_TRUE(task.isFinished());
}

TEST_F(MainActorTaskTest, CancelEndsASleepAtOnceAsCancelled) {
  SleepLog log;
  const TimePoint start = clock_.Now();
  MainActorTask task = SleepFor(milliseconds(2500), &log);
  // Brings the task into its sleep first; otherwise this would test a cancel before the start,
  // which ATaskCancelledBeforeItSleepsDoesNotWait covers.
  loop_.RunUntilIdle();
  task.cancel();
  EXPECT_FALSE(log.outcome.has_value()) << "resumes on the main queue, not inside cancel()";
  loop_.RunUntilIdle();
  ASSERT_EQ(log.outcome, SleepOutcome::kCancelled);
  EXPECT_EQ(log.resumedAt, start);
  EXPECT_TRUE(log.sawCancel);
  // The cancelled sleep's timer is gone: moving the clock resumes nothing twice.
  clock_.Advance(milliseconds(5000));
  EXPECT_EQ(loop_.RunUntilIdle(), 0u);
}

TEST_F(MainActorTaskThreads, CancelFromAnotherThreadEndsTheSleep) {
  SleepLog log;
  MainActorTask task = SleepFor(std::chrono::hours(1), &log);
  loop_.RunUntilIdle();
  // The thread gets its own copy of the handle, which refers to the same task. Joining before the
  // next run matters because RunUntilIdle does not wait for work that is still to be posted.
  std::thread([task] { task.cancel(); }).join();
  loop_.RunUntilIdle();
  EXPECT_EQ(log.outcome, SleepOutcome::kCancelled);
}

TEST_F(MainActorTaskTest, ATaskCancelledBeforeItSleepsDoesNotWait) {
  SleepLog log;
  MainActorTask task = SleepFor(milliseconds(100), &log);
  // The body has not started here. It still runs afterwards, as the recorded outcome proves, but
  // its sleep returns kCancelled although the clock never moves.
  task.cancel();
  loop_.RunUntilIdle();
  EXPECT_EQ(log.outcome, SleepOutcome::kCancelled);
  EXPECT_TRUE(task.isCancelled());
  EXPECT_TRUE(task.isFinished());
}

TEST_F(MainActorTaskTest, SecondSleepAfterACancelEndsAtOnceToo) {
  std::vector<SleepOutcome> outcomes;
  MainActorTask task = [](std::vector<SleepOutcome>* out) -> MainActorTask {
    out->push_back(co_await Sleep(milliseconds(100)));
    // This sleep begins after the cancel was already delivered to the first one. It must end too
    // without the clock moving, so cancellation is a lasting state of the task and not a one-time
    // signal.
    out->push_back(co_await Sleep(milliseconds(100)));
  }(&outcomes);
  loop_.RunUntilIdle();
  task.cancel();
  loop_.RunUntilIdle();
  EXPECT_EQ(outcomes,
            (std::vector<SleepOutcome>{SleepOutcome::kCancelled, SleepOutcome::kCancelled}));
}

TEST_F(MainActorTaskTest, HandleEqualsOnlyItselfAndItsCopies) {
  MainActorTask a = []() -> MainActorTask { co_return; }();
  MainActorTask b = []() -> MainActorTask { co_return; }();
  MainActorTask copy = a;
  struct Case {
    const char* what;
    MainActorTask left, right;
    bool equal;
  };
  const Case cases[] = {
      {"a task and its copy", a, copy, true},
      {"two tasks", a, b, false},
      {"a task and an empty handle", a, MainActorTask(), false},
      {"two empty handles", MainActorTask(), MainActorTask(), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.left == c.right, c.equal) << c.what;
  }
  // Three handles go in and two remain, since a and copy are equal and must therefore hash alike.
  std::unordered_set<MainActorTask> set{a, b, copy};
  EXPECT_EQ(set.size(), 2u);
  loop_.RunUntilIdle();
  EXPECT_TRUE(a == copy) << "identity outlives the task";
}

TEST_F(MainActorTaskTest, CancelMarksOnlyThatTask) {
  SleepLog other;
  MainActorTask a = SleepFor(milliseconds(10), &other);
  SleepLog log;
  MainActorTask b = SleepFor(milliseconds(10), &log);
  // Both tasks sleep for the same 10 ms, so a cancel that leaked from a to b would show up as
  // kCancelled in b's log.
  a.cancel();
  EXPECT_TRUE(a.isCancelled());
  EXPECT_FALSE(b.isCancelled());
  MainActorTask().cancel();  // an empty handle ignores it
  loop_.RunUntilIdle();
  clock_.Advance(milliseconds(10));
  loop_.RunUntilIdle();
  EXPECT_EQ(log.outcome, SleepOutcome::kElapsed);
}

// Locals of a task that is given up must be destroyed with it.
struct Sentinel {
  // The frame's sentinel is the sole owner, so a weak_ptr to it expires exactly when the
  // coroutine's locals are destroyed.
  std::shared_ptr<int> alive = std::make_shared<int>(1);
};

// Gives a test two signs to tell apart: watch expires when the frame is destroyed, while after
// turns true only if the body continued past the sleep.
MainActorTask SleepHolding(std::weak_ptr<int>* watch, bool* after) {
  Sentinel sentinel;
  *watch = sentinel.alive;
  co_await Sleep(milliseconds(100));
  *after = true;
}

TEST(MainActorTaskTeardownTest, TaskWaitingWhenItsQueueGoesIsDestroyedNotLeaked) {
  // The clock is declared outside the inner block because the loop still uses it while being
  // destroyed. The task handle is outside as well, so it can be asked for its state once the queue
  // is gone.
  VirtualClock clock;
  std::weak_ptr<int> watch;
  bool after = false;
  MainActorTask task;
  {
    RunLoop loop(clock);
    ScopedMainQueue scoped(loop);
    task = SleepHolding(&watch, &after);
    loop.RunUntilIdle();
    // The task is now suspended with its locals alive. Leaving the block restores the main queue
    // and then destroys the loop, which cancels the tasks it still holds.
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(after);
  EXPECT_TRUE(task.isFinished());
}

TEST_F(MainActorTaskThreads, WaitForResumesOnMainWithTheFirstValue) {
  // Receives the resume callback from inside the task, which lets the test choose when, and from
  // which thread, the wait is answered.
  std::function<void(std::string)> saved;
  std::optional<std::string> got;
  bool onMain = false;
  MainActorTask task = [](std::function<void(std::string)>* keep, std::optional<std::string>* out,
                          bool* main) -> MainActorTask {
    *out = co_await WaitFor<std::string>(
        [keep](std::function<void(std::string)> resume) { *keep = std::move(resume); });
    *main = IsMainThread();
  }(&saved, &got, &onMain);
  loop_.RunUntilIdle();
  ASSERT_TRUE(saved);
  // Both answers arrive before the loop runs again. The second must not replace the first, and
  // neither may resume the coroutine on this thread, so got is still empty after the join.
  std::thread([&] {
    saved("first");
    saved("second");
  }).join();
  EXPECT_FALSE(got.has_value());
  loop_.RunUntilIdle();
  EXPECT_EQ(got, "first");
  EXPECT_TRUE(onMain);
  EXPECT_TRUE(task.isFinished());
}

// An operation that answers "ended" once its end action has run, from the
// thread that ran it.
struct EndableOperation {
  std::function<void(std::string)> resume;
  // Atomic because the end action may run on the cancelling thread while the test reads the count
  // on its own.
  std::atomic<int> ends{0};
  std::function<void()> Begin(std::function<void(std::string)> r) {
    resume = std::move(r);
    // The returned end action captures this, so the operation must outlive any wait that could
    // still be cancelled. It answers through resume itself, which makes the answer come from
    // whichever thread runs the end action.
    return [this] {
      ++ends;
      resume("ended");
    };
  }
};

MainActorTask WaitEndable(EndableOperation* op, std::optional<std::string>* out) {
  *out = co_await WaitForCancellable<std::string>(
      [op](std::function<void(std::string)> resume) { return op->Begin(std::move(resume)); });
}

TEST_F(MainActorTaskThreads, CancellingAWaitEndsTheOperationWhoseAnswerResumesTheTask) {
  EndableOperation op;
  std::optional<std::string> got;
  MainActorTask task = WaitEndable(&op, &got);
  loop_.RunUntilIdle();
  ASSERT_TRUE(op.resume);
  EXPECT_EQ(op.ends, 0);
  // The end action and its answer both happen on this thread, but the value reaches got only when
  // the loop runs the resumed task.
  std::thread([&] { task.cancel(); }).join();
  loop_.RunUntilIdle();
  EXPECT_EQ(op.ends, 1);
  EXPECT_EQ(got, "ended");
  EXPECT_TRUE(task.isFinished());
}

TEST_F(MainActorTaskTest, AWaitThatAnswersFirstLeavesNoEndBehind) {
  EndableOperation op;
  std::optional<std::string> got;
  MainActorTask task = WaitEndable(&op, &got);
  loop_.RunUntilIdle();
  op.resume("answer");
  loop_.RunUntilIdle();
  // The wait was answered and the task has finished, so this late cancel must not call the end
  // action: ends stays 0.
  task.cancel();
  loop_.RunUntilIdle();
  EXPECT_EQ(got, "answer");
  EXPECT_EQ(op.ends, 0);
}

TEST_F(MainActorTaskTest, AnAlreadyCancelledTaskEndsTheOperationAtOnce) {
  EndableOperation op;
  std::optional<std::string> got;
  // The task cancels itself before it waits, so no later cancel can trigger the end action. Begin
  // still runs, and the action it returns must then be called once, giving ends == 1 and the
  // answer "ended".
  MainActorTask task = [](EndableOperation* o, std::optional<std::string>* out) -> MainActorTask {
    (co_await CurrentTask()).cancel();
    *out = co_await WaitForCancellable<std::string>(
        [o](std::function<void(std::string)> resume) { return o->Begin(std::move(resume)); });
  }(&op, &got);
  loop_.RunUntilIdle();
  EXPECT_EQ(op.ends, 1);
  EXPECT_EQ(got, "ended");
}

MainActorTask WaitHolding(std::weak_ptr<int>* watch, bool* after, std::function<void(int)>* keep) {
  Sentinel sentinel;
  *watch = sentinel.alive;
  // The callback is moved out to the caller, so the caller decides whether the wait can ever be
  // answered.
  co_await WaitFor<int>([keep](std::function<void(int)> resume) { *keep = std::move(resume); });
  *after = true;
}

TEST_F(MainActorTaskTest, WaitWhoseCallbackIsDroppedUncalledGivesTheTaskUp) {
  std::weak_ptr<int> watch;
  bool after = false;
  std::function<void(int)> keep;
  MainActorTask task = WaitHolding(&watch, &after, &keep);
  loop_.RunUntilIdle();
  EXPECT_FALSE(watch.expired());
  // Drops the callback without calling it. Nothing can resume the task any more, so its frame must
  // be destroyed instead of waiting for good.
  keep = nullptr;
  loop_.RunUntilIdle();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(after);
  EXPECT_TRUE(task.isFinished());
}

// A step awaited by a task and not a task of its own. It answers even when its sleep was
// cancelled: 21 comes back as 42 either way.
Async<int> SleepThenAnswer(int answer, SleepOutcome* outcome) {
  *outcome = co_await Sleep(milliseconds(50));
  co_return answer * 2;
}

MainActorTask AwaitChild(int* result, SleepOutcome* outcome) {
  *result = co_await SleepThenAnswer(21, outcome);
}

TEST_F(MainActorTaskTest, AsyncStepRunsInItsTaskAndHandsBackItsValue) {
  int result = 0;
  SleepOutcome outcome{};
  MainActorTask task = AwaitChild(&result, &outcome);
  loop_.RunUntilIdle();
  clock_.Advance(milliseconds(50));
  loop_.RunUntilIdle();
  EXPECT_EQ(result, 42);
  EXPECT_EQ(outcome, SleepOutcome::kElapsed);

  // The step's sleep belongs to the task: cancelling the task ends it.
  MainActorTask second = AwaitChild(&result, &outcome);
  loop_.RunUntilIdle();
  // The first run left outcome at kElapsed, so kCancelled below can only come from this second
  // task.
  second.cancel();
  loop_.RunUntilIdle();
  EXPECT_EQ(outcome, SleepOutcome::kCancelled);
  EXPECT_TRUE(second.isFinished());
}

TEST_F(MainActorTaskTest, LambdaCapturesLiveAsLongAsTheTask) {
  auto held = std::make_shared<std::string>("kept");
  std::string seen;
  // Unlike the bare lambdas above, this one may use captures across a suspension because
  // StartMainActorTask keeps the callable for as long as the task runs.
  MainActorTask task = StartMainActorTask([held, &seen]() -> Async<void> {
    co_await Sleep(milliseconds(10));
    seen = *held;
  });
  std::weak_ptr<std::string> watch = held;
  // Leaves the task's capture as the only owner, so reading the string after the sleep depends on
  // that capture still being alive.
  held.reset();
  loop_.RunUntilIdle();
  clock_.Advance(milliseconds(10));
  loop_.RunUntilIdle();
  EXPECT_EQ(seen, "kept");
  EXPECT_TRUE(watch.expired()) << "the captures go with the finished task";
}

TEST(MainActorGlobalQueueThreads, WorkRunsOffMainAndItsResultComesBackToMain) {
  RunLoop loop;
  ScopedMainQueue scoped(loop);
  WorkerQueue workers("test.global", 2);
  ScopedGlobalQueue scoped_global(workers);
  // The two flags start at the opposite of what is expected, so work or a resumption that never
  // happened fails the test.
  struct Seen {
    bool workOnMain = true;
    bool resumedOnMain = false;
    int value = 0;
  } seen;
  MainActorTask task = [](Seen* out, RunLoop* main) -> MainActorTask {
    out->value = co_await OnGlobalQueue(QualityOfService::kUserInitiated, [out] {
      out->workOnMain = IsMainThread();
      return 7;
    });
    out->resumedOnMain = IsMainThread();
    co_await OnGlobalQueue(QualityOfService::kUtility, [] {});
    // Run returns once the task in progress is done, so the coroutine has reached its end before
    // the checks below.
    main->Quit();
  }(&seen, &loop);
  loop.Run();
  EXPECT_FALSE(seen.workOnMain);
  EXPECT_TRUE(seen.resumedOnMain);
  EXPECT_EQ(seen.value, 7);
  EXPECT_TRUE(task.isFinished());
}

TEST(AssertOnMainDeathTest, StopsTheProcessOffTheMainThread) {
  RunLoop loop;
  ScopedMainQueue scoped(loop);
  AssertOnMain();  // the test's thread owns the loop
  // The thread is created inside the death statement because the statement runs in a child
  // process. The expected text also shows that the label passed in becomes part of the message.
  EXPECT_DEATH(std::thread([] { AssertOnMain("Store::send"); }).join(),
               "Store::send must be called on the main thread");
}

}  // namespace
}  // namespace platform::dispatch
