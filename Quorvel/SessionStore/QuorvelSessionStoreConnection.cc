// What the store makes of the IM link's status codes: the state text, the
// reconnect back-off it runs itself, what an established connection starts,
// the user's manual reconnect, and the foreground and background hooks.
#include <algorithm>
#include <chrono>
#include <optional>

#include "Quorvel/SessionStore/QuorvelMainQueueCheck.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"

namespace {

using platform::dispatch::SleepOutcome;

constexpr const char* kClockSkewWarning =
    "设备时间与服务器时间相差较大，请检查系统时间设置后重新登录。";
// Offsets above this many milliseconds either way (five minutes or more)
// count as a wrong device clock.
constexpr int64_t kClockSkewToleranceMillis = 299999;
constexpr int64_t kMaxReconnectAttempt = 5;
// Peers cut off by the same outage come back over the same few seconds of
// back-off: the online states read at the reconnection are read once more
// after this long, so that a peer who came back just after is seen.
constexpr auto kPresenceRecheckDelay = std::chrono::seconds(5);

// The wait before the next reconnect: 1, 2, 4, 8, 16 s, then 30 s.
platform::dispatch::Duration BackOff(int64_t attempt) {
  if (attempt >= 0 && attempt < kMaxReconnectAttempt) {
    return std::chrono::seconds(int64_t{1} << attempt);
  }
  return std::chrono::seconds(30);
}

}  // namespace

void QuorvelSessionStore::handleConnectionStatusChange(int64_t status) {
  QuorvelAssertOnMainQueue();
  switch (status) {
    case 2:
    case 1:
      handleConnectionEstablished();
      return;
    case 0:
      connectionState.set("尝试连接");
      break;
    case -1:
    case -4:
      handleLinkLost();
      return;
    case -2:
      cancelReconnect();
      connectionState.set("未连接");
      break;
    case -3:
      cancelReconnect();
      connectionState.set("断线");
      errorMessage.set("IM 服务拒绝了当前连接");
      break;
    case -6:
      cancelReconnect();
      connectionState.set("断线");
      errorMessage.set("IM 服务密钥不匹配");
      break;
    case -5:
      cancelReconnect();
      // Posts for itself when a session ended.
      handleAuthenticationExpired();
      return;
    default:
      connectionState.set("连接状态异常");
      break;
  }
  postStateDidChange();
}

void QuorvelSessionStore::handleConnectionEstablished() {
  cancelReconnect();
  const bool wasConnected = connectionState.get() == "正常连接";
  connectionState.set("正常连接");
  // A clock-skew warning still in force is left for checkClockSkew to keep
  // or take back: a connection reports 2 and then 1, and the second must not
  // erase what the first has just shown.
  if (!didWarnAboutClockSkew.get() || errorMessage.get() != kClockSkewWarning) {
    errorMessage.set(std::nullopt);
  }
  const bool firstConnection = !didPerformInitialFullRefresh.get();
  if (firstConnection) didPerformInitialFullRefresh.set(true);
  reloadSocialState(firstConnection, false);
  // The first connection reads them with the friend data; after a loss they
  // were forgotten and are read again.
  if (!firstConnection && !wasConnected) {
    refreshConversationPeersOnlineStatus();
    runPresenceRecheck(weak_from_this(), sessionGeneration_.current());
  }
  checkClockSkew();
  startVersionEventStream();
  startDiscoveryConfigEventStream();
  postStateDidChange();
}

QuorvelSessionStore::Task QuorvelSessionStore::runPresenceRecheck(
    std::weak_ptr<QuorvelSessionStore> weak, QuorvelSessionGeneration::Value session) {
  if (co_await platform::dispatch::Sleep(kPresenceRecheckDelay) == SleepOutcome::kCancelled) {
    co_return;
  }
  std::shared_ptr<QuorvelSessionStore> store = weak.lock();
  if (!store || !store->sessionGeneration_.isCurrent(session)) co_return;
  if (store->connectionState.get() != "正常连接") co_return;
  store->refreshConversationPeersOnlineStatus();
}

void QuorvelSessionStore::handleLinkLost() {
  connectionState.set("断线");
  errorMessage.set(std::nullopt);
  // Without the link nobody's online state is known; the last ones read
  // would show people online who may have left.
  if (!onlineStatusByUserId.get().empty()) onlineStatusByUserId.set({});
  scheduleReconnect();
  postStateDidChange();
}

