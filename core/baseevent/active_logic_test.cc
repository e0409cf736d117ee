/*
 * Exercises the foreground tracker on the real default message queue: its starting state, where
 * and how often its signals fire, the link from the foreground event, and destruction with posts
 * pending. OnForeground only posts when called from a test thread, so the queue is drained before
 * a change is checked. The fixture drops the shared instance after each test, and the next one
 * starts from new state.
 */
#include "core/baseevent/active_logic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/baseevent/baseevent.h"
#include "core/comm/messagequeue/message_queue.h"
#include "tests/support/log_capture.h"

namespace {

// Returns once everything posted to the default queue so far has run.
void DrainDefaultQueue() {
  // An empty task is posted behind the earlier ones; waiting for it means waiting for them too.
  MessageQueue::WaitMessage(MessageQueue::AsyncInvoke(
      [] {}, MessageQueue::QueueAsyncHandler(MessageQueue::DefaultMessageQueue())));
}

class ActiveLogicThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    logic_ = ActiveLogic::Singleton::Instance();
    logic_->SignalForeground.connect([this](bool isforeground) {
      foreground_events_.push_back(isforeground);
      on_default_queue_ = on_default_queue_ && MessageQueue::CurrentThreadMessageQueue() ==
                                                   MessageQueue::DefaultMessageQueue();
    });
    logic_->SignalActive.connect([this](bool) { ++active_events_; });
  }
  void TearDown() override {
    // The fixture's reference goes first, so that Release can drop the last one and run the
    // destructor while the fields its listeners use still exist.
    logic_.reset();
    ActiveLogic::Singleton::Release();
  }

  std::shared_ptr<ActiveLogic> logic_;
  std::vector<bool> foreground_events_;  // written on the default queue only
  std::atomic<bool> on_default_queue_{true};
  int active_events_ = 0;
};

TEST_F(ActiveLogicThreads, StartsActiveInTheBackground) {
  EXPECT_TRUE(logic_->IsActive());
  EXPECT_FALSE(logic_->IsForeground());
  EXPECT_GT(logic_->LastForegroundChangeTime(), 0u);
}

TEST_F(ActiveLogicThreads, ChangesRunOnTheDefaultQueueAndFireOnce) {
  LogCapture log(kLevelInfo);
  uint64_t before = logic_->LastForegroundChangeTime();
  logic_->OnForeground(true);
  DrainDefaultQueue();
  EXPECT_TRUE(logic_->IsForeground());
  EXPECT_GE(logic_->LastForegroundChangeTime(), before);

  logic_->OnForeground(true);  // same flag: logged, nothing fired
  logic_->OnForeground(false);
  DrainDefaultQueue();
  // Three calls give two events, because the repeated true is not a change.
  EXPECT_EQ((std::vector<bool>{true, false}), foreground_events_);
  EXPECT_TRUE(on_default_queue_);
  EXPECT_EQ(1u, log.Count("OnForeground:true, change:true, "));
  EXPECT_EQ(1u, log.Count("OnForeground:true, change:false, "));
  EXPECT_EQ(1u, log.Count("OnForeground:false, change:true, "));
  // Always active: the active flag never changes, its signal never fires.
  EXPECT_TRUE(logic_->IsActive());
  EXPECT_EQ(0, active_events_);
  EXPECT_EQ(0u, log.Count("active change"));
}

TEST_F(ActiveLogicThreads, FollowsTheForegroundEvent) {
  // The event reaches the instance through the load-time connection, which then posts to the
  // default queue, hence the drain.
  core::baseevent::OnForeground(true);  // no route hooks: passed straight on
  DrainDefaultQueue();
  EXPECT_TRUE(logic_->IsForeground());
}

// Posts still pending when the instance goes are dropped, not run on a dead
// object.
TEST(ActiveLogicLifetimeThreads, DestructionCancelsPendingPosts) {
  // This flag keeps a task spinning on the default queue, so the posts made below pile up behind
  // it.
  std::atomic<bool> release{false};
  MessageQueue::AsyncInvoke(
      [&] {
        while (!release) std::this_thread::yield();
      },
      MessageQueue::QueueAsyncHandler(MessageQueue::DefaultMessageQueue()));
  {
    auto logic = std::make_shared<ActiveLogic>();
    int fired = 0;
    logic->SignalForeground.connect([&](bool) { ++fired; });
    // The flag alternates from true, so each of the ten posts would count as a change and fire if
    // it ran.
    for (int i = 0; i < 10; ++i) logic->OnForeground(i % 2 == 0);
    // The only reference is dropped while the queue is still blocked; releasing the queue first
    // could let some posts fire.
    logic.reset();
    release = true;
    EXPECT_EQ(0, fired);
  }
  // The blocking task refers to the local flag, so it must finish before the test returns.
  DrainDefaultQueue();
}

}  // namespace
