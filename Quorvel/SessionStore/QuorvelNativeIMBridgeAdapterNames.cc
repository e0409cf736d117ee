// Names, avatars and the display form of messages. Each operation the bridge does not offer yet
// answers empty, or completes with (-1, failed), so that every caller still gets its one answer.
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"

std::string QuorvelNativeIMBridgeAdapter::userDisplayName(const std::string& /*userId*/) {
  return {};
}

std::string QuorvelNativeIMBridgeAdapter::groupMemberDisplayName(
    const std::string& /*userId*/, const std::optional<std::string>& /*groupId*/) {
  return {};
}

std::optional<std::string> QuorvelNativeIMBridgeAdapter::userAvatarURL(
    const std::string& /*userId*/) {
  return {};
}

std::vector<QuorvelDisplayMessage> QuorvelNativeIMBridgeAdapter::makeDisplayMessages(
    const std::vector<std::shared_ptr<QuorvelMessage>>& /*messages*/, int64_t /*deliveryTimestamp*/,
    int64_t /*readTimestamp*/) {
  return {};
}

void QuorvelNativeIMBridgeAdapter::markMessageDeleted(int64_t /*messageId*/,
                                                      QuorvelIMCompletion result) {
  if (result) result(-1, true);
}
