/*
 * Copies the core's user, group, channel, friend request, chatroom, conversation and search
 * records into newly made model objects. Single texts pass through one UTF-8 check, numbers are
 * handed over without clamping, and integer flags become booleans where the model wants them.
 * Conversations and search hits are put together from the other conversions here and from the
 * message conversion, so a part that comes back null leaves a null field in an object that is
 * itself returned. No state is kept between calls.
 */
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"

#include "LegacyIM/Service/QuorvelCoreConversions.h"

namespace {

// Keeps the text rule in one place, shared with the message conversion: malformed bytes give an
// absent field, empty bytes an empty one.
std::optional<std::string> Text(const std::string& bytes) {
  return QuorvelCoreConversions::modelText(bytes);
}

}  // namespace

std::shared_ptr<QuorvelUserInfo> QuorvelCoreInfoConversions::userInfo(
    const core::stn::TUserInfo& record) {
  auto info = std::make_shared<QuorvelUserInfo>();
  info->userId = Text(record.userId);
  info->username = Text(record.username);
  info->nickname = Text(record.nickname);
  info->gender = record.gender;
  info->avatar = Text(record.avatar);
  info->mobile = Text(record.mobile);
  info->email = Text(record.email);
  info->address = Text(record.address);
  info->company = Text(record.company);
  info->social = Text(record.social);
  info->extra = Text(record.extra);
  info->friendAlias = Text(record.friendAlias);
  info->groupAlias = Text(record.groupAlias);
  info->updatedAt = record.updatedAt;
  info->userType = record.userType;
  // Any value other than 0 counts as verified.
  info->verified = record.verified != 0;
  return info;
}

std::shared_ptr<QuorvelGroupInfo> QuorvelCoreInfoConversions::groupInfo(
    const core::stn::TGroupInfo& record) {
  // Looks at the raw bytes, so an id that is not UTF-8 passes and the info is returned with an
  // absent group id.
  if (record.groupId.empty()) return nullptr;
  auto info = std::make_shared<QuorvelGroupInfo>();
  info->groupType = record.groupType;
  info->groupId = Text(record.groupId);
  info->name = Text(record.name);
  info->avatar = Text(record.avatar);
  info->memberCount = record.memberCount;
  info->ownerUserId = Text(record.ownerUserId);
  // Assigned without the text check, so bytes that are not UTF-8 survive here, while the extras of
  // users, members and channels would become absent.
  info->extra = record.extra;
  info->mute = record.mute;
  info->joinType = record.joinType;
  info->privateChat = record.privateChat;
  info->searchable = record.searchable;
  return info;
}

std::shared_ptr<QuorvelGroupMember> QuorvelCoreInfoConversions::groupMember(
    const core::stn::TGroupMember& record) {
  // No check for empty ids here: unlike groupInfo, an empty record still gives an object, with
  // empty ids.
  auto info = std::make_shared<QuorvelGroupMember>();
  info->groupId = Text(record.groupId);
  info->memberUserId = Text(record.memberUserId);
  info->alias = Text(record.alias);
  info->memberType = record.memberType;
  // Any value other than 0 counts as muted.
  info->muted = record.muted != 0;
  info->updatedAt = record.updatedAt;
  info->createdAt = record.createdAt;
  info->extra = Text(record.extra);
  info->invitedByUserId = Text(record.invitedByUserId);
  return info;
}

std::shared_ptr<QuorvelChannelInfo> QuorvelCoreInfoConversions::channelInfo(
    const core::stn::TChannelInfo& record) {
  // Same rule as for groups: only an empty id means no channel, whatever the other fields hold.
  if (record.channelId.empty()) return nullptr;
  auto info = std::make_shared<QuorvelChannelInfo>();
  info->channelId = Text(record.channelId);
  info->name = Text(record.name);
  info->avatar = Text(record.avatar);
  info->ownerUserId = Text(record.ownerUserId);
  info->channelDescription = Text(record.channelDescription);
  info->extra = Text(record.extra);
  info->secret = Text(record.secret);
  info->callbackUrl = Text(record.callbackUrl);
  info->status = record.status;
  info->updatedAt = record.updatedAt;
  return info;
}

