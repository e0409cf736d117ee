// The event interfaces through which the core reports to the client bridge,
// one per kind of event. The bridge installs one object of each in the
// callback hub; the hub calls them under its callback lock and never owns or
// deletes them. The order of the operations is binding: the bridge's
// adapters are built against it.
#ifndef CORE_PROTO_SRC_EVENT_CALLBACKS_H_
#define CORE_PROTO_SRC_EVENT_CALLBACKS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/proto/src/im_records.h"

namespace core::stn {

// A delivery receipt: another user and the time (ms) it received our messages.
using TDeliveryEntry = std::pair<std::string, int64_t>;

// A read receipt: who read a conversation, and up to when (ms).
struct TReadEntry {
  int32_t conversationType = 0;
  std::string target;
  int32_t line = 0;
  std::string userId;
  int64_t readDt = 0;
};

class ConnectionStatusCallback {
 public:
  virtual void onConnectionStatusChanged(int status) = 0;
  virtual ~ConnectionStatusCallback() = default;
};

class ReceiveMessageCallback {
 public:
  virtual void onReceiveMessage(const std::vector<TMessage>& messages, bool hasMore) = 0;
  virtual void onRecallMessage(const std::string& operatorId, int64_t messageUid) = 0;
  virtual void onDeleteMessage(const std::string& operatorId, int64_t messageUid) = 0;
  virtual ~ReceiveMessageCallback() = default;
};

class MessageReceiptCallback {
 public:
  virtual void onMessageDelivered(const std::vector<TDeliveryEntry>& deliveries) = 0;
  virtual void onMessageRead(const std::vector<TReadEntry>& reads) = 0;
  virtual ~MessageReceiptCallback() = default;
};

class GetUserInfoCallback {
 public:
  virtual void onSuccess(const std::vector<TUserInfo>& userInfos) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~GetUserInfoCallback() = default;
};

class GetGroupInfoCallback {
 public:
  virtual void onSuccess(const std::vector<TGroupInfo>& groupInfos) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~GetGroupInfoCallback() = default;
};

class GetGroupMembersCallback {
 public:
  virtual void onSuccess(const std::string& groupId, const std::vector<TGroupMember>& members) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~GetGroupMembersCallback() = default;
};

class GetChannelInfoCallback {
 public:
  virtual void onSuccess(const std::vector<TChannelInfo>& channelInfos) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~GetChannelInfoCallback() = default;
};

class GetMyFriendsCallback {
 public:
  virtual void onSuccess(const std::vector<std::string>& friendIds) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~GetMyFriendsCallback() = default;
};

class GetFriendRequestCallback {
 public:
  virtual void onSuccess(bool hasNewRequest) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~GetFriendRequestCallback() = default;
};

class GetSettingCallback {
 public:
  virtual void onSuccess(bool hasNewSetting) = 0;
  virtual void onFailure(int errorCode) = 0;
  virtual ~GetSettingCallback() = default;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_EVENT_CALLBACKS_H_
