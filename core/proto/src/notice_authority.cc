/*
 * Decides from the stored message, the operator and the current user whether a recall or delete
 * may go ahead. MayNoticeChange first ties a received notice to its target's conversation and then
 * asks MayRecallOrDelete, which turns to the database only for group messages.
 */
#include "core/proto/src/notice_authority.h"

#include "core/proto/src/db/message_db.h"

namespace core::stn {

namespace {

bool IsGroupOwnerOrManager(const std::string& groupId, const std::string& userId) {
  MessageDB* store = MessageDB::Instance();
  int32_t role = store->GetGroupMember(groupId, userId).memberType;
  if (role == kGroupMemberTypeOwner || role == kGroupMemberTypeManager) return true;
  // The member list may lag behind the group record.
  TGroupInfo group = store->GetGroupInfo(groupId, false);
  // Without the check on groupId, an empty record would be compared as if it were a real group.
  return !group.groupId.empty() && group.ownerUserId == userId;
}

}  // namespace

bool MayRecallOrDelete(const TMessage& target, const std::string& operatorUserId,
                       const std::string& currentUser) {
  // Must come first: an empty operator would otherwise equal an empty sender or current user and
  // be allowed.
  if (operatorUserId.empty()) return false;
  if (operatorUserId == target.from || operatorUserId == currentUser) return true;
  return target.conversationType == kConversationTypeGroup &&
         IsGroupOwnerOrManager(target.target, operatorUserId);
}

bool MayNoticeChange(const TMessage& notice, const TMessage& target,
                     const std::string& currentUser) {
  if (notice.conversationType != target.conversationType || notice.target != target.target ||
      notice.line != target.line) {
    return false;
  }
  return MayRecallOrDelete(target, notice.from, currentUser);
}

}  // namespace core::stn