std::shared_ptr<QuorvelFriendRequest> QuorvelCoreInfoConversions::friendRequest(
    const core::stn::TFriendRequest& record) {
  auto info = std::make_shared<QuorvelFriendRequest>();
  // Direction and the status numbers are passed on as they are, with no range check.
  info->direction = record.direction;
  info->targetUserId = Text(record.targetUserId);
  info->reason = Text(record.reason);
  info->status = record.status;
  info->readStatus = record.readStatus;
  info->timestamp = record.timestamp;
  return info;
}

std::shared_ptr<QuorvelChatroomInfo> QuorvelCoreInfoConversions::chatroomInfo(
    const core::stn::TChatroomInfo& record, const std::string& chatroomId) {
  auto info = std::make_shared<QuorvelChatroomInfo>();
  // Taken from the caller, but held to the same UTF-8 rule as the record's own texts.
  info->chatroomId = Text(chatroomId);
  info->title = Text(record.title);
  info->chatroomDescription = Text(record.chatroomDescription);
  info->avatar = Text(record.avatar);
  info->extra = Text(record.extra);
  info->status = record.status;
  info->memberCount = record.memberCount;
  info->createdAt = record.createdAt;
  info->updatedAt = record.updatedAt;
  return info;
}

std::shared_ptr<QuorvelChatroomMemberInfo> QuorvelCoreInfoConversions::chatroomMemberInfo(
    const core::stn::TChatroomMemberInfo& record) {
  auto info = std::make_shared<QuorvelChatroomMemberInfo>();
  info->memberCount = record.memberCount;
  // The list is taken over whole, in its order and without the UTF-8 check for single texts.
  info->members = record.members;
  return info;
}

std::shared_ptr<QuorvelUnreadCount> QuorvelCoreInfoConversions::unreadCount(
    const core::stn::TUnreadCount& record) {
  // The counts are told apart by position alone, so keep this order: unread, mentions, mentions of
  // all.
  return QuorvelUnreadCount::countOf(record.unread, record.unreadMention, record.unreadMentionAll);
}

std::shared_ptr<QuorvelConversationInfo> QuorvelCoreInfoConversions::conversationInfo(
    const core::stn::TConversation& record) {
  auto info = std::make_shared<QuorvelConversationInfo>();
  // Built from the conversation's own fields, not from the last message, so it is there even when
  // no message is.
  info->conversation = QuorvelConversation::initWithConversationType(
      record.conversationType, Text(record.target), record.line);
  // The store leaves the last message's conversation empty when there is
  // none, and the message conversion makes no message of such a record.
  info->lastMessage = QuorvelCoreConversions::message(record.lastMessage);
  info->draft = Text(record.draft);
  info->timestamp = record.timestamp;
  // Calls this class's own conversion; the record's field has the same name.
  info->unreadCount = unreadCount(record.unreadCount);
  info->isTop = record.isTop;
  info->isSilent = record.isSilent;
  return info;
}

std::shared_ptr<QuorvelConversationSearchInfo> QuorvelCoreInfoConversions::conversationSearchInfo(
    const core::stn::TConversationSearchResult& record, const std::string& keyword) {
  auto info = std::make_shared<QuorvelConversationSearchInfo>();
  info->conversation = QuorvelConversation::initWithConversationType(
      record.conversationType, Text(record.targetId), record.line);
  // Null when the matched record has no target. The count below is copied separately, so callers
  // can rely on it without a message.
  info->matchedMessage = QuorvelCoreConversions::message(record.matchedMessage);
  info->matchedCount = record.matchedCount;
  // The record does not supply the keyword; the caller's is echoed so that a hit can be shown with
  // what was searched for.
  info->keyword = Text(keyword);
  return info;
}

std::shared_ptr<QuorvelGroupSearchInfo> QuorvelCoreInfoConversions::groupSearchInfo(
    const core::stn::TGroupSearchResult& record, const std::string& keyword) {
  auto info = std::make_shared<QuorvelGroupSearchInfo>();
  // Null when the record's group has no id; the search info is returned all the same, so check
  // this field before use.
  info->groupInfo = groupInfo(record.groupInfo);
  info->matchType = record.matchType;
  // An empty list leaves the field as the new object has it. This differs from a message's
  // recipients, where an empty list is assigned and stays present.
  if (!record.matchedMemberNames.empty()) info->matchedMemberNames = record.matchedMemberNames;
  info->keyword = Text(keyword);
  return info;
}
