// Conversions of the core's other records (users, groups, members, channels,
// friend requests, chatrooms, conversations, unread counts and local search
// hits) into the model's info classes, field by field. Texts follow the
// message conversion's rule: present, absent only when not UTF-8.
#ifndef LEGACYIM_SERVICE_QUORVELCOREINFOCONVERSIONS_H_
#define LEGACYIM_SERVICE_QUORVELCOREINFOCONVERSIONS_H_

#include <memory>
#include <string>

#include "Quorvel/Model/QuorvelChannelInfo.h"
#include "Quorvel/Model/QuorvelChatroomInfo.h"
#include "Quorvel/Model/QuorvelChatroomMemberInfo.h"
#include "Quorvel/Model/QuorvelConversationInfo.h"
#include "Quorvel/Model/QuorvelConversationSearchInfo.h"
#include "Quorvel/Model/QuorvelFriendRequest.h"
#include "Quorvel/Model/QuorvelGroupInfo.h"
#include "Quorvel/Model/QuorvelGroupMember.h"
#include "Quorvel/Model/QuorvelGroupSearchInfo.h"
#include "Quorvel/Model/QuorvelUnreadCount.h"
#include "Quorvel/Model/QuorvelUserInfo.h"
#include "core/proto/src/db/search_results.h"
#include "core/proto/src/im_records.h"

class QuorvelCoreInfoConversions {
 public:
  static std::shared_ptr<QuorvelUserInfo> userInfo(const core::stn::TUserInfo& record);
  // The group's extra becomes bytes, present even when empty. Null for a
  // record without a group id (a group that is not stored).
  static std::shared_ptr<QuorvelGroupInfo> groupInfo(const core::stn::TGroupInfo& record);
  static std::shared_ptr<QuorvelGroupMember> groupMember(const core::stn::TGroupMember& record);
  // Null for a record without a channel id.
  static std::shared_ptr<QuorvelChannelInfo> channelInfo(const core::stn::TChannelInfo& record);
  static std::shared_ptr<QuorvelFriendRequest> friendRequest(
      const core::stn::TFriendRequest& record);
  // The record carries no id; |chatroomId| is the one that was asked for.
  static std::shared_ptr<QuorvelChatroomInfo> chatroomInfo(const core::stn::TChatroomInfo& record,
                                                           const std::string& chatroomId);
  static std::shared_ptr<QuorvelChatroomMemberInfo> chatroomMemberInfo(
      const core::stn::TChatroomMemberInfo& record);
  static std::shared_ptr<QuorvelUnreadCount> unreadCount(const core::stn::TUnreadCount& record);
  // lastMessage is absent when the conversation has none.
  static std::shared_ptr<QuorvelConversationInfo> conversationInfo(
      const core::stn::TConversation& record);
  // |keyword| is what was searched for; matchedMessage is absent unless
  // exactly one message matched.
  static std::shared_ptr<QuorvelConversationSearchInfo> conversationSearchInfo(
      const core::stn::TConversationSearchResult& record, const std::string& keyword);
  // The matched member names only when there are some.
  static std::shared_ptr<QuorvelGroupSearchInfo> groupSearchInfo(
      const core::stn::TGroupSearchResult& record, const std::string& keyword);
};

#endif  // LEGACYIM_SERVICE_QUORVELCOREINFOCONVERSIONS_H_
