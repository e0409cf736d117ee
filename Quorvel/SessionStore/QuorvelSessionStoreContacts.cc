// The one-to-one social graph: friend aliases, the black list, deleting a
// friend, the user search, friend requests, and the user's own display name
// and avatar. A change the IM service confirms is kept as a local override
// until the IM layer's own lists, read by the social reload, agree.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Quorvel/SessionStore/QuorvelMainActorStep.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/uuid.h"
#include "platform/foundation/whitespace.h"

namespace {

using platform::foundation::TrimmingWhitespaceAndNewlines;
using Result = QuorvelIMResult<QuorvelNothing>;
using Apply = std::function<void(QuorvelSessionStore& store)>;

// The protocol's media kind of an avatar.
constexpr int32_t kAvatarMediaType = 5;

// Hands an IM answer to a task that, while the store exists, runs |apply|
// on success and then the completion; once the store is gone, nothing.
void FinishWhileStoreExists(std::weak_ptr<QuorvelSessionStore> weak, std::optional<int64_t> failure,
                            Apply apply, QuorvelStoreCompletion completion) {
  // The store is locked inside the task, so a waiting answer does not keep it alive, yet it cannot
  // vanish while the body runs. |apply| goes before the completion so that the caller, when told,
  // already reads the changed lists.
  QuorvelRunInNewMainActorTask([weak, failure, apply, completion] {
    std::shared_ptr<QuorvelSessionStore> store = weak.lock();
    if (!store) return;
    if (!failure && apply) apply(*store);
    // Success or failure depends on whether |failure| holds a value, not on the value: an error
    // code of 0 is still reported as a failure.
    if (completion) completion(failure ? Result::failure(*failure) : Result::success({}));
  });
}

// The IM call's two callbacks, each ending in FinishWhileStoreExists.
struct Answer {
  // Each callback carries its own copies of |apply| and the completion, so either can be handed
  // over and kept without the other.
  QuorvelIMSuccess success;
  QuorvelIMError error;
};
// An empty |apply| is allowed, for calls that change nothing in the store.
Answer AnswerTo(std::weak_ptr<QuorvelSessionStore> weak, Apply apply,
                QuorvelStoreCompletion completion) {
  return {
      [weak, apply, completion] { FinishWhileStoreExists(weak, std::nullopt, apply, completion); },
      [weak, apply, completion](int32_t code) {
        FinishWhileStoreExists(weak, code, apply, completion);
      }};
}

// Turns the separate code and flag into one result; the code is dropped unless |failed| is set.
// Unlike AnswerTo, it opens no task and does not look at the store.
QuorvelIMCompletion Flat(QuorvelStoreCompletion completion) {
  return [completion](int64_t code, bool failed) {
    if (completion) completion(failed ? Result::failure(code) : Result::success({}));
  };
}

}  // namespace

// The service gets the id and alias as given, while the local record uses trimmed ones: " Bob " is
// kept as "Bob". Nothing changes locally until the service confirms.
void QuorvelSessionStore::setFriendAlias(const std::string& userId, const std::string& alias,
                                         QuorvelStoreCompletion completion) {
  Apply record = [userId, alias](QuorvelSessionStore& store) {
    const std::string id = TrimmingWhitespaceAndNewlines(userId);
    // A blank id records nothing and skips the reload, but the completion still reports success,
    // since the service accepted the call.
    if (id.empty()) return;
    const std::string trimmedAlias = TrimmingWhitespaceAndNewlines(alias);
    if (!trimmedAlias.empty()) {
      store.friendAliasOverrides.mutate([&](auto& m) { m.insert_or_assign(id, trimmedAlias); });
      // An id must not sit in both the alias map and the cleared set, so each branch adds to one
      // and erases from the other. The cleared set records that an alias was removed, which a
      // missing map entry alone could not tell from one never set.
      store.clearedFriendAliasUserIds.mutate([&](auto& s) { s.erase(id); });
    } else {
      store.friendAliasOverrides.mutate([&](auto& m) { m.erase(id); });
      store.clearedFriendAliasUserIds.mutate([&](auto& s) { s.insert(id); });
    }
    store.reloadSocialState(false, false);
  };
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  // With no service the answer is -1, sent through the same task as a real one, so callers handle
  // a single path. The empty |apply| is never needed on a failure.
  if (im == nullptr) return FinishWhileStoreExists(weak_from_this(), -1, {}, std::move(completion));
  Answer answer = AnswerTo(weak_from_this(), std::move(record), std::move(completion));
  im->setFriend(userId, alias, std::move(answer.success), std::move(answer.error));
}

