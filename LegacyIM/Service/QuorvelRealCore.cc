/*
 * Gives the bridge its working core: a process-wide slot decides which QuorvelCore answers, and
 * the real one passes calls on to the free functions of core::app, core::baseevent, core::stn and
 * core::proto. A caller asks QuorvelCore::current(), which yields the installed core or, with an
 * empty slot, the single real instance. From there a call goes down with its values unchanged
 * apart from a few bools turned into ints, and results come back as the return value or through
 * the callback pointer handed along. Message sending and most group changes take one more hop,
 * through the table that core::stn::Operations() returns.
 */
#include "LegacyIM/Service/QuorvelRealCore.h"

#include <atomic>

#include "core/baseevent/baseevent.h"
#include "core/proto/src/business/channel_operations.h"
#include "core/proto/src/business/chatroom_operations.h"
#include "core/proto/src/business/group_operations.h"
#include "core/proto/src/business/login.h"
#include "core/proto/src/business/media_upload.h"
#include "core/proto/src/business/message_operations.h"
#include "core/proto/src/business/operation_table.h"
#include "core/proto/src/business/route.h"
#include "core/proto/src/business/setting_operations.h"
#include "core/proto/src/business/user_operations.h"
#include "core/proto/src/im_shortlink_packer.h"
#include "core/proto/src/payload_cipher.h"
#include "core/proto/src/protocol_startup.h"
#include "core/proto/src/stn_callback.h"
#include "core/stn/stn_logic.h"

namespace {

// Null means that nothing is installed and the real core answers. The pointer is not owned:
// nothing here deletes it, so an installed core has to stay alive while it is in the slot or
// anyone holds a reference from current(). The constant initializer takes effect before any
// dynamic initialization, so early static constructors already read null.
std::atomic<QuorvelCore*> g_installed{nullptr};

}  // namespace

// Looks the slot up afresh on each call, so a caller that keeps the returned reference goes on
// using the old core after a later install(). The acquire load pairs with the exchange in
// install(), which makes the writes that built the installed object visible to the thread that
// picks it up here.
QuorvelCore& QuorvelCore::current() {
  QuorvelCore* core = g_installed.load(std::memory_order_acquire);
  return core ? *core : QuorvelRealCore::instance();
}

// Returns what current() would have answered before the swap, never null, so a caller can restore
// it later by installing the returned pointer. The first install(&a) finds null and returns the
// real instance; installing that result stores the real core's address, and current() then answers
// the same object as with an empty slot. Passing null empties the slot.
QuorvelCore* QuorvelCore::install(QuorvelCore* core) {
  // One exchange instead of a load and a store: of two threads installing at once, the second gets
  // the first one's core as its previous.
  QuorvelCore* previous = g_installed.exchange(core, std::memory_order_acq_rel);
  return previous ? previous : &QuorvelRealCore::instance();
}

// Built on first use, which the language guarantees to happen once even with several threads
// arriving together. The object is never deleted, so references to it stay valid while other
// static objects are destroyed at exit.
QuorvelRealCore& QuorvelRealCore::instance() {
  static auto* core = new QuorvelRealCore();
  return *core;
}

void QuorvelRealCore::StartProtocol(const std::string& builtinPayloadKey) {
  core::proto::StartProtocol(builtinPayloadKey);
}
// This class keeps no copy of the pointer, here or in the setters further down. How long the
// callback has to live is settled between the caller and the core function that receives it.
void QuorvelRealCore::SetAppCallback(core::app::Callback* callback) {
  core::app::SetCallback(callback);
}
// The four process events go to core::baseevent and not to core::stn. Nothing here remembers which
// were sent or checks their order.
void QuorvelRealCore::OnCreate() { core::baseevent::OnCreate(); }
void QuorvelRealCore::OnDestroy() { core::baseevent::OnDestroy(); }
void QuorvelRealCore::OnForeground(bool foreground) { core::baseevent::OnForeground(foreground); }
void QuorvelRealCore::OnNetworkChange() { core::baseevent::OnNetworkChange(); }

