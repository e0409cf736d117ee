// One row of the conversation list; its identity is the conversation key.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELCONVERSATIONITEM_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELCONVERSATIONITEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelRecordHash.h"

// The type and the target together name a conversation; the other fields are what its row shows
// and may change while id() stays the same.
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

  // The type goes first because one targetId may occur under two types: "7" gives "0:7" as a
  // private chat and "1:7" as a group. The text is built anew on each call.
  std::string id() const { return std::to_string(conversationType) + ":" + targetId; }

  bool operator==(const QuorvelConversationItem& other) const = default;
};

template <>
struct std::hash<QuorvelConversationItem> {
  std::size_t operator()(const QuorvelConversationItem& c) const {
    // Lists the same ten fields that operator== compares.
    return quorvel_hash::fields(c.conversationType, c.targetId, c.title, c.avatarURL, c.preview,
                                c.timestamp, c.unreadCount, c.draft, c.isTop, c.isSilent);
  }
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELCONVERSATIONITEM_H_
