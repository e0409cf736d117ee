/*
 * Drives the store's update check on a virtual clock with a recording API client, looking at when
 * a request goes out and what its answer leaves behind. A test signs in, starts a check, then
 * answers the recorded request by hand, so the state in between can be inspected. The helpers
 * drain the queue after each step, because the check is a coroutine that stays suspended until its
 * request is answered.
 */
#include <chrono>
#include <optional>
#include <string>

#include "Quorvel/APIClient/QuorvelClientError.h"
#include "gtest/gtest.h"
#include "tests/support/session_store/store_on_virtual_clock.h"

namespace {

using std::chrono::seconds;

class VersionCheckTest : public StoreOnVirtualClockTest {
 protected:
  // If a request goes out, the task is still suspended when this returns and resumes in answer().
  void check(bool force) {
    platform::dispatch::StartMainActorTask([this, force]() -> platform::dispatch::Async<void> {
      co_await store().checkForUpdate(force);
    });
    run();
  }
  void answer(RecordingAPIClient& client, bool available, bool forced = false) {
    QuorvelVersionCheck check;
    check.updateAvailable = available;
    check.forceUpdate = forced;
    client.log.last("checkVersion")->succeed(std::any(check));
    run();
  }
};

TEST_F(VersionCheckTest, UnforcedChecksWaitFiveMinutesFromTheLastStartForcedOnesDoNot) {
  RecordingAPIClient& client = signIn();
  check(true);
  answer(client, false);
  ASSERT_EQ(client.log.count("checkVersion"), 1u);

  // 10 s is below the 300 s interval, so the unforced check stops before the client. The forced
  // one skips that comparison and records its own start time.
  advance(seconds(10));
  check(false);
  EXPECT_EQ(client.log.count("checkVersion"), 1u);
  check(true);
  ASSERT_EQ(client.log.count("checkVersion"), 2u);
  client.log.last("checkVersion")->failWith(std::any(QuorvelClientError::transport("down")));
  run();

  // A failed check counts: 299 s after its start is still too soon.
  advance(seconds(299));
  // This is 309 s after the first start but 299 s after the forced one, so the interval runs from
  // the latest start.
  check(false);
  EXPECT_EQ(client.log.count("checkVersion"), 2u);
  // At exactly 300 s the test now - last < 300 s is false, and the check goes out.
  advance(seconds(1));
  check(false);
  ASSERT_EQ(client.log.count("checkVersion"), 3u);
  const RecordedCall& sent = *client.log.last("checkVersion");
  EXPECT_EQ(sent.arg<std::string>(0), "ios");
  EXPECT_EQ(sent.arg<std::string>(1), "1.2.3");
  EXPECT_EQ(sent.arg<std::optional<std::string>>(2), std::nullopt);
  EXPECT_EQ(sent.arg<std::optional<std::string>>(3), "17.4");
}

TEST_F(VersionCheckTest, OneCheckAtATimeEvenWhenForced) {
  RecordingAPIClient& client = signIn();
  check(true);
  // The in-flight guard comes before force is looked at, so forcing does not help.
  check(true);
  EXPECT_EQ(client.log.count("checkVersion"), 1u);
  EXPECT_TRUE(store().isCheckingVersion.get());
  answer(client, true);
  EXPECT_FALSE(store().isCheckingVersion.get());
  check(true);
  EXPECT_EQ(client.log.count("checkVersion"), 2u);
}

TEST_F(VersionCheckTest, AnAnswerWithoutUpdateRemovesAForcedOneAndDismissalKeepsForcedUpdates) {
  RecordingAPIClient& client = signIn();
  check(true);
  answer(client, true, /*forced=*/true);
  ASSERT_TRUE(store().versionUpdate.get());

  int before = posts_;
  store().dismissVersionUpdate();
  EXPECT_TRUE(store().versionUpdate.get());
  EXPECT_EQ(posts_, before);

  check(true);
  answer(client, false);
  EXPECT_FALSE(store().versionUpdate.get());
  EXPECT_EQ(posts_, before + 1);

  // With nothing to dismiss the forced-update guard does not apply, so the call still posts.
  store().dismissVersionUpdate();
  EXPECT_EQ(posts_, before + 2);
}

TEST_F(VersionCheckTest, AFailureLogsAndKeepsTheUpdateShown) {
  RecordingAPIClient& client = signIn();
  check(true);
  answer(client, true);
  int before = posts_;
  check(true);
  client.log.last("checkVersion")->failWith(std::any(QuorvelClientError::transport("offline")));
  run();
  EXPECT_TRUE(store().versionUpdate.get());
  EXPECT_EQ(posts_, before);
  EXPECT_FALSE(store().isCheckingVersion.get());
  EXPECT_TRUE(deps_.network.loggedContaining("Version check failed: "));
}

TEST_F(VersionCheckTest, WithoutLoginNothingIsAskedAndTheThrottleIsUntouched) {
  check(true);
  // The login guard returns before the start time is written.
  EXPECT_TRUE(deps_.apiClients->empty());
  EXPECT_FALSE(store().lastVersionCheckAt.get());
}

TEST_F(VersionCheckTest, AnEmptySystemVersionIsLeftOutOfTheQuery) {
  deps_.systemVersion = "";
  RecordingAPIClient& client = signIn();
  check(true);
  EXPECT_EQ(client.log.last("checkVersion")->arg<std::optional<std::string>>(3), std::nullopt);
}

TEST_F(VersionCheckTest, ALateAnswerAfterLogoutChangesNothing) {
  RecordingAPIClient& client = signIn();
  check(true);
  RecordedCall* pending = client.log.last("checkVersion");
  store().resetSession();
  run();
  // Taken after the drain, so posts made by the reset are already counted.
  int before = posts_;
  QuorvelVersionCheck update;
  update.updateAvailable = true;
  pending->succeed(std::any(update));
  run();
  EXPECT_FALSE(store().versionUpdate.get());
  EXPECT_EQ(posts_, before);
}

}  // namespace
