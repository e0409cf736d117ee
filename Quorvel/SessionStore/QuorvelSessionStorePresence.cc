// Short-lived presence for the screens: the typing mark of a conversation,
// which lapses 2.5 s after the other side's last typing event, and the
// online state of users, asked of the App API on demand.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/whitespace.h"

namespace {

using platform::dispatch::MainActorTask;
using platform::dispatch::SleepOutcome;

constexpr auto kTypingMarkLifetime = std::chrono::milliseconds(2500);
// The most user ids one batch request may carry.
constexpr size_t kOnlineStatusBatchSize = 100;

}  // namespace

void QuorvelSessionStore::handleTypingEvent(const std::string& conversationKey) {
  const std::map<std::string, Task>& expiries = typingExpiryTasks.get();
  if (auto running = expiries.find(conversationKey); running != expiries.end()) {
    running->second.cancel();
  }
  typingByConversation.mutate(
      [&](std::map<std::string, bool>& typing) { typing.insert_or_assign(conversationKey, true); });
  postStateDidChange();
  Task expiry = runTypingExpiry(weak_from_this(), conversationKey);
  typingExpiryTasks.mutate([&](std::map<std::string, Task>& tasks) {
    tasks.insert_or_assign(conversationKey, std::move(expiry));
  });
}

QuorvelSessionStore::Task QuorvelSessionStore::runTypingExpiry(
    std::weak_ptr<QuorvelSessionStore> weak, std::string conversationKey) {
  if (co_await platform::dispatch::Sleep(kTypingMarkLifetime) == SleepOutcome::kCancelled) {
    co_return;
  }
  const MainActorTask self = co_await platform::dispatch::CurrentTask();
  std::shared_ptr<QuorvelSessionStore> store = weak.lock();
  // A newer event cancelled this expiry before it started its own.
  if (!store || self.isCancelled()) co_return;
  store->typingByConversation.mutate(
      [&](std::map<std::string, bool>& typing) { typing.erase(conversationKey); });
  store->typingExpiryTasks.mutate(
      [&](std::map<std::string, Task>& tasks) { tasks.erase(conversationKey); });
  store->postStateDidChange();
}

bool QuorvelSessionStore::isTypingInConversation(
    const QuorvelConversationItem& conversation) const {
  const std::map<std::string, bool>& typing = typingByConversation.get();
  auto found = typing.find(conversation.id());
  return found != typing.end() && found->second;
}

void QuorvelSessionStore::refreshOnlineStatus(const std::string& userId) {
  const QuorvelAPIClientHandle& client = apiClient.get();
  if (!client) return;
  std::string id = platform::foundation::TrimmingWhitespaceAndNewlines(userId);
  if (id.empty()) return;
  runOnlineStatusRefresh(weak_from_this(), client.client, std::move(id),
                         sessionGeneration_.current());
}

QuorvelSessionStore::Task QuorvelSessionStore::runOnlineStatusRefresh(
    std::weak_ptr<QuorvelSessionStore> weak, std::shared_ptr<QuorvelAPIClientInterface> client,
    std::string userId, QuorvelSessionGeneration::Value session) {
  using Result = QuorvelAPIResult<QuorvelUserOnlineStatus>;
  std::function<void(std::function<void(Result)>)> start = [client, userId](auto resume) {
    client->fetchOnlineStatus(userId, std::move(resume));
  };
  Result result = co_await platform::dispatch::WaitFor<Result>(std::move(start));
  // A failure leaves the last known state.
  if (!result.ok()) co_return;
  std::shared_ptr<QuorvelSessionStore> store = weak.lock();
  if (!store || !store->sessionGeneration_.isCurrent(session)) co_return;
  // Kept under the id asked for, whatever id the answer names.
  const bool online = result.value->online;
  store->onlineStatusByUserId.mutate(
      [&](std::map<std::string, bool>& statuses) { statuses.insert_or_assign(userId, online); });
  store->postStateDidChange();
}

void QuorvelSessionStore::refreshConversationPeersOnlineStatus() {
  const QuorvelAPIClientHandle& client = apiClient.get();
  if (!client) return;
  std::vector<std::string> peers;
  std::set<std::string> seen;
  for (const QuorvelConversationItem& item : conversations.get()) {
    if (item.conversationType == 0 && seen.insert(item.targetId).second) {
      peers.push_back(item.targetId);
    }
  }
  if (peers.empty()) return;
  runPeersOnlineStatusRefresh(weak_from_this(), client.client, std::move(peers),
                              sessionGeneration_.current());
}

QuorvelSessionStore::Task QuorvelSessionStore::runPeersOnlineStatusRefresh(
    std::weak_ptr<QuorvelSessionStore> weak, std::shared_ptr<QuorvelAPIClientInterface> client,
    std::vector<std::string> userIds, QuorvelSessionGeneration::Value session) {
  using Result = QuorvelAPIResult<std::vector<QuorvelUserOnlineStatus>>;
  // Only what the answers carried: the rest of the map may have changed
  // while the batches ran, and those newer entries stay.
  std::map<std::string, bool> answered;
  for (size_t first = 0; first < userIds.size(); first += kOnlineStatusBatchSize) {
    const size_t end = std::min(first + kOnlineStatusBatchSize, userIds.size());
    std::vector<std::string> batch(userIds.begin() + static_cast<std::ptrdiff_t>(first),
                                   userIds.begin() + static_cast<std::ptrdiff_t>(end));
    std::function<void(std::function<void(Result)>)> start = [client, batch](auto resume) {
      client->fetchOnlineStatuses(batch, std::move(resume));
    };
    Result result = co_await platform::dispatch::WaitFor<Result>(std::move(start));
    // A failed batch is skipped; the next one is still asked.
    if (result.ok()) {
      for (const QuorvelUserOnlineStatus& status : *result.value) {
        answered.insert_or_assign(status.userId, status.online);
      }
    }
    // Nothing of this refresh can be used any more: ask no further.
    std::shared_ptr<QuorvelSessionStore> store = weak.lock();
    if (!store || !store->sessionGeneration_.isCurrent(session)) co_return;
  }
  std::shared_ptr<QuorvelSessionStore> store = weak.lock();
  if (!store || !store->sessionGeneration_.isCurrent(session)) co_return;
  std::map<std::string, bool> statuses = store->onlineStatusByUserId.get();
  for (const auto& [id, online] : answered) statuses.insert_or_assign(id, online);
  store->onlineStatusByUserId.set(std::move(statuses));
  store->postStateDidChange();
}
