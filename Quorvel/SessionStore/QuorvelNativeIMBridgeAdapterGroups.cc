// Group, profile, chatroom and channel operations, all the bridge's own: muting, group creation,
// the own profile, the chatroom card and join, and the channel and user-search rows (made on the
// caller's thread, which is the main one).
#include "Quorvel/SessionStore/QuorvelNativeIMBridgeAdapter.h"

void QuorvelNativeIMBridgeAdapter::setGroupMembersMuted(
    const std::string& groupId, const std::vector<std::string>& memberUserIds, bool muted,
    QuorvelIMCompletion result) {
  bridge_->setGroupMembersMuted(groupId, memberUserIds, muted, flatCompletion(std::move(result)));
}

void QuorvelNativeIMBridgeAdapter::createGroup(
    const std::string& name, const std::vector<std::string>& memberUserIds,
    std::function<void(QuorvelIMResult<std::string>)> result) {
  bridge_->createGroup(name, memberUserIds,
                       [result = std::move(result)](QuorvelNativeIMResult<std::string> outcome) {
                         if (!result) return;
                         if (outcome.ok()) {
                           result(QuorvelIMResult<std::string>::success(*outcome.value));
                         } else {
                           result(QuorvelIMResult<std::string>::failure(outcome.error->code));
                         }
                       });
}

void QuorvelNativeIMBridgeAdapter::updateMyDisplayName(const std::string& name,
                                                       QuorvelIMCompletion result) {
  bridge_->updateMyDisplayName(name, flatCompletion(std::move(result)));
}

void QuorvelNativeIMBridgeAdapter::updateMyAvatar(const std::string& avatarURL,
                                                  QuorvelIMCompletion result) {
  bridge_->updateMyAvatar(avatarURL, flatCompletion(std::move(result)));
}

namespace {

template <typename T>
QuorvelIMResult<T> flat(QuorvelNativeIMBridge::LoadResult<T> result) {
  if (result.error) return QuorvelIMResult<T>::failure(result.error->code);
  return QuorvelIMResult<T>::success(std::move(*result.value));
}

}  // namespace

void QuorvelNativeIMBridgeAdapter::loadChatroom(
    const std::string& chatroomId, std::optional<int64_t> updatedAt,
    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) {
  bridge_->loadChatroom(chatroomId, updatedAt.value_or(0), [result = std::move(result)](auto r) {
    if (result) result(flat<QuorvelChatroomItem>(std::move(r)));
  });
}

void QuorvelNativeIMBridgeAdapter::joinChatroom(
    const std::string& chatroomId,
    std::function<void(QuorvelIMResult<QuorvelChatroomItem>)> result) {
  bridge_->joinChatroom(chatroomId, [result = std::move(result)](auto r) {
    if (result) result(flat<QuorvelChatroomItem>(std::move(r)));
  });
}

QuorvelIMResult<QuorvelChannelItem> QuorvelNativeIMBridgeAdapter::deliverChannelItem(
    const std::shared_ptr<QuorvelChannelInfo>& channel) {
  std::optional<QuorvelChannelItem> row;
  if (channel) row = bridge_->makeChannelItem(*channel);
  if (!row) return QuorvelIMResult<QuorvelChannelItem>::failure(-1);
  return QuorvelIMResult<QuorvelChannelItem>::success(std::move(*row));
}

std::vector<QuorvelChannelItem> QuorvelNativeIMBridgeAdapter::deliverChannelSearchResults(
    const std::vector<std::shared_ptr<QuorvelChannelInfo>>& channels) {
  return bridge_->channelItems(channels);
}

std::vector<QuorvelUserSearchItem> QuorvelNativeIMBridgeAdapter::deliverUserSearchResults(
    const std::vector<std::shared_ptr<QuorvelUserInfo>>& users) {
  return bridge_->userSearchItems(users);
}
