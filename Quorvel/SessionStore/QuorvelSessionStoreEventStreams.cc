// The two server-sent event streams a logged-in session follows, and the
// App API refresh each return to the foreground runs.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/main_actor_task.h"

namespace {

using platform::dispatch::SleepOutcome;
using std::chrono::seconds;
// With the limit below, repeated failures pause for 1, 2, 4, 8, 16 and then 30 seconds, as 32 is
// cut to the limit.
constexpr platform::dispatch::Duration kFirstRetryPause = seconds(1);
constexpr platform::dispatch::Duration kLongestRetryPause = seconds(30);

bool IsIOS(const std::string& platform) {
  std::string lower = platform;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "ios";
}

}  // namespace

// Calling this again while a stream runs does nothing. The handle is cleared when the stream ends
// by itself, so a later call can start a new one.
void QuorvelSessionStore::startVersionEventStream() {
  if (!loginSession.get() || !apiClient.get() || versionEventTask.get()) return;
  versionEventTask.set(runEventStream(weak_from_this(), EventStream::version));
}

void QuorvelSessionStore::startDiscoveryConfigEventStream() {
  if (!loginSession.get() || !apiClient.get() || discoveryConfigEventTask.get()) return;
  discoveryConfigEventTask.set(runEventStream(weak_from_this(), EventStream::discoveryConfig));
}

// Gives the field itself, not a copy, so that a finished stream can clear its own handle.
QuorvelSessionStore::Field<std::optional<QuorvelSessionStore::Task>>&
QuorvelSessionStore::eventStreamTask(EventStream stream) {
  return stream == EventStream::version ? versionEventTask : discoveryConfigEventTask;
}

// Waits for one event and handles it before returning. True means that an event came, false that
// the stream failed, and the caller paces its retries by this.
platform::dispatch::Async<bool> QuorvelSessionStore::awaitStreamEvent(EventStream stream) {
  std::shared_ptr<QuorvelAPIClientInterface> client = apiClient.get().client;
  if (stream == EventStream::version) {
    using Result = QuorvelAPIResult<QuorvelVersionPushEvent>;
    std::function<std::function<void()>(std::function<void(Result)>)> open = [client](auto resume) {
      return client->versionEvents(std::move(resume));
    };
    Result event = co_await platform::dispatch::WaitForCancellable<Result>(std::move(open));
    if (!event.ok()) co_return false;
    // An event for another platform is still a received one: "iOS" leads to a check, while any
    // other name only returns true and the stream goes on without a pause.
    if (IsIOS(event.value->platform)) co_await checkForUpdate(true);
    co_return true;
  }
  using Result = QuorvelAPIResult<QuorvelDiscoveryConfigPushEvent>;
  std::function<std::function<void()>(std::function<void(Result)>)> open = [client](auto resume) {
    return client->discoveryConfigEvents(std::move(resume));
  };
  Result event = co_await platform::dispatch::WaitForCancellable<Result>(std::move(open));
  if (!event.ok()) co_return false;
  // Forced, since the event announces a change that the refresh interval would otherwise hold
  // back.
  co_await refreshDiscoveryConfig(true);
  co_return true;
}

// Takes a weak pointer so that the loop doesn't keep the store alive for good. The store is held
// while an event is awaited and released before a pause, so it can go during one, and the next
// pass then ends the loop.
QuorvelSessionStore::Task QuorvelSessionStore::runEventStream(
    std::weak_ptr<QuorvelSessionStore> weak, EventStream stream) {
  // Its own handle, needed to notice cancellation and to recognise itself in the store's field at
  // the end.
  Task self = co_await platform::dispatch::CurrentTask();
  platform::dispatch::Duration pause = kFirstRetryPause;
  while (!self.isCancelled()) {
    bool received = false;
    {
      // Held for the pass: the store stays while the stream waits.
      std::shared_ptr<QuorvelSessionStore> store = weak.lock();
      if (!store || !store->apiClient.get() || !store->loginSession.get()) break;
      received = co_await store->awaitStreamEvent(stream);
      // After a cancellation or logout a failed wait is no reason to retry, so the loop ends
      // without a pause.
      if (!received && (self.isCancelled() || !store->loginSession.get())) break;
    }
    if (received) {
      // A working stream starts over at one second, so earlier failures don't lengthen the pause
      // after the next one.
      pause = kFirstRetryPause;
      continue;
    }
    // A cancellation during the pause ends the stream at once instead of after up to 30 seconds.
    if (co_await platform::dispatch::Sleep(pause) == SleepOutcome::kCancelled) break;
    pause = std::min(pause * 2, kLongestRetryPause);
  }
  // A stream started again meanwhile keeps its own handle.
  std::shared_ptr<QuorvelSessionStore> store = weak.lock();
  if (store && store->eventStreamTask(stream).get() == std::optional<Task>(self)) {
    store->eventStreamTask(stream).set(std::nullopt);
  }
}

void QuorvelSessionStore::startForegroundAPIRefresh() {
  if (!loginSession.get()) return;
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  // The three refreshes run one after another in a single task. The store is looked up anew for
  // each, so it isn't held from one to the next, and once it has gone the remaining ones are
  // skipped.
  platform::dispatch::StartMainActorTask([weak]() -> platform::dispatch::Async<void> {
    if (std::shared_ptr<QuorvelSessionStore> store = weak.lock()) {
      co_await store->checkForUpdate(false);
    }
    if (std::shared_ptr<QuorvelSessionStore> store = weak.lock()) co_await store->refreshStories();
    if (std::shared_ptr<QuorvelSessionStore> store = weak.lock()) {
      // Unforced, so returning to the foreground within five minutes of the last request makes no
      // new one.
      co_await store->refreshDiscoveryConfig(false);
    }
  });
}
