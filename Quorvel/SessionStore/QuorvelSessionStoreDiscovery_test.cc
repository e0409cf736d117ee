/*
 * Checks how the discovery configuration is fetched, cached per user and turned into channel
 * listens. refresh() runs the store's coroutine until it waits for the App API, answer() completes
 * the newest recorded request, and listenSucceeds() does the same for the listens that follow.
 * Time is virtual and moves only as a test advances it, which lets the five-minute interval be
 * checked to the second.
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

// The defaults pass both conditions for following a channel, so a test names only the flag it
// turns off.
QuorvelDiscoveryTopic Topic(const std::string& channelId, bool enabled = true,
                            bool autoSubscribe = true) {
  QuorvelDiscoveryTopic topic;
  topic.channelId = channelId;
  topic.enabled = enabled;
  topic.autoSubscribe = autoSubscribe;
  return topic;
}

QuorvelDiscoveryConfig ConfigWith(std::vector<QuorvelDiscoveryTopic> topics, int64_t version = 1) {
  QuorvelDiscoveryConfig config;
  config.enabled = true;
  config.subscriptionTopics = std::move(topics);
  config.configVersion = version;
  return config;
}

class DiscoveryConfigTest : public StoreOnVirtualClockTest {
 protected:
  // The refresh is a coroutine and needs a task to run in. When this returns, a request that went
  // out is still unanswered.
  void refresh(bool force) {
    platform::dispatch::StartMainActorTask([this, force]() -> platform::dispatch::Async<void> {
      co_await store().refreshDiscoveryConfig(force);
    });
    run();
  }
  // Completes the latest request only; with several made in turn, each has to be answered before
  // the next one appears.
  void answer(RecordingAPIClient& client, const QuorvelDiscoveryConfig& config) {
    client.log.last("fetchDiscoveryConfig")->succeed(std::any(config));
    run();
  }
  // Answers every listen the IM service was asked for, in order.
  void listenSucceeds() {
    // Each answer may ask for the next listen: walk by index as calls come.
    for (size_t i = 0; i < deps_.im.log.calls().size(); ++i) {
      // The reference isn't used after run(), as the next listen may grow the log and move its
      // entries.
      RecordedCall& call = deps_.im.log.calls()[i];
      if (call.name == "listenChannel") {
        call.succeed({});
        run();
      }
    }
  }
};

TEST_F(DiscoveryConfigTest, TheCacheKeyIsTheBase64OfTheUserId) {
  // Two bytes leave the last Base64 group one short, hence the "=" at the end; the three bytes of
  // "abc" fill a group and need no padding.
  EXPECT_EQ(QuorvelSessionStore::discoveryConfigCacheKey("u1"), "Quorvel.DiscoveryConfig.dTE=");
  EXPECT_EQ(QuorvelSessionStore::discoveryConfigCacheKey("abc"), "Quorvel.DiscoveryConfig.YWJj");
}

TEST_F(DiscoveryConfigTest, AFetchedConfigIsCachedAndShownFirstAtTheNextLogin) {
  RecordingAPIClient& client = signIn("u1");
  refresh(true);
  QuorvelDiscoveryConfig config = ConfigWith({}, 7);
  answer(client, config);
  EXPECT_EQ(store().discoveryConfig.get(), config);
  ASSERT_TRUE(deps_.userDefaults.data("Quorvel.DiscoveryConfig.dTE="));

  // The reset clears the configuration from the store but not from the user defaults, which is
  // what the next login reads.
  store().resetSession();
  run();
  EXPECT_FALSE(store().discoveryConfig.get());
  signIn("u1");
  // This request is left unanswered, so the configuration found below can only be the cached one.
  refresh(true);
  // Before the new answer, the cached one is shown.
  EXPECT_EQ(store().discoveryConfig.get(), config);
}

TEST_F(DiscoveryConfigTest, TheCacheIsReadOncePerUserAndABrokenEntryIsLoggedAndKept) {
  // Written before the refresh, because the entry is read once per user.
  deps_.userDefaults.set("Quorvel.DiscoveryConfig.dTE=",
                         platform::foundation::DefaultsValue::FromBytes("{not json"));
  signIn("u1");
  refresh(true);
  EXPECT_FALSE(store().discoveryConfig.get());
  EXPECT_TRUE(deps_.network.loggedContaining("Cached discovery config decode failed: "));
  // The user counts as loaded despite the failed decoding, which keeps later refreshes from
  // reading the same broken entry again.
  EXPECT_EQ(store().loadedDiscoveryConfigCacheUserId.get(), "u1");
  EXPECT_TRUE(deps_.userDefaults.data("Quorvel.DiscoveryConfig.dTE="));
}

TEST_F(DiscoveryConfigTest, UnforcedRefreshesWaitFiveMinutesButStillLookAtTheCache) {
  RecordingAPIClient& client = signIn("u1");
  refresh(false);
  answer(client, ConfigWith({}));
  // One second short of the 300 the store waits, so the unforced call makes no request while the
  // forced one at the same moment does.
  advance(seconds(299));
  refresh(false);
  EXPECT_EQ(client.log.count("fetchDiscoveryConfig"), 1u);
  refresh(true);
  EXPECT_EQ(client.log.count("fetchDiscoveryConfig"), 2u);
}

TEST_F(DiscoveryConfigTest, RefreshesDuringOneRequestFoldIntoOneMore) {
  RecordingAPIClient& client = signIn("u1");
  // The first call sends the request and the three after it wait. Its answer releases one further
  // request for all three, and the answer to that releases none: two in total.
  refresh(true);
  refresh(true);
  refresh(true);
  refresh(true);
  EXPECT_EQ(client.log.count("fetchDiscoveryConfig"), 1u);
  answer(client, ConfigWith({}));
  EXPECT_EQ(client.log.count("fetchDiscoveryConfig"), 2u);
  answer(client, ConfigWith({}));
  EXPECT_EQ(client.log.count("fetchDiscoveryConfig"), 2u);
}

TEST_F(DiscoveryConfigTest, AutoSubscribedTopicsAreListenedToOnceUnderTheirTrimmedId) {
  RecordingAPIClient& client = signIn("u1");
  // One channel in the bridge and none put into the store, so a size of 1 below shows that the
  // list was read again after the listens.
  deps_.bridge->channels = {QuorvelChannelItem{}};
  refresh(true);
  // Of the six topics, the first two are the same id once trimmed, c2 isn't to be followed
  // automatically, c3 is disabled and the blank one has no id. That leaves c1 and c4, in that
  // order.
  answer(client, ConfigWith({Topic("  c1 \n"), Topic("c1"), Topic("c2", true, false),
                             Topic("c3", false, true), Topic("   "), Topic("c4")}));
  listenSucceeds();
  std::vector<std::string> listened;
  for (const RecordedCall& call : deps_.im.log.calls()) {
    if (call.name == "listenChannel") listened.push_back(call.arg<std::string>(0));
  }
  EXPECT_EQ(listened, (std::vector<std::string>{"c1", "c4"}));
  EXPECT_EQ(store().appliedDiscoveryTopicIds.get(), (std::set<std::string>{"c1", "c4"}));
  EXPECT_EQ(store().channels.get().size(), 1u);
}

TEST_F(DiscoveryConfigTest, AFailedListenIsTriedAgainAtTheNextAnswer) {
  RecordingAPIClient& client = signIn("u1");
  refresh(true);
  answer(client, ConfigWith({Topic("c1")}));
  // The refused id isn't recorded as applied, so the same topic in the next answer asks for a
  // second listen.
  deps_.im.log.last("listenChannel")->fail(42);
  run();
  EXPECT_TRUE(store().appliedDiscoveryTopicIds.get().empty());
  refresh(true);
  answer(client, ConfigWith({Topic("c1")}));
  EXPECT_EQ(deps_.im.log.count("listenChannel"), 2u);
}

TEST_F(DiscoveryConfigTest, OnlyTheExactChangedKeyForcesARefresh) {
  RecordingAPIClient& client = signIn("u1");
  auto notification = std::make_shared<QuorvelBusinessNotificationMessageContent>();
  // Differs from the expected key in letter case alone.
  notification->eventKey = "Quorvel.Discovery.Config.Changed";
  store().handleBusinessNotification(notification);
  run();
  EXPECT_EQ(client.log.count("fetchDiscoveryConfig"), 0u);
  notification->eventKey = "quorvel.discovery.config.changed";
  store().handleBusinessNotification(notification);
  run();
  EXPECT_EQ(client.log.count("fetchDiscoveryConfig"), 1u);
}

TEST_F(DiscoveryConfigTest, ALateAnswerAfterLogoutChangesNothing) {
  RecordingAPIClient& client = signIn("u1");
  refresh(true);
  // Kept from before the reset so that the old session's request can still be answered. The answer
  // then meets a newer session generation and is dropped before it is shown or any channel is
  // followed.
  RecordedCall* pending = client.log.last("fetchDiscoveryConfig");
  store().resetSession();
  run();
  pending->succeed(std::any(ConfigWith({Topic("c1")})));
  run();
  EXPECT_FALSE(store().discoveryConfig.get());
  EXPECT_EQ(deps_.im.log.count("listenChannel"), 0u);
}

}  // namespace
