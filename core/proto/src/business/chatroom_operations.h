// The chatroom requests: join, quit, the room's facts and its members. The
// client takes part in at most one chatroom at a time: a join while one is
// joined (also the same one) is refused with -100002 before anything is sent.
// Results arrive once, later, on the "core::stn" thread; nothing is stored.
#ifndef CORE_PROTO_SRC_BUSINESS_CHATROOM_OPERATIONS_H_
#define CORE_PROTO_SRC_BUSINESS_CHATROOM_OPERATIONS_H_

#include <cstdint>
#include <string>

#include "core/proto/src/business/result_callbacks.h"

namespace core::stn {

void JoinChatroom(const std::string& chatroomId, GeneralOperationCallback* callback);
// Succeeds also for a chatroom other than the joined one, which stays joined.
void QuitChatroom(const std::string& chatroomId, GeneralOperationCallback* callback);
// |updateDt|: the time of the facts the caller holds (0: none).
void GetChatroomInfo(const std::string& chatroomId, int64_t updateDt,
                     GetChatroomInfoCallback* callback);
// |maxCount| below 1 asks for 10 members.
void GetChatroomMemberInfo(const std::string& chatroomId, int maxCount,
                           GetChatroomMemberInfoCallback* callback);

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_CHATROOM_OPERATIONS_H_
