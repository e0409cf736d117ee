// How a chatroom reads on the chatroom screens: its title (its id when it
// has none), its state in words and colour, its description and member
// count, and its conversation.
#ifndef QUORVEL_GROUPS_CHATROOMDISPLAY_H_
#define QUORVEL_GROUPS_CHATROOMDISPLAY_H_

#include <cstdint>
#include <string>

#include "Quorvel/NativeBridge/QuorvelChatroomItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/uikit/color.h"

std::string ChatroomDisplayTitle(const QuorvelChatroomItem& chatroom);
// "进行中", "尚未开始", "已结束", or "聊天室" for a status without words.
std::string ChatroomStateText(int64_t status);
// Green while in progress, else the secondary text colour.
platform::uikit::UIColor ChatroomStateColor(int64_t status);
// The description, else "暂无聊天室简介".
std::string ChatroomDescriptionText(const QuorvelChatroomItem& chatroom);
// The member count and " 人".
std::string ChatroomMemberText(const QuorvelChatroomItem& chatroom);
// The chatroom's conversation (type 2), titled with its display title.
QuorvelConversationItem ChatroomConversation(const QuorvelChatroomItem& chatroom);

#endif  // QUORVEL_GROUPS_CHATROOMDISPLAY_H_
