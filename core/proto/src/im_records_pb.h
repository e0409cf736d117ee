// Filling the core records from the decoded protocol messages, and building
// protocol messages from records. The current account's user id is passed in:
// it decides a message's direction and a friend request's side.
#ifndef CORE_PROTO_SRC_IM_RECORDS_PB_H_
#define CORE_PROTO_SRC_IM_RECORDS_PB_H_

#include <cstdint>
#include <string>

#include "core/proto/src/Proto/protocol_channel.h"
#include "core/proto/src/Proto/protocol_chatroom.h"
#include "core/proto/src/Proto/protocol_group.h"
#include "core/proto/src/Proto/protocol_message.h"
#include "core/proto/src/Proto/protocol_user.h"
#include "core/proto/src/im_records.h"

namespace core::stn {

// A received message: own messages are sent (direction 0, status 1); others
// are received (direction 1, status 5, or 3 / 4 when they mention this user /
// everyone). The record's messageId stays 0 until the store inserts it.
TMessage MessageFromPB(const Message& pb, const std::string& account_user_id);
// Local fields stay empty; an expire duration below 1 counts as none.
TMessageContent MessageContentFromPB(const MessageContent& pb);

// A message to send: the server's uid and time stay 0, so they stay off the
// wire, and the local-only content fields are never sent. |persist_policy| is
// the store's flags for the content type (1 for a type never registered).
Message MessageToPB(const TMessage& message, const std::string& account_user_id,
                    int32_t persist_policy);
MessageContent MessageContentToPB(const TMessageContent& content, int32_t persist_policy);

// The two aliases stay empty until the store fills them.
TUserInfo UserInfoFromPB(const User& pb);
User UserInfoToPB(const TUserInfo& user);

TGroupInfo GroupInfoFromPB(const GroupInfo& pb);
GroupInfo GroupInfoToPB(const TGroupInfo& group);

// The message carries no group id: it is the one of the pull that fetched it.
TGroupMember GroupMemberFromPB(const GroupMember& pb, const std::string& group_id);
GroupMember GroupMemberToPB(const TGroupMember& member);

TChannelInfo ChannelInfoFromPB(const ChannelInfo& pb);
ChannelInfo ChannelInfoToPB(const TChannelInfo& channel);

// Seen from this user: sent by it (direction 0, the target is the other side)
// or received (direction 1, the requester is the other side).
TFriendRequest FriendRequestFromPB(const FriendRequest& pb, const std::string& account_user_id);

TChatroomInfo ChatroomInfoFromPB(const ChatroomInfo& pb);
ChatroomInfo ChatroomInfoToPB(const TChatroomInfo& chatroom);

TChatroomMemberInfo ChatroomMemberInfoFromPB(const ChatroomMemberInfo& pb);
ChatroomMemberInfo ChatroomMemberInfoToPB(const TChatroomMemberInfo& members);

TUserSettingEntry UserSettingEntryFromPB(const UserSettingEntry& pb);
UserSettingEntry UserSettingEntryToPB(const TUserSettingEntry& entry);

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_IM_RECORDS_PB_H_