// A yes from either source is enough. The store's own list comes first, which spares the service
// call; without a service that list decides alone.
bool QuorvelSessionStore::isUserBlocked(const std::string& userId) {
  const std::vector<std::string>& blocked = blockedUserIds.get();
  if (std::find(blocked.begin(), blocked.end(), userId) != blocked.end()) return true;
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  return im != nullptr && im->isBlackListed(userId);
}

void QuorvelSessionStore::setUserBlocked(const std::string& userId, bool blocked,
                                         QuorvelStoreCompletion completion) {
  Apply record = [userId, blocked](QuorvelSessionStore& store) {
    const std::string id = TrimmingWhitespaceAndNewlines(userId);
    // Must come before the list is rebuilt: the service's list may still lack the change, and the
    // override just stored is what corrects it in the next step.
    store.blockedUserOverrides.mutate([&](auto& m) { m.insert_or_assign(id, blocked); });
    store.blockedUserIds.set(
        store.applyBlockedUserOverrides(store.nativeIM_->loadBlockedUserIds(false)));
    store.postStateDidChange();
  };
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return FinishWhileStoreExists(weak_from_this(), -1, {}, std::move(completion));
  Answer answer = AnswerTo(weak_from_this(), std::move(record), std::move(completion));
  im->setBlackList(userId, blocked, std::move(answer.success), std::move(answer.error));
}

// Removes the contact at once, before the service answers, and puts it back if the service
// refuses. Callers may therefore see the contact disappear and return, with the completion coming
// last.
void QuorvelSessionStore::deleteFriend(const std::string& userId,
                                       QuorvelStoreCompletion completion) {
  const std::string id = TrimmingWhitespaceAndNewlines(userId);
  if (!id.empty()) {
    // Marked as deleted before the contact is removed, so a reload that runs while the answer is
    // pending does not bring it back.
    deletedFriendUserIds.mutate([&](auto& s) { s.insert(id); });
    std::vector<QuorvelContactItem> kept = contacts.get();
    std::erase_if(kept, [&](const QuorvelContactItem& c) { return c.userId == id; });
    contacts.set(std::move(kept));
    postStateDidChange();
  }
  // Success or failure, the reload runs; on failure the override is gone
  // first, so the reload brings the contact back.
  auto finish = [weak = weak_from_this(), userId, id, completion](std::optional<int64_t> failure) {
    QuorvelRunInNewMainActorTask([weak, userId, id, completion, failure] {
      std::shared_ptr<QuorvelSessionStore> store = weak.lock();
      if (!store) return;
      if (failure) {
        store->deletedFriendUserIds.mutate([&](auto& s) { s.erase(id); });
      } else {
        // A confirmed deletion also removes the one-to-one chat. The item is built from the user
        // id rather than looked up in the conversation list; type 0 with the user as target names
        // the private chat.
        QuorvelConversationItem privateChat;
        privateChat.conversationType = 0;
        privateChat.targetId = userId;
        privateChat.title = store->displayNameForUser(userId);
        privateChat.avatarURL = store->nativeIM_->userAvatarURL(userId);
        store->deleteConversation(privateChat, true);
      }
      store->reloadSocialState(true, false);
      // Comes after the reload, so the caller sees the contact list already settled, whichever way
      // the call went.
      if (completion) completion(failure ? Result::failure(*failure) : Result::success({}));
    });
  };
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  // The contact is already hidden by now, so this path must go through |finish| as well, which
  // undoes the mark and reloads.
  if (im == nullptr) return finish(-1);
  im->deleteFriend(
      userId, [finish] { finish(std::nullopt); }, [finish](int32_t code) { finish(code); });
}

// Blank input and a missing service are answered through the same task as a real search, so the
// caller gets its result the same way in each case.
void QuorvelSessionStore::searchUsers(
    const std::string& keyword, int32_t mode, int32_t page,
    std::function<void(QuorvelIMResult<std::vector<QuorvelUserSearchItem>>)> completion) {
  using Found = QuorvelIMResult<std::vector<QuorvelUserSearchItem>>;
  // Holds no store: the search changes nothing in it, and always answers.
  auto finish = [completion](Found result) {
    QuorvelRunInNewMainActorTask([completion, result] {
      if (completion) completion(result);
    });
  };
  const std::string trimmed = TrimmingWhitespaceAndNewlines(keyword);
  // A blank keyword counts as a search that found nothing, not as an error. This is tested before
  // the service, so it succeeds even where there is none.
  if (trimmed.empty()) return finish(Found::success({}));
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return finish(Found::failure(-1));
  // Held weakly so that a search in progress does not keep the bridge alive. If the bridge is gone
  // when the users arrive, the answer is a success with an empty list.
  std::weak_ptr<QuorvelNativeIMBridgeInterface> bridge = nativeIM_;
  im->searchUser(
      trimmed, mode, page,
      [bridge, finish](std::vector<std::shared_ptr<QuorvelUserInfo>> users) {
        std::shared_ptr<QuorvelNativeIMBridgeInterface> native = bridge.lock();
        finish(Found::success(native ? native->deliverUserSearchResults(users)
                                     : std::vector<QuorvelUserSearchItem>{}));
      },
      [finish](int32_t code) { finish(Found::failure(code)); });
}

