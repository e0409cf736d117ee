// The session store's version check and the dismissal of its answer.
#include <chrono>
#include <utility>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/device_facts.h"

namespace {

constexpr auto kVersionCheckThrottle = std::chrono::seconds(300);
// The App API publishes builds per platform; this client asks for the
// builds of the platform it stands in for.
constexpr char kVersionPlatform[] = "ios";

}  // namespace

platform::dispatch::Async<void> QuorvelSessionStore::checkForUpdate(bool force) {
  std::shared_ptr<QuorvelAPIClientInterface> client = apiClient.get().client;
  if (!client || !isLoggedIn() || isCheckingVersion.get()) co_return;
  const Date now = platform::dispatch::MainQueue().clock().WallNow();
  if (!force && lastVersionCheckAt.get() &&
      now - *lastVersionCheckAt.get() < kVersionCheckThrottle) {
    co_return;
  }
  isCheckingVersion.set(true);
  lastVersionCheckAt.set(now);
  std::string currentVersion = deps_.bundle->shortVersionString().value_or("0.0.0");
  std::string osVersion = platform::foundation::SystemVersion();
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  using Result = QuorvelAPIResult<QuorvelVersionCheck>;
  std::function<void(std::function<void(Result)>)> start = [client, currentVersion,
                                                            osVersion](auto resume) {
    client->checkVersion(kVersionPlatform, currentVersion, std::nullopt,
                         osVersion.empty() ? std::nullopt : std::optional<std::string>(osVersion),
                         std::move(resume));
  };
  Result result = co_await platform::dispatch::WaitFor<Result>(std::move(start));
  if (weak.expired()) co_return;
  if (result.ok()) {
    const QuorvelVersionCheck& answer = *result.value;
    versionUpdate.set(answer.updateAvailable ? std::optional<QuorvelVersionCheck>(answer)
                                             : std::nullopt);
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
