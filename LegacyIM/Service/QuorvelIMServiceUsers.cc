// The IM service's users: profiles, the user search, friends and their
// aliases, friend requests, the black list, the account's own profile, media
// uploads, and the user directory that may stand in for the core.
#include <string>
#include <utility>
#include <vector>

#include "LegacyIM/Service/GeneralUpdateMediaCallback.h"
#include "LegacyIM/Service/IMGeneralOperationCallback.h"
#include "LegacyIM/Service/IMSearchUserCallback.h"
#include "LegacyIM/Service/QuorvelConversationTarget.h"
#include "LegacyIM/Service/QuorvelCore.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelIMService.h"
#include "core/proto/src/db/message_db.h"

namespace {

using quorvel_service::Clamp32;

// The two direction values pick the rows GetFriendRequests returns: 0 for requests this account
// sent, 1 for those it received.
constexpr int32_t kDirectionSent = 0;
constexpr int32_t kDirectionReceived = 1;

QuorvelCore& UsersCore() { return QuorvelCore::current(); }
// The instance pointer is dereferenced unchecked, so the store must exist before any method here
// reads through it.
core::stn::MessageDB& UsersStore() { return *core::stn::MessageDB::Instance(); }

// Wraps a pair of blocks for one request. The blocks are moved in, so every request needs an
// adapter of its own, and the raw pointer goes straight into the core call without a reference
// being kept here.
IMGeneralOperationCallback* UsersAdapter(QuorvelIMService::SuccessBlock success,
                                         QuorvelIMService::ErrorBlock error) {
  return new IMGeneralOperationCallback(std::move(success), std::move(error));
}

}  // namespace

// Turns the weak reference into a strong one under the lock. The caller's copy keeps the directory
// alive for the length of its call, even if its owner lets go meanwhile; null means that the core
// or the store answers.
std::shared_ptr<QuorvelUserSource> QuorvelIMService::userSource() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_source_.lock();
}

// Only a weak reference is stored, so the owner must keep the directory alive. Passing an empty
// one hands the work back to the core.
void QuorvelIMService::setUserSource(std::weak_ptr<QuorvelUserSource> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_source_ = std::move(source);
}

// Sends the changed profile fields either to the user directory or to the core, not to both.
void QuorvelIMService::modifyMyInfo(const ProfileValues& values, SuccessBlock success,
                                    ErrorBlock error) {
  if (auto source = userSource()) {
    source->modifyMyInfo(values, std::move(success), std::move(error));
    // The blocks have been moved away by now, so going on to the core would hand it empty ones.
    return;
  }
  std::vector<std::pair<int32_t, std::string>> entries;
  entries.reserve(values.size());
  // Kinds are 64 bits wide here and 32 in the core. Clamping keeps an oversized kind from wrapping
  // round to a real one: 2^33 becomes 2147483647, where a plain cut would give 0, the display
  // name.
  for (const auto& [kind, value] : values) entries.emplace_back(Clamp32(kind), value);
  UsersCore().ModifyMyInfo(entries,
                           new IMGeneralOperationCallback(std::move(success), std::move(error)));
}

// Goes to the core even when a user directory is set. A missing file name is sent as an empty one,
// and an oversized media type is clamped to 32 bits.
void QuorvelIMService::uploadMedia(const std::optional<std::string>& fileName,
                                   const std::string& mediaData, int64_t mediaType,
                                   UploadSuccessBlock success, ProgressBlock progress,
                                   ErrorBlock error) {
  // The adapter takes the error block before the progress block, the reverse of this method's own
  // order.
  auto* adapter =
      new GeneralUpdateMediaCallback(std::move(success), std::move(error), std::move(progress));
  UsersCore().UploadGeneralMedia(fileName.value_or(""), mediaData, Clamp32(mediaType), adapter);
}

std::shared_ptr<QuorvelUserInfo> QuorvelIMService::getUserInfo(
    const std::optional<std::string>& userId, bool refresh) {
  return getUserInfo(userId, std::nullopt, refresh);
}

// Looks a user up in the directory if there is one, otherwise in the store. Null stands for both a
// missing id and a user who is not known.
std::shared_ptr<QuorvelUserInfo> QuorvelIMService::getUserInfo(
    const std::optional<std::string>& userId, const std::optional<std::string>& groupId,
    bool refresh) {
  if (!userId) return nullptr;
  // The directory's interface has no group parameter, so an alias within the group cannot be asked
  // for on this path.
  if (auto source = userSource()) return source->getUserInfo(userId, refresh);
  const core::stn::TUserInfo record =
      UsersStore().getUserInfo(*userId, groupId.value_or(""), refresh);
  // The store returns a record by value and so has no null to give; an empty user id marks a user
  // it did not find.
  if (record.userId.empty()) return nullptr;
  return QuorvelCoreInfoConversions::userInfo(record);
}

// Reads many users from the store alone, without asking the user directory. An empty id list gives
// nullopt rather than an empty list, so callers must test the optional before they use it.
std::optional<QuorvelIMService::UserInfos> QuorvelIMService::getUserInfos(
    const std::vector<std::string>& userIds, const std::optional<std::string>& groupId) {
  if (userIds.empty()) return std::nullopt;
  UserInfos infos;
  for (const auto& record : UsersStore().GetUserInfos(userIds, groupId.value_or(""))) {
    infos.push_back(QuorvelCoreInfoConversions::userInfo(record));
  }
  return infos;
}

