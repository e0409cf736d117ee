#include "tests/support/fake_core/fake_core.h"

#include <thread>

namespace qtest {

FakeCore::FakeCore() : previous_(QuorvelCore::install(this)) {}

FakeCore::~FakeCore() { QuorvelCore::install(previous_); }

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

}  // namespace qtest
