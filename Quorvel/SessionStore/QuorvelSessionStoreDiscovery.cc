// The server's configuration of the discovery tab: fetched, cached per user,
// and the channels it marks for everybody followed.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/foundation/base64.h"
#include "platform/foundation/whitespace.h"

namespace {
// Holds back unforced refreshes only. The comparison is strict: after 299 seconds a refresh is
// skipped, after 300 it goes out.
constexpr auto kDiscoveryRefreshInterval = std::chrono::seconds(300);
// Compared byte for byte, so a key in other letter case is ignored.
constexpr char kDiscoveryChangedEventKey[] = "quorvel.discovery.config.changed";
}  // namespace

// Gives each user an entry of their own and keeps the key plain ASCII whatever the id contains:
// "u1" becomes "Quorvel.DiscoveryConfig.dTE=".
std::string QuorvelSessionStore::discoveryConfigCacheKey(const std::string& userId) {
  return "Quorvel.DiscoveryConfig." + platform::foundation::Base64Encode(userId);
}

// The cached configuration is loaded before any other decision, so it is shown even if this call
// is then folded into a running refresh or held back by the interval.
platform::dispatch::Async<void> QuorvelSessionStore::refreshDiscoveryConfig(bool force) {
  if (!apiClient.get() || !loginSession.get()) co_return;
  const std::string userId = loginSession.get()->userId;
  loadCachedDiscoveryConfig(userId);
  // One refresh at a time; calls meanwhile fold into one more run behind it.
  if (discoveryRefreshRunning_) {
    discoveryRefreshQueued_ = true;
    // One forced call is enough to force the shared run: of three calls waiting, a single true
    // outweighs the others.
    discoveryRefreshQueuedForce_ = discoveryRefreshQueuedForce_ || force;
    co_return;
  }
  // Keeps the store alive over the waits below, as the caller may let go of it meanwhile.
  std::shared_ptr<QuorvelSessionStore> self = shared_from_this();
  discoveryRefreshRunning_ = true;
  bool run = true;
  while (run) {
    co_await fetchDiscoveryConfig(force);
    // The queued flags are read before they are cleared, and cleared before the next fetch, so
    // calls made during that fetch count for yet another run. If the login has ended, the loop
    // stops and the flags are cleared all the same. An unforced run behind a recent fetch ends at
    // the interval check.
    run = discoveryRefreshQueued_ && apiClient.get() && loginSession.get();
    force = discoveryRefreshQueuedForce_;
    discoveryRefreshQueued_ = false;
    discoveryRefreshQueuedForce_ = false;
  }
  discoveryRefreshRunning_ = false;
}

platform::dispatch::Async<void> QuorvelSessionStore::fetchDiscoveryConfig(bool force) {
  // A copy of the pointer, so the client outlives the request even if apiClient is replaced during
  // the wait. The user id below is copied for the same reason: the answer is cached for the user
  // who asked.
  std::shared_ptr<QuorvelAPIClientInterface> client = apiClient.get().client;
  if (!client || !loginSession.get()) co_return;
  const std::string userId = loginSession.get()->userId;
  const Date now = platform::dispatch::MainQueue().clock().WallNow();
  if (!force && lastDiscoveryConfigRefreshAt.get() &&
      now - *lastDiscoveryConfigRefreshAt.get() < kDiscoveryRefreshInterval) {
    co_return;
  }
  // Set before the answer is known, so a failed request also holds back unforced refreshes for the
  // interval.
  lastDiscoveryConfigRefreshAt.set(now);
  using Result = QuorvelAPIResult<QuorvelDiscoveryConfig>;
  std::function<void(std::function<void(Result)>)> start = [client](auto resume) {
    client->fetchDiscoveryConfig(std::move(resume));
  };
  // Taken before the wait and compared after it; a login by itself would not show that the session
  // has changed to another one.
  const QuorvelSessionGeneration::Value session = sessionGeneration_.current();
  Result result = co_await platform::dispatch::WaitFor<Result>(std::move(start));
  // An answer for an earlier session belongs to nobody now.
  if (!sessionGeneration_.isCurrent(session)) co_return;
  // A failure leaves the configuration shown so far, cached or fetched, in place.
  if (!result.ok()) {
    log("Discovery config refresh failed: " + result.error->description());
    co_return;
  }
  discoveryConfig.set(*result.value);
  cacheDiscoveryConfig(*result.value, userId);
  // A named argument: a temporary in a co_await expression is not safe here.
  std::vector<QuorvelDiscoveryTopic> topics = result.value->subscriptionTopics;
  co_await applyDiscoverySubscriptions(std::move(topics));
  if (!sessionGeneration_.isCurrent(session)) co_return;
  postStateDidChange();
}

