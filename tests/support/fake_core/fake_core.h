// The core as the bridge's tests see it: installed in place of the real core
// for its life, it records every call the bridge makes (one line each, with
// the arguments that matter), answers with what the test set, keeps the event
// adapters the bridge installs, and fires their slots from a thread of its
// own, under one recursive lock that its setters take too, as the protocol's
// hub does. A refused login reports -5 on the caller's thread before it
// answers false, as the protocol does.
#ifndef TESTS_SUPPORT_FAKE_CORE_FAKE_CORE_H_
#define TESTS_SUPPORT_FAKE_CORE_FAKE_CORE_H_

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "LegacyIM/Service/QuorvelCore.h"

namespace qtest {

class FakeCore : public QuorvelCore {
 public:
  FakeCore();
  ~FakeCore() override;
  FakeCore(const FakeCore&) = delete;
  FakeCore& operator=(const FakeCore&) = delete;

  // Every call so far, in order ("OnCreate", "setAuthInfo alice", "Disconnect 8" ...).
  std::vector<std::string> calls() const;
  // How many calls start with |prefix|.
  int count(const std::string& prefix) const;
  void clearCalls();

  // Answers.
  std::atomic<bool> authResult{true};
  std::atomic<bool> connectResult{false};
  std::atomic<int> connectionStatus{-2};
  std::atomic<int> pendingTasks{0};
  std::atomic<int64_t> serverDeltaTime{0};

  // The adapters installed last (null when none).
  core::stn::ConnectionStatusCallback* connectionStatusCallback() const;
  core::stn::ReceiveMessageCallback* receiveMessageCallback() const;

  // Runs |slot| on the fake's own thread with the callback lock held and
  // returns when it has run.
  void fireFromCoreThread(const std::function<void()>& slot);
  // The connection-status adapter's slot 0, from the core's thread.
  void fireConnectionStatus(int status);

  // QuorvelCore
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
  // Recorded as "LoadRemoteMessages <type> <target> <line> <before> <count>",
  // "RecallMessage <uid>", "DeleteRemoteMessage <uid>", "ModifyUserSetting
  // <scope> <key> <value>" and "SyncConversationReadDt <type> <target> <line>
  // <time>". The callbacks wait for the test (finishGeneral, finishLoad);
  // settingsRefused makes a setting change fail with 6 at once, as the
  // protocol does when nobody is logged in.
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
  std::atomic<bool> settingsRefused{false};
  // What GetImageThumbPara answers.
  void setImageThumbPara(std::string text);
  // How many general and load callbacks wait for their final call.
  size_t pendingGeneral() const;
  size_t pendingLoads() const;
  // Ends the oldest waiting general operation: success with code 0, else the
  // failure code. False when none waits.
  bool finishGeneral(int code = 0);
  // Ends the oldest waiting remote load with |messages|, or with failure
  // |code| when it is not 0.
  bool finishLoad(const std::vector<core::stn::TMessage>& messages, int code = 0);

  // One send the bridge handed over. The fake prepares it at once, as the
  // protocol does after storing it (local ids from 1 up), unless
  // refuseSends makes it fail with -100001 instead; its final call is the
  // test's.
  struct Send {
    core::stn::TMessage record;
    core::stn::SendMsgCallback* callback = nullptr;
    int expireDuration = 0;
  };
  std::atomic<bool> refuseSends{false};
  std::vector<Send> sends() const;
  // Keeps only the count from now on (long loops).
  void forgetSends();

  // Users, friends, the profile and uploads. Recorded as "SearchUser
  // <keyword> <mode> <page>", "SendFriendRequest <user> <reason>",
  // "HandleFriendRequest <user> <0|1>", "DeleteFriend <user>",
  // "SetFriendAlias <user> <alias>", "SetBlackList <user> <0|1>",
  // "LoadFriendRequestFromRemote", "ModifyMyInfo <kind>=<value>,...",
  // "UploadGeneralMedia <file name> <size> <media type>". The general ones
  // wait for finishGeneral; an upload without data fails with -100002 at
  // once, as the protocol's does.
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
  void SetBlackList(const std::string& userId, int32_t black,
                    core::stn::GeneralOperationCallback* callback) override;
  void LoadFriendRequestFromRemote() override;
  void ModifyMyInfo(const std::vector<std::pair<int32_t, std::string>>& entries,
                    core::stn::GeneralOperationCallback* callback) override;
  void UploadGeneralMedia(const std::string& fileName, const std::string& data, int32_t mediaType,
                          core::stn::UpdateMediaCallback* callback) override;
  // The data of the last upload.
  std::string lastUploadData() const;
  bool finishSearchUser(const std::vector<core::stn::TUserInfo>& users, int code = 0);
  // Progress of the oldest waiting upload; false when none waits.
  bool progressUpload(int64_t uploaded, int64_t total);
  bool finishUpload(const std::string& remoteUrl, int code = 0);

