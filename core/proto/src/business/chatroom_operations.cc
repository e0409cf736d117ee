/*
 * Sends the chatroom requests, giving PublishTask a request record, a topic and an answer object
 * that later reports to the caller. Joining first consults BusinessState, which holds the room
 * joined so far; the other requests go out without any local check. Out-of-range times and counts
 * are replaced before sending.
 */
#include "core/proto/src/business/chatroom_operations.h"

#include <memory>

#include "core/proto/src/Proto/protocol_chatroom.h"
#include "core/proto/src/Proto/protocol_common.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/chatroom_publish_callbacks.h"
#include "core/proto/src/business/publish.h"
#include "core/proto/src/business/topics.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {
namespace {

constexpr int kDefaultMemberCount = 10;

std::unique_ptr<PBBase> StringIdOf(const std::string& id) {
  auto request = std::make_unique<IDBuf>();
  request->value = id;
  return request;
}

}  // namespace

void JoinChatroom(const std::string& chatroomId, GeneralOperationCallback* callback) {
  // A refusal is reported inside this call, before any answer object is made, so a caller must be
  // ready for onFailure before JoinChatroom returns.
  if (!BusinessState::Instance().joinedChatroomId().empty()) {
    if (callback != nullptr) callback->onFailure(kErrorCodeRefusedLocally);
    return;
  }
  PublishTask(StringIdOf(chatroomId), new JoinChatroomPublishCallback(callback, chatroomId),
              kTopicJoinChatroom, false);
}

void QuitChatroom(const std::string& chatroomId, GeneralOperationCallback* callback) {
  // The id travels with the answer object because a successful quit forgets the joined room only
  // if it is this one.
  PublishTask(StringIdOf(chatroomId), new QuitChatroomPublishCallback(callback, chatroomId),
              kTopicQuitChatroom, false);
}

void GetChatroomInfo(const std::string& chatroomId, int64_t updateDt,
                     GetChatroomInfoCallback* callback) {
  auto request = std::make_unique<GetChatroomInfoRequest>();
  request->chatroom_id = chatroomId;
  // 1700000000123 asks from 1700000000122; 1, 0 and negative times all ask from 0.
  request->known_updated_at = updateDt >= 1 ? updateDt - 1 : 0;
  PublishTask(std::move(request), new GetChatroomInfoPublishCallback(callback),
              kTopicGetChatroomInfo, false);
}

void GetChatroomMemberInfo(const std::string& chatroomId, int maxCount,
                           GetChatroomMemberInfoCallback* callback) {
  auto request = std::make_unique<GetChatroomMemberInfoRequest>();
  request->chatroom_id = chatroomId;
  // 25 is sent as 25, while 0 and -3 both become 10.
  request->max_count = maxCount >= 1 ? maxCount : kDefaultMemberCount;
  PublishTask(std::move(request), new GetChatroomMemberInfoPublishCallback(callback),
              kTopicGetChatroomMemberInfo, false);
}

}  // namespace core::stn
