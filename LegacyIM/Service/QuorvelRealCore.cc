#include "LegacyIM/Service/QuorvelRealCore.h"

#include <atomic>

#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/login.h"
#include "core/proto/src/business/message_operations.h"
#include "core/proto/src/business/operation_table.h"
#include "core/proto/src/business/route.h"
#include "core/proto/src/business/setting_operations.h"
#include "core/proto/src/im_shortlink_packer.h"
#include "core/proto/src/payload_cipher.h"
#include "core/proto/src/protocol_startup.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_logic.h"

namespace {

std::atomic<QuorvelCore*> g_installed{nullptr};

}  // namespace

QuorvelCore& QuorvelCore::current() {
  QuorvelCore* core = g_installed.load(std::memory_order_acquire);
  return core ? *core : QuorvelRealCore::instance();
}

QuorvelCore* QuorvelCore::install(QuorvelCore* core) {
  QuorvelCore* previous = g_installed.exchange(core, std::memory_order_acq_rel);
  return previous ? previous : &QuorvelRealCore::instance();
}

QuorvelRealCore& QuorvelRealCore::instance() {
  static auto* core = new QuorvelRealCore();
  return *core;
}

void QuorvelRealCore::StartProtocol(const std::string& builtinPayloadKey) {
  core::proto::StartProtocol(builtinPayloadKey);
}
void QuorvelRealCore::SetAppCallback(core::app::Callback* callback) {
  core::app::SetCallback(callback);
}
void QuorvelRealCore::OnCreate() { core::baseevent::OnCreate(); }
void QuorvelRealCore::OnDestroy() { core::baseevent::OnDestroy(); }
void QuorvelRealCore::OnForeground(bool foreground) { core::baseevent::OnForeground(foreground); }
void QuorvelRealCore::OnNetworkChange() { core::baseevent::OnNetworkChange(); }

int QuorvelRealCore::PendingTaskCount() { return core::stn::PendingTaskCount(); }
void QuorvelRealCore::ResetTransport() { core::stn::ResetTransport(); }
void QuorvelRealCore::EnsureLongLinkConnected() { core::stn::MakeSureLongLinkConnected(); }

void QuorvelRealCore::SetConnectionStatusCallback(core::stn::ConnectionStatusCallback* callback) {
  core::stn::SetConnectionStatusCallback(callback);
}
void QuorvelRealCore::SetReceiveMessageCallback(core::stn::ReceiveMessageCallback* callback) {
  core::stn::SetReceiveMessageCallback(callback);
}
void QuorvelRealCore::SetMessageReceiptCallback(core::stn::MessageReceiptCallback* callback) {
  core::stn::SetMessageReceiptCallback(callback);
}
void QuorvelRealCore::SetGetUserInfoCallback(core::stn::GetUserInfoCallback* callback) {
  core::stn::SetGetUserInfoCallback(callback);
}
void QuorvelRealCore::SetGetGroupInfoCallback(core::stn::GetGroupInfoCallback* callback) {
  core::stn::SetGetGroupInfoCallback(callback);
}
void QuorvelRealCore::SetGetGroupMembersCallback(core::stn::GetGroupMembersCallback* callback) {
  core::stn::SetGetGroupMembersCallback(callback);
}
void QuorvelRealCore::SetGetChannelInfoCallback(core::stn::GetChannelInfoCallback* callback) {
  core::stn::SetGetChannelInfoCallback(callback);
}
void QuorvelRealCore::SetGetMyFriendsCallback(core::stn::GetMyFriendsCallback* callback) {
  core::stn::SetGetMyFriendsCallback(callback);
}
void QuorvelRealCore::SetGetFriendRequestCallback(core::stn::GetFriendRequestCallback* callback) {
  core::stn::SetGetFriendRequestCallback(callback);
}
void QuorvelRealCore::SetGetSettingCallback(core::stn::GetSettingCallback* callback) {
  core::stn::SetGetSettingCallback(callback);
}

bool QuorvelRealCore::setAuthInfo(const std::string& userId, const std::string& token) {
  return core::stn::setAuthInfo(userId, token);
}
bool QuorvelRealCore::Connect(const std::string& host, uint16_t port) {
  return core::stn::Connect(host, port);
}
void QuorvelRealCore::Disconnect(uint8_t flag) { core::stn::Disconnect(flag); }
int QuorvelRealCore::GetConnectionStatus() { return core::stn::GetConnectionStatus(); }
int64_t QuorvelRealCore::GetServerDeltaTime() { return core::stn::GetServerDeltaTime(); }
void QuorvelRealCore::SetDeviceToken(const std::string& appName, const std::string& deviceToken,
                                     int32_t pushType) {
  core::stn::SetDeviceToken(appName, deviceToken, pushType);
}
std::string QuorvelRealCore::EncodeData(const std::string& data) {
  return core::proto::EncodeData(data);
}
std::string QuorvelRealCore::DecodeData(const std::string& data) {
  return core::proto::DecodeData(data);
}
std::string QuorvelRealCore::EncodedClientId() { return core::stn::EncodedClientId(); }

void QuorvelRealCore::SendMessage(const core::stn::TMessage& message,
                                  core::stn::SendMsgCallback* callback, int expireDuration) {
  core::stn::Operations().SendMessage(message, callback, expireDuration);
}

void QuorvelRealCore::LoadRemoteMessages(int32_t conversationType, const std::string& target,
                                         int32_t line, int64_t beforeUid, int count,
                                         core::stn::LoadRemoteMessagesCallback* callback) {
  core::stn::LoadRemoteMessages(conversationType, target, line, beforeUid, count, callback);
}
void QuorvelRealCore::RecallMessage(int64_t messageUid,
                                    core::stn::GeneralOperationCallback* callback) {
  core::stn::RecallMessage(messageUid, callback);
}
void QuorvelRealCore::DeleteRemoteMessage(int64_t messageUid,
                                          core::stn::GeneralOperationCallback* callback) {
  core::stn::DeleteRemoteMessage(messageUid, callback);
}
void QuorvelRealCore::ModifyUserSetting(int32_t scope, const std::string& key,
                                        const std::string& value,
                                        core::stn::GeneralOperationCallback* callback) {
  // A refusal (nobody logged in) is already reported to the callback.
  core::stn::ModifyUserSetting(scope, key, value, callback);
}
void QuorvelRealCore::SyncConversationReadDt(int32_t type, const std::string& target, int32_t line,
                                             int64_t readTime) {
  core::stn::SyncConversationReadDt(type, target, line, readTime);
}
std::string QuorvelRealCore::GetImageThumbPara() { return core::stn::GetImageThumbPara(); }
