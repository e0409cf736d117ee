// A conversation as listed: its key, last message, draft, time, counters and marks.
#ifndef QUORVEL_MODEL_QUORVELCONVERSATIONINFO_H_
#define QUORVEL_MODEL_QUORVELCONVERSATIONINFO_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelConversation.h"
#include "Quorvel/Model/QuorvelMessage.h"
#include "Quorvel/Model/QuorvelUnreadCount.h"

class QuorvelConversationInfo {
 public:
  std::shared_ptr<QuorvelConversation> conversation;
  std::shared_ptr<QuorvelMessage> lastMessage;
  std::optional<std::string> draft;
  int64_t timestamp = 0;  // milliseconds
  std::shared_ptr<QuorvelUnreadCount> unreadCount;
  bool isTop = false;     // pinned
  bool isSilent = false;  // muted
};

#endif  // QUORVEL_MODEL_QUORVELCONVERSATIONINFO_H_
