#include "core/comm/alarm.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/comm/messagequeue/handler_registrar.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/messagequeue/message_queue_test_util.h"

namespace {

using MessageQueue::testing_util::Gate;
using MessageQueue::testing_util::RecordingQueue;

// Returns once every message now due on |queue| has run.
void DrainQueue(MessageQueue::MessageQueue_t queue) {
  MessageQueue::WaitMessage(
      MessageQueue::AsyncInvoke([] {}, MessageQueue::QueueAsyncHandler(queue)));
}

bool WaitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 6000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct Target {
  void operator()() {
    queue = MessageQueue::CurrentThreadMessageQueue();
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    thread_name = name;
    ++runs;
    fired.Open();
  }
  std::atomic<int> runs{0};
  std::atomic<MessageQueue::MessageQueue_t> queue{0};
  std::string thread_name;
  Gate fired;
};

TEST(AlarmThreads, ZeroDelayRunsOnTheDefaultQueue) {
  Target target;
  Alarm alarm([&] { target(); });
  EXPECT_EQ(Alarm::kInit, alarm.Status());
  EXPECT_EQ(0, alarm.ElapseTime());
  ASSERT_TRUE(alarm.Start(0));
  ASSERT_TRUE(target.fired.WaitFor(60000));
  EXPECT_EQ(MessageQueue::DefaultMessageQueue(), target.queue.load());
  EXPECT_EQ(Alarm::kOnAlarm, alarm.Status());
  EXPECT_FALSE(alarm.IsWaiting());
}

TEST(AlarmThreads, SecondStartWhileWaitingIsRefused) {
  Target target;
  Alarm alarm([&] { target(); });
  ASSERT_TRUE(alarm.Start(600000));
  EXPECT_FALSE(alarm.Start(10));
  EXPECT_EQ(600000, alarm.After());
  EXPECT_TRUE(alarm.Cancel());
  EXPECT_EQ(Alarm::kCancel, alarm.Status());
  EXPECT_TRUE(alarm.Start(10));  // a new start after the cancel
  EXPECT_EQ(10, alarm.After());
  ASSERT_TRUE(target.fired.WaitFor(60000));
}

// The first start's broadcast still comes due (first, being the earlier one)
// and must be ignored: the target runs once, for the second start.
TEST(AlarmThreads, CancelledAndRestartedFiresOnce) {
  Target target;
  Alarm alarm([&] { target(); });
  ASSERT_TRUE(alarm.Start(20));
  ASSERT_TRUE(alarm.Cancel());
  ASSERT_TRUE(alarm.Start(80));
  ASSERT_TRUE(target.fired.WaitFor(60000));
  EXPECT_GE(alarm.ElapseTime(), 80);
  DrainQueue(MessageQueue::DefaultMessageQueue());
  EXPECT_EQ(1, target.runs.load());
}

// A cancelled start leaves no broadcast behind: the earlier, cancelled one
// would come due first, so by the time the second start's broadcast arrives
// the first one would have been seen. That holds only if the cancel came
// before the first one was due, which a loaded machine can miss.
TEST(AlarmThreads, CancelTakesItsBroadcastOffTheDefaultQueue) {
  std::atomic<int> broadcasts{0};
  // Installed before the alarms, so it sees each broadcast before they do.
  MessageQueue::HandlerRegistrar watcher(MessageQueue::InstallMessageHandler(
      [&](const MessageQueue::MessagePost_t&, MessageQueue::Message& message) {
        if (message.title == Alarm::kAlarmTitle) ++broadcasts;
      },
      true, MessageQueue::DefaultMessageQueue()));
  Target cancelled_target, fired_target;
  Alarm cancelled([&] { cancelled_target(); });
  Alarm fired([&] { fired_target(); });
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(cancelled.Start(300));
  ASSERT_TRUE(cancelled.Cancel());
  const bool cancelled_in_time =
      std::chrono::steady_clock::now() - started < std::chrono::milliseconds(300);
  ASSERT_TRUE(fired.Start(400));
  ASSERT_TRUE(fired_target.fired.WaitFor(60000));
  watcher.CancelAndWait();
  if (!cancelled_in_time) GTEST_SKIP() << "the cancel came after the first start was due";
  EXPECT_EQ(1, broadcasts.load());
  EXPECT_EQ(0, cancelled_target.runs.load());
}

TEST(AlarmThreads, RunsOnTheGivenQueue) {
  RecordingQueue q;
  Target target;
  Alarm alarm([&] { target(); }, q.queue());
  ASSERT_TRUE(alarm.Start(0));
  ASSERT_TRUE(target.fired.WaitFor(60000));
  EXPECT_EQ(q.queue(), target.queue.load());
}

TEST(AlarmThreads, RunsOnItsOwnThread) {
  Target target;
  Alarm alarm([&] { target(); }, true);
  ASSERT_TRUE(alarm.Start(0));
  ASSERT_TRUE(target.fired.WaitFor(60000));
  EXPECT_EQ(0u, target.queue.load());
  EXPECT_EQ("alarm", target.thread_name);
}

// Fired, but the callback queue is busy: cancelling drops the target run.
TEST(AlarmThreads, CancelAfterFiringBeforeTheTargetRan) {
  RecordingQueue q;
  Target target;
  Alarm alarm([&] { target(); }, q.queue());
  q.Block();
  ASSERT_TRUE(alarm.Start(0));
  // The broadcast has come due on the default queue and re-posted the firing
  // to the blocked callback queue; hold the queue again right behind it.
  DrainQueue(MessageQueue::DefaultMessageQueue());
  Gate second_block, entered;
  MessageQueue::AsyncInvoke(
      [&] {
        entered.Open();
        second_block.Wait();
      },
      MessageQueue::QueueAsyncHandler(q.queue()));
  q.Release();
  entered.Wait();
  EXPECT_EQ(Alarm::kOnAlarm, alarm.Status());
  EXPECT_TRUE(alarm.Cancel());
  EXPECT_EQ(Alarm::kOnAlarm, alarm.Status());
  second_block.Open();
  q.Drain();
  DrainQueue(q.queue());
  EXPECT_EQ(0, target.runs.load());
}

TEST(AlarmThreads, ElapseTimeGrowsWhileWaitingAndStopsWhenFired) {
  Target target;
  Alarm alarm([&] { target(); });
  ASSERT_TRUE(alarm.Start(600000));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_GE(alarm.ElapseTime(), 30);
  alarm.Cancel();
  ASSERT_TRUE(alarm.Start(10));
  ASSERT_TRUE(target.fired.WaitFor(60000));
  int64_t fired_after = alarm.ElapseTime();
  EXPECT_GE(fired_after, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(fired_after, alarm.ElapseTime());
}

TEST(AlarmThreads, DestroyedAlarmNeverRuns) {
  std::atomic<int> runs{0};
  {
    Alarm alarm([&] { ++runs; });
    ASSERT_TRUE(alarm.Start(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  DrainQueue(MessageQueue::DefaultMessageQueue());
  EXPECT_EQ(0, runs.load());
}

TEST(AlarmThreads, ManyAlarmsStartCancelAndFireConcurrently) {
  constexpr int kThreads = 4;
  constexpr int kAlarms = 20;
  std::atomic<int> runs{0};
  std::atomic<int> expected{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::unique_ptr<Alarm>> alarms;
      for (int i = 0; i < kAlarms; ++i) {
        alarms.push_back(std::make_unique<Alarm>([&] { ++runs; }, (i + t) % 3 == 0));
        alarms.back()->Start(i % 5);
        if (i % 4 == 0) alarms.back()->Cancel();
      }
      for (auto& alarm : alarms) {
        WaitUntil([&] { return alarm->Status() != Alarm::kStart; });
      }
      // Destroyed while targets may still be on their way.
      for (auto& alarm : alarms) {
        if (alarm->Status() == Alarm::kOnAlarm) ++expected;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_LE(runs.load(), expected.load());
}

}  // namespace
