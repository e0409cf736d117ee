// The answers of the chatroom requests. A join's answer records the joined
// chatroom and a quit's answer forgets it (when it is that one); the facts and
// member answers are decoded and handed on, an empty or unreadable one as
// -100001. Each is made on the heap for one publish and deletes itself in its
// one call; a null result interface is skipped.
#ifndef CORE_PROTO_SRC_BUSINESS_CHATROOM_PUBLISH_CALLBACKS_H_
#define CORE_PROTO_SRC_BUSINESS_CHATROOM_PUBLISH_CALLBACKS_H_

#include <cstddef>
#include <string>

#include "core/proto/src/business/general_operation_publish_callback.h"
#include "core/proto/src/business/mqtt_publish_callback.h"
#include "core/proto/src/business/result_callbacks.h"

namespace core::stn {

class JoinChatroomPublishCallback : public GeneralOperationPublishCallback {
 public:
  JoinChatroomPublishCallback(GeneralOperationCallback* callback, const std::string& chatroomId)
      : GeneralOperationPublishCallback(callback), chatroom_id_(chatroomId) {}

 protected:
  ~JoinChatroomPublishCallback() override = default;
  bool ApplyAnswer(const unsigned char* data, size_t len) override;

 private:
  std::string chatroom_id_;
};

class QuitChatroomPublishCallback : public GeneralOperationPublishCallback {
 public:
  QuitChatroomPublishCallback(GeneralOperationCallback* callback, const std::string& chatroomId)
      : GeneralOperationPublishCallback(callback), chatroom_id_(chatroomId) {}

 protected:
  ~QuitChatroomPublishCallback() override = default;
  bool ApplyAnswer(const unsigned char* data, size_t len) override;

 private:
  std::string chatroom_id_;
};

class GetChatroomInfoPublishCallback : public MQTTPublishCallback {
 public:
  explicit GetChatroomInfoPublishCallback(GetChatroomInfoCallback* callback)
      : callback_(callback) {}
  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;
  // Ends the caller's wait with kErrorCodeCanceled.
  void onPublishCanceled() override;

 protected:
  ~GetChatroomInfoPublishCallback() override = default;

 private:
  GetChatroomInfoCallback* callback_;
};

class GetChatroomMemberInfoPublishCallback : public MQTTPublishCallback {
 public:
  explicit GetChatroomMemberInfoPublishCallback(GetChatroomMemberInfoCallback* callback)
      : callback_(callback) {}
  void onPublished(const unsigned char* data, size_t len) override;
  void onPublishFailure(int errorCode) override;
  // Ends the caller's wait with kErrorCodeCanceled.
  void onPublishCanceled() override;

 protected:
  ~GetChatroomMemberInfoPublishCallback() override = default;

 private:
  GetChatroomMemberInfoCallback* callback_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_CHATROOM_PUBLISH_CALLBACKS_H_
