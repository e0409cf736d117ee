#include "tests/support/fake_core/fake_core.h"

#include <thread>

namespace qtest {

FakeCore::FakeCore() : previous_(QuorvelCore::install(this)) {}

FakeCore::~FakeCore() {
  // Operations the test left open still get their one final call.
  while (finishGeneral(-1)) {
  }
  while (finishLoad({}, -1)) {
  }
  QuorvelCore::install(previous_);
}

std::vector<std::string> FakeCore::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

int FakeCore::count(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const std::string& call : calls_) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

void FakeCore::clearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

void FakeCore::Record(std::string call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

FakeCore::Adapters FakeCore::adapters() const {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  return adapters_;
}

core::stn::ConnectionStatusCallback* FakeCore::connectionStatusCallback() const {
  return adapters().connectionStatus;
}

core::stn::ReceiveMessageCallback* FakeCore::receiveMessageCallback() const {
  return adapters().receiveMessage;
}

void FakeCore::fireFromCoreThread(const std::function<void()>& slot) {
  std::thread core_thread([this, &slot] {
    std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
    slot();
  });
  core_thread.join();
}

void FakeCore::fireConnectionStatus(int status) {
  fireFromCoreThread([this, status] {
    if (adapters_.connectionStatus) adapters_.connectionStatus->onConnectionStatusChanged(status);
  });
}

void FakeCore::StartProtocol(const std::string&) { Record("StartProtocol"); }
void FakeCore::SetAppCallback(core::app::Callback* callback) {
  Record(callback ? "SetAppCallback" : "SetAppCallback null");
}
void FakeCore::OnCreate() { Record("OnCreate"); }
void FakeCore::OnDestroy() { Record("OnDestroy"); }
void FakeCore::OnForeground(bool foreground) {
  Record(std::string("OnForeground ") + (foreground ? "1" : "0"));
}
void FakeCore::OnNetworkChange() { Record("OnNetworkChange"); }
int FakeCore::PendingTaskCount() {
  Record("PendingTaskCount");
  return pendingTasks.load();
}
void FakeCore::ResetTransport() { Record("ResetTransport"); }
void FakeCore::EnsureLongLinkConnected() { Record("EnsureLongLinkConnected"); }

#define QTEST_FAKE_SETTER(Name, field, Type)                       \
  void FakeCore::Name(core::stn::Type* callback) {                 \
    {                                                              \
      std::lock_guard<std::recursive_mutex> lock(callback_mutex_); \
      adapters_.field = callback;                                  \
    }                                                              \
    Record(callback ? #Name : #Name " null");                      \
  }
QTEST_FAKE_SETTER(SetConnectionStatusCallback, connectionStatus, ConnectionStatusCallback)
QTEST_FAKE_SETTER(SetReceiveMessageCallback, receiveMessage, ReceiveMessageCallback)
QTEST_FAKE_SETTER(SetMessageReceiptCallback, messageReceipt, MessageReceiptCallback)
QTEST_FAKE_SETTER(SetGetUserInfoCallback, userInfo, GetUserInfoCallback)
QTEST_FAKE_SETTER(SetGetGroupInfoCallback, groupInfo, GetGroupInfoCallback)
QTEST_FAKE_SETTER(SetGetGroupMembersCallback, groupMembers, GetGroupMembersCallback)
QTEST_FAKE_SETTER(SetGetChannelInfoCallback, channelInfo, GetChannelInfoCallback)
QTEST_FAKE_SETTER(SetGetMyFriendsCallback, myFriends, GetMyFriendsCallback)
QTEST_FAKE_SETTER(SetGetFriendRequestCallback, friendRequest, GetFriendRequestCallback)
QTEST_FAKE_SETTER(SetGetSettingCallback, setting, GetSettingCallback)
#undef QTEST_FAKE_SETTER

bool FakeCore::setAuthInfo(const std::string& userId, const std::string&) {
  Record("setAuthInfo " + userId);
  if (authResult.load() && !userId.empty()) return true;
  // The protocol reports the refused token on the caller's thread.
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  connectionStatus.store(-5);
  if (adapters_.connectionStatus) adapters_.connectionStatus->onConnectionStatusChanged(-5);
  return false;
}

bool FakeCore::Connect(const std::string& host, uint16_t port) {
  Record("Connect " + host + ":" + std::to_string(port));
  return connectResult.load();
}

void FakeCore::Disconnect(uint8_t flag) {
  Record("Disconnect " + std::to_string(flag));
  connectionStatus.store(-2);
}

int FakeCore::GetConnectionStatus() { return connectionStatus.load(); }
int64_t FakeCore::GetServerDeltaTime() { return serverDeltaTime.load(); }

void FakeCore::SetDeviceToken(const std::string& appName, const std::string& deviceToken,
                              int32_t pushType) {
  Record("SetDeviceToken " + appName + " " + deviceToken + " " + std::to_string(pushType));
}

std::string FakeCore::EncodeData(const std::string& data) { return "enc:" + data; }
std::string FakeCore::DecodeData(const std::string& data) {
  return data.rfind("enc:", 0) == 0 ? data.substr(4) : std::string();
}
std::string FakeCore::EncodedClientId() { return "encoded-client-id"; }

void FakeCore::SendMessage(const core::stn::TMessage& message, core::stn::SendMsgCallback* callback,
                           int expireDuration) {
  Record("SendMessage " + message.target);
  int64_t id = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sends_.push_back({message, callback, expireDuration});
    id = next_message_id_++;
  }
  if (refuseSends.load()) {
    callback->onFailure(-100001);
    return;
  }
  callback->onPrepared(id, message.timestamp);
}

std::vector<FakeCore::Send> FakeCore::sends() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sends_;
}

void FakeCore::forgetSends() {
  std::lock_guard<std::mutex> lock(mutex_);
  sends_.clear();
  calls_.clear();
}

void FakeCore::LoadRemoteMessages(int32_t conversationType, const std::string& target, int32_t line,
                                  int64_t beforeUid, int count,
                                  core::stn::LoadRemoteMessagesCallback* callback) {
  Record("LoadRemoteMessages " + std::to_string(conversationType) + " " + target + " " +
         std::to_string(line) + " " + std::to_string(beforeUid) + " " + std::to_string(count));
  std::lock_guard<std::mutex> lock(mutex_);
  loads_.push_back(callback);
}

void FakeCore::RecallMessage(int64_t messageUid, core::stn::GeneralOperationCallback* callback) {
  Record("RecallMessage " + std::to_string(messageUid));
  std::lock_guard<std::mutex> lock(mutex_);
  general_.push_back(callback);
}

void FakeCore::DeleteRemoteMessage(int64_t messageUid,
                                   core::stn::GeneralOperationCallback* callback) {
  Record("DeleteRemoteMessage " + std::to_string(messageUid));
  if (messageUid < 1) {
    callback->onFailure(-100002);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  general_.push_back(callback);
}

void FakeCore::ModifyUserSetting(int32_t scope, const std::string& key, const std::string& value,
                                 core::stn::GeneralOperationCallback* callback) {
  Record("ModifyUserSetting " + std::to_string(scope) + " " + key + " " + value);
  if (settingsRefused.load()) {
    callback->onFailure(6);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  general_.push_back(callback);
}

void FakeCore::SyncConversationReadDt(int32_t type, const std::string& target, int32_t line,
                                      int64_t readTime) {
  Record("SyncConversationReadDt " + std::to_string(type) + " " + target + " " +
         std::to_string(line) + " " + std::to_string(readTime));
}

std::string FakeCore::GetImageThumbPara() {
  std::lock_guard<std::mutex> lock(mutex_);
  return thumb_para_;
}

void FakeCore::setImageThumbPara(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  thumb_para_ = std::move(text);
}

size_t FakeCore::pendingGeneral() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return general_.size();
}

size_t FakeCore::pendingLoads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loads_.size();
}

bool FakeCore::finishGeneral(int code) {
  core::stn::GeneralOperationCallback* callback = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (general_.empty()) return false;
    callback = general_.front();
    general_.erase(general_.begin());
  }
  if (code == 0) {
    callback->onSuccess();
  } else {
    callback->onFailure(code);
  }
  return true;
}

bool FakeCore::finishLoad(const std::vector<core::stn::TMessage>& messages, int code) {
  core::stn::LoadRemoteMessagesCallback* callback = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (loads_.empty()) return false;
    callback = loads_.front();
    loads_.erase(loads_.begin());
  }
  if (code == 0) {
    callback->onSuccess(messages);
  } else {
    callback->onFailure(code);
  }
  return true;
}

}  // namespace qtest
