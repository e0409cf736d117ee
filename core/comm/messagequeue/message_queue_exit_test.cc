// A queue thread that is still running handlers while the process exits: each
// handler opens and closes a hang check, so whatever those calls reach must
// outlive the static destructors that run meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "core/comm/alarm.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/messagequeue/message_queue_creater.h"

namespace MessageQueue {
namespace {

std::atomic<int> g_runs{0};

void RepostForever(MessageHandler_t handler) {
  g_runs.fetch_add(1, std::memory_order_relaxed);
  Message message(1, boost::any(), boost::any(), 10000);
  PostMessage(handler, message);
}

[[noreturn]] void ExitWhileTheQueueRuns() {
  // Never stopped or freed: its thread is meant to run through the exit.
  auto* creater = new MessageQueueCreater();
  MessageQueue_t queue = creater->CreateMessageQueue();
  auto* handler = new MessageHandler_t();
  *handler = InstallMessageHandler(
      [handler](const MessagePost_t&, Message&) { RepostForever(*handler); }, false, queue);
  RepostForever(*handler);
  while (g_runs.load(std::memory_order_relaxed) < 2000) {
  }
  std::exit(0);
}

// A handler that never returns: it starts and takes back one alarm after
// another, so it keeps reaching the default queue while the process exits.
void AlarmsForever() {
  for (;;) {
    Alarm alarm([] {});
    alarm.Start(60000);
    alarm.Cancel();
    g_runs.fetch_add(1, std::memory_order_relaxed);
  }
}

[[noreturn]] void ExitWhileAQueueStartsAlarms() {
  auto* creater = new MessageQueueCreater();
  MessageQueue_t queue = creater->CreateMessageQueue();
  auto* handler = new MessageHandler_t();
  *handler =
      InstallMessageHandler([](const MessagePost_t&, Message&) { AlarmsForever(); }, false, queue);
  PostMessage(*handler, Message(1, boost::any(), boost::any(), 10000));
  while (g_runs.load(std::memory_order_relaxed) < 200) {
  }
  std::exit(0);
}

TEST(MessageQueueExitThreads, HandlersStillRunningDuringExitReachLiveState) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Several exits: the handlers must be caught inside the destructors' window.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EXIT(ExitWhileTheQueueRuns(), ::testing::ExitedWithCode(0), "") << "exit " << i;
  }
}

TEST(MessageQueueExitThreads, AlarmsStartedByARunningHandlerDuringExitReachALiveDefaultQueue) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EXIT(ExitWhileAQueueStartsAlarms(), ::testing::ExitedWithCode(0), "") << "exit " << i;
  }
}

}  // namespace
}  // namespace MessageQueue
