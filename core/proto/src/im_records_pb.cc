/*
 * Translates between the core's plain records and the protocol message structs, field by field and
 * without shared state. Incoming messages go through MessageFromPB, which fills the content first
 * and then settles direction, target and status from the account's user id. Outgoing ones go
 * through MessageToPB, which takes the sender from the account and not from the record. Friend
 * requests are converted inbound only, again from the account's side. The remaining pairs copy
 * values straight across, apart from flags that are a bool in the protocol and an int in the
 * record.
 */
#include "core/proto/src/im_records_pb.h"

#include <algorithm>

namespace core::stn {
namespace {

// Values of mentionedType that affect a received status: 1 makes the target list count, 2 ignores
// the list. Any other value, 0 included, means no mention even if the list is filled.
constexpr int32_t kMentionTargets = 1;
constexpr int32_t kMentionAll = 2;

// Works out the status of a message from somebody else. The mention-everyone test comes first, so
// the list is not searched for type 2. With type 1 and targets {c, me}, account me gets
// kMessageStatusMentioned, while {c, d} falls through to kMessageStatusReceived.
int32_t ReceivedStatus(const TMessageContent& content, const std::string& account_user_id) {
  if (content.mentionedType == kMentionAll) return kMessageStatusAllMentioned;
  if (content.mentionedType == kMentionTargets &&
      std::find(content.mentionedTargets.begin(), content.mentionedTargets.end(),
                account_user_id) != content.mentionedTargets.end()) {
    return kMessageStatusMentioned;
  }
  return kMessageStatusReceived;
}

}  // namespace

// The protocol content's persist_policy is not kept in the record, which is why MessageContentToPB
// must be given it as an argument.
TMessageContent MessageContentFromPB(const MessageContent& pb) {
  TMessageContent content;
  content.type = pb.content_type;
  content.searchableContent = pb.searchable_content;
  content.pushContent = pb.push_content;
  content.pushData = pb.push_data;
  content.content = pb.content;
  content.binaryContent = pb.binary_content;
  content.mediaType = pb.media_type;
  content.remoteMediaUrl = pb.remote_media_url;
  // Zero is the record's value for no expiry, so negative input is folded into it: -3 becomes 0,
  // while 1 and 60 pass unchanged.
  content.expireDuration = pb.expire_duration >= 1 ? pb.expire_duration : 0;
  content.mentionedType = pb.mentioned_type;
  content.mentionedTargets = pb.mentioned_targets;
  content.extra = pb.extra;
  return content;
}

TMessage MessageFromPB(const Message& pb, const std::string& account_user_id) {
  TMessage message;
  message.conversationType = pb.conversation.conversation_type;
  message.line = pb.conversation.conversation_line;
  message.messageUid = pb.message_id;
  message.timestamp = pb.server_timestamp;
  message.from = pb.sender_user_id;
  message.to = pb.recipient_user_ids;
  message.content = MessageContentFromPB(pb.content);
  // Own messages keep the sent status whatever their mention fields say, so a group message to
  // everyone that its sender pulls back is still kMessageStatusSent.
  if (message.from == account_user_id) {
    message.direction = kMessageDirectionSend;
    message.status = kMessageStatusSent;
    message.target = pb.conversation.target_id;
  } else {
    message.direction = kMessageDirectionReceive;
    // A private chat is filed under the other person, so a message from b gets target b even when
    // the protocol's target_id says something else. Other conversation types keep target_id, so a
    // group message from b stays under the group.
    message.target = message.conversationType == kConversationTypeSingle
                         ? pb.sender_user_id
                         : pb.conversation.target_id;
    // Reads the converted content, so message.content has to be filled before this point.
    message.status = ReceivedStatus(message.content, account_user_id);
  }
  return message;
}

MessageContent MessageContentToPB(const TMessageContent& content, int32_t persist_policy) {
  MessageContent pb;
  pb.content_type = content.type;
  pb.searchable_content = content.searchableContent;
  pb.push_content = content.pushContent;
  pb.push_data = content.pushData;
  pb.content = content.content;
  pb.binary_content = content.binaryContent;
  pb.media_type = content.mediaType;
  pb.remote_media_url = content.remoteMediaUrl;
  pb.persist_policy = persist_policy;
  pb.expire_duration = content.expireDuration;
  pb.mentioned_type = content.mentionedType;
  pb.mentioned_targets = content.mentionedTargets;
  pb.extra = content.extra;
  return pb;
}

Message MessageToPB(const TMessage& message, const std::string& account_user_id,
                    int32_t persist_policy) {
  Message pb;
  pb.conversation.conversation_type = message.conversationType;
  pb.conversation.target_id = message.target;
  pb.conversation.conversation_line = message.line;
  // Taken from the account, not from message.from, so a record that names another sender still
  // goes out under the current user.
  pb.sender_user_id = account_user_id;
  pb.recipient_user_ids = message.to;
  pb.content = MessageContentToPB(message.content, persist_policy);
  return pb;
}

TUserInfo UserInfoFromPB(const User& pb) {
  TUserInfo user;
  user.userId = pb.user_id;
  user.username = pb.username;
  user.nickname = pb.nickname;
  user.gender = pb.gender;
  user.avatar = pb.avatar;
  user.mobile = pb.mobile;
  user.email = pb.email;
  user.address = pb.address;
  user.company = pb.company;
  user.social = pb.social;
  user.extra = pb.extra;
  user.userType = pb.user_type;
  // The record holds this flag as an int, written here as exactly 0 or 1.
  user.verified = pb.verified ? 1 : 0;
  user.updatedAt = pb.updated_at;
  return user;
}

User UserInfoToPB(const TUserInfo& user) {
  User pb;
  pb.user_id = user.userId;
  pb.username = user.username;
  pb.nickname = user.nickname;
  pb.gender = user.gender;
  pb.avatar = user.avatar;
  pb.mobile = user.mobile;
  pb.email = user.email;
  pb.address = user.address;
  pb.company = user.company;
  pb.social = user.social;
  pb.extra = user.extra;
  pb.user_type = user.userType;
  // Any nonzero value counts as true, so a record holding 2 would come back from UserInfoFromPB as
  // 1.
  pb.verified = user.verified != 0;
  pb.updated_at = user.updatedAt;
  return pb;
}

TGroupInfo GroupInfoFromPB(const GroupInfo& pb) {
  TGroupInfo group;
  group.groupId = pb.group_id;
  group.name = pb.name;
  group.avatar = pb.avatar;
  group.ownerUserId = pb.owner_user_id;
  group.groupType = pb.group_type;
  group.memberCount = pb.member_count;
  group.extra = pb.extra;
  group.updatedAt = pb.updated_at;
  group.mute = pb.mute_state;
  group.joinType = pb.join_policy;
  group.privateChat = pb.private_chat_state;
  group.searchable = pb.searchable_state;
  group.historyMessageState = pb.history_message_state;
  group.maxMemberCount = pb.max_member_count;
  return group;
}

GroupInfo GroupInfoToPB(const TGroupInfo& group) {
  GroupInfo pb;
  pb.group_id = group.groupId;
  pb.name = group.name;
  pb.avatar = group.avatar;
  pb.owner_user_id = group.ownerUserId;
  pb.group_type = group.groupType;
  pb.member_count = group.memberCount;
  pb.extra = group.extra;
  pb.updated_at = group.updatedAt;
  pb.mute_state = group.mute;
  pb.join_policy = group.joinType;
  pb.private_chat_state = group.privateChat;
  pb.searchable_state = group.searchable;
  pb.history_message_state = group.historyMessageState;
  pb.max_member_count = group.maxMemberCount;
  return pb;
}

TGroupMember GroupMemberFromPB(const GroupMember& pb, const std::string& group_id) {
  TGroupMember member;
  // Comes from the caller, so members fetched for different groups must each be converted with
  // their own group's id.
  member.groupId = group_id;
  member.memberUserId = pb.member_user_id;
  member.alias = pb.alias;
  member.memberType = pb.member_type;
  member.muted = pb.muted ? 1 : 0;
  member.updatedAt = pb.updated_at;
  member.createdAt = pb.created_at;
  member.extra = pb.extra;
  member.invitedByUserId = pb.invited_by_user_id;
  return member;
}

// The record's groupId is not written, so whoever reads the result back must supply the group
// again through GroupMemberFromPB.
GroupMember GroupMemberToPB(const TGroupMember& member) {
  GroupMember pb;
  pb.member_user_id = member.memberUserId;
  pb.alias = member.alias;
  pb.member_type = member.memberType;
  pb.muted = member.muted != 0;
  pb.updated_at = member.updatedAt;
  pb.created_at = member.createdAt;
  pb.extra = member.extra;
  pb.invited_by_user_id = member.invitedByUserId;
  return pb;
}

TChannelInfo ChannelInfoFromPB(const ChannelInfo& pb) {
  TChannelInfo channel;
  channel.channelId = pb.channel_id;
  channel.name = pb.name;
  channel.avatar = pb.avatar;
  channel.ownerUserId = pb.owner_user_id;
  channel.status = pb.state_flags;
  channel.channelDescription = pb.description;
  channel.extra = pb.extra;
  channel.secret = pb.secret;
  channel.callbackUrl = pb.callback_url;
  channel.updatedAt = pb.updated_at;
  channel.automatic = pb.automatic_state;
  return channel;
}

ChannelInfo ChannelInfoToPB(const TChannelInfo& channel) {
  ChannelInfo pb;
  pb.channel_id = channel.channelId;
  pb.name = channel.name;
  pb.avatar = channel.avatar;
  pb.owner_user_id = channel.ownerUserId;
  pb.state_flags = channel.status;
  pb.description = channel.channelDescription;
  pb.extra = channel.extra;
  pb.secret = channel.secret;
  pb.callback_url = channel.callbackUrl;
  pb.updated_at = channel.updatedAt;
  pb.automatic_state = channel.automatic;
  return pb;
}

TFriendRequest FriendRequestFromPB(const FriendRequest& pb, const std::string& account_user_id) {
  TFriendRequest request;
  // One protocol request serves both parties, and each has its own read flag. If the account is
  // the requester, the other side is target_user_id and requester_read applies; otherwise the
  // requester is the other side and target_read applies. Choosing flag and target in the same
  // branch keeps them from being mixed.
  if (pb.requester_user_id == account_user_id) {
    request.direction = kMessageDirectionSend;
    request.targetUserId = pb.target_user_id;
    request.readStatus = pb.requester_read ? 1 : 0;
  } else {
    request.direction = kMessageDirectionReceive;
    request.targetUserId = pb.requester_user_id;
    request.readStatus = pb.target_read ? 1 : 0;
  }
  request.reason = pb.reason;
  request.status = pb.request_status;
  request.timestamp = pb.updated_at;
  return request;
}

TChatroomInfo ChatroomInfoFromPB(const ChatroomInfo& pb) {
  TChatroomInfo chatroom;
  chatroom.title = pb.title;
  chatroom.chatroomDescription = pb.description;
  chatroom.avatar = pb.avatar;
  chatroom.memberCount = pb.member_count;
  chatroom.createdAt = pb.created_at;
  chatroom.updatedAt = pb.updated_at;
  chatroom.extra = pb.extra;
  chatroom.status = pb.state;
  return chatroom;
}

ChatroomInfo ChatroomInfoToPB(const TChatroomInfo& chatroom) {
  ChatroomInfo pb;
  pb.title = chatroom.title;
  pb.description = chatroom.chatroomDescription;
  pb.avatar = chatroom.avatar;
  pb.member_count = chatroom.memberCount;
  pb.created_at = chatroom.createdAt;
  pb.updated_at = chatroom.updatedAt;
  pb.extra = chatroom.extra;
  pb.state = chatroom.status;
  return pb;
}

TChatroomMemberInfo ChatroomMemberInfoFromPB(const ChatroomMemberInfo& pb) {
  TChatroomMemberInfo members;
  // The count is copied, not derived from the list, so the two may differ: a count of 30 with two
  // ids stays 30.
  members.memberCount = pb.member_count;
  members.members = pb.member_user_ids;
  return members;
}

ChatroomMemberInfo ChatroomMemberInfoToPB(const TChatroomMemberInfo& members) {
  ChatroomMemberInfo pb;
  pb.member_count = members.memberCount;
  pb.member_user_ids = members.members;
  return pb;
}

TUserSettingEntry UserSettingEntryFromPB(const UserSettingEntry& pb) {
  TUserSettingEntry entry;
  entry.scope = pb.scope;
  entry.key = pb.key;
  entry.value = pb.value;
  entry.updateDt = pb.updated_at;
  return entry;
}

UserSettingEntry UserSettingEntryToPB(const TUserSettingEntry& entry) {
  UserSettingEntry pb;
  pb.scope = entry.scope;
  pb.key = entry.key;
  pb.value = entry.value;
  pb.updated_at = entry.updateDt;
  return pb;
}

}  // namespace core::stn
