// What a tap on a message's mention opens: one member by user id, or
// everybody in the conversation.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELMENTIONTARGET_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELMENTIONTARGET_H_

#include <string>
#include <utility>

struct QuorvelMentionTarget {
  enum class Kind { user, allMembers };

  static QuorvelMentionTarget user(std::string userId) { return {Kind::user, std::move(userId)}; }
  static QuorvelMentionTarget allMembers() { return {Kind::allMembers, {}}; }

  Kind kind = Kind::allMembers;
  std::string userId;  // only for user

  // Two all-members targets are equal whatever else they hold.
  bool operator==(const QuorvelMentionTarget& other) const {
    if (kind != other.kind) return false;
    return kind == Kind::allMembers || userId == other.userId;
  }
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELMENTIONTARGET_H_
