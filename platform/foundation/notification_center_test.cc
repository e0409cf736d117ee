/*
 * Checks the center's delivery rules through blocks that write into captured locals: the order of
 * calls, the thread they run on and what removal stops. A RunLoop serves as the queue, and its
 * work waits until the test calls RunUntilIdle, so a queued delivery can be examined before it
 * begins. Tokens are kept where a test removes an observer; dropping them elsewhere leaves the
 * observers in place.
 */
#include "platform/foundation/notification_center.h"

#include <any>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dispatch/run_loop.h"

namespace platform::foundation {
namespace {

TEST(NotificationCenterTest, PostReachesObserversOfItsNameInOrderWithObjectAndUserInfo) {
  NotificationCenter center;
  std::vector<std::string> calls;
  center.AddObserver("kUserInfoUpdated", nullptr, [&](const Notification& n) {
    calls.push_back("first:" + std::any_cast<std::string>(n.object) + ":" +
                    std::any_cast<std::string>(n.userInfo.at("userId")));
  });
  // Its entry lands between the two named ones: observing every name gives no place ahead of or
  // behind the add order.
  center.AddObserver("", nullptr, [&](const Notification& n) { calls.push_back("all:" + n.name); });
  center.AddObserver("kGroupInfoUpdated", nullptr,
                     [&](const Notification&) { calls.push_back("other"); });
  center.AddObserver("kUserInfoUpdated", nullptr,
                     [&](const Notification&) { calls.push_back("second"); });

  center.Post("kUserInfoUpdated", std::string("u1"), {{"userId", std::string("u1")}});
  EXPECT_EQ(calls, (std::vector<std::string>{"first:u1:u1", "all:kUserInfoUpdated", "second"}));
}

TEST(NotificationCenterThreads, DeliveryIsOnThePostingThreadUnlessAQueueIsGiven) {
  NotificationCenter center;
  dispatch::RunLoop main;
  std::thread::id direct, queued;
  center.AddObserver("n", nullptr,
                     [&](const Notification&) { direct = std::this_thread::get_id(); });
  center.AddObserver("n", &main, [&](const Notification&) { queued = std::this_thread::get_id(); });

  std::thread poster([&] { center.Post("n"); });
  const std::thread::id poster_id = poster.get_id();
  poster.join();
  EXPECT_EQ(direct, poster_id);
  // A default-made id belongs to no thread, so equality means the block has not run yet.
  EXPECT_EQ(queued, std::thread::id());  // waits for the queue
  // One task, not two: the observer without a queue never enters the loop.
  EXPECT_EQ(main.RunUntilIdle(), 1u);
  EXPECT_EQ(queued, std::this_thread::get_id());
}

TEST(NotificationCenterTest, ObserverRemovedDuringADeliveryIsNotCalledAgain) {
  NotificationCenter center;
  dispatch::RunLoop main;
  int later = 0, queued = 0, self = 0;
  NotificationCenter::Token later_token, queued_token, self_token;
  // The first observer removes the others and itself halfway through a post.
  self_token = center.AddObserver("n", nullptr, [&](const Notification&) {
    ++self;
    // The token is captured by reference because it is assigned only after AddObserver returns.
    // The block is still running here, so removal must neither wait for this delivery nor destroy
    // the block under it.
    center.RemoveObserver(self_token);
    center.RemoveObserver(later_token);
    center.RemoveObserver(queued_token);
  });
  later_token = center.AddObserver("n", nullptr, [&](const Notification&) { ++later; });
  queued_token = center.AddObserver("n", &main, [&](const Notification&) { ++queued; });

  center.Post("n");
  center.Post("n");
  // Drained so that a delivery queued by either post would show in |queued|.
  main.RunUntilIdle();
  EXPECT_EQ(self, 1);
  EXPECT_EQ(later, 0);
  EXPECT_EQ(queued, 0);
}

TEST(NotificationCenterTest, RemovalStopsADeliveryAlreadyOnItsWayThroughTheQueue) {
  NotificationCenter center;
  dispatch::RunLoop main;
  int calls = 0;
  NotificationCenter::Token token =
      center.AddObserver("n", &main, [&](const Notification&) { ++calls; });
  center.Post("n");
  center.RemoveObserver(token);
  center.RemoveObserver(token);
  main.RunUntilIdle();
  EXPECT_EQ(calls, 0);
  center.Post("n");
  main.RunUntilIdle();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace platform::foundation