  // Group changes, recorded as "<operation> <arguments>" with lists as
  // [a,b] ("CreateGroup <id>|<name>|<avatar> <type> [members]", "AddMembers
  // <group> [members]", "MuteGroupMember <group> [members] <0|1>" ...); the
  // notice lines and content of each are kept beside the line.
  struct GroupChange {
    std::string call;
    std::vector<int32_t> notifyLines;
    core::stn::TMessageContent notifyContent;
  };
  std::vector<GroupChange> groupChanges() const;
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
  void ModifyGroupInfo(const std::string& groupId, int32_t type, const std::string& newValue,
                       const Lines& notifyLines, const core::stn::TMessageContent& notifyContent,
                       core::stn::GeneralOperationCallback* callback) override;
  void ModifyGroupAlias(const std::string& groupId, const std::string& memberId,
                        const std::string& alias, const Lines& notifyLines,
                        const core::stn::TMessageContent& notifyContent,
                        core::stn::GeneralOperationCallback* callback) override;
  void TransferGroup(const std::string& groupId, const std::string& newOwner,
                     const Lines& notifyLines, const core::stn::TMessageContent& notifyContent,
                     core::stn::GeneralOperationCallback* callback) override;
  void MuteGroupMember(const std::string& groupId, const std::vector<std::string>& members,
                       bool muted, const Lines& notifyLines,
                       const core::stn::TMessageContent& notifyContent,
                       core::stn::GeneralOperationCallback* callback) override;
  void SetGroupManager(const std::string& groupId, const std::vector<std::string>& members,
                       bool set, const Lines& notifyLines,
                       const core::stn::TMessageContent& notifyContent,
                       core::stn::GeneralOperationCallback* callback) override;
  // Ends the oldest waiting group creation with the server's group id, or
  // with failure |code| when it is not 0.
  bool finishCreateGroup(const std::string& groupId, int code = 0);

  // Chatrooms and channels, recorded as "JoinChatroom <id>", "QuitChatroom
  // <id>", "GetChatroomInfo <id> <time>", "GetChatroomMemberInfo <id>
  // <max>", "CreateChannel <id>|<name>|<avatar>|<status>|<description>|
  // <extra>|<secret>|<callback url>", "DestroyChannel <id>",
  // "ModifyChannelInfo <id> <type> <value>", "SearchChannel <keyword>
  // <0|1>" and "ListenChannel <id> <0|1>". Like the protocol, the fake
  // keeps the chatroom a successful join joined until its quit succeeds and
  // refuses every join meanwhile with -100002 at once.
  void JoinChatroom(const std::string& chatroomId,
                    core::stn::GeneralOperationCallback* callback) override;
  void QuitChatroom(const std::string& chatroomId,
                    core::stn::GeneralOperationCallback* callback) override;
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
  void ListenChannel(const std::string& channelId, bool listen,
                     core::stn::GeneralOperationCallback* callback) override;
  std::string joinedChatroom() const;
  bool finishChatroomInfo(const core::stn::TChatroomInfo& info, int code = 0);
  bool finishChatroomMemberInfo(const core::stn::TChatroomMemberInfo& info, int code = 0);
  bool finishCreateChannel(const core::stn::TChannelInfo& info, int code = 0);
  // From the fake's own thread, as the protocol answers a search.
  bool finishSearchChannel(const std::vector<core::stn::TChannelInfo>& channels, int code = 0);

  // The installed event adapters, for the tests of their relays.
  struct Adapters {
    core::stn::ConnectionStatusCallback* connectionStatus = nullptr;
    core::stn::ReceiveMessageCallback* receiveMessage = nullptr;
    core::stn::MessageReceiptCallback* messageReceipt = nullptr;
    core::stn::GetUserInfoCallback* userInfo = nullptr;
    core::stn::GetGroupInfoCallback* groupInfo = nullptr;
    core::stn::GetGroupMembersCallback* groupMembers = nullptr;
    core::stn::GetChannelInfoCallback* channelInfo = nullptr;
    core::stn::GetMyFriendsCallback* myFriends = nullptr;
    core::stn::GetFriendRequestCallback* friendRequest = nullptr;
    core::stn::GetSettingCallback* setting = nullptr;
  };
  Adapters adapters() const;

 protected:
  void Record(std::string call);
  // Held around every slot the fake fires and by its setters.
  std::recursive_mutex& callbackMutex() const { return callback_mutex_; }

 private:
  QuorvelCore* previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  mutable std::recursive_mutex callback_mutex_;
  Adapters adapters_;
  std::vector<Send> sends_;
  int64_t next_message_id_ = 1;
  // Result objects waiting for the test, oldest first.
  template <typename Callback>
  class Waiting {
   public:
    void Add(Callback* callback) {
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back(callback);
    }
    // Null when none waits.
    Callback* Take() {
      std::lock_guard<std::mutex> lock(mutex_);
      if (items_.empty()) return nullptr;
      Callback* callback = items_.front();
      items_.erase(items_.begin());
      return callback;
    }

   private:
    std::mutex mutex_;
    std::vector<Callback*> items_;
  };
  // A general operation and what the protocol changes when it ends.
  struct General {
    core::stn::GeneralOperationCallback* callback = nullptr;
    std::function<void(int code)> onEnd;
  };
  void AddGeneral(core::stn::GeneralOperationCallback* callback,
                  std::function<void(int code)> onEnd = nullptr);
  void AddGroupChange(std::string call, const Lines& notifyLines,
                      const core::stn::TMessageContent& notifyContent);

  std::vector<General> general_;
  std::vector<core::stn::LoadRemoteMessagesCallback*> loads_;
  std::string thumb_para_;
  std::vector<GroupChange> group_changes_;
  std::string upload_data_;
  std::string joined_chatroom_;
  Waiting<core::stn::SearchUserCallback> user_searches_;
  Waiting<core::stn::UpdateMediaCallback> uploads_;
  Waiting<core::stn::CreateGroupCallback> group_creations_;
  Waiting<core::stn::GetChatroomInfoCallback> chatroom_infos_;
  Waiting<core::stn::GetChatroomMemberInfoCallback> chatroom_members_;
  Waiting<core::stn::CreateChannelCallback> channel_creations_;
  Waiting<core::stn::SearchChannelCallback> channel_searches_;
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_FAKE_CORE_FAKE_CORE_H_
