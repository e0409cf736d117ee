// The bridge's calls handed straight to the runtime, the transport and the
// protocol of this process.
#ifndef LEGACYIM_SERVICE_QUORVELREALCORE_H_
#define LEGACYIM_SERVICE_QUORVELREALCORE_H_

#include "LegacyIM/Service/QuorvelCore.h"

class QuorvelRealCore : public QuorvelCore {
 public:
  static QuorvelRealCore& instance();

  void StartProtocol(const std::string& builtinPayloadKey) override;
  void SetAppCallback(core::app::Callback* callback) override;
  void OnCreate() override;
  void OnDestroy() override;
  void OnForeground(bool foreground) override;
  void OnNetworkChange() override;

  int PendingTaskCount() override;
  void ResetTransport() override;
  void EnsureLongLinkConnected() override;

  void SetConnectionStatusCallback(core::stn::ConnectionStatusCallback* callback) override;
  void SetReceiveMessageCallback(core::stn::ReceiveMessageCallback* callback) override;
  void SetMessageReceiptCallback(core::stn::MessageReceiptCallback* callback) override;
  void SetGetUserInfoCallback(core::stn::GetUserInfoCallback* callback) override;
  void SetGetGroupInfoCallback(core::stn::GetGroupInfoCallback* callback) override;
  void SetGetGroupMembersCallback(core::stn::GetGroupMembersCallback* callback) override;
  void SetGetChannelInfoCallback(core::stn::GetChannelInfoCallback* callback) override;
  void SetGetMyFriendsCallback(core::stn::GetMyFriendsCallback* callback) override;
  void SetGetFriendRequestCallback(core::stn::GetFriendRequestCallback* callback) override;
  void SetGetSettingCallback(core::stn::GetSettingCallback* callback) override;

  bool setAuthInfo(const std::string& userId, const std::string& token) override;
  bool Connect(const std::string& host, uint16_t port) override;
  void Disconnect(uint8_t flag) override;
  int GetConnectionStatus() override;
  int64_t GetServerDeltaTime() override;
  void SetDeviceToken(const std::string& appName, const std::string& deviceToken,
                      int32_t pushType) override;
  std::string EncodeData(const std::string& data) override;
  std::string DecodeData(const std::string& data) override;
  std::string EncodedClientId() override;
  void SendMessage(const core::stn::TMessage& message, core::stn::SendMsgCallback* callback,
                   int expireDuration) override;
  void LoadRemoteMessages(int32_t conversationType, const std::string& target, int32_t line,
                          int64_t beforeUid, int count,
                          core::stn::LoadRemoteMessagesCallback* callback) override;
  void RecallMessage(int64_t messageUid, core::stn::GeneralOperationCallback* callback) override;
  void DeleteRemoteMessage(int64_t messageUid,
                           core::stn::GeneralOperationCallback* callback) override;
  void ModifyUserSetting(int32_t scope, const std::string& key, const std::string& value,
                         core::stn::GeneralOperationCallback* callback) override;
  void SyncConversationReadDt(int32_t type, const std::string& target, int32_t line,
                              int64_t readTime) override;
  std::string GetImageThumbPara() override;
};

#endif  // LEGACYIM_SERVICE_QUORVELREALCORE_H_
