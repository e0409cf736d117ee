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
  std::vector<core::stn::GeneralOperationCallback*> general_;
  std::vector<core::stn::LoadRemoteMessagesCallback*> loads_;
  std::string thumb_para_;
};

}  // namespace qtest

#endif  // TESTS_SUPPORT_FAKE_CORE_FAKE_CORE_H_