int QuorvelRealCore::PendingTaskCount() { return core::stn::PendingTaskCount(); }
void QuorvelRealCore::ResetTransport() { core::stn::ResetTransport(); }
void QuorvelRealCore::EnsureLongLinkConnected() { core::stn::MakeSureLongLinkConnected(); }

// The ten setters from here to SetGetSettingCallback are independent calls with no method that
// sets them together, so a caller that needs the full set has to make each call itself.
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

// The core's bool comes back untouched and nothing is logged or retried on false, so the caller
// has to look at it.
bool QuorvelRealCore::setAuthInfo(const std::string& userId, const std::string& token) {
  return core::stn::setAuthInfo(userId, token);
}
// The type limits the port to 0 to 65535. A wider value is cut before it gets here, 65537 arriving
// as 1, so a caller with a larger integer has to check the range first.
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
// This pair belongs to core::proto, next to StartProtocol, and not to the transport. A failure has
// no channel of its own here, only whatever string the core returns.
std::string QuorvelRealCore::EncodeData(const std::string& data) {
  return core::proto::EncodeData(data);
}
std::string QuorvelRealCore::DecodeData(const std::string& data) {
  return core::proto::DecodeData(data);
}
std::string QuorvelRealCore::EncodedClientId() { return core::stn::EncodedClientId(); }

// Goes through the operation table, unlike the recall, the delete and the history load below,
// which call core::stn directly. The object that Operations() returns therefore handles sends but
// is not asked about those three.
void QuorvelRealCore::SendMessage(const core::stn::TMessage& message,
                                  core::stn::SendMsgCallback* callback, int expireDuration) {
  core::stn::Operations().SendMessage(message, callback, expireDuration);
}

// The conversation is named by type, target and line together. beforeUid and count are passed on
// without a range check, so zero or negative values reach the core as given.
void QuorvelRealCore::LoadRemoteMessages(int32_t conversationType, const std::string& target,
                                         int32_t line, int64_t beforeUid, int count,
                                         core::stn::LoadRemoteMessagesCallback* callback) {
  core::stn::LoadRemoteMessages(conversationType, target, line, beforeUid, count, callback);
}
// The outcome arrives only through the callback. RecallMessageCallback is one that fits: it
// disposes of itself in its final call, so the caller must not delete it or use the pointer once
// it has been handed over.
void QuorvelRealCore::RecallMessage(int64_t messageUid,
                                    core::stn::GeneralOperationCallback* callback) {
  core::stn::RecallMessage(messageUid, callback);
}
void QuorvelRealCore::DeleteRemoteMessage(int64_t messageUid,
                                          core::stn::GeneralOperationCallback* callback) {
  core::stn::DeleteRemoteMessage(messageUid, callback);
}
// The void return leaves the callback as the one place where a caller learns that the change
// failed.
void QuorvelRealCore::ModifyUserSetting(int32_t scope, const std::string& key,
                                        const std::string& value,
                                        core::stn::GeneralOperationCallback* callback) {
  // A refusal (nobody logged in) is already reported to the callback.
  core::stn::ModifyUserSetting(scope, key, value, callback);
}
// Has no callback and no result, so a caller can't tell from this call whether the read time was
// taken over.
void QuorvelRealCore::SyncConversationReadDt(int32_t type, const std::string& target, int32_t line,
                                             int64_t readTime) {
  core::stn::SyncConversationReadDt(type, target, line, readTime);
}
std::string QuorvelRealCore::GetImageThumbPara() { return core::stn::GetImageThumbPara(); }

