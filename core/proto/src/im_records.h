// The plain value records that the protocol, the local store and the bridge
// pass between them: messages, users, groups, members, channels, friend
// requests, chatrooms and user settings. They are filled from the decoded
// protocol messages (im_records_pb.h) and bound to table columns by the store.
//
// Message times are milliseconds since 1970; the other update and creation
// times are the server's values, only stored and compared. A default-made
// record holds 0 in every number and empty texts and lists.
#ifndef CORE_PROTO_SRC_IM_RECORDS_H_
#define CORE_PROTO_SRC_IM_RECORDS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace core::stn {

// Common base of the core records; copied by value like its subclasses.
class TSerializable {
 public:
  TSerializable() = default;
  TSerializable(const TSerializable&) = default;
  TSerializable(TSerializable&&) = default;
  TSerializable& operator=(const TSerializable&) = default;
  TSerializable& operator=(TSerializable&&) = default;
  virtual ~TSerializable() = default;
};

// Message status values.
enum MessageStatus : int32_t {
  kMessageStatusSending = 0,
  kMessageStatusSent = 1,
  kMessageStatusSendFailed = 2,
  kMessageStatusMentioned = 3,
  kMessageStatusAllMentioned = 4,
  kMessageStatusReceived = 5,
  kMessageStatusRead = 6,
  kMessageStatusPlayed = 7,
};

// Message direction values.
enum MessageDirection : int32_t {
  kMessageDirectionSend = 0,
  kMessageDirectionReceive = 1,
};

// Conversation types.
enum ConversationType : int32_t {
  kConversationTypeSingle = 0,
  kConversationTypeGroup = 1,
  kConversationTypeChatroom = 2,
  kConversationTypeChannel = 3,
};

class TMessageContent : public TSerializable {
 public:
  int32_t type = 0;
  std::string searchableContent;
  std::string pushContent;
  std::string pushData;
  std::string content;
  std::string binaryContent;  // exact bytes
  std::string localContent;   // local only, never sent
  int32_t mediaType = 0;
  std::string remoteMediaUrl;
  std::string localMediaPath;  // local only, never sent
  int32_t expireDuration = 0;  // seconds after the message's timestamp; 0 never expires
  int32_t mentionedType = 0;   // 0 none, 1 the listed users, 2 everybody
  std::vector<std::string> mentionedTargets;
  std::string extra;
};

class TMessage : public TSerializable {
 public:
  int32_t conversationType = 0;
  std::string target;
  int32_t line = 0;
  std::string from;
  TMessageContent content;
  // Local row id: 0 before the store has inserted the message, -1 from a
  // lookup that found no row.
  int64_t messageId = 0;
  int32_t direction = 0;
  int32_t status = 0;
  int64_t messageUid = 0;  // 0 until the server has acknowledged the message
  int64_t timestamp = 0;
  std::vector<std::string> to;
};

// The unread counters of a conversation, counted from message statuses.
class TUnreadCount : public TSerializable {
 public:
  int32_t unread = 0;
  int32_t unreadMention = 0;
  int32_t unreadMentionAll = 0;
};

// One conversation, identified by (conversationType, target, line).
class TConversation : public TSerializable {
 public:
  TConversation() { lastMessage.messageId = -1; }

  int32_t conversationType = 0;
  std::string target;
  int32_t line = 0;
  TMessage lastMessage;  // messageId -1 when the conversation has none
  int64_t timestamp = 0;
  std::string draft;
  TUnreadCount unreadCount;
  bool isTop = false;
  bool isSilent = false;
};

class TUserInfo : public TSerializable {
 public:
  std::string userId;
  std::string username;
  std::string nickname;
  int32_t gender = 0;
  std::string avatar;
  std::string mobile;
  std::string email;
  std::string address;
  std::string company;
  std::string social;
  std::string extra;
  std::string friendAlias;  // filled by the store from the friend table
  std::string groupAlias;   // filled by the store when read for a group
  int32_t userType = 0;
  int32_t verified = 0;
  int64_t updatedAt = 0;
};

class TGroupInfo : public TSerializable {
 public:
  std::string groupId;
  std::string name;
  std::string avatar;
  std::string ownerUserId;
  int32_t groupType = 0;
  int32_t memberCount = 0;
  std::string extra;
  int64_t updatedAt = 0;
  int32_t mute = 0;
  int32_t joinType = 0;
  int32_t privateChat = 0;
  int32_t searchable = 0;
  int32_t historyMessageState = 0;
  int32_t maxMemberCount = 0;
};

// Member roles that the client acts upon.
enum GroupMemberType : int32_t {
  kGroupMemberTypeNormal = 0,
  kGroupMemberTypeManager = 1,
  kGroupMemberTypeOwner = 2,
  kGroupMemberTypeSilent = 3,
  kGroupMemberTypeRemoved = 4,
  kGroupMemberTypeAllowed = 5,
};

class TGroupMember : public TSerializable {
 public:
  std::string groupId;  // the group of the pull that fetched the member
  std::string memberUserId;
  std::string alias;
  int32_t memberType = 0;
  int32_t muted = 0;
  int64_t updatedAt = 0;
  int64_t createdAt = 0;
  std::string extra;
  std::string invitedByUserId;
};

class TChannelInfo : public TSerializable {
 public:
  std::string channelId;
  std::string name;
  std::string avatar;
  std::string ownerUserId;
  int32_t status = 0;
  std::string channelDescription;
  std::string extra;
  std::string secret;
  std::string callbackUrl;
  int64_t updatedAt = 0;
  int32_t automatic = 0;
};

class TFriendRequest : public TSerializable {
 public:
  int32_t direction = 0;  // 0 sent by this user, 1 received
  std::string targetUserId;
  std::string reason;
  int32_t status = 0;
  int32_t readStatus = 0;
  int64_t timestamp = 0;
};

// A chatroom; the caller knows its id.
class TChatroomInfo : public TSerializable {
 public:
  std::string title;
  std::string chatroomDescription;
  std::string avatar;
  int32_t memberCount = 0;
  int64_t createdAt = 0;
  int64_t updatedAt = 0;
  std::string extra;
  int32_t status = 0;
};

class TChatroomMemberInfo : public TSerializable {
 public:
  int32_t memberCount = 0;
  std::vector<std::string> members;
};

class TUserSettingEntry : public TSerializable {
 public:
  int32_t scope = 0;
  std::string key;
  std::string value;
  int64_t updateDt = 0;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_IM_RECORDS_H_
