// The remote operations on users, friends, friend requests and the black
// list, and the pulls that keep the stored users, friends and requests in step
// with the server. Each returns at once; its one result arrives later on the
// "core::stn" thread, after the answer's store writes. The pulls report
// through the callback hub's event interfaces instead of a result interface.
#ifndef CORE_PROTO_SRC_BUSINESS_USER_OPERATIONS_H_
#define CORE_PROTO_SRC_BUSINESS_USER_OPERATIONS_H_

#include <cstdint>
#include <string>

#include "core/proto/src/business/operation_table.h"
#include "core/proto/src/business/result_callbacks.h"
#include "core/proto/src/event_callbacks.h"

namespace core::stn {

// |mode|: 0 general, 1 user id, 2 user name, 3 mobile, 4 user name or mobile.
// |callback| is required; without one nothing is sent.
void SearchUser(const std::string& keyword, int mode, int page, SearchUserCallback* callback);
void SendFriendRequest(const std::string& userId, const std::string& reason,
                       GeneralOperationCallback* callback);
void HandleFriendRequest(const std::string& userId, bool accept,
                         GeneralOperationCallback* callback);
// A success removes the stored friend row.
void DeleteFriend(const std::string& userId, GeneralOperationCallback* callback);
// A success stores the alias, keeping the user's friend or black-list state.
void SetFriendAlias(const std::string& userId, const std::string& alias,
                    GeneralOperationCallback* callback);
// A success stores the new state: black-listed, or back to what the user was
// when the request was made (friend or not).
void SetBlackList(const std::string& userId, int black, GeneralOperationCallback* callback);

// Friends and friend requests newer than the stored ones; the answer is stored
// all or nothing and then reported through the hub.
void LoadFriendFromRemote();
void LoadFriendRequestFromRemote();
// Tells the server the received requests up to |time| (ms) were read.
void SyncFriendRequestUnreadStatus(int64_t time);
// Users newer than the given update times; skipped results are left out.
void PullUserInfo(const PullItems& users, GetUserInfoCallback* callback);

// Pull when the server announces a head newer than the stored one.
void CheckFriendListHead(int64_t head);
void CheckFriendRequestHead(int64_t head);
// PullUserInfo whose answer is stored and then reported through the hub.
void RefreshUserInfo(const PullItems& users);

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_USER_OPERATIONS_H_
