/*
 * Drives an application by hand through its transitions and background tasks, with a notification
 * center of the test's own instead of the shared one. An observer records the notifications as
 * text, so a whole sequence can be compared at once. Expiry handlers note a number when they run,
 * which shows who was called and in what order.
 */
#include "platform/foundation/application.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace platform::foundation {
namespace {

class ApplicationTest : public ::testing::Test {
 protected:
  ApplicationTest() {
    center_.AddObserver("", nullptr, [this](const Notification& n) {
      // The state is read inside the callback, so the number after "@" is what an observer sees: 0
      // active, 1 inactive, 2 background.
      seen_.push_back(n.name + "@" + std::to_string(static_cast<int>(app_.state())));
    });
  }

  NotificationCenter center_;
  Application app_{center_};
  std::vector<std::string> seen_;
};

TEST_F(ApplicationTest, TransitionsPostEachStepWithTheNewStateAlreadySet) {
  EXPECT_EQ(app_.state(), ApplicationState::kInactive);
  app_.BecomeActive();
  app_.BecomeActive();  // already there: nothing
  app_.EnterBackground();
  app_.EnterBackground();
  app_.BecomeActive();
  app_.ResignActive();
  app_.Terminate();
  // The seven calls above post 1, 0, 2, 0, 2, 1 and 1 notifications in turn.
  EXPECT_EQ(seen_, (std::vector<std::string>{
                       "UIApplicationDidBecomeActiveNotification@0",
                       "UIApplicationWillResignActiveNotification@1",
                       "UIApplicationDidEnterBackgroundNotification@2",
                       "UIApplicationWillEnterForegroundNotification@1",
                       "UIApplicationDidBecomeActiveNotification@0",
                       "UIApplicationWillResignActiveNotification@1",
                       "UIApplicationWillTerminateNotification@1",
                   }));
}

TEST_F(ApplicationTest, ExpiryCallsTheHandlersOfHeldTasksOnly) {
  std::vector<int> expired;
  // Declared ahead because the handler captures it by reference; the id is filled in before the
  // handler runs.
  BackgroundTaskId first = kInvalidBackgroundTask;
  first = app_.BeginBackgroundTask([&] {
    expired.push_back(1);
    app_.EndBackgroundTask(first);
  });
  BackgroundTaskId ended = app_.BeginBackgroundTask([&] { expired.push_back(2); });
  BackgroundTaskId stubborn = app_.BeginBackgroundTask([&] { expired.push_back(3); });
  EXPECT_NE(first, kInvalidBackgroundTask);
  EXPECT_NE(first, ended);
  app_.EndBackgroundTask(ended);
  // The ids given out here are 1 to 3, so neither this one nor 9999 is in the table.
  app_.EndBackgroundTask(kInvalidBackgroundTask);
  app_.EndBackgroundTask(9999);
  EXPECT_EQ(app_.backgroundTaskCount(), 2u);

  app_.ExpireBackgroundTasks();
  EXPECT_EQ(expired, (std::vector<int>{1, 3}));
  EXPECT_EQ(app_.backgroundTaskCount(), 1u);  // the one whose handler did not end it
  app_.EndBackgroundTask(stubborn);
  EXPECT_EQ(app_.backgroundTaskCount(), 0u);
}

TEST_F(ApplicationTest, HandlerThatEndsALaterTaskKeepsThatTasksHandlerFromRunning) {
  std::vector<int> expired;
  BackgroundTaskId second = kInvalidBackgroundTask;
  app_.BeginBackgroundTask([&] {
    expired.push_back(1);
    app_.EndBackgroundTask(second);
  });
  second = app_.BeginBackgroundTask([&] { expired.push_back(2); });
  // Both tasks are held when this starts; the first handler ends the second, and the check made
  // before each call then skips it.
  app_.ExpireBackgroundTasks();
  EXPECT_EQ(expired, (std::vector<int>{1}));
}

}  // namespace
}  // namespace platform::foundation
