/*
 * Turns a chatroom item into the texts, colour and conversation its screens show, with fallbacks
 * for an empty title or description and for a status outside 0 to 2. The functions keep no state.
 */
#include "Quorvel/Groups/ChatroomDisplay.h"

#include "Quorvel/AppShell/Theme.h"

std::string ChatroomDisplayTitle(const QuorvelChatroomItem& chatroom) {
  return chatroom.title.empty() ? chatroom.chatroomId : chatroom.title;
}

std::string ChatroomStateText(int64_t status) {
  switch (status) {
    case 0:
      return "进行中";
    case 1:
      return "尚未开始";
    case 2:
      return "已结束";
    default:
      return "聊天室";
  }
}

platform::uikit::UIColor ChatroomStateColor(int64_t status) {
  return status == 0 ? Theme::success() : Theme::textSecondary();
}

std::string ChatroomDescriptionText(const QuorvelChatroomItem& chatroom) {
  return chatroom.chatroomDescription.empty() ? "暂无聊天室简介" : chatroom.chatroomDescription;
}

std::string ChatroomMemberText(const QuorvelChatroomItem& chatroom) {
  return std::to_string(chatroom.memberCount) + " 人";
}

// An untitled room "r1" gives type 2, target "r1" and title "r1", so the conversation is never
// titled with an empty string unless the id is empty too.
QuorvelConversationItem ChatroomConversation(const QuorvelChatroomItem& chatroom) {
  QuorvelConversationItem item;
  item.conversationType = 2;
  item.targetId = chatroom.chatroomId;
  item.title = ChatroomDisplayTitle(chatroom);
  return item;
}
