// The IM reads: conversation, contact, request, channel and message loaders,
// read marks and receipts, all the bridge's own.
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"

namespace {

// Builds the reader through which the row cache gets its rows. It holds the bridge by reference,
// so it must not be used after the bridge is gone; the methods below build a fresh one for each
// call.
QuorvelConversationRowCache::Reader AllConversations(QuorvelNativeIMBridge& bridge) {
  return [&bridge](const auto& only) {
    // The test is on whether only is present, not on whether it is empty: absent loads the whole
    // list, present loads just the rows it names. A present but empty set would therefore still
    // take the narrow load.
    return only ? bridge.loadConversations(*only) : bridge.loadConversations();
  };
}

// The group list needs its own reader, because groupRows_ must be filled from the group loaders
// alone. It treats only in the same way as AllConversations.
QuorvelConversationRowCache::Reader GroupConversations(QuorvelNativeIMBridge& bridge) {
  return [&bridge](const auto& only) {
    return only ? bridge.loadGroupConversations(*only) : bridge.loadGroupConversations();
  };
}

}  // namespace

// Every received message, read mark and social reload asks for both lists:
// only the rows of the conversations written since the last read are read.
std::vector<QuorvelConversationItem> QuorvelNativeIMBridgeAdapter::loadConversations() {
  // loadConversationChanges goes through the same conversationRows_, so the plain load and the
  // changes work from one cached state.
  return conversationRows_.rows(*bridge_, AllConversations(*bridge_));
}

// groupRows_ is separate from conversationRows_; pairing either cache with the other reader would
// mix group rows with the full list.
std::vector<QuorvelConversationItem> QuorvelNativeIMBridgeAdapter::loadGroupConversations() {
  return groupRows_.rows(*bridge_, GroupConversations(*bridge_));
}

// since is interpreted by the cache and not by the adapter, and it is applied to conversationRows_
// alone, as the group list has its own changes method.
QuorvelConversationListChanges QuorvelNativeIMBridgeAdapter::loadConversationChanges(
    uint64_t since) {
  return conversationRows_.changes(*bridge_, AllConversations(*bridge_), since);
}

QuorvelConversationListChanges QuorvelNativeIMBridgeAdapter::loadGroupConversationChanges(
    uint64_t since) {
  return groupRows_.changes(*bridge_, GroupConversations(*bridge_), since);
}

std::vector<QuorvelContactItem> QuorvelNativeIMBridgeAdapter::loadContacts(bool refresh) {
  return bridge_->loadContacts(refresh);
}

std::vector<QuorvelFriendRequestItem> QuorvelNativeIMBridgeAdapter::loadFriendRequests(
    bool refresh) {
  return bridge_->loadFriendRequests(refresh);
}

std::vector<std::string> QuorvelNativeIMBridgeAdapter::loadBlockedUserIds(bool refresh) {
  return bridge_->loadBlockedUserIds(refresh);
}

std::vector<QuorvelChannelItem> QuorvelNativeIMBridgeAdapter::loadChannels(bool refresh) {
  return bridge_->loadChannels(refresh);
}

QuorvelSearchPrivacyPolicy QuorvelNativeIMBridgeAdapter::userSearchPrivacyPolicy() {
  return bridge_->userSearchPrivacyPolicy();
}

// An absent anchor stays absent, so a caller without one need not invent an id such as 0.
std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridgeAdapter::loadMessages(
    const QuorvelConversationItem& conversation, std::optional<int64_t> anchorMessageId) {
  return bridge_->loadMessages(conversation, anchorMessageId);
}

// Neither messageId nor count is checked or clamped here, so a zero or negative count reaches the
// bridge as it is; the same holds for loadNewerMessages.
std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridgeAdapter::loadOlderMessages(
    const QuorvelConversationItem& conversation, int64_t messageId, int64_t count) {
  return bridge_->loadOlderMessages(conversation, messageId, count);
}

std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridgeAdapter::loadNewerMessages(
    const QuorvelConversationItem& conversation, int64_t messageId, int64_t count) {
  return bridge_->loadNewerMessages(conversation, messageId, count);
}

std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridgeAdapter::searchMessages(
    const QuorvelConversationItem& conversation, const std::string& keyword) {
  return bridge_->searchMessages(conversation, keyword);
}

std::vector<QuorvelConversationItem> QuorvelNativeIMBridgeAdapter::searchGroups(
    const std::string& keyword) {
  return bridge_->searchGroups(keyword);
}

int64_t QuorvelNativeIMBridgeAdapter::latestDeliveryTimestamp(int64_t conversationType,
                                                              const std::string& targetId) {
  return bridge_->latestDeliveryTimestamp(conversationType, targetId);
}

int64_t QuorvelNativeIMBridgeAdapter::latestReadTimestamp(int64_t conversationType,
                                                          const std::string& targetId) {
  return bridge_->latestReadTimestamp(conversationType, targetId);
}

int64_t QuorvelNativeIMBridgeAdapter::firstUnreadMessageId(
    const QuorvelConversationItem& conversation) {
  return bridge_->firstUnreadMessageId(conversation);
}

void QuorvelNativeIMBridgeAdapter::clearUnreadStatus(const QuorvelConversationItem& conversation) {
  bridge_->clearUnreadStatus(conversation);
}

// readTimeMs may be absent; no current time is filled in here.
void QuorvelNativeIMBridgeAdapter::syncConversationReadStatus(
    const QuorvelConversationItem& conversation, std::optional<int64_t> readTimeMs) {
  bridge_->syncConversationReadStatus(conversation, readTimeMs);
}

void QuorvelNativeIMBridgeAdapter::removeConversation(const QuorvelConversationItem& conversation,
                                                      bool clearMessage) {
  bridge_->removeConversation(conversation, clearMessage);
}
