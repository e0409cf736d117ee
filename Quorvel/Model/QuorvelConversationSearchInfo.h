// A conversation found by a local message search.
#ifndef QUORVEL_MODEL_QUORVELCONVERSATIONSEARCHINFO_H_
#define QUORVEL_MODEL_QUORVELCONVERSATIONSEARCHINFO_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelConversation.h"
#include "Quorvel/Model/QuorvelMessage.h"

class QuorvelConversationSearchInfo {
 public:
  std::shared_ptr<QuorvelConversation> conversation;
  std::shared_ptr<QuorvelMessage> matchedMessage;
  int64_t matchedCount = 0;
  std::optional<std::string> keyword;  // what was searched for
};

#endif  // QUORVEL_MODEL_QUORVELCONVERSATIONSEARCHINFO_H_
