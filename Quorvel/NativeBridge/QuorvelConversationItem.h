// One row of the conversation list.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELCONVERSATIONITEM_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELCONVERSATIONITEM_H_

#include <cstdint>
#include <optional>
#include <string>

struct QuorvelConversationItem {
  int64_t conversationType = 0;  // 0 private, 1 group, 2 chatroom, 3 channel
  std::string targetId;
  std::string title;
  std::optional<std::string> avatarURL;
  std::string preview;
  int64_t timestamp = 0;
  int64_t unreadCount = 0;
  std::string draft;
  bool isTop = false;
  bool isSilent = false;

  // The conversation key: decimal type, ":", target id.
  std::string id() const { return std::to_string(conversationType) + ":" + targetId; }
  bool operator==(const QuorvelConversationItem&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELCONVERSATIONITEM_H_
