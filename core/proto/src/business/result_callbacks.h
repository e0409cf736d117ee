// The result interfaces of the remote operations, implemented by the client
// bridge. Each operation reports exactly one final result (a success or a
// failure) on the "core::stn" thread; the core never deletes these objects:
// the bridge's adapters delete themselves after their last call. The order of
// the operations is binding: the bridge's adapters are built against it.
#ifndef CORE_PROTO_SRC_BUSINESS_RESULT_CALLBACKS_H_
#define CORE_PROTO_SRC_BUSINESS_RESULT_CALLBACKS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/src/im_records.h"

namespace core::stn {

class SendMsgCallback {
 public:
  // The message is stored under |messageId|; |timestamp| in ms.
  virtual void onPrepared(int64_t messageId, int64_t timestamp) = 0;
  virtual void onMediaUploaded(const std::string& remoteUrl) = 0;
  // The server's uid and time (ms) of the message.
  virtual void onSuccess(int64_t messageUid, int64_t timestamp) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual void onProgress(int64_t uploaded, int64_t total) = 0;
  virtual ~SendMsgCallback() = default;
};

class GeneralOperationCallback {
 public:
  virtual void onSuccess() = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~GeneralOperationCallback() = default;
};

class UpdateMediaCallback {
 public:
  virtual void onSuccess(const std::string& remoteUrl) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual void onProgress(int64_t uploaded, int64_t total) = 0;
  virtual ~UpdateMediaCallback() = default;
};

class LoadRemoteMessagesCallback {
 public:
  virtual void onSuccess(const std::vector<TMessage>& messages) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~LoadRemoteMessagesCallback() = default;
};

class SearchUserCallback {
 public:
  virtual void onSuccess(const std::vector<TUserInfo>& users, const std::string& keyword,
                         int page) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~SearchUserCallback() = default;
};

class CreateGroupCallback {
 public:
  virtual void onSuccess(const std::string& groupId) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~CreateGroupCallback() = default;
};

class GetChatroomInfoCallback {
 public:
  virtual void onSuccess(const TChatroomInfo& info) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~GetChatroomInfoCallback() = default;
};

class GetChatroomMemberInfoCallback {
 public:
  virtual void onSuccess(const TChatroomMemberInfo& info) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~GetChatroomMemberInfoCallback() = default;
};

class CreateChannelCallback {
 public:
  virtual void onSuccess(const TChannelInfo& channelInfo) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~CreateChannelCallback() = default;
};

class SearchChannelCallback {
 public:
  virtual void onSuccess(const std::vector<TChannelInfo>& channels, const std::string& keyword) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~SearchChannelCallback() = default;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_BUSINESS_RESULT_CALLBACKS_H_
