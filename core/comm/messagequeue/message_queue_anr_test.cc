// The queue's reaction to a handler that outlives its hang limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/comm/anr/anr.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/messagequeue/message_queue_creater.h"
#include "core/comm/messagequeue/message_queue_test_util.h"
#include "core/log/qlogger.h"

namespace MessageQueue {
namespace {

using testing_util::Gate;

// Guards g_log_lines. The installed appender is a plain function with no context argument, so
// captured lines live in globals that the logging threads write and the test thread reads.
std::mutex g_log_mutex;
std::vector<std::string> g_log_lines;

void CaptureAppender(const LogRecordInfo*, const char* log) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_lines.emplace_back(log);
}

// Substring search over everything captured since SetUp, so a match may sit anywhere in a line and
// lines stay searchable after a wait has seen them.
bool LogHas(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  for (const std::string& line : g_log_lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Generous: the watchdog reacts after the limit and reports 5000 ms later.
bool WaitForLog(const std::string& text, int seconds = 60) {
  // One poll per 10 ms makes 100 polls a second: the default 60 gives 6000 polls, and a hit
  // returns at once.
  for (int i = 0; i < seconds * 100; ++i) {
    if (LogHas(text)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class MessageQueueAnrThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(g_log_mutex);
      // The lines are global and would otherwise carry over from the previous test, where a stale
      // match could satisfy LogHas.
      g_log_lines.clear();
    }
    old_appender_ = qlogger_InstallAppender(&CaptureAppender);
    old_level_ = qlogger_GetLevel();
    qlogger_SetLevel(kLevelInfo);
    // After the queue's own reaction (group 5).
    connection_ =
        core::comm::SignalAnr().connect(10, [this](bool, const core::comm::check_content& check) {
          {
            std::lock_guard<std::mutex> lock(mutex_);
            checks_.push_back(check);
          }
          signalled_.Open();
        });
    queue_ = creater_.CreateMessageQueue();
  }

  void TearDown() override {
    // Stopping first joins the queue thread, so handlers that use the fixture's gate have ended
    // before its members go. The log settings come back last, which keeps lines logged while
    // stopping out of the old appender.
    creater_.Stop();
    connection_.disconnect();
    qlogger_SetLevel(old_level_);
    qlogger_InstallAppender(old_appender_);
  }

  size_t SignalCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return checks_.size();
  }

  MessageQueueCreater creater_;
  MessageQueue_t queue_ = 0;
  Gate signalled_;
  std::mutex mutex_;
  std::vector<core::comm::check_content> checks_;
  // Declared after the gate, mutex and vector its slot uses, so it is destroyed, and thus
  // disconnected, before them.
  boost::signals2::scoped_connection connection_;
  qlogger_appender_t old_appender_ = nullptr;
  int old_level_ = kLevelNone;
};

TEST_F(MessageQueueAnrThreads, BlockedHandlerIsReportedAsDeadLock) {
  // The handler holds the queue thread until the report itself is logged, so it outlasts both the
  // 200 ms limit and the later report, then returns and lets WaitMessage finish.
  MessageHandler_t handler = InstallMessageHandler(
      [](const MessagePost_t&, Message&) { WaitForLog("anr dead lock"); }, false, queue_);
  Message message(1, boost::any(), boost::any(), 200);
  MessagePost_t post = PostMessage(handler, message);
  ASSERT_TRUE(WaitMessage(post));
  EXPECT_TRUE(LogHas("[ASSERT(anr dead lock)]timeout:200"));
  EXPECT_TRUE(LogHas("anr check content:110"));
  ASSERT_TRUE(signalled_.WaitFor(1000));
  std::lock_guard<std::mutex> lock(mutex_);
  // One blocked run must give exactly one signal; the lock is needed because the slot fills
  // checks_ from outside the test body.
  ASSERT_EQ(1u, checks_.size());
  EXPECT_EQ(core::comm::kAnrKindMessageHandler, checks_[0].kind);
  EXPECT_EQ(200, checks_[0].timeout);
  EXPECT_EQ("Run", checks_[0].function);
  EXPECT_EQ(805, checks_[0].line);
}

// The handler leaves as soon as the hang is signalled: past the 200 ms limit, but before the
// report is due. That ties the timing to the signal instead of to a guessed sleep.
TEST_F(MessageQueueAnrThreads, SlowHandlerThatReturnsIsAMisjudgement) {
  MessageHandler_t handler = InstallMessageHandler(
      [this](const MessagePost_t&, Message&) { signalled_.Wait(); }, false, queue_);
  Message message(1, boost::any(), boost::any(), 200);
  PostMessage(handler, message);
  // The probe runs as soon as the handler returned, well before the report.
  EXPECT_TRUE(WaitForLog("misjudge anr, timeout:200"));
  EXPECT_FALSE(LogHas("anr dead lock"));
}

TEST_F(MessageQueueAnrThreads, QueueEndedBeforeTheReport) {
  MessageQueue_t queue = queue_;
  MessageHandler_t handler = InstallMessageHandler(
      [this, queue](const MessagePost_t&, Message&) {
        // Waiting for the signal first makes sure the hang was noticed before the queue is told to
        // end.
        signalled_.Wait();
        // The probe never runs: the loop ends at its next round.
        BreakMessageQueueRunloop(queue);
      },
      false, queue_);
  Message message(1, boost::any(), boost::any(), 200);
  MessagePost_t post = PostMessage(handler, message);
  ASSERT_TRUE(WaitMessage(post));
  EXPECT_TRUE(WaitForLog("messagequeue already destroy, handler:("));
  EXPECT_FALSE(LogHas("anr dead lock"));
}

TEST_F(MessageQueueAnrThreads, UnwatchedMessageOpensNoCheck) {
  MessageHandler_t handler = InstallMessageHandler(
      [](const MessagePost_t&, Message&) {
        // 300 ms would exceed the 200 ms limit the other tests use, so the absence of a signal
        // comes from the message's limit of 0, not from a quick handler.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      },
      false, queue_);
  Message message(1, boost::any(), boost::any(), 0);
  ASSERT_TRUE(WaitMessage(PostMessage(handler, message)));
  EXPECT_EQ(0u, SignalCount());
  EXPECT_FALSE(LogHas("anr_timeout:"));
}

}  // namespace
}  // namespace MessageQueue