// When the IM service has a QuorvelUserSource, searches go to that directory and not to this call.
// The source takes mode and page as 64-bit values and this takes 32-bit ones, so any narrowing
// happens in the caller.
void QuorvelRealCore::SearchUser(const std::string& keyword, int32_t mode, int32_t page,
                                 core::stn::SearchUserCallback* callback) {
  core::stn::SearchUser(keyword, mode, page, callback);
}
void QuorvelRealCore::SendFriendRequest(const std::string& userId, const std::string& reason,
                                        core::stn::GeneralOperationCallback* callback) {
  core::stn::SendFriendRequest(userId, reason, callback);
}
void QuorvelRealCore::HandleFriendRequest(const std::string& userId, bool accept,
                                          core::stn::GeneralOperationCallback* callback) {
  core::stn::HandleFriendRequest(userId, accept, callback);
}
void QuorvelRealCore::DeleteFriend(const std::string& userId,
                                   core::stn::GeneralOperationCallback* callback) {
  core::stn::DeleteFriend(userId, callback);
}
void QuorvelRealCore::SetFriendAlias(const std::string& userId, const std::string& alias,
                                     core::stn::GeneralOperationCallback* callback) {
  core::stn::SetFriendAlias(userId, alias, callback);
}
void QuorvelRealCore::SetBlackList(const std::string& userId, int32_t black,
                                   core::stn::GeneralOperationCallback* callback) {
  core::stn::SetBlackList(userId, black, callback);
}
void QuorvelRealCore::LoadFriendRequestFromRemote() { core::stn::LoadFriendRequestFromRemote(); }
// The vector keeps the order of the entries and allows the same kind twice, and they go down as
// they are; the map that a QuorvelUserSource takes holds one value for each kind.
void QuorvelRealCore::ModifyMyInfo(const std::vector<std::pair<int32_t, std::string>>& entries,
                                   core::stn::GeneralOperationCallback* callback) {
  core::stn::ModifyMyInfo(entries, callback);
}
void QuorvelRealCore::UploadGeneralMedia(const std::string& fileName, const std::string& data,
                                         int32_t mediaType,
                                         core::stn::UpdateMediaCallback* callback) {
  // A refusal (no data) is already reported to the callback.
  core::stn::UploadGeneralMedia(fileName, data, mediaType, callback);
}

// The group changes but the mute and the managers go through the operation
// table, as the store's own pulls do.
void QuorvelRealCore::CreateGroup(const std::string& groupId, const std::string& name,
                                  const std::string& avatar, int32_t type,
                                  const std::vector<std::string>& members, const Lines& notifyLines,
                                  const core::stn::TMessageContent& notifyContent,
                                  core::stn::CreateGroupCallback* callback) {
  // Operations() is asked anew on each call and its result is not kept, so the group methods
  // follow whatever it returns at that moment.
  core::stn::Operations().CreateGroup(groupId, name, avatar, type, members, notifyLines,
                                      notifyContent, callback);
}
void QuorvelRealCore::AddMembers(const std::string& groupId,
                                 const std::vector<std::string>& members, const Lines& notifyLines,
                                 const core::stn::TMessageContent& notifyContent,
                                 core::stn::GeneralOperationCallback* callback) {
  core::stn::Operations().AddMembers(groupId, members, notifyLines, notifyContent, callback);
}
void QuorvelRealCore::KickoffMembers(const std::string& groupId,
                                     const std::vector<std::string>& members,
                                     const Lines& notifyLines,
                                     const core::stn::TMessageContent& notifyContent,
                                     core::stn::GeneralOperationCallback* callback) {
  core::stn::Operations().KickoffMembers(groupId, members, notifyLines, notifyContent, callback);
}
void QuorvelRealCore::QuitGroup(const std::string& groupId, const Lines& notifyLines,
                                const core::stn::TMessageContent& notifyContent,
                                core::stn::GeneralOperationCallback* callback) {
  core::stn::Operations().QuitGroup(groupId, notifyLines, notifyContent, callback);
}
void QuorvelRealCore::DismissGroup(const std::string& groupId, const Lines& notifyLines,
                                   const core::stn::TMessageContent& notifyContent,
                                   core::stn::GeneralOperationCallback* callback) {
  core::stn::Operations().DismissGroup(groupId, notifyLines, notifyContent, callback);
}
void QuorvelRealCore::ModifyGroupInfo(const std::string& groupId, int32_t type,
                                      const std::string& newValue, const Lines& notifyLines,
                                      const core::stn::TMessageContent& notifyContent,
                                      core::stn::GeneralOperationCallback* callback) {
  core::stn::Operations().ModifyGroupInfo(groupId, type, newValue, notifyLines, notifyContent,
                                          callback);
}
void QuorvelRealCore::ModifyGroupAlias(const std::string& groupId, const std::string& memberId,
                                       const std::string& alias, const Lines& notifyLines,
                                       const core::stn::TMessageContent& notifyContent,
                                       core::stn::GeneralOperationCallback* callback) {
  core::stn::Operations().ModifyGroupAlias(groupId, memberId, alias, notifyLines, notifyContent,
                                           callback);
}
void QuorvelRealCore::TransferGroup(const std::string& groupId, const std::string& newOwner,
                                    const Lines& notifyLines,
                                    const core::stn::TMessageContent& notifyContent,
                                    core::stn::GeneralOperationCallback* callback) {
  core::stn::Operations().TransferGroup(groupId, newOwner, notifyLines, notifyContent, callback);
}
// The order changes on the way down: the bridge gives members and then muted, the core takes muted
// and then members. This and SetGroupManager call core::stn directly and so bypass the table used
// by the eight group calls above.
void QuorvelRealCore::MuteGroupMember(const std::string& groupId,
                                      const std::vector<std::string>& members, bool muted,
                                      const Lines& notifyLines,
                                      const core::stn::TMessageContent& notifyContent,
                                      core::stn::GeneralOperationCallback* callback) {
  core::stn::MuteGroupMember(groupId, muted, members, notifyLines, notifyContent, callback);
}
void QuorvelRealCore::SetGroupManager(const std::string& groupId,
                                      const std::vector<std::string>& members, bool set,
                                      const Lines& notifyLines,
                                      const core::stn::TMessageContent& notifyContent,
                                      core::stn::GeneralOperationCallback* callback) {
  // The core takes an int ahead of the member list, so the bool is written out as 1 to set and 0
  // to unset.
  core::stn::SetGroupManager(groupId, set ? 1 : 0, members, notifyLines, notifyContent, callback);
}

