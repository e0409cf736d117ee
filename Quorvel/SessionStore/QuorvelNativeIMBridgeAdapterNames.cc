// Names, avatars and the display form of messages, all the bridge's own.
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"

// The id goes on untouched; stray spaces are left to the bridge, which still finds Bob for " bob
// ".
std::string QuorvelNativeIMBridgeAdapter::userDisplayName(const std::string& userId) {
  return bridge_->userDisplayName(userId);
}

// An absent groupId is passed on as absent and not as an empty string, so the bridge can tell the
// two apart.
std::string QuorvelNativeIMBridgeAdapter::groupMemberDisplayName(
    const std::string& userId, const std::optional<std::string>& groupId) {
  return bridge_->groupMemberDisplayName(userId, groupId);
}

std::vector<std::string> QuorvelNativeIMBridgeAdapter::groupMemberDisplayNames(
    const std::vector<std::string>& userIds) {
  return bridge_->groupMemberDisplayNames(userIds);
}

std::optional<std::string> QuorvelNativeIMBridgeAdapter::userAvatarURL(const std::string& userId) {
  return bridge_->userAvatarURL(userId);
}

std::string QuorvelNativeIMBridgeAdapter::groupDisplayName(const std::string& groupId) {
  return bridge_->groupDisplayName(groupId);
}

void QuorvelNativeIMBridgeAdapter::sendTyping(const QuorvelConversationItem& conversation) {
  bridge_->sendTyping(conversation);
}

std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridgeAdapter::makeDisplayMessages(
    const std::vector<std::shared_ptr<QuorvelMessage>>& messages, int64_t deliveryTimestamp,
    int64_t readTimestamp) {
  return bridge_->makeDisplayMessages(messages, deliveryTimestamp, readTimestamp);
}

// Does the same flattening as flatCompletion, written out in place: with no error result gets (0,
// false), and with an error of code -1 it gets (-1, true).
void QuorvelNativeIMBridgeAdapter::markMessageDeleted(int64_t messageId,
                                                      QuorvelIMCompletion result) {
  bridge_->markMessageDeleted(
      messageId, [result = std::move(result)](std::optional<QuorvelNativeIMError> error) {
        // An empty callback means that nobody waits for the answer; calling it would throw.
        if (!result) return;
        if (error) {
          result(error->code, true);
        } else {
          result(0, false);
        }
      });
}
