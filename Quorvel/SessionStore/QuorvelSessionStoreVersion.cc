// Whether a newer build is published for this platform, kept where the app
// shell presents it.
#include <chrono>
#include <optional>
#include <string>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/foundation/device_facts.h"

namespace {
// Unforced checks wait this long after the start of the previous one.
constexpr auto kVersionCheckInterval = std::chrono::seconds(300);
}  // namespace

std::string QuorvelSessionStore::deviceSystemVersion() const {
  if (deps_.systemVersion) return deps_.systemVersion();
  return platform::foundation::SystemVersion();
}

platform::dispatch::Async<void> QuorvelSessionStore::checkForUpdate(bool force) {
  std::shared_ptr<QuorvelAPIClientInterface> client = apiClient.get().client;
  if (!client || !loginSession.get() || isCheckingVersion.get()) co_return;
  const Date now = platform::dispatch::MainQueue().clock().WallNow();
  if (!force && lastVersionCheckAt.get() &&
      now - *lastVersionCheckAt.get() < kVersionCheckInterval) {
    co_return;
  }
  isCheckingVersion.set(true);
  lastVersionCheckAt.set(now);
  const std::string currentVersion = deps_.bundle->shortVersionString().value_or("0.0.0");
  const std::string systemVersion = deviceSystemVersion();
  std::optional<std::string> osVersion;
  if (!systemVersion.empty()) osVersion = systemVersion;

  // The store waits on its own strong reference, so it outlives the request.
  std::shared_ptr<QuorvelSessionStore> self = shared_from_this();
  using Result = QuorvelAPIResult<QuorvelVersionCheck>;
  std::function<void(std::function<void(Result)>)> start = [client, currentVersion,
                                                            osVersion](auto resume) {
    client->checkVersion("ios", currentVersion, std::nullopt, osVersion, std::move(resume));
  };
  const QuorvelSessionGeneration::Value session = sessionGeneration_.current();
  Result result = co_await platform::dispatch::WaitFor<Result>(std::move(start));
  if (!sessionGeneration_.isCurrent(session)) {
    // An answer for a session that has ended: the reset cleared the check.
    co_return;
  }
  if (result.ok()) {
    if (result.value->updateAvailable) {
      versionUpdate.set(*result.value);
    } else {
      versionUpdate.set(std::nullopt);
    }
    postStateDidChange();
  } else {
    log("Version check failed: " + result.error->description());
  }
  isCheckingVersion.set(false);
}

void QuorvelSessionStore::dismissVersionUpdate() {
  if (versionUpdate.get() && versionUpdate.get()->forceUpdate) return;
  versionUpdate.set(std::nullopt);
  postStateDidChange();
}
