// One person the mention picker offers, or the entry that mentions every
// member of the group; identified by id.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELMENTIONCANDIDATE_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELMENTIONCANDIDATE_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelRecordHash.h"

struct QuorvelMentionCandidate {
  std::string id;
  std::optional<std::string> userId;  // none for the all-members entry
  std::string displayName;
  std::string subtitle;
  bool isAllMembers = false;

  bool operator==(const QuorvelMentionCandidate& other) const = default;
};

template <>
struct std::hash<QuorvelMentionCandidate> {
  std::size_t operator()(const QuorvelMentionCandidate& c) const {
    return quorvel_hash::fields(c.id, c.userId, c.displayName, c.subtitle, c.isAllMembers);
  }
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELMENTIONCANDIDATE_H_
