// The bridge's calls handed straight to the runtime, the transport and the
// protocol of this process.
#ifndef LEGACYIM_SERVICE_QUORVELREALCORE_H_
#define LEGACYIM_SERVICE_QUORVELREALCORE_H_

#include "LegacyIM/Service/QuorvelCore.h"

// Implements the bridge interface with no data members, so the class adds no state and no lock of
// its own: which threads may call, and in what order, is decided by the core functions behind it.
// Every method but instance() is marked override, so a signature changed in QuorvelCore and not
// here stops the build instead of leaving a method that no caller reaches.
class QuorvelRealCore : public QuorvelCore {
 public:
  // Gives the real core even while another one is installed. Code that should respect
  // QuorvelCore::install() has to go through QuorvelCore::current() instead.
  static QuorvelRealCore& instance();

  // No other method here takes the payload key, so EncodeData and DecodeData have no way to be
  // given one for a single call.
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

  // The lower-case name has to stay as QuorvelCore spells it, or the override no longer matches.
  bool setAuthInfo(const std::string& userId, const std::string& token) override;
  bool Connect(const std::string& host, uint16_t port) override;
  void Disconnect(uint8_t flag) override;
  // Returns a bare int, so callers compare it with the core's own status values.
  // SetConnectionStatusCallback is the way to be told of a status without asking.
  int GetConnectionStatus() override;
  int64_t GetServerDeltaTime() override;
  void SetDeviceToken(const std::string& appName, const std::string& deviceToken,
                      int32_t pushType) override;
  std::string EncodeData(const std::string& data) override;
  std::string DecodeData(const std::string& data) override;
  std::string EncodedClientId() override;
  // expireDuration is a plain int with no unit in its type, and it comes after the callback, where
  // the other calls have the callback at the end.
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
  // Names a conversation by the same three values as LoadRemoteMessages, so both calls need the
  // same type, target and line to mean the same conversation.
  void SyncConversationReadDt(int32_t type, const std::string& target, int32_t line,
                              int64_t readTime) override;
  std::string GetImageThumbPara() override;

  void SearchUser(const std::string& keyword, int32_t mode, int32_t page,
                  core::stn::SearchUserCallback* callback) override;
  void SendFriendRequest(const std::string& userId, const std::string& reason,
                         core::stn::GeneralOperationCallback* callback) override;
  void HandleFriendRequest(const std::string& userId, bool accept,
                           core::stn::GeneralOperationCallback* callback) override;
  void DeleteFriend(const std::string& userId,
                    core::stn::GeneralOperationCallback* callback) override;
  void SetFriendAlias(const std::string& userId, const std::string& alias,
                      core::stn::GeneralOperationCallback* callback) override;
  // black is an int32_t and not a bool like accept in HandleFriendRequest, so numbers other than 0
  // and 1 are possible and pass through unchanged.
  void SetBlackList(const std::string& userId, int32_t black,
                    core::stn::GeneralOperationCallback* callback) override;
  void LoadFriendRequestFromRemote() override;
  // Each pair holds a field kind and its new value, so several fields can go in one call with one
  // callback for the whole.
  void ModifyMyInfo(const std::vector<std::pair<int32_t, std::string>>& entries,
                    core::stn::GeneralOperationCallback* callback) override;
  // The content is a whole std::string in memory, whose length counts zero bytes too, so binary
  // data is not cut at the first zero.
  void UploadGeneralMedia(const std::string& fileName, const std::string& data, int32_t mediaType,
                          core::stn::UpdateMediaCallback* callback) override;

