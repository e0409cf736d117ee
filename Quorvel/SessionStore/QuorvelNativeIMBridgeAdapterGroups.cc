// Group, profile, chatroom and channel operations: muting, group creation and the own profile go
// to the bridge. Each operation the bridge does not offer yet answers empty, or completes with
// (-1, failed), so that every caller still gets its one answer.
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"

// The bridge's completion carries only an optional error, so flatCompletion turns it into the
// store's pair: no error becomes (0, false), and an error with code 404 becomes (404, true). The
// ids and the flag go on as given, with no check here for an empty list or a blank id.
void QuorvelNativeIMBridgeAdapter::setGroupMembersMuted(
    const std::string& groupId, const std::vector<std::string>& memberUserIds, bool muted,
    QuorvelIMCompletion result) {
  bridge_->setGroupMembersMuted(groupId, memberUserIds, muted, flatCompletion(std::move(result)));
}

// flatCompletion cannot serve here, because a success carries a string, the new group's id. The
// outcome is rebuilt in the store's result type instead: the value on success, only the error's
// code on failure.
void QuorvelNativeIMBridgeAdapter::createGroup(
    const std::string& name, const std::vector<std::string>& memberUserIds,
    std::function<void(QuorvelIMResult<std::string>)> result) {
  bridge_->createGroup(name, memberUserIds,
                       [result = std::move(result)](QuorvelNativeIMResult<std::string> outcome) {
                         // Calling an empty std::function throws std::bad_function_call, so a
                         // caller that wants no answer may pass none.
                         if (!result) return;
                         // ok() decides which half may be read: value is dereferenced only on
                         // success, error only on failure.
                         if (outcome.ok()) {
                           result(QuorvelIMResult<std::string>::success(*outcome.value));
                         } else {
                           result(QuorvelIMResult<std::string>::failure(outcome.error->code));
                         }
                       });
}

// result is taken by value and moved on, so it lives inside the bridge's completion and can still
// be called after this method has returned.
void QuorvelNativeIMBridgeAdapter::updateMyDisplayName(const std::string& name,
                                                       QuorvelIMCompletion result) {
  bridge_->updateMyDisplayName(name, flatCompletion(std::move(result)));
}

void QuorvelNativeIMBridgeAdapter::updateMyAvatar(const std::string& avatarURL,
                                                  QuorvelIMCompletion result) {
  bridge_->updateMyAvatar(avatarURL, flatCompletion(std::move(result)));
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