void QuorvelSessionStore::loadCachedDiscoveryConfig(const std::string& userId) {
  // The user is marked before the entry is read. A missing or broken entry is thus looked at once,
  // not at each refresh, and a cached copy can't replace a newer answer later.
  if (loadedDiscoveryConfigCacheUserId.get() == userId) return;
  loadedDiscoveryConfigCacheUserId.set(userId);
  std::optional<std::string> data = deps_.userDefaults->data(discoveryConfigCacheKey(userId));
  if (!data) return;
  // Both the parsing and the conversion may throw. The broken entry isn't removed; the next good
  // answer writes over it.
  try {
    QuorvelDiscoveryConfig cached = QuorvelDiscoveryConfig::fromJSON(QuorvelAPIJSON::parse(*data));
    discoveryConfig.set(std::move(cached));
  } catch (const std::exception& e) {
    log(std::string("Cached discovery config decode failed: ") + e.what());
    return;
  }
  postStateDidChange();
}

void QuorvelSessionStore::cacheDiscoveryConfig(const QuorvelDiscoveryConfig& config,
                                               const std::string& userId) {
  QuorvelAPIResult<std::string> encoded = QuorvelAPIClient::encode(config.toJSON());
  if (!encoded.ok()) {
    log("Discovery config cache encode failed: " + encoded.error->description());
    return;
  }
  const std::string key = discoveryConfigCacheKey(userId);
  // Most answers are the one cached at the last start, and each write
  // waits on the main thread for the disk.
  if (deps_.userDefaults->data(key) == *encoded.value) return;
  deps_.userDefaults->set(key, platform::foundation::DefaultsValue::FromBytes(*encoded.value));
}

// Follows the marked channels one after another, each waiting for the one before. The topics are
// taken by value because a coroutine keeps its parameters across waits, whereas a reference could
// outlive its list.
platform::dispatch::Async<void> QuorvelSessionStore::applyDiscoverySubscriptions(
    std::vector<QuorvelDiscoveryTopic> topics) {
  if (topics.empty()) co_return;
  std::shared_ptr<QuorvelSessionStore> self = shared_from_this();
  for (const QuorvelDiscoveryTopic& topic : topics) {
    if (!topic.enabled || !topic.autoSubscribe) continue;
    std::string id = platform::foundation::TrimmingWhitespaceAndNewlines(topic.channelId);
    // Since the listens run in turn, a duplicate sees the id its predecessor added: "  c1 \n" and
    // "c1" lead to one listen.
    if (id.empty() || appliedDiscoveryTopicIds.get().count(id) != 0) continue;
    using Result = QuorvelIMResult<QuorvelNothing>;
    // The bare this is good for as long as self above holds the store.
    std::function<void(std::function<void(Result)>)> start = [this, id](auto resume) {
      setChannelListened(id, true, std::move(resume));
    };
    Result listened = co_await platform::dispatch::WaitFor<Result>(std::move(start));
    // Only a successful listen is remembered, so a failed channel is tried again with the next
    // answer.
    if (listened.ok()) {
      appliedDiscoveryTopicIds.mutate([&id](std::set<std::string>& ids) { ids.insert(id); });
    }
  }
  // Read again after the loop, so the list takes in all the listens at once.
  channels.set(nativeIM_->loadChannels(true));
  postStateDidChange();
}

void QuorvelSessionStore::handleBusinessNotification(
    const std::shared_ptr<QuorvelBusinessNotificationMessageContent>& content) {
  if (content == nullptr || content->eventKey != kDiscoveryChangedEventKey) return;
  log("Discovery config changed notification received over MQTT");
  // The task holds no share in the store until it runs; if the store has gone by then, nothing
  // happens. The refresh is forced because the server has just said that the configuration
  // changed, which the interval would otherwise hide.
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  platform::dispatch::StartMainActorTask([weak]() -> platform::dispatch::Async<void> {
    if (std::shared_ptr<QuorvelSessionStore> store = weak.lock()) {
      co_await store->refreshDiscoveryConfig(true);
    }
  });
}
