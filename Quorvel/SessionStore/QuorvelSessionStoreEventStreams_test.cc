/*
 * Drives the store's version and discovery-config event streams against a recording API client on
 * a virtual clock, so reconnect pauses are measured without real waiting. The tests start a
 * stream, call run() to let queued work proceed, then answer the last recorded connection with an
 * event or a failure and look at which requests follow. The number of recorded connections tells
 * reconnects apart, and the versionEventTask handle shows which stream the store holds.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/APIClient/QuorvelClientError.h"
#include "gtest/gtest.h"
#include "tests/support/session_store/store_on_virtual_clock.h"

namespace {

using std::chrono::seconds;

class EventStreamTest : public StoreOnVirtualClockTest {
 protected:
  // With a version-stream connection open: the moments (seconds on the
  // virtual clock from now) of it and the next ones, each failed at once.
  std::vector<int64_t> connectTimesFailingEach(RecordingAPIClient& client, int connections) {
    std::vector<int64_t> times;
    const auto start = clock_.Now();
    // One below the current count, so the connection already open is taken first, at time 0; this
    // is why one must be open before the call.
    size_t seen = client.log.count("versionEvents") - 1;
    while (static_cast<int>(times.size()) < connections) {
      // A connection is failed in the same virtual second in which it is seen; otherwise the clock
      // moves on by one, so the times are exact to whole seconds.
      if (client.log.count("versionEvents") > seen) {
        ++seen;
        times.push_back(std::chrono::duration_cast<seconds>(clock_.Now() - start).count());
        client.log.last("versionEvents")->failWith(std::any(QuorvelClientError::transport("x")));
        run();
      } else {
        advance(seconds(1));
      }
    }
    return times;
  }
  void sendVersionEvent(RecordingAPIClient& client, const std::string& platform) {
    QuorvelVersionPushEvent event;
    event.platform = platform;
    client.log.last("versionEvents")->succeed(std::any(event));
    run();
  }
};

TEST_F(EventStreamTest, FailedConnectionsPauseDoublingToThirtySecondsAndAnEventResetsThePause) {
  RecordingAPIClient& client = signIn();
  store().startVersionEventStream();
  run();
  // Pauses of 1, 2, 4, 8, 16, 30 and 30 seconds add up to these times: 15 + 16 = 31, then 31 + 30
  // = 61 and 61 + 30 = 91.
  EXPECT_EQ(connectTimesFailingEach(client, 8), (std::vector<int64_t>{0, 1, 3, 7, 15, 31, 61, 91}));
  // The eighth failure left a 30 s pause too; waiting it out opens the ninth connection, which the
  // event then answers.
  advance(seconds(30));
  sendVersionEvent(client, "android");
  EXPECT_EQ(client.log.count("checkVersion"), 0u);
  // The next connection opens at once, and its failure pauses 1 s again.
  EXPECT_EQ(connectTimesFailingEach(client, 2), (std::vector<int64_t>{0, 1}));
}

TEST_F(EventStreamTest, AnIOSEventInAnyCaseForcesOneVersionCheck) {
  RecordingAPIClient& client = signIn();
  store().startVersionEventStream();
  run();
  sendVersionEvent(client, "IOS");
  EXPECT_EQ(client.log.count("checkVersion"), 1u);
  // The stream waits for the check before it connects again.
  EXPECT_EQ(client.log.count("versionEvents"), 1u);
  client.log.last("checkVersion")->succeed(std::any(QuorvelVersionCheck{}));
  run();
  EXPECT_EQ(client.log.count("versionEvents"), 2u);
}

TEST_F(EventStreamTest, EveryDiscoveryEventForcesARefresh) {
  RecordingAPIClient& client = signIn();
  store().startDiscoveryConfigEventStream();
  run();
  // The second round shows that an event forces a fetch even though one has just succeeded.
  for (int i = 0; i < 2; ++i) {
    client.log.last("discoveryConfigEvents")->succeed(std::any(QuorvelDiscoveryConfigPushEvent{}));
    run();
    client.log.last("fetchDiscoveryConfig")->succeed(std::any(QuorvelDiscoveryConfig{}));
    run();
  }
  EXPECT_EQ(client.log.count("fetchDiscoveryConfig"), 2u);
}

TEST_F(EventStreamTest, StartingTwiceLeavesOneStreamAndNoneStartsWithoutALogin) {
  store().startVersionEventStream();
  run();
  EXPECT_FALSE(store().versionEventTask.get());
  RecordingAPIClient& client = signIn();
  store().startVersionEventStream();
  store().startVersionEventStream();
  run();
  EXPECT_EQ(client.log.count("versionEvents"), 1u);
}

TEST_F(EventStreamTest, AResetEndsTheStreamAndARestartKeepsItsOwnHandle) {
  RecordingAPIClient& client = signIn();
  store().startVersionEventStream();
  run();
  store().resetSession();
  run();
  EXPECT_TRUE(client.log.last("versionEvents")->isCancelled());
  // Twice the longest pause, so a reconnect left over from the cancelled stream would have shown
  // by now.
  advance(seconds(60));
  EXPECT_EQ(client.log.count("versionEvents"), 1u);
  EXPECT_FALSE(store().versionEventTask.get());

  // Cancelled while its wait is still out, then started again before the
  // wait comes back: the newer stream keeps its handle.
  RecordingAPIClient& next = signIn();
  store().startVersionEventStream();
  run();
  std::optional<QuorvelSessionStore::Task> first = store().versionEventTask.get();
  first->cancel();
  store().versionEventTask.set(std::nullopt);
  store().startVersionEventStream();
  run();
  std::optional<QuorvelSessionStore::Task> second = store().versionEventTask.get();
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second == *first);
  // Time for the cancelled first stream to finish; its ending must not clear the handle that now
  // belongs to the second.
  advance(seconds(5));
  EXPECT_EQ(store().versionEventTask.get(), second);
  EXPECT_EQ(next.log.count("versionEvents"), 2u);
}

}  // namespace
