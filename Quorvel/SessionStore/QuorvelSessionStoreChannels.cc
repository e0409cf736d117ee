// Channels and chatrooms: the IM operations on them and the channel list the
// channel screens and the discovery page show.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/main_actor_task.h"

void QuorvelSessionStore::setChannelListened(const std::string& channelId, bool listen,
                                             QuorvelStoreCompletion completion) {
  std::weak_ptr<QuorvelSessionStore> weak = weak_from_this();
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) {
    finishChannelChange(weak, std::move(completion), -1);
    return;
  }
  auto shared = std::make_shared<QuorvelStoreCompletion>(std::move(completion));
  im->listenChannel(
      channelId, listen,
      [weak, shared] { finishChannelChange(weak, std::move(*shared), std::nullopt); },
      [weak, shared](int32_t code) { finishChannelChange(weak, std::move(*shared), code); });
}

void QuorvelSessionStore::finishChannelChange(std::weak_ptr<QuorvelSessionStore> weak,
                                              QuorvelStoreCompletion completion,
                                              std::optional<int64_t> failureCode) {
  // Never inside the IM callback: the completion runs in a task of its own,
  // and only while the store exists.
  platform::dispatch::StartMainActorTask(
      [weak, completion = std::move(completion),
       failureCode]() mutable -> platform::dispatch::Async<void> {
        std::shared_ptr<QuorvelSessionStore> store = weak.lock();
        if (!store) co_return;
        if (failureCode) {
          if (completion) completion(QuorvelIMResult<QuorvelNothing>::failure(*failureCode));
          co_return;
        }
        store->channels.set(store->nativeIM_->loadChannels(true));
        store->postStateDidChange();
        if (completion) completion(QuorvelIMResult<QuorvelNothing>::success({}));
      });
}