void QuorvelSessionStore::sendFriendRequest(const std::string& userId, const std::string& reason,
                                            QuorvelStoreCompletion completion) {
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return FinishWhileStoreExists(weak_from_this(), -1, {}, std::move(completion));
  // No local record is made: a request that was sent leaves the store's own lists as they are.
  Answer answer = AnswerTo(weak_from_this(), {}, std::move(completion));
  im->sendFriendRequest(userId, reason, std::move(answer.success), std::move(answer.error));
}

void QuorvelSessionStore::respondToFriendRequest(const std::string& userId, bool accept,
                                                 QuorvelStoreCompletion completion) {
  Apply record = [userId, accept](QuorvelSessionStore& store) {
    // Keeps 1 for accepted and 2 for declined under the user id exactly as given. It has to be
    // stored before the reload below, so that the reload can already take it into account.
    store.pendingFriendRequestStatuses.mutate(
        [&](auto& m) { m.insert_or_assign(userId, accept ? 1 : 2); });
    store.reloadSocialState(false, false);
  };
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  if (im == nullptr) return FinishWhileStoreExists(weak_from_this(), -1, {}, std::move(completion));
  Answer answer = AnswerTo(weak_from_this(), std::move(record), std::move(completion));
  im->handleFriendRequest(userId, accept, std::move(answer.success), std::move(answer.error));
}

// The requests are reloaded with the locally recorded answers laid over them, so one already
// answered does not fall back to open. The counter ends at 0 with or without a service, and the
// single post at the end covers both list and counter.
void QuorvelSessionStore::markFriendRequestsRead() {
  friendRequests.set(applyPendingFriendRequestStatuses(nativeIM_->loadFriendRequests(true)));
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  friendRequestUnreadCount.set(im ? im->getUnreadFriendRequestStatus() : 0);
  if (im) im->clearUnreadFriendRequestStatus();
  friendRequestUnreadCount.set(0);
  postStateDidChange();
}

void QuorvelSessionStore::updateMyDisplayName(const std::string& name,
                                              QuorvelStoreCompletion completion) {
  // The caller's completion is wrapped twice: Flat turns the bridge's code and flag into a result,
  // and the store's wrapper around it sees the answer first.
  nativeIM_->updateMyDisplayName(name, ownDisplayNameChangeCompletion(Flat(std::move(completion))));
}

// Works in two stages: the image is uploaded, then the address that comes back is set as the
// avatar. |done| passes from the first stage to the second, so success is reported only after the
// second.
void QuorvelSessionStore::uploadMyAvatar(const std::string& imageData,
                                         std::function<void(double)> progress,
                                         QuorvelStoreCompletion completion) {
  // A fresh UUID gives each upload a name of its own, so a new avatar does not reuse the name of
  // an earlier one.
  const std::string fileName = "quorvel-avatar-" + platform::foundation::NewUuidString() + ".jpg";
  QuorvelIMCompletion done = ownAvatarChangeCompletion(Flat(std::move(completion)));
  QuorvelIMServiceInterface* im = nativeIM_->imService();
  // |done| is built before this check so that a refused call is also answered through the store's
  // wrapper, with -1.
  if (im == nullptr || imageData.empty()) return done(-1, true);
  QuorvelIMUploadProgress report = ownAvatarUploadProgress(std::move(progress));
  std::weak_ptr<QuorvelNativeIMBridgeInterface> bridge = nativeIM_;
  im->uploadMedia(
      fileName, imageData, kAvatarMediaType,
      [bridge, done](std::optional<std::string> remoteURL) {
        std::shared_ptr<QuorvelNativeIMBridgeInterface> native = bridge.lock();
        if (!native) return done(-1, true);
        native->updateMyAvatar(remoteURL.value_or(""), done);
      },
      [report](int64_t uploaded, int64_t total) {
        // The cast comes before the division, as whole-number division would give 0 until the very
        // end: 512 of 2048 reports 0.25. A total of 0 or less reports 0.0 instead of being divided
        // by.
        if (report) report(total > 0 ? static_cast<double>(uploaded) / total : 0.0);
      },
      [bridge, done](int32_t code) {
        if (std::shared_ptr<QuorvelNativeIMBridgeInterface> native = bridge.lock()) {
          native->reportNetworkFailure("upload_my_avatar",
                                       "Core avatar upload error=" + std::to_string(code));
        }
        // Outside the check above: the report needs a living bridge, but the caller is told of the
        // failure either way.
        done(code, true);
      });
}
