// The IM reads: conversation, contact, request, channel and message loaders and read marks. Each
// operation the bridge does not offer yet answers empty, or completes with (-1, failed), so that
// every caller still gets its one answer.
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"

std::vector<QuorvelConversationItem> QuorvelNativeIMBridgeAdapter::loadConversations() {
  return {};
}

std::vector<QuorvelConversationItem> QuorvelNativeIMBridgeAdapter::loadGroupConversations() {
  return {};
}

std::vector<QuorvelContactItem> QuorvelNativeIMBridgeAdapter::loadContacts(bool /*refresh*/) {
  return {};
}

std::vector<QuorvelFriendRequestItem> QuorvelNativeIMBridgeAdapter::loadFriendRequests(
    bool /*refresh*/) {
  return {};
}

std::vector<std::string> QuorvelNativeIMBridgeAdapter::loadBlockedUserIds(bool /*refresh*/) {
  return {};
}

std::vector<QuorvelChannelItem> QuorvelNativeIMBridgeAdapter::loadChannels(bool /*refresh*/) {
  return {};
}

QuorvelSearchPrivacyPolicy QuorvelNativeIMBridgeAdapter::userSearchPrivacyPolicy() { return {}; }

std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridgeAdapter::loadMessages(
    const QuorvelConversationItem& /*conversation*/, std::optional<int64_t> /*anchorMessageId*/) {
  return {};
}

std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridgeAdapter::loadOlderMessages(
    const QuorvelConversationItem& /*conversation*/, int64_t /*messageId*/, int64_t /*count*/) {
  return {};
}

std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridgeAdapter::searchMessages(
    const QuorvelConversationItem& /*conversation*/, const std::string& /*keyword*/) {
  return {};
}

int64_t QuorvelNativeIMBridgeAdapter::latestDeliveryTimestamp(int64_t /*conversationType*/,
                                                              const std::string& /*targetId*/) {
  return {};
}

int64_t QuorvelNativeIMBridgeAdapter::latestReadTimestamp(int64_t /*conversationType*/,
                                                          const std::string& /*targetId*/) {
  return {};
}

int64_t QuorvelNativeIMBridgeAdapter::firstUnreadMessageId(
    const QuorvelConversationItem& /*conversation*/) {
  return {};
}

void QuorvelNativeIMBridgeAdapter::clearUnreadStatus(
    const QuorvelConversationItem& /*conversation*/) {}

void QuorvelNativeIMBridgeAdapter::syncConversationReadStatus(
    const QuorvelConversationItem& /*conversation*/, std::optional<int64_t> /*readTimeMs*/) {}

void QuorvelNativeIMBridgeAdapter::removeConversation(
    const QuorvelConversationItem& /*conversation*/, bool /*clearMessage*/) {}
