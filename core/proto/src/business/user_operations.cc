/*
 * Turns user, friend and black-list operations into request messages and hands them to PublishTask
 * with a topic and, except for the read sync, a newly allocated publish callback. What the answer
 * handling needs later, such as the user id, alias or page, is put into that callback when the
 * request is made. The pulls first read the newest stored time from MessageDB and ask from just
 * below it. The head checks decide whether a pull is needed at all, and nothing here waits for an
 * answer.
 */
#include "core/proto/src/business/user_operations.h"

#include <memory>
#include <utility>

#include "core/log/qlogger.h"
#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/Proto/protocol_user.h"
#include "core/proto/src/business/friend_pull_callbacks.h"
#include "core/proto/src/business/general_operation_publish_callback.h"
#include "core/proto/src/business/publish.h"
#include "core/proto/src/business/refresh_user_info_callback.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/business/user_publish_callbacks.h"
#include "core/proto/src/db/message_db.h"

namespace core::stn {

namespace {

// The server sends what is newer than the version asked: one below the
// newest stored time, so rows of that same time come again.
int64_t KnownVersion(int64_t newest) { return newest - 1 < 1 ? 0 : newest - 1; }

// Builds the body shared by the two pulls and the read sync. The version goes out as given, so a
// pull has to pass its stored time through KnownVersion first.
std::unique_ptr<Version> VersionRequest(int64_t version) {
  auto request = std::make_unique<Version>();
  request->known_version = version;
  return request;
}

}  // namespace

void SearchUser(const std::string& keyword, int mode, int page, SearchUserCallback* callback) {
  if (callback == nullptr) {
    qerror("").TSF("PROTO -> search user without a callback");
    return;
  }
  auto request = std::make_unique<SearchUserRequest>();
  request->keyword = keyword;
  request->search_mode = mode;
  request->page = page;
  // The keyword and page go into the callback as well as the request, because onSuccess hands them
  // back with the users found.
  PublishTask(std::move(request), new TSearchUserCallback(callback, keyword, page),
              kTopicSearchUser, false);
}

void SendFriendRequest(const std::string& userId, const std::string& reason,
                       GeneralOperationCallback* callback) {
  auto request = std::make_unique<AddFriendRequest>();
  request->target_user_id = userId;
  request->reason = reason;
  PublishTask(std::move(request), new GeneralOperationPublishCallback(callback),
              kTopicAddFriendRequest, false);
}

void HandleFriendRequest(const std::string& userId, bool accept,
                         GeneralOperationCallback* callback) {
  auto request = std::make_unique<HandleFriendRequestRequest>();
  request->target_user_id = userId;
  // On the wire 1 accepts the request and 2 declines it.
  request->request_status = accept ? 1 : 2;
  PublishTask(std::move(request), new GeneralOperationPublishCallback(callback),
              kTopicHandleFriendRequest, false);
}

void DeleteFriend(const std::string& userId, GeneralOperationCallback* callback) {
  auto request = std::make_unique<IDBuf>();
  request->value = userId;
  PublishTask(std::move(request), new DeleteFriendPublishCallback(callback, userId),
              kTopicDeleteFriend, false);
}

void SetFriendAlias(const std::string& userId, const std::string& alias,
                    GeneralOperationCallback* callback) {
  auto request = std::make_unique<AddFriendRequest>();
  request->target_user_id = userId;
  // The alias travels in the reason field: this topic uses the same message type as a friend
  // request.
  request->reason = alias;
  PublishTask(std::move(request), new FriendAliasPublishCallback(callback, userId, alias),
              kTopicSetFriendAlias, false);
}

void SetBlackList(const std::string& userId, int black, GeneralOperationCallback* callback) {
  // Lifting the black-listing restores what the user was before it.
  bool wasFriend = MessageDB::Instance()->IsMyFriend(userId);
  auto request = std::make_unique<BlackUserRequest>();
  request->target_user_id = userId;
  request->blacklist_state = black;
  PublishTask(std::move(request),
              new BlackListPublishCallback(callback, userId, black != 0, wasFriend),
              kTopicBlackList, false);
}

void LoadFriendFromRemote() {
  PublishTask(VersionRequest(KnownVersion(MessageDB::Instance()->GetFriendHead())),
              new TLoadFriendCallback(), kTopicFriendPull, false);
}

void LoadFriendRequestFromRemote() {
  PublishTask(VersionRequest(KnownVersion(MessageDB::Instance()->GetFriendRequestHead())),
              new TLoadFriendRequestCallback(), kTopicFriendRequestPull, false);
}

void SyncFriendRequestUnreadStatus(int64_t time) {
  // The time is sent unlowered, unlike a pull's version, and with no callback nobody is told of
  // the answer.
  PublishTask(VersionRequest(time), nullptr, kTopicFriendRequestUnreadSync, false);
}

void PullUserInfo(const PullItems& users, GetUserInfoCallback* callback) {
  auto request = std::make_unique<PullUserRequest>();
  for (const auto& [userId, updateDt] : users) {
    UserRequest entry;
    entry.user_id = userId;
    // Update times are lowered one by one: 10 is sent as 9, while 1 and 0 both become 0.
    entry.known_updated_at = KnownVersion(updateDt);
    request->requests.push_back(std::move(entry));
  }
  PublishTask(std::move(request), new GetUserInfoPublishCallback(callback), kTopicPullUserInfo,
              false);
}

void CheckFriendListHead(int64_t head) {
  // An equal head starts nothing. With 100 stored, an announced 100 is ignored and 101 starts a
  // pull that asks from 99.
  if (MessageDB::Instance()->GetFriendHead() < head) LoadFriendFromRemote();
}

void CheckFriendRequestHead(int64_t head) {
  if (MessageDB::Instance()->GetFriendRequestHead() < head) LoadFriendRequestFromRemote();
}

void RefreshUserInfo(const PullItems& users) {
  // Goes through the operation table instead of calling PullUserInfo directly, so the pull runs
  // whichever function the table holds.
  Operations().PullUserInfo(users, new RefreshUserInfoCallback());
}

}  // namespace core::stn