void QuorvelSessionStore::cancelReconnect() {
  if (const std::optional<Task>& pending = reconnectTask.get()) pending->cancel();
  reconnectTask.set(std::nullopt);
  reconnectAttempt.set(0);
}

void QuorvelSessionStore::scheduleReconnect() {
  if (!loginSession.get()) return;
  // A pending reconnect is never replaced, so that one chain runs.
  if (reconnectTask.get()) return;
  const int64_t attempt = reconnectAttempt.get();
  reconnectAttempt.set(std::min(attempt + 1, kMaxReconnectAttempt));
  reconnectTask.set(runReconnect(weak_from_this(), BackOff(attempt)));
}

QuorvelSessionStore::Task QuorvelSessionStore::runReconnect(std::weak_ptr<QuorvelSessionStore> weak,
                                                            platform::dispatch::Duration delay) {
  const SleepOutcome slept = co_await platform::dispatch::Sleep(delay);
  const std::optional<Task> self(co_await platform::dispatch::CurrentTask());
  std::shared_ptr<QuorvelSessionStore> store = weak.lock();
  if (!store) co_return;
  // The field may already name a newer reconnect (a status 1 cancelled this
  // one and a -1 scheduled the next before this one woke): that one stays,
  // and this one does not connect.
  if (store->reconnectTask.get() != self) co_return;
  store->reconnectTask.set(std::nullopt);
  if (slept == SleepOutcome::kCancelled || self->isCancelled() || !store->loginSession.get()) {
    co_return;
  }
  store->connectionState.set("正在重连");
  store->errorMessage.set(std::nullopt);
  store->postStateDidChange();
  const std::optional<QuorvelLoginSession> session = store->loginSession.get();
  if (!session || store->nativeIM_->connect(*session)) co_return;
  store->connectionState.set("断线");
  store->errorMessage.set(std::nullopt);
  store->postStateDidChange();
  store->scheduleReconnect();
}

void QuorvelSessionStore::reconnectIM() {
  log("Manual IM reconnect requested");
  const std::optional<QuorvelLoginSession> session = loginSession.get();
  if (!session) {
    connectionState.set("未连接");
    errorMessage.set("请先登录后再连接 IM 服务");
    postStateDidChange();
    return;
  }
  cancelReconnect();
  errorMessage.set(std::nullopt);
  connectionState.set("正在重连");
  postStateDidChange();
  if (nativeIM_->connect(*session)) return;
  log("Manual IM reconnect failed to start Core IM");
  connectionState.set("断线");
  errorMessage.set("IM 网关配置无效或 Core 初始化失败");
  postStateDidChange();
  scheduleReconnect();
}

void QuorvelSessionStore::checkClockSkew() {
  if (QuorvelNetworkServiceInterface* network = nativeIM_->networkService()) {
    const int64_t offset = network->serverDeltaTime();
    if (offset > kClockSkewToleranceMillis || offset < -kClockSkewToleranceMillis) {
      if (!didWarnAboutClockSkew.get()) {
        didWarnAboutClockSkew.set(true);
        errorMessage.set(kClockSkewWarning);
      }
      return;
    }
  }
  didWarnAboutClockSkew.set(false);
  // The clocks agree again: a warning the connection steps kept is over.
  if (errorMessage.get() == kClockSkewWarning) errorMessage.set(std::nullopt);
}

void QuorvelSessionStore::handleApplicationForeground() {
  log("Session store handled application foreground");
  if (!loginSession.get()) return;
  reloadSocialState(true, true);
  startVersionEventStream();
  startDiscoveryConfigEventStream();
  restartStoriesRefreshTask();
  // What arrived while the app was away shows in the open conversation.
  if (const std::optional<QuorvelConversationItem> open = activeConversation.get()) {
    loadMessages(*open, std::nullopt, false, false);
  }
  startForegroundAPIRefresh();
  postStateDidChange();
}

void QuorvelSessionStore::handleApplicationBackground() {
  log("Session store handled application background");
  if (!loginSession.get()) return;
  for (Field<std::optional<Task>>* field :
       {&versionEventTask, &discoveryConfigEventTask, &storiesRefreshTask}) {
    if (const std::optional<Task>& task = field->get()) task->cancel();
    field->set(std::nullopt);
  }
  for (const auto& [key, task] : typingExpiryTasks.get()) task.cancel();
  typingExpiryTasks.set({});
  typingByConversation.set({});
  postStateDidChange();
}
