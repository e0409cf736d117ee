/*
 * Turns the server's answers to chatroom requests into a change of local state or a result for the
 * caller. The join and quit handlers supply only the success step; their base class calls it,
 * reports the result and deletes the object. The two query handlers build on the plain publish
 * callback instead, so each of their own paths has to report first and delete last.
 */
#include "core/proto/src/business/chatroom_publish_callbacks.h"

#include "core/proto/src/Proto/protocol_chatroom.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/im_records_pb.h"
#include "core/proto/src/stn_callback.h"

namespace core::stn {

bool JoinChatroomPublishCallback::ApplyAnswer(const unsigned char*, size_t) {
  // Runs before the base reports, so the id is already recorded when the caller's onSuccess is
  // called.
  BusinessState::Instance().setJoinedChatroomId(chatroom_id_);
  return true;
}

bool QuitChatroomPublishCallback::ApplyAnswer(const unsigned char*, size_t) {
  // The id goes along so that a late quit answer for one room does not forget another room joined
  // since.
  BusinessState::Instance().clearJoinedChatroom(chatroom_id_);
  return true;
}

void GetChatroomInfoPublishCallback::onPublished(const unsigned char* data, size_t len) {
  ChatroomInfo pb;
  // Zero bytes can be a valid protobuf message with default fields, so the length is tested first
  // and an empty answer fails instead of giving a blank chatroom.
  bool decoded = len > 0 && pb.unserializeFromPBData(data, len);
  if (callback_ != nullptr) {
    if (decoded) {
      callback_->onSuccess(ChatroomInfoFromPB(pb));
    } else {
      callback_->onFailure(kErrorCodeDecodeFailure);
    }
  }
  delete this;
}

void GetChatroomInfoPublishCallback::onPublishFailure(int errorCode) {
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

void GetChatroomMemberInfoPublishCallback::onPublished(const unsigned char* data, size_t len) {
  ChatroomMemberInfo pb;
  bool decoded = len > 0 && pb.unserializeFromPBData(data, len);
  if (callback_ != nullptr) {
    if (decoded) {
      callback_->onSuccess(ChatroomMemberInfoFromPB(pb));
    } else {
      callback_->onFailure(kErrorCodeDecodeFailure);
    }
  }
  delete this;
}

void GetChatroomMemberInfoPublishCallback::onPublishFailure(int errorCode) {
  if (callback_ != nullptr) callback_->onFailure(errorCode);
  delete this;
}

// The failure path also deletes the object, so no member may be touched after this call.
void GetChatroomInfoPublishCallback::onPublishCanceled() { onPublishFailure(kErrorCodeCanceled); }

void GetChatroomMemberInfoPublishCallback::onPublishCanceled() {
  onPublishFailure(kErrorCodeCanceled);
}

}  // namespace core::stn
