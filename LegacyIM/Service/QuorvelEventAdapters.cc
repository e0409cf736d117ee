/*
 * Receives the core's callbacks, turns their records into model objects or dictionaries and passes
 * each event to one relay of the network service. The adapters share no state except the service,
 * and without a service they do nothing. What happens to an empty result differs by kind:
 * messages, groups, group members and channels stop here, while receipts, users and the friend
 * list are still passed on. Friend requests and settings go by the core's flag instead.
 */
#include "LegacyIM/Service/QuorvelEventAdapters.h"

#include <any>
#include <map>

#include "LegacyIM/Service/QuorvelCoreConversions.h"
#include "LegacyIM/Service/QuorvelCoreInfoConversions.h"
#include "LegacyIM/Service/QuorvelNetworkService.h"

void CSCB::onConnectionStatusChanged(int status) {
  if (service_) service_->onConnectionStatusChanged(static_cast<int64_t>(status));
}

void RPCB::onReceiveMessage(const std::vector<core::stn::TMessage>& messages, bool hasMore) {
  // An empty batch is dropped together with its hasMore flag, so neither delegate nor observers
  // hear of it.
  if (!service_ || messages.empty()) return;
  service_->onReceiveMessage(QuorvelCoreConversions::messages(messages), hasMore);
}

// The operator's id is not passed on. The service identifies the recalled message by its uid
// alone.
void RPCB::onRecallMessage(const std::string&, int64_t messageUid) {
  if (service_) service_->onRecallMessage(messageUid);
}

void RPCB::onDeleteMessage(const std::string&, int64_t messageUid) {
  if (service_) service_->onDeleteMessage(messageUid);
}

void ReceiptCB::onMessageDelivered(const std::vector<core::stn::TDeliveryEntry>& deliveries) {
  if (!service_) return;
  std::vector<std::map<std::string, std::any>> list;
  list.reserve(deliveries.size());
  for (const core::stn::TDeliveryEntry& entry : deliveries) {
    // Readers must any_cast to the exact stored type, so the time is fixed to int64_t here
    // whatever integer type the entry uses. A changed type or key would break the readers at run
    // time, not at compile time.
    list.push_back({{"fromUser", entry.first}, {"receiveTime", int64_t(entry.second)}});
  }
  QuorvelNetworkService::postReceipts(service_, kMessageDeliveryUpdated, std::move(list));
}

void ReceiptCB::onMessageRead(const std::vector<core::stn::TReadEntry>& reads) {
  if (!service_) return;
  std::vector<std::map<std::string, std::any>> list;
  list.reserve(reads.size());
  for (const core::stn::TReadEntry& entry : reads) {
    // The type and line are stored as int32_t but the time as int64_t. Reading one with the
    // other's width makes any_cast throw.
    list.push_back({{"conversationType", int32_t(entry.conversationType)},
                    {"target", entry.target},
                    {"line", int32_t(entry.line)},
                    {"fromUser", entry.userId},
                    {"readTime", int64_t(entry.readDt)}});
  }
  QuorvelNetworkService::postReceipts(service_, kMessageReadUpdated, std::move(list));
}

void GUCB::onSuccess(const std::vector<core::stn::TUserInfo>& userInfos) {
  if (!service_) return;
  std::vector<std::shared_ptr<QuorvelUserInfo>> list;
  for (const core::stn::TUserInfo& record : userInfos) {
    // A record that converts to null is left out, so the relay never receives null entries from
    // this list.
    if (auto info = QuorvelCoreInfoConversions::userInfo(record)) list.push_back(info);
  }
  service_->onUserInfoUpdated(list);
}

void GGCB::onSuccess(const std::vector<core::stn::TGroupInfo>& groupInfos) {
  if (!service_ || groupInfos.empty()) return;
  std::vector<std::shared_ptr<QuorvelGroupInfo>> list;
  for (const core::stn::TGroupInfo& record : groupInfos) {
    // Groups without an id convert to null and are skipped. If that leaves nothing, the relay is
    // still called, with an empty list, because only the incoming list was tested for emptiness.
    if (auto info = QuorvelCoreInfoConversions::groupInfo(record)) list.push_back(info);
  }
  service_->onGroupInfoUpdated(list);
}

void GGMCB::onSuccess(const std::string& groupId,
                      const std::vector<core::stn::TGroupMember>& members) {
  // The member records serve only for this test. Their contents are not converted.
  if (!service_ || members.empty()) return;
  // Observers read the members from the store again.
  service_->onGroupMemberUpdated(groupId, {});
}

void GCHCB::onSuccess(const std::vector<core::stn::TChannelInfo>& channelInfos) {
  if (!service_ || channelInfos.empty()) return;
  std::vector<std::shared_ptr<QuorvelChannelInfo>> list;
  for (const core::stn::TChannelInfo& record : channelInfos) {
    // As with groups, a channel without an id is skipped.
    if (auto info = QuorvelCoreInfoConversions::channelInfo(record)) list.push_back(info);
  }
  service_->onChannelInfoUpdated(list);
}

// The friend ids are ignored, and the relay is called even for an empty list, so removing the last
// friend is also announced.
void GFLCB::onSuccess(const std::vector<std::string>&) {
  if (service_) service_->onFriendListUpdated();
}

// A successful fetch that brought nothing new stays silent. Only the flag decides.
void GFRCB::onSuccess(bool hasNewRequest) {
  if (service_ && hasNewRequest) service_->onFriendRequestUpdated();
}

void GSCB::onSuccess(bool hasNewSetting) {
  if (service_ && hasNewSetting) service_->onSettingUpdated();
}

// Each of the ten adapters takes its own strong reference, so the service cannot be destroyed
// while any one of them exists. Releasing the adapters is therefore part of shutting the service
// down.
QuorvelEventAdapterSet::QuorvelEventAdapterSet(
    const std::shared_ptr<QuorvelNetworkService>& service)
    : connectionStatus(std::make_unique<CSCB>(service)),
      receiveMessage(std::make_unique<RPCB>(service)),
      messageReceipt(std::make_unique<ReceiptCB>(service)),
      userInfo(std::make_unique<GUCB>(service)),
      groupInfo(std::make_unique<GGCB>(service)),
      groupMembers(std::make_unique<GGMCB>(service)),
      channelInfo(std::make_unique<GCHCB>(service)),
      myFriends(std::make_unique<GFLCB>(service)),
      friendRequest(std::make_unique<GFRCB>(service)),
      setting(std::make_unique<GSCB>(service)) {}
