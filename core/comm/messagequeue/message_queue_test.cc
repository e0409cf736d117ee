#include "core/comm/messagequeue/message_queue.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/comm/messagequeue/async_result.h"
#include "core/comm/messagequeue/handler_registrar.h"
#include "core/comm/messagequeue/message_queue_creater.h"
#include "core/comm/messagequeue/message_queue_test_util.h"
#include "core/comm/time_utils.h"

namespace MessageQueue {
namespace {

using testing_util::Gate;
using testing_util::RecordingQueue;

struct OrderCase {
  const char* name;
  std::vector<std::pair<MessageTitle_t, MessageTiming>> posts;
  int sleep_ms;  // while the queue is blocked, so that delayed posts come due
  std::vector<std::string> expected;
};

TEST(MessageQueueOrderThreads, DueMessagesRunInPostingOrder) {
  const std::vector<OrderCase> cases = {
      {"two immediate posts", {{10, MessageTiming()}, {11, MessageTiming()}}, 0, {"10", "11"}},
      {"due delayed post before a later immediate one",
       {{10, MessageTiming(10)}, {11, MessageTiming()}},
       50,
       {"10", "11"}},
      {"posting order wins over due time",
       {{10, MessageTiming(30)}, {11, MessageTiming(5)}},
       80,
       {"10", "11"}},
      {"equal due times", {{10, MessageTiming(20)}, {11, MessageTiming(20)}}, 60, {"10", "11"}},
      {"a message not yet due waits",
       {{10, MessageTiming()}, {11, MessageTiming(600000)}, {12, MessageTiming()}},
       0,
       {"10", "12"}},
      {"a due periodic message runs in its place",
       {{10, MessageTiming()}, {11, MessageTiming(0, 600000)}, {12, MessageTiming()}},
       0,
       {"10", "11", "12"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingQueue q;
    q.Block();
    for (const auto& [title, timing] : c.posts) {
      ASSERT_NE(NullPost, PostMessage(q.handler(), Message(title), timing));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.sleep_ms));
    q.Release();
    q.Drain();
    EXPECT_EQ(c.expected, q.Seen());
  }
}

// A periodic message stays in the pending list, so when it is due again it goes
// before a message posted after it.
TEST(MessageQueueOrderThreads, PeriodicMessageKeepsItsPlace) {
  RecordingQueue q;
  std::vector<std::string> order;
  MessageHandler_t later = InstallMessageHandler(
      [&](const MessagePost_t&, Message&) { order.push_back("later"); }, false, q.queue());
  MessagePost_t periodic;
  int runs = 0;
  MessageHandler_t ticker = InstallMessageHandler(
      [&](const MessagePost_t& id, Message&) {
        order.push_back("tick");
        if (++runs == 1) {
          PostMessage(later, Message(2));
          // Longer than the period: the tick is due again at the next round.
          std::this_thread::sleep_for(std::chrono::milliseconds(60));
        } else {
          CancelMessage(id);
        }
      },
      false, q.queue());
  periodic = PostMessage(ticker, Message(1), MessageTiming(0, 20));
  ASSERT_NE(NullPost, periodic);
  ASSERT_TRUE(WaitMessage(periodic));  // ends when the second tick cancels it
  q.Drain();
  EXPECT_EQ((std::vector<std::string>{"tick", "tick", "later"}), order);
}

// The next period counts from the start of the last run; missed periods are
// not made up.
TEST(MessageQueueOrderThreads, SlowPeriodicRunIsNotMadeUp) {
  RecordingQueue q;
  std::vector<uint64_t> starts;
  MessageHandler_t ticker = InstallMessageHandler(
      [&](const MessagePost_t& id, Message&) {
        starts.push_back(GetTickCountMs());
        if (starts.size() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (starts.size() == 3) CancelMessage(id);
      },
      false, q.queue());
  uint64_t posted_at = GetTickCountMs();
  MessagePost_t periodic = PostMessage(ticker, Message(1), MessageTiming(30, 50));
  ASSERT_TRUE(WaitMessage(periodic));
  ASSERT_EQ(3u, starts.size());
  EXPECT_GE(starts[0] - posted_at, 30u);
  EXPECT_GE(starts[1] - starts[0], 250u);
  // A made-up period would follow at once; the handler reads the clock a little
  // after the loop took the message, hence the slack.
  EXPECT_GE(starts[2] - starts[1], 40u);
}

// The loop sleeps until its first pending post comes due; a delayed post made
// while it sleeps must run on its own time, whether it is due before or after
// the one the loop waits for.
TEST(MessageQueueOrderThreads, DelayedPostMadeWhileTheLoopSleepsRunsOnTime) {
  struct Case {
    const char* name;
    int64_t waited_for_ms;  // posted first; the loop sleeps until it is due
    int64_t later_post_ms;
    std::vector<std::string> expected;  // what has run once the later post ran
  };
  const std::vector<Case> cases = {
      {"due before the wait ends", 600000, 30, {"11"}},
      {"due after the wait ends", 30, 60, {"10", "11"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingQueue q;
    std::mutex mutex;
    std::vector<std::string> seen;
    Gate later_ran;
    MessageHandler_t handler = InstallMessageHandler(
        [&](const MessagePost_t&, Message& message) {
          std::lock_guard<std::mutex> lock(mutex);
          seen.push_back(std::to_string(message.title));
          if (message.title == 11) later_ran.Open();
        },
        false, q.queue());
    ASSERT_NE(NullPost, PostMessage(handler, Message(10), MessageTiming(c.waited_for_ms)));
    q.Drain();  // the loop has nothing due now and goes to sleep
    ASSERT_NE(NullPost, PostMessage(handler, Message(11), MessageTiming(c.later_post_ms)));
    // Far below the 600 s wait, far above any scheduling delay.
    ASSERT_TRUE(later_ran.WaitFor(60000));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(c.expected, seen);
  }
}

struct KeepCase {
  const char* name;
  bool faster;   // FasterMessage, else SingletonMessage
  bool replace;  // SingletonMessage only
  MessageTiming old_timing;
  MessageTiming new_timing;
  MessageTitle_t new_title;
  bool same_post_id;                  // the second call returns the first post id
  std::vector<std::string> expected;  // what runs once the queue is free
};

TEST(MessageQueueUniqueThreads, SingletonAndFasterKeepOrReplace) {
  const std::vector<KeepCase> cases = {
      {"singleton replace", false, true, MessageTiming(), MessageTiming(), 7, true, {"7new"}},
      {"singleton keep", false, false, MessageTiming(), MessageTiming(), 7, true, {"7old"}},
      {"singleton other title",
       false,
       true,
       MessageTiming(),
       MessageTiming(),
       8,
       false,
       {"7old", "8new"}},
      {"faster keeps the sooner old one",
       true,
       false,
       MessageTiming(50),
       MessageTiming(200000),
       7,
       true,
       {"7old"}},
      {"faster takes the sooner new one",
       true,
       false,
       MessageTiming(200000),
       MessageTiming(),
       7,
       true,
       {"7new"}},
      {"faster on a tie takes the new one",
       true,
       false,
       MessageTiming(),
       MessageTiming(),
       7,
       true,
       {"7new"}},
      {"faster other title",
       true,
       false,
       MessageTiming(),
       MessageTiming(),
       8,
       false,
       {"7old", "8new"}},
  };
  for (const KeepCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingQueue q;
    q.Block();
    MessagePost_t first = PostMessage(q.handler(), Message(7, std::string("old")), c.old_timing);
    Message second(c.new_title, std::string("new"));
    MessagePost_t again = c.faster ? FasterMessage(q.handler(), second, c.new_timing)
                                   : SingletonMessage(c.replace, q.handler(), second, c.new_timing);
    ASSERT_NE(NullPost, again);
    EXPECT_EQ(c.same_post_id, first == again);
    std::this_thread::sleep_for(std::chrono::milliseconds(
        c.old_timing.after > 0 && c.old_timing.after < 1000 ? c.old_timing.after + 50 : 0));
    q.Release();
    q.Drain();
    EXPECT_EQ(c.expected, q.Seen());
  }
}

TEST(MessageQueueCancelThreads, CancelledPostNeverRuns) {
  RecordingQueue q;
  q.Block();
  MessagePost_t a = PostMessage(q.handler(), Message(10));
  MessagePost_t b = PostMessage(q.handler(), Message(11));
  MessagePost_t c = PostMessage(q.handler(), Message(12, std::string("x")));
  EXPECT_TRUE(CancelMessage(a));
  EXPECT_FALSE(CancelMessage(a));  // no longer pending
  CancelMessage(q.handler(), 12);
  q.Release();
  q.Drain();
  EXPECT_EQ((std::vector<std::string>{"11"}), q.Seen());
  EXPECT_TRUE(WaitMessage(b));  // already ran
  EXPECT_TRUE(WaitMessage(c));  // cancelled
}

TEST(MessageQueueCancelThreads, CancelByHandlerDropsOnlyItsMessages) {
  RecordingQueue q;
  std::atomic<int> other_runs{0};
  MessageHandler_t other = InstallMessageHandler(
      [&](const MessagePost_t&, Message&) { ++other_runs; }, false, q.queue());
  q.Block();
  PostMessage(q.handler(), Message(10));
  PostMessage(other, Message(10));
  PostMessage(q.handler(), Message(11), MessageTiming(0, 10));
  CancelMessage(q.handler());
  q.Release();
  q.Drain();
  EXPECT_TRUE(q.Seen().empty());
  EXPECT_EQ(1, other_runs.load());
}

TEST(MessageQueueThreads, CancelOfRunningOneShotReturnsFalseAndRunCompletes) {
  RecordingQueue q;
  Gate entered, release;
  std::atomic<bool> completed{false};
  MessageHandler_t slow = InstallMessageHandler(
      [&](const MessagePost_t&, Message&) {
        entered.Open();
        release.Wait();
        completed = true;
      },
      false, q.queue());
  MessagePost_t post = PostMessage(slow, Message(5));
  entered.Wait();
  EXPECT_FALSE(CancelMessage(post));
  release.Open();
  EXPECT_TRUE(WaitMessage(post));
  EXPECT_TRUE(completed.load());
}

// Cancelling a periodic message from another thread while its handler runs must
// leave the message the handler is reading intact.
TEST(MessageQueueThreads, CancelOfRunningPeriodicKeepsItsMessageAlive) {
  RecordingQueue q;
  Gate entered, release;
  std::string read_back;
  MessageHandler_t slow = InstallMessageHandler(
      [&](const MessagePost_t&, Message& message) {
        entered.Open();
        release.Wait();
        read_back = *boost::any_cast<std::string>(&message.body1);
      },
      false, q.queue());
  MessagePost_t post =
      PostMessage(slow, Message(5, std::string(100, 'p')), MessageTiming(0, 600000));
  entered.Wait();
  std::thread canceller([&] { EXPECT_TRUE(CancelMessage(post)); });
  canceller.join();
  release.Open();
  EXPECT_TRUE(WaitMessage(post));  // waits for the run that is still going
  q.Drain();
  EXPECT_EQ(std::string(100, 'p'), read_back);
}

TEST(MessageQueueWaitThreads, NestedWaitOnOwnThreadRunsTheAwaitedPost) {
  RecordingQueue q;
  std::vector<std::string> order;
  bool waited = false, own_running = true;
  MessageHandler_t inner = InstallMessageHandler(
      [&](const MessagePost_t&, Message&) { order.push_back("inner"); }, false, q.queue());
  MessageHandler_t outer = InstallMessageHandler(
      [&](const MessagePost_t& self, Message&) {
        order.push_back("outer begin");
        MessagePost_t post = PostMessage(inner, Message(2));
        waited = WaitMessage(post);
        own_running = WaitMessage(self);
        order.push_back("outer end");
      },
      false, q.queue());
  MessagePost_t post = PostMessage(outer, Message(1));
  ASSERT_TRUE(WaitMessage(post));
  EXPECT_TRUE(waited);
  EXPECT_FALSE(own_running);  // the caller's own post is running
  EXPECT_EQ((std::vector<std::string>{"outer begin", "inner", "outer end"}), order);
}

TEST(MessageQueueThreads, WaitFromAnotherThreadReturnsAfterTheRun) {
  RecordingQueue q;
  Gate entered, release;
  std::atomic<bool> completed{false};
  MessageHandler_t slow = InstallMessageHandler(
      [&](const MessagePost_t&, Message&) {
        entered.Open();
        release.Wait();
        completed = true;
      },
      false, q.queue());
  q.Block();
  MessagePost_t pending = PostMessage(slow, Message(5));
  std::atomic<bool> pending_done{false};
  std::thread waiter([&] {
    EXPECT_TRUE(WaitMessage(pending));
    EXPECT_TRUE(completed.load());
    pending_done = true;
  });
  q.Release();
  entered.Wait();  // now the awaited post is running, not pending
  std::thread running_waiter([&] {
    EXPECT_TRUE(WaitMessage(pending));
    EXPECT_TRUE(completed.load());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(pending_done.load());
  release.Open();
  waiter.join();
  running_waiter.join();
}

TEST(MessageQueueBroadcastThreads, ReachesOnlyHandlersThatAcceptBroadcasts) {
  RecordingQueue q;
  std::vector<int> reached;
  for (int i = 0; i < 3; ++i) {
    InstallMessageHandler([&reached, i](const MessagePost_t&, Message&) { reached.push_back(i); },
                          i != 1, q.queue());
  }
  MessagePost_t post = BroadcastMessage(q.queue(), Message(3));
  ASSERT_NE(NullPost, post);
  EXPECT_EQ(0u, post.reg.seq);
  ASSERT_TRUE(WaitMessage(post));
  EXPECT_EQ((std::vector<int>{0, 2}), reached);
  EXPECT_TRUE(q.Seen().empty());
}

TEST(MessageQueueThreads, CancelAndWaitReturnsAfterTheRunningCall) {
  RecordingQueue q;
  Gate entered, release;
  std::atomic<bool> call_ended{false};
  std::atomic<int> calls{0};
  auto registrar = std::make_unique<HandlerRegistrar>(InstallMessageHandler(
      [&](const MessagePost_t&, Message&) {
        ++calls;
        entered.Open();
        release.Wait();
        call_ended = true;
      },
      false, q.queue()));
  PostMessage(registrar->Get(), Message(1));
  MessagePost_t second = PostMessage(registrar->Get(), Message(2));
  entered.Wait();
  std::atomic<bool> returned{false};
  bool ended_when_returned = false;
  std::thread canceller([&] {
    registrar->CancelAndWait();
    ended_when_returned = call_ended.load();
    returned = true;
  });
  // The queue is held by the first call, so this returns only once the
  // canceller has dropped the second message (at once, with false, when the
  // canceller got there first).
  WaitMessage(second);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load());
  release.Open();
  canceller.join();
  EXPECT_TRUE(ended_when_returned);
  PostMessage(registrar->Get(), Message(3));  // uninstalled: never delivered
  q.Drain();
  EXPECT_EQ(1, calls.load());
}

TEST(MessageQueueLifecycleThreads, EndedQueueBehavesAsNeverExisted) {
  auto q = std::make_unique<RecordingQueue>();
  MessageQueue_t id = q->queue();
  MessageHandler_t handler = q->handler();
  q.reset();
  EXPECT_EQ(0u, QueueExists(id));
  EXPECT_EQ(NullPost, PostMessage(handler, Message(1)));
  EXPECT_EQ(NullPost, SingletonMessage(true, handler, Message(1)));
  EXPECT_EQ(NullPost, FasterMessage(handler, Message(1)));
  EXPECT_EQ(NullPost, AsyncInvoke([] {}, QueueAsyncHandler(id)));
  EXPECT_EQ(NullHandler, QueueAsyncHandler(id));
  EXPECT_EQ(NullHandler, InstallMessageHandler([](const MessagePost_t&, Message&) {}, false, id));
  EXPECT_FALSE(WaitMessage(MessagePost_t(handler, 12345)));
}

TEST(MessageQueueThreads, EndingTheQueueWakesWaitersOfPendingPosts) {
  auto q = std::make_unique<RecordingQueue>();
  MessagePost_t never = PostMessage(q->handler(), Message(1), MessageTiming(600000));
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    WaitMessage(never);
    woke = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke.load());
  q.reset();
  waiter.join();
  EXPECT_TRUE(woke.load());
}

TEST(MessageQueueLifecycleThreads, CreaterKeepsItsQueueUntilStopped) {
  MessageQueueCreater creater;
  EXPECT_EQ(0u, creater.GetMessageQueue());
  MessageQueue_t id = creater.CreateMessageQueue();
  ASSERT_NE(0u, id);
  EXPECT_EQ(id, creater.CreateMessageQueue());
  EXPECT_EQ(id, QueueExists(id));
  EXPECT_NE(NullHandler, QueueAsyncHandler(id));
  creater.Stop();
  EXPECT_EQ(0u, creater.GetMessageQueue());
  EXPECT_EQ(0u, QueueExists(id));
  MessageQueue_t again = creater.CreateMessageQueue();
  ASSERT_NE(0u, again);
  EXPECT_EQ(again, QueueExists(again));
}

// A component that owns its queue may end it from one of the queue's own
// messages: the loop ends after that message and nothing joins itself.
TEST(MessageQueueLifecycleThreads, QueueStoppedAndDestroyedFromItsOwnThread) {
  auto* creater = new MessageQueueCreater(true, "own-stop");
  MessageQueue_t id = creater->GetMessageQueue();
  std::atomic<int> later_runs{0};
  MessageHandler_t handler =
      InstallMessageHandler([&](const MessagePost_t&, Message&) { ++later_runs; }, false, id);
  int stop_result = -1;
  MessagePost_t post = AsyncInvoke(
      [&] {
        stop_result = StopMessageQueueThread(id);
        delete creater;
      },
      QueueAsyncHandler(id));
  PostMessage(handler, Message(1));
  // The queue may already be gone by the time the wait begins, and a wait on
  // a vanished queue answers false: the queue's own end is what is checked.
  WaitMessage(post);
  for (int i = 0; i < 6000 && QueueExists(id) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(0u, QueueExists(id));
  EXPECT_EQ(EDEADLK, stop_result);
  EXPECT_EQ(0, later_runs.load());
}

// An owner destroyed on its queue's thread cannot join that thread; made with
// outside join, the thread is left for whoever holds the id, never detached.
TEST(MessageQueueLifecycleThreads, OutsideJoinLeavesAThreadStoppedOnItselfToTheIdsHolder) {
  auto* creater = new MessageQueueCreater(true, "own-join", true);
  MessageQueue_t id = creater->GetMessageQueue();
  ASSERT_NE(0u, id);
  AsyncInvoke(
      [&] {
        StopMessageQueueThread(id);
        delete creater;
      },
      QueueAsyncHandler(id));
  EXPECT_EQ(0, Thread::join(static_cast<thread_tid>(id)));
  EXPECT_EQ(0u, QueueExists(id));

  // Stopped from another thread, it is joined as usual.
  MessageQueueCreater other(true, "other-join", true);
  MessageQueue_t other_id = other.GetMessageQueue();
  ASSERT_NE(0u, other_id);
  other.Stop();
  EXPECT_EQ(0u, QueueExists(other_id));
}

TEST(MessageQueueLifecycleThreads, EmptyHandlerIsRefused) {
  RecordingQueue q;
  EXPECT_EQ(NullHandler, InstallMessageHandler(MessageHandler(), false, q.queue()));
}

TEST(MessageQueueAsyncThreads, InvokeRunsOnTheQueueThread) {
  RecordingQueue q;
  MessageQueue_t ran_on = 0;
  MessagePost_t post =
      AsyncInvoke([&] { ran_on = CurrentThreadMessageQueue(); }, QueueAsyncHandler(q.queue()));
  ASSERT_NE(NullPost, post);
  ASSERT_TRUE(WaitMessage(post));
  EXPECT_EQ(q.queue(), ran_on);
  EXPECT_EQ(0u, CurrentThreadMessageQueue());
}

TEST(MessageQueueAsyncThreads, ResultIsReadAfterWait) {
  RecordingQueue q;
  bool completion_ok = false;
  AsyncResult<int> result([] { return 42; },
                          [&](const int& v, bool ok) { completion_ok = ok && v == 42; });
  MessagePost_t post = AsyncInvoke(result, QueueAsyncHandler(q.queue()));
  ASSERT_TRUE(WaitMessage(post));
  EXPECT_TRUE(result.IsValid());
  EXPECT_EQ(42, result.Result());
  EXPECT_TRUE(completion_ok);
}

TEST(MessageQueueAsyncThreads, DroppedResultTellsItsCompletion) {
  RecordingQueue q;
  std::vector<bool> calls;
  {
    AsyncResult<bool> result([] { return true; },
                             [&](const bool&, bool ok) { calls.push_back(ok); });
    q.Block();
    MessagePost_t post = AsyncInvoke(result, QueueAsyncHandler(q.queue()));
    EXPECT_TRUE(CancelMessage(post));
    q.Release();
  }
  q.Drain();
  EXPECT_EQ((std::vector<bool>{false}), calls);
}

TEST(MessageQueueDefaultThreads, DefaultQueueRunsAndKeepsItsId) {
  MessageQueue_t id = DefaultMessageQueue();
  ASSERT_NE(0u, id);
  EXPECT_EQ(id, DefaultMessageQueue());
  EXPECT_EQ(id, QueueExists(id));
  MessageQueue_t ran_on = 0;
  MessagePost_t post =
      AsyncInvoke([&] { ran_on = CurrentThreadMessageQueue(); }, QueueAsyncHandler(id));
  ASSERT_TRUE(WaitMessage(post));
  EXPECT_EQ(id, ran_on);
}

TEST(MessageQueueThreads, ManyProducersAllMessagesRunOnce) {
  RecordingQueue q;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::atomic<int> runs{0};
  std::vector<int> last(kThreads, -1);
  bool in_order = true;
  MessageHandler_t counter = InstallMessageHandler(
      [&](const MessagePost_t&, Message& message) {
        int producer = static_cast<int>(message.title / kPerThread);
        int n = static_cast<int>(message.title % kPerThread);
        if (n <= last[producer]) in_order = false;
        last[producer] = n;
        ++runs;
      },
      false, q.queue());
  std::vector<std::thread> producers;
  std::atomic<int> cancelled{0};
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        MessagePost_t post = PostMessage(counter, Message(t * kPerThread + i));
        if (i % 7 == 0 && CancelMessage(post)) ++cancelled;
      }
    });
  }
  for (auto& p : producers) p.join();
  q.Drain();
  EXPECT_EQ(kThreads * kPerThread, runs.load() + cancelled.load());
  EXPECT_TRUE(in_order);
}

// The run loop hands the records of finished messages to later posts: a
// record must let go of its bodies after the run and carry nothing of its old
// post (id, waiters) into the new one.
TEST(MessageQueueThreads, ReusedRecordsDropTheirBodiesAndOldIds) {
  RecordingQueue q;
  std::vector<std::weak_ptr<int>> bodies;
  std::vector<MessagePost_t> old_posts;
  for (int i = 0; i < 20; ++i) {
    auto body = std::make_shared<int>(i);
    bodies.push_back(body);
    MessagePost_t post = PostMessage(q.handler(), Message(i, body));
    body.reset();
    ASSERT_TRUE(WaitMessage(post));
    old_posts.push_back(post);
  }
  q.Drain();
  for (const auto& body : bodies) EXPECT_TRUE(body.expired());

  q.Block();
  MessagePost_t fresh = PostMessage(q.handler(), Message(100));
  for (const MessagePost_t& old : old_posts) EXPECT_FALSE(CancelMessage(old));
  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    EXPECT_TRUE(WaitMessage(fresh));
    waited = true;
  });
  q.Release();
  waiter.join();
  q.Drain();
  EXPECT_TRUE(waited.load());
  std::vector<std::string> seen = q.Seen();
  EXPECT_EQ(1, std::count(seen.begin(), seen.end(), "100"));
}

// Posts pushed while the queue ends either run once or are dropped; those
// refused with NullPost never run; every body is let go by the time the
// queue's thread has ended, while the posters still run.
TEST(MessageQueueLifecycleThreads, PostsRacingTheEndRunOnceOrReleaseTheirBodies) {
  constexpr int kPosters = 3;
  constexpr int kMaxPerPoster = 200000;
  auto creater = std::make_unique<MessageQueueCreater>(true);
  std::mutex mutex;
  std::vector<int> runs(kPosters * kMaxPerPoster, 0);
  std::atomic<int> total{0};
  MessageHandler_t handler = InstallMessageHandler(
      [&](const MessagePost_t&, Message& message) {
        std::lock_guard<std::mutex> lock(mutex);
        ++runs[message.title];
        ++total;
      },
      false, creater->GetMessageQueue());
  std::vector<std::vector<std::weak_ptr<int>>> bodies(kPosters);
  std::vector<std::vector<bool>> refused(kPosters, std::vector<bool>(kMaxPerPoster, false));
  std::vector<int> posted(kPosters, 0);
  std::atomic<int> finished{0};
  Gate leave;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kMaxPerPoster; ++i) {
        auto body = std::make_shared<int>(i);
        bodies[p].push_back(body);
        posted[p] = i + 1;
        if (PostMessage(handler, Message(p * kMaxPerPoster + i, body)) == NullPost) {
          refused[p][i] = true;
          break;
        }
      }
      ++finished;
      leave.Wait();  // the thread's cached queue record stays until then
    });
  }
  while (total.load() < 1000) std::this_thread::yield();
  creater->Stop();
  while (finished.load() < kPosters) std::this_thread::yield();

  for (int p = 0; p < kPosters; ++p) {
    SCOPED_TRACE(p);
    for (int i = 0; i < posted[p]; ++i) {
      int ran = runs[p * kMaxPerPoster + i];
      EXPECT_LE(ran, refused[p][i] ? 0 : 1) << i;
      EXPECT_TRUE(bodies[p][i].expired()) << i;
    }
  }
  leave.Open();
  for (auto& t : posters) t.join();
}

// Each post lands while the loop is on its way to sleep after the previous
// run; none may be left waiting for the loop's next time-out.
TEST(MessageQueueThreads, EveryPostWakesASleepingLoop) {
  RecordingQueue q;
  std::mutex mutex;
  std::condition_variable ran_cv;
  int ran = 0;
  MessageHandler_t handler = InstallMessageHandler(
      [&](const MessagePost_t&, Message&) {
        std::lock_guard<std::mutex> lock(mutex);
        ++ran;
        ran_cv.notify_all();
      },
      false, q.queue());
  for (int i = 1; i <= 3000; ++i) {
    ASSERT_NE(NullPost, PostMessage(handler, Message(1)));
    std::unique_lock<std::mutex> lock(mutex);
    // Far beyond any run; the loop's own time-out is 10 minutes.
    ASSERT_TRUE(ran_cv.wait_for(lock, std::chrono::seconds(60), [&] { return ran == i; })) << i;
  }
}

}  // namespace
}  // namespace MessageQueue
