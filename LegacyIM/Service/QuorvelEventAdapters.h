// The ten event adapters the network service installs in the core when it
// creates it: each holds the service strongly, converts the core's records
// on the core's thread (they are valid only during the call) and hands them
// to one relay of the service, which posts to the main queue. Failures are
// not reported. The core keeps an adapter until a later one replaces it.
#ifndef LEGACYIM_SERVICE_QUORVELEVENTADAPTERS_H_
#define LEGACYIM_SERVICE_QUORVELEVENTADAPTERS_H_

#include <memory>
#include <string>
#include <vector>

#include "core/proto/src/event_callbacks.h"

class QuorvelNetworkService;

// The connection status.
class CSCB : public core::stn::ConnectionStatusCallback {
 public:
  explicit CSCB(std::shared_ptr<QuorvelNetworkService> service) : service_(std::move(service)) {}
  void onConnectionStatusChanged(int status) override;

 private:
  std::shared_ptr<QuorvelNetworkService> service_;
};

// Received, recalled and deleted messages.
class RPCB : public core::stn::ReceiveMessageCallback {
 public:
  explicit RPCB(std::shared_ptr<QuorvelNetworkService> service) : service_(std::move(service)) {}
  void onReceiveMessage(const std::vector<core::stn::TMessage>& messages, bool hasMore) override;
  void onRecallMessage(const std::string& operatorId, int64_t messageUid) override;
  void onDeleteMessage(const std::string& operatorId, int64_t messageUid) override;

 private:
  std::shared_ptr<QuorvelNetworkService> service_;
};

// Delivery and read receipts, as lists of dictionaries.
class ReceiptCB : public core::stn::MessageReceiptCallback {
 public:
  explicit ReceiptCB(std::shared_ptr<QuorvelNetworkService> service)
      : service_(std::move(service)) {}
  void onMessageDelivered(const std::vector<core::stn::TDeliveryEntry>& deliveries) override;
  void onMessageRead(const std::vector<core::stn::TReadEntry>& reads) override;

 private:
  std::shared_ptr<QuorvelNetworkService> service_;
};

class GUCB : public core::stn::GetUserInfoCallback {
 public:
  explicit GUCB(std::shared_ptr<QuorvelNetworkService> service) : service_(std::move(service)) {}
  void onSuccess(const std::vector<core::stn::TUserInfo>& userInfos) override;
  void onFailure(int) override {}

 private:
  std::shared_ptr<QuorvelNetworkService> service_;
};

class GGCB : public core::stn::GetGroupInfoCallback {
 public:
  explicit GGCB(std::shared_ptr<QuorvelNetworkService> service) : service_(std::move(service)) {}
  void onSuccess(const std::vector<core::stn::TGroupInfo>& groupInfos) override;
  void onFailure(int) override {}

 private:
  std::shared_ptr<QuorvelNetworkService> service_;
};

class GGMCB : public core::stn::GetGroupMembersCallback {
 public:
  explicit GGMCB(std::shared_ptr<QuorvelNetworkService> service) : service_(std::move(service)) {}
  void onSuccess(const std::string& groupId,
                 const std::vector<core::stn::TGroupMember>& members) override;
  void onFailure(int) override {}

 private:
  std::shared_ptr<QuorvelNetworkService> service_;
};

class GCHCB : public core::stn::GetChannelInfoCallback {
 public:
  explicit GCHCB(std::shared_ptr<QuorvelNetworkService> service) : service_(std::move(service)) {}
  void onSuccess(const std::vector<core::stn::TChannelInfo>& channelInfos) override;
  void onFailure(int) override {}

 private:
  std::shared_ptr<QuorvelNetworkService> service_;
};

class GFLCB : public core::stn::GetMyFriendsCallback {
 public:
  explicit GFLCB(std::shared_ptr<QuorvelNetworkService> service) : service_(std::move(service)) {}
  void onSuccess(const std::vector<std::string>& friendIds) override;
  void onFailure(int) override {}

 private:
  std::shared_ptr<QuorvelNetworkService> service_;
};

class GFRCB : public core::stn::GetFriendRequestCallback {
 public:
  explicit GFRCB(std::shared_ptr<QuorvelNetworkService> service) : service_(std::move(service)) {}
  void onSuccess(bool hasNewRequest) override;
  void onFailure(int) override {}

 private:
  std::shared_ptr<QuorvelNetworkService> service_;
};

class GSCB : public core::stn::GetSettingCallback {
 public:
  explicit GSCB(std::shared_ptr<QuorvelNetworkService> service) : service_(std::move(service)) {}
  void onSuccess(bool hasNewSetting) override;
  void onFailure(int) override {}

 private:
  std::shared_ptr<QuorvelNetworkService> service_;
};

// One adapter of each kind, as the service installs them.
struct QuorvelEventAdapterSet {
  explicit QuorvelEventAdapterSet(const std::shared_ptr<QuorvelNetworkService>& service);

  std::unique_ptr<CSCB> connectionStatus;
  std::unique_ptr<RPCB> receiveMessage;
  std::unique_ptr<ReceiptCB> messageReceipt;
  std::unique_ptr<GUCB> userInfo;
  std::unique_ptr<GGCB> groupInfo;
  std::unique_ptr<GGMCB> groupMembers;
  std::unique_ptr<GCHCB> channelInfo;
  std::unique_ptr<GFLCB> myFriends;
  std::unique_ptr<GFRCB> friendRequest;
  std::unique_ptr<GSCB> setting;
};

#endif  // LEGACYIM_SERVICE_QUORVELEVENTADAPTERS_H_