  // Lines comes from QuorvelCore, which is why it needs no qualifier here. The pair of notifyLines
  // and notifyContent runs through all the group changes down to SetGroupManager, just ahead of
  // the callback, so a new group call should keep that order.
  void CreateGroup(const std::string& groupId, const std::string& name, const std::string& avatar,
                   int32_t type, const std::vector<std::string>& members, const Lines& notifyLines,
                   const core::stn::TMessageContent& notifyContent,
                   core::stn::CreateGroupCallback* callback) override;
  void AddMembers(const std::string& groupId, const std::vector<std::string>& members,
                  const Lines& notifyLines, const core::stn::TMessageContent& notifyContent,
                  core::stn::GeneralOperationCallback* callback) override;
  void KickoffMembers(const std::string& groupId, const std::vector<std::string>& members,
                      const Lines& notifyLines, const core::stn::TMessageContent& notifyContent,
                      core::stn::GeneralOperationCallback* callback) override;
  void QuitGroup(const std::string& groupId, const Lines& notifyLines,
                 const core::stn::TMessageContent& notifyContent,
                 core::stn::GeneralOperationCallback* callback) override;
  void DismissGroup(const std::string& groupId, const Lines& notifyLines,
                    const core::stn::TMessageContent& notifyContent,
                    core::stn::GeneralOperationCallback* callback) override;
  // One type and one value make one change; several changes take several calls, each with its own
  // notice and callback. The value is text for every type, so a number has to be put into string
  // form by the caller.
  void ModifyGroupInfo(const std::string& groupId, int32_t type, const std::string& newValue,
                       const Lines& notifyLines, const core::stn::TMessageContent& notifyContent,
                       core::stn::GeneralOperationCallback* callback) override;
  // Group, member and alias are three strings in a row, so the compiler won't notice a swap.
  void ModifyGroupAlias(const std::string& groupId, const std::string& memberId,
                        const std::string& alias, const Lines& notifyLines,
                        const core::stn::TMessageContent& notifyContent,
                        core::stn::GeneralOperationCallback* callback) override;
  void TransferGroup(const std::string& groupId, const std::string& newOwner,
                     const Lines& notifyLines, const core::stn::TMessageContent& notifyContent,
                     core::stn::GeneralOperationCallback* callback) override;
  // One flag covers the whole list, here and in SetGroupManager, so muting some members and
  // unmuting others takes two calls.
  void MuteGroupMember(const std::string& groupId, const std::vector<std::string>& members,
                       bool muted, const Lines& notifyLines,
                       const core::stn::TMessageContent& notifyContent,
                       core::stn::GeneralOperationCallback* callback) override;
  void SetGroupManager(const std::string& groupId, const std::vector<std::string>& members,
                       bool set, const Lines& notifyLines,
                       const core::stn::TMessageContent& notifyContent,
                       core::stn::GeneralOperationCallback* callback) override;

  void JoinChatroom(const std::string& chatroomId,
                    core::stn::GeneralOperationCallback* callback) override;
  void QuitChatroom(const std::string& chatroomId,
                    core::stn::GeneralOperationCallback* callback) override;
  // Has a callback type of its own to carry the info back, where joining and quitting report only
  // success or an error code.
  void GetChatroomInfo(const std::string& chatroomId, int64_t updatedAt,
                       core::stn::GetChatroomInfoCallback* callback) override;
  void GetChatroomMemberInfo(const std::string& chatroomId, int32_t maxCount,
                             core::stn::GetChatroomMemberInfoCallback* callback) override;
  void CreateChannel(const std::string& channelId, const std::string& name,
                     const std::string& avatar, int32_t status, const std::string& description,
                     const std::string& extra, const std::string& secret,
                     const std::string& callbackUrl,
                     core::stn::CreateChannelCallback* callback) override;
  void DestroyChannel(const std::string& channelId,
                      core::stn::GeneralOperationCallback* callback) override;
  void ModifyChannelInfo(const std::string& channelId, int32_t type, const std::string& newValue,
                         core::stn::GeneralOperationCallback* callback) override;
  void SearchChannel(const std::string& keyword, bool fuzzy,
                     core::stn::SearchChannelCallback* callback) override;
  // One method both starts and stops listening; the bool reaches the core as 1 or 0, as fuzzy does
  // in SearchChannel.
  void ListenChannel(const std::string& channelId, bool listen,
                     core::stn::GeneralOperationCallback* callback) override;
};

#endif  // LEGACYIM_SERVICE_QUORVELREALCORE_H_
