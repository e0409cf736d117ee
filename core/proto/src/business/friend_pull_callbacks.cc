/*
 * Takes the answers of the two friend pulls through the same steps: decode, store, notify the hub,
 * delete. Storing comes before notifying, so a listener that reads the store finds the new rows.
 * An empty answer counts as a success with nothing to report, and the store is written only for a
 * list that was decoded and has entries.
 */
#include "core/proto/src/business/friend_pull_callbacks.h"

#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/proto/src/Proto/protocol_user.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_transaction.h"
#include "core/proto/src/im_records_pb.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {

namespace {

// Stores every friend of the answer or none; |friendIds| gets the friends.
bool StoreFriends(const std::vector<Friend>& friends, std::vector<std::string>& friendIds) {
  // Leaving without Commit drops what was written: if the third of five inserts fails, none of the
  // five friends stays.
  StoreTransaction transaction(DB2::Instance(), StoreTransaction::kOwn);
  if (!transaction.ok()) return false;
  MessageDB* store = MessageDB::Instance();
  for (const Friend& f : friends) {
    // A positive blacklist_state wins over the relation: a friend with blacklist_state 1 is stored
    // as black and so is not listed.
    int32_t state = f.blacklist_state > 0 ? MessageDB::kFriendStateBlack : f.relation_state;
    // The id is collected before its row is written; the caller ignores the list when this
    // function returns false.
    if (state == MessageDB::kFriendStateFriend) friendIds.push_back(f.user_id);
    if (store->InsertFriend(f.user_id, state, f.updated_at, f.alias, f.extra) <= 0) return false;
  }
  return transaction.Commit();
}

// Stores every request of the answer or none; |hasNew| tells whether a
// received request that is unread is new or changed.
bool StoreRequests(const std::vector<FriendRequest>& requests, bool& hasNew) {
  StoreTransaction transaction(DB2::Instance(), StoreTransaction::kOwn);
  if (!transaction.ok()) return false;
  MessageDB* store = MessageDB::Instance();
  const std::string account = core::app::GetAccountUserName();
  for (const FriendRequest& pb : requests) {
    TFriendRequest request = FriendRequestFromPB(pb, account);
    // Has to be asked before the replace: afterwards the store holds this very request and a
    // comparison would find no change.
    bool changed = store->IsFriendRequestChanged(request);
    if (store->InsertFriendRequestOrReplace(request) < 1) return false;
    // The flag is only raised, never lowered, so one matching request is enough whatever follows
    // it.
    if (request.direction == 1 && request.readStatus == 0 && changed) hasNew = true;
  }
  return transaction.Commit();
}

}  // namespace

void TLoadFriendCallback::onPublished(const unsigned char* data, size_t len) {
  StnCallBack* hub = StnCallBack::Instance();
  GetFriendsResult result;
  std::vector<std::string> friendIds;
  if (len == 0) {
    hub->NotifyFriendListUpdated(friendIds);
  } else if (!result.unserializeFromPBData(data, len)) {
    // A decoded answer without friends skips the transaction and reaches the last branch, which
    // reports an empty list.
    hub->NotifyFriendListFailure(kErrorCodeDecodeFailure);
  } else if (!result.friends.empty() && !StoreFriends(result.friends, friendIds)) {
    hub->NotifyFriendListFailure(kErrorCodeDecodeFailure);
  } else {
    hub->NotifyFriendListUpdated(friendIds);
  }
  delete this;
}

void TLoadFriendCallback::onPublishFailure(int errorCode) {
  StnCallBack::Instance()->NotifyFriendListFailure(errorCode);
  delete this;
}

void TLoadFriendRequestCallback::onPublished(const unsigned char* data, size_t len) {
  StnCallBack* hub = StnCallBack::Instance();
  GetFriendRequestResult result;
  bool hasNew = false;
  if (len == 0) {
    hub->NotifyFriendRequestUpdated(false);
  } else if (!result.unserializeFromPBData(data, len)) {
    hub->NotifyFriendRequestFailure(kErrorCodeDecodeFailure);
  } else if (!result.requests.empty() && !StoreRequests(result.requests, hasNew)) {
    hub->NotifyFriendRequestFailure(kErrorCodeDecodeFailure);
  } else {
    // Reached after the commit, or with hasNew still false when the answer held no requests.
    hub->NotifyFriendRequestUpdated(hasNew);
  }
  delete this;
}

void TLoadFriendRequestCallback::onPublishFailure(int errorCode) {
  StnCallBack::Instance()->NotifyFriendRequestFailure(errorCode);
  delete this;
}

}  // namespace core::stn