// Checks the request first, so a refused one reaches neither the directory nor the core.
void QuorvelIMService::searchUser(const std::optional<std::string>& keyword, int64_t mode,
                                  int64_t page, SearchUserSuccessBlock success, ErrorBlock error) {
  if (page < 0 || !keyword || keyword->empty()) {
    // The refusal runs inside this call, on the caller's thread, before searchUser returns. A
    // caller must not hold a lock here that its error block also takes.
    if (error) error(kErrorRefusedRequest);
    return;
  }
  if (auto source = userSource()) {
    source->searchUser(keyword, mode, page, std::move(success), std::move(error));
    return;
  }
  // The dereference of the keyword relies on the check at the top. Mode and page are clamped, so
  // page 2^40 is sent as 2147483647.
  UsersCore().SearchUser(*keyword, Clamp32(mode), Clamp32(page),
                         new IMSearchUserCallback(std::move(success), std::move(error)));
}

bool QuorvelIMService::isMyFriend(const std::string& userId) {
  return UsersStore().IsMyFriend(userId);
}

std::vector<std::string> QuorvelIMService::getMyFriendList(bool refresh) {
  return UsersStore().GetMyFriendList(refresh);
}

int64_t QuorvelIMService::getFriendListHead() { return UsersStore().GetFriendHead(); }

// Searches the stored friends only and returns at most kFriendSearchLimit of them, with no sign
// that more would match.
QuorvelIMService::UserInfos QuorvelIMService::searchFriends(const std::string& keyword) {
  UserInfos infos;
  for (const auto& record : core::stn::MessageDB::SearchFriends(keyword, kFriendSearchLimit)) {
    // A record that converts to null is left out, so callers may dereference every entry.
    if (auto info = QuorvelCoreInfoConversions::userInfo(record)) infos.push_back(std::move(info));
  }
  return infos;
}

std::string QuorvelIMService::getFriendAlias(const std::string& userId) {
  return UsersStore().GetFriendAlias(userId);
}

// Changes only the alias of a friend. A missing alias is sent as an empty string, the same as an
// alias that is cleared.
void QuorvelIMService::setFriend(const std::string& userId, const std::optional<std::string>& alias,
                                 SuccessBlock success, ErrorBlock error) {
  UsersCore().SetFriendAlias(userId, alias.value_or(""),
                             UsersAdapter(std::move(success), std::move(error)));
}

void QuorvelIMService::deleteFriend(const std::string& userId, SuccessBlock success,
                                    ErrorBlock error) {
  UsersCore().DeleteFriend(userId, UsersAdapter(std::move(success), std::move(error)));
}

// Takes no blocks, so the caller gets no answer from this call.
void QuorvelIMService::loadFriendRequestFromRemote() { UsersCore().LoadFriendRequestFromRemote(); }

QuorvelIMService::FriendRequests QuorvelIMService::getIncomingFriendRequest() {
  return convertFriendRequest(UsersStore().GetFriendRequests(kDirectionReceived));
}

QuorvelIMService::FriendRequests QuorvelIMService::getOutgoingFriendRequest() {
  return convertFriendRequest(UsersStore().GetFriendRequests(kDirectionSent));
}

// Converts one record to one entry and keeps the store's order, on which the newest-first lists
// depend.
QuorvelIMService::FriendRequests QuorvelIMService::convertFriendRequest(
    const std::vector<core::stn::TFriendRequest>& requests) {
  FriendRequests out;
  out.reserve(requests.size());
  for (const auto& record : requests) {
    out.push_back(QuorvelCoreInfoConversions::friendRequest(record));
  }
  return out;
}

int32_t QuorvelIMService::getUnreadFriendRequestStatus() {
  return Clamp32(UsersStore().UnreadFriendRequest());
}

void QuorvelIMService::clearUnreadFriendRequestStatus() {
  UsersStore().ClearUnreadFriendRequestStatus();
}

void QuorvelIMService::sendFriendRequest(const std::string& userId, const std::string& reason,
                                         SuccessBlock success, ErrorBlock error) {
  UsersCore().SendFriendRequest(userId, reason, UsersAdapter(std::move(success), std::move(error)));
}

// Accepting and declining share this one call; success means that the answer was delivered,
// whichever it was.
void QuorvelIMService::handleFriendRequest(const std::string& userId, bool accept,
                                           SuccessBlock success, ErrorBlock error) {
  UsersCore().HandleFriendRequest(userId, accept,
                                  UsersAdapter(std::move(success), std::move(error)));
}

bool QuorvelIMService::isBlackListed(const std::string& userId) {
  return UsersStore().IsBlackListed(userId);
}

std::vector<std::string> QuorvelIMService::getBlackList(bool refresh) {
  return UsersStore().GetBlackList(refresh);
}

// Adds or removes a user through the same core call, with the flag sent as 1 or 0: unblocking eve
// is sent as "SetBlackList eve 0".
void QuorvelIMService::setBlackList(const std::string& userId, bool isBlackListed,
                                    SuccessBlock success, ErrorBlock error) {
  UsersCore().SetBlackList(userId, isBlackListed ? 1 : 0,
                           UsersAdapter(std::move(success), std::move(error)));
}
