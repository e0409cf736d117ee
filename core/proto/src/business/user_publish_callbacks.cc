/*
 * Turns the server's answers to user and friend requests into reports to the caller and changes of
 * stored friend rows. The two lookups decode the payload, convert it to TUserInfo and hand it to
 * callback_; a cancel takes their failure path. The three friend operations ignore the payload and
 * write through MessageDB in ApplyAnswer, whose result is that of the write. In the lookups a null
 * callback_ skips the report but not the deletion.
 */
#include "core/proto/src/business/user_publish_callbacks.h"

#include <vector>

#include "core/proto/src/Proto/protocol_sync.h"
#include "core/proto/src/Proto/protocol_user.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/im_records_pb.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {

void TSearchUserCallback::onPublished(const unsigned char* data, size_t len) {
  SearchUserResult result;
  if (!result.unserializeFromPBData(data, len)) {
    if (callback_ != nullptr) callback_->onFailure(kErrorCodeDecodeFailure);
    delete this;
    return;
  }
  std::vector<TUserInfo> users;
  users.reserve(result.users.size());
  for (const User& user : result.users) users.push_back(UserInfoFromPB(user));
  if (callback_ != nullptr) callback_->onSuccess(users, keyword_, page_);
  // Comes after the report because keyword_ belongs to this object; no member may be touched from
  // here on.
  delete this;
}

void TSearchUserCallback::onPublishFailure(int errorCode) {
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

bool DeleteFriendPublishCallback::ApplyAnswer(const unsigned char*, size_t) {
  return MessageDB::Instance()->DeleteFriend(user_id_);
}

bool FriendAliasPublishCallback::ApplyAnswer(const unsigned char*, size_t) {
  MessageDB* store = MessageDB::Instance();
  int32_t state = MessageDB::kFriendStateStranger;
  // Asked first, so a user found on both lists stays black-listed when only the alias changes.
  if (store->IsBlackListed(user_id_)) {
    state = MessageDB::kFriendStateBlack;
  } else if (store->IsMyFriend(user_id_)) {
    state = MessageDB::kFriendStateFriend;
  }
  // Time 0 keeps the row's update time, so the next friend pull still sends
  // the server's own version.
  return store->InsertFriend(user_id_, state, 0, alias_, store->GetFriendExtra(user_id_)) >= 1;
}

bool BlackListPublishCallback::ApplyAnswer(const unsigned char*, size_t) {
  MessageDB* store = MessageDB::Instance();
  int32_t state =
      black_ ? MessageDB::kFriendStateBlack
             : (was_friend_ ? MessageDB::kFriendStateFriend : MessageDB::kFriendStateStranger);
  // The stored alias and extra are read back and passed in again, so that only the state changes;
  // a result below 1 counts as a failure.
  return store->InsertFriend(user_id_, state, 0, store->GetFriendAlias(user_id_),
                             store->GetFriendExtra(user_id_)) >= 1;
}

void GetUserInfoPublishCallback::onPublished(const unsigned char* data, size_t len) {
  PullUserResult result;
  if (!result.unserializeFromPBData(data, len)) {
    if (callback_ != nullptr) callback_->onFailure(kErrorCodeDecodeFailure);
    delete this;
    return;
  }
  std::vector<TUserInfo> users;
  for (const UserResult& entry : result.results) {
    // Entries with another code are dropped without an error: codes 0, 5, 0 report two users, and
    // if none is 0 the caller gets onSuccess with an empty list.
    if (entry.result_code == 0) users.push_back(UserInfoFromPB(entry.user));
  }
  if (callback_ != nullptr) callback_->onSuccess(users);
  delete this;
}

void GetUserInfoPublishCallback::onPublishFailure(int errorCode) {
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

void TSearchUserCallback::onPublishCanceled() { onPublishFailure(kErrorCodeCanceled); }

void GetUserInfoPublishCallback::onPublishCanceled() { onPublishFailure(kErrorCodeCanceled); }

}  // namespace core::stn
