/*
 * Passes each posted notification to the blocks registered for its name, on the posting thread or
 * through the observer's queue. Targets are picked under the center's lock and called after its
 * release, so a block may itself post, add or remove observers. Each observer guards its block
 * with its own lock.
 */
#include "platform/foundation/notification_center.h"

#include <algorithm>
#include <utility>

namespace platform::foundation {

NotificationCenter& NotificationCenter::Default() {
  // Never destroyed: observers may be removed while the process exits.
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

NotificationCenter::Token NotificationCenter::AddObserver(const std::string& name,
                                                          dispatch::Queue* queue, Block block) {
  auto observer = std::make_shared<Observer>(name, queue, std::move(block));
  std::lock_guard<std::mutex> lock(mutex_);
  observers_.push_back(observer);
  return observer;
}

void NotificationCenter::RemoveObserver(const Token& token) {
  if (token == nullptr) return;
  // Emptying the observer comes first: a post that has already picked it, or a delivery still
  // queued, then finds no block to call.
  token->Remove();
  std::lock_guard<std::mutex> lock(mutex_);
  observers_.erase(std::remove(observers_.begin(), observers_.end(), token), observers_.end());
}

void NotificationCenter::Post(const std::string& name, std::any object,
                              std::map<std::string, std::any> userInfo) {
  std::vector<Token> targets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Token& observer : observers_) {
      // An observer with an empty name gets every notification.
      if (observer->name().empty() || observer->name() == name) targets.push_back(observer);
    }
  }
  if (targets.empty()) return;
  // One constant copy is shared by all targets and lives until the last queued delivery is done.
  auto notification = std::make_shared<const Notification>(
      Notification{name, std::move(object), std::move(userInfo)});
  for (const Token& observer : targets) {
    if (observer->queue() == nullptr) {
      observer->Deliver(*notification);
    } else {
      observer->queue()->Async([observer, notification] { observer->Deliver(*notification); });
    }
  }
}

void NotificationCenter::Observer::Deliver(const Notification& notification) {
  std::shared_ptr<Block> block;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // This extra reference keeps the block alive while it runs, even if it is removed meanwhile;
    // removal does not wait for it.
    block = block_;
  }
  if (block != nullptr && *block) (*block)(notification);
}

void NotificationCenter::Observer::Remove() {
  std::shared_ptr<Block> released;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released = std::move(block_);
    block_ = nullptr;
  }
  // |released| may be the last holder: the block's captures go outside the
  // lock, since they may remove observers themselves.
}

}  // namespace platform::foundation
