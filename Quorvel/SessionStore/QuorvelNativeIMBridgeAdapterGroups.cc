// Group, profile, chatroom and channel operations. Each operation the bridge does not offer yet
// answers empty, or completes with (-1, failed), so that every caller still gets its one answer.
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"

void QuorvelNativeIMBridgeAdapter::setGroupMembersMuted(
    const std::string& /*groupId*/, const std::vector<std::string>& /*memberUserIds*/,
    bool /*muted*/, QuorvelIMCompletion result) {
  if (result) result(-1, true);
}

void QuorvelNativeIMBridgeAdapter::createGroup(
    const std::string& /*name*/, const std::vector<std::string>& /*memberUserIds*/,
    std::function<void(QuorvelIMResult<std::string>)> result) {
  if (result) result(QuorvelIMResult<std::string>::failure(-1));
}

void QuorvelNativeIMBridgeAdapter::updateMyDisplayName(const std::string& /*name*/,
                                                       QuorvelIMCompletion result) {
  if (result) result(-1, true);
}

void QuorvelNativeIMBridgeAdapter::updateMyAvatar(const std::string& /*avatarURL*/,
                                                  QuorvelIMCompletion result) {
  if (result) result(-1, true);
}

void QuorvelNativeIMBridgeAdapter::loadChatroom(
    const std::string& /*chatroomId*/, std::optional<int64_t> /*updatedAt*/,
    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) {
  if (result) result(QuorvelIMResult<QuorvelChatroomItem>::failure(-1));
}

void QuorvelNativeIMBridgeAdapter::joinChatroom(
    const std::string& /*chatroomId*/,
    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) {
  if (result) result(QuorvelIMResult<QuorvelChatroomItem>::failure(-1));
}

QuorvelIMResult<QuorvelChannelItem> QuorvelNativeIMBridgeAdapter::deliverChannelItem(
    const std::shared_ptr<QuorvelChannelInfo>& /*channel*/) {
  return QuorvelIMResult<QuorvelChannelItem>::failure(-1);
}

std::vector<QuorvelChannelItem> QuorvelNativeIMBridgeAdapter::deliverChannelSearchResults(
    const std::vector<std::shared_ptr<QuorvelChannelInfo>>& /*channels*/) {
  return {};
}

std::vector<QuorvelUserSearchItem> QuorvelNativeIMBridgeAdapter::deliverUserSearchResults(
    const std::vector<std::shared_ptr<QuorvelUserInfo>>& /*users*/) {
  return {};
}