void QuorvelRealCore::JoinChatroom(const std::string& chatroomId,
                                   core::stn::GeneralOperationCallback* callback) {
  core::stn::JoinChatroom(chatroomId, callback);
}
void QuorvelRealCore::QuitChatroom(const std::string& chatroomId,
                                   core::stn::GeneralOperationCallback* callback) {
  core::stn::QuitChatroom(chatroomId, callback);
}
void QuorvelRealCore::GetChatroomInfo(const std::string& chatroomId, int64_t updatedAt,
                                      core::stn::GetChatroomInfoCallback* callback) {
  core::stn::GetChatroomInfo(chatroomId, updatedAt, callback);
}
void QuorvelRealCore::GetChatroomMemberInfo(const std::string& chatroomId, int32_t maxCount,
                                            core::stn::GetChatroomMemberInfoCallback* callback) {
  core::stn::GetChatroomMemberInfo(chatroomId, maxCount, callback);
}
// Four strings stand side by side after status: description, extra, secret and callbackUrl. The
// compiler can't tell them apart, so a swap in the call below would still build; keep both lists
// in the same order.
void QuorvelRealCore::CreateChannel(const std::string& channelId, const std::string& name,
                                    const std::string& avatar, int32_t status,
                                    const std::string& description, const std::string& extra,
                                    const std::string& secret, const std::string& callbackUrl,
                                    core::stn::CreateChannelCallback* callback) {
  core::stn::CreateChannel(channelId, name, avatar, status, description, extra, secret, callbackUrl,
                           callback);
}
void QuorvelRealCore::DestroyChannel(const std::string& channelId,
                                     core::stn::GeneralOperationCallback* callback) {
  core::stn::DestroyChannel(channelId, callback);
}
void QuorvelRealCore::ModifyChannelInfo(const std::string& channelId, int32_t type,
                                        const std::string& newValue,
                                        core::stn::GeneralOperationCallback* callback) {
  core::stn::ModifyChannelInfo(channelId, type, newValue, callback);
}
void QuorvelRealCore::SearchChannel(const std::string& keyword, bool fuzzy,
                                    core::stn::SearchChannelCallback* callback) {
  core::stn::SearchChannel(keyword, fuzzy ? 1 : 0, callback);
}
void QuorvelRealCore::ListenChannel(const std::string& channelId, bool listen,
                                    core::stn::GeneralOperationCallback* callback) {
  core::stn::ListenChannel(channelId, listen ? 1 : 0, callback);
}
