// The core as the bridge calls it: every call the bridge makes into the
// runtime, the transport and the protocol goes through the installed core, so
// that tests can put a recording fake in place of the real one. The real core
// (QuorvelRealCore) is installed unless a test installs another.
#ifndef LEGACYIM_SERVICE_QUORVELCORE_H_
#define LEGACYIM_SERVICE_QUORVELCORE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/app/app.h"
#include "core/proto/src/business/result_callbacks.h"
#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/im_records.h"

// Holds no state of its own. The operations are pure virtual, so a new one has to be implemented
// in the real core and in any fake before they can be instantiated again. Arguments passed by
// reference are only borrowed for the call: an implementation that finishes its work later must
// copy what it still needs.
class QuorvelCore {
 public:
  // Virtual so that deleting an implementation through a QuorvelCore pointer, such as the one
  // install returns, runs the implementation's own destructor.
  virtual ~QuorvelCore() = default;

  // The installed core (the real one unless a test installed another).
  static QuorvelCore& current();
  // Installs |core| (null restores the real one); returns the one it replaced.
  // Not for use while other threads call into the bridge.
  static QuorvelCore* install(QuorvelCore* core);

  // The protocol's start at process start, with the deployment's built-in
  // payload key.
  virtual void StartProtocol(const std::string& builtinPayloadKey) = 0;

  // The runtime.
  virtual void SetAppCallback(core::app::Callback* callback) = 0;
  virtual void OnCreate() = 0;
  virtual void OnDestroy() = 0;
  virtual void OnForeground(bool foreground) = 0;
  // Says only that something changed; the call carries neither the old nor the new state of the
  // network.
  virtual void OnNetworkChange() = 0;

  // The transport.
  virtual int PendingTaskCount() = 0;
  // Returns nothing, like EnsureLongLinkConnected, so a caller cannot tell from the call itself
  // how it went.
  virtual void ResetTransport() = 0;
  virtual void EnsureLongLinkConnected() = 0;

  // The protocol's event adapters (not owned; each replaces the one before).
  virtual void SetConnectionStatusCallback(core::stn::ConnectionStatusCallback* callback) = 0;
  // Since the core only borrows the adapter, whoever sets it must keep it alive until another has
  // replaced it or the core no longer uses it.
  virtual void SetReceiveMessageCallback(core::stn::ReceiveMessageCallback* callback) = 0;
  virtual void SetMessageReceiptCallback(core::stn::MessageReceiptCallback* callback) = 0;
  // This and the Get setters after it install standing adapters, which stay in place from one
  // event to the next. Do not confuse them with the callbacks passed to single operations, which
  // the core owns and finishes with one final call.
  virtual void SetGetUserInfoCallback(core::stn::GetUserInfoCallback* callback) = 0;
  virtual void SetGetGroupInfoCallback(core::stn::GetGroupInfoCallback* callback) = 0;
  virtual void SetGetGroupMembersCallback(core::stn::GetGroupMembersCallback* callback) = 0;
  virtual void SetGetChannelInfoCallback(core::stn::GetChannelInfoCallback* callback) = 0;
  virtual void SetGetMyFriendsCallback(core::stn::GetMyFriendsCallback* callback) = 0;
  virtual void SetGetFriendRequestCallback(core::stn::GetFriendRequestCallback* callback) = 0;
  virtual void SetGetSettingCallback(core::stn::GetSettingCallback* callback) = 0;

  // The protocol's session.
  virtual bool setAuthInfo(const std::string& userId, const std::string& token) = 0;
  // The port is 16 bits wide, so a larger integer has to be checked before the call: 65537 would
  // silently arrive as 1.
  virtual bool Connect(const std::string& host, uint16_t port) = 0;
  // Only eight bits reach the core; a flag of 256 would arrive as 0.
  virtual void Disconnect(uint8_t flag) = 0;
  virtual int GetConnectionStatus() = 0;
  virtual int64_t GetServerDeltaTime() = 0;
  // The two strings stand side by side, so exchanging name and token still compiles.
  virtual void SetDeviceToken(const std::string& appName, const std::string& deviceToken,
                              int32_t pushType) = 0;
  // Input and output carry their length, so zero bytes inside the data survive as long as callers
  // do not go through c_str().
  virtual std::string EncodeData(const std::string& data) = 0;
  // The returned string is the only result; there is no separate sign of failure in the signature.
  virtual std::string DecodeData(const std::string& data) = 0;
  virtual std::string EncodedClientId() = 0;

  // The protocol's operations. |callback| belongs to the core from the call
  // on and gets exactly one final call.
  virtual void SendMessage(const core::stn::TMessage& message, core::stn::SendMsgCallback* callback,
                           int expireDuration) = 0;
  virtual void LoadRemoteMessages(int32_t conversationType, const std::string& target, int32_t line,
                                  int64_t beforeUid, int count,
                                  core::stn::LoadRemoteMessagesCallback* callback) = 0;
  // Takes the messageUid, not the messageId, which is the row id the local store returns on
  // insert. Both are plain integers, so the compiler does not catch one passed for the other.
  virtual void RecallMessage(int64_t messageUid, core::stn::GeneralOperationCallback* callback) = 0;
  virtual void DeleteRemoteMessage(int64_t messageUid,
                                   core::stn::GeneralOperationCallback* callback) = 0;
  // Scope and key together address the setting. The value is text, so numbers and flags have to be
  // written out as strings by the caller.
  virtual void ModifyUserSetting(int32_t scope, const std::string& key, const std::string& value,
                                 core::stn::GeneralOperationCallback* callback) = 0;
  // Publishes without a callback.
  virtual void SyncConversationReadDt(int32_t type, const std::string& target, int32_t line,
                                      int64_t readTime) = 0;
  // Has no callback, unlike most operations around it: the answer is the returned string.
  virtual std::string GetImageThumbPara() = 0;

  // Users, friends, the black list and the account's own profile.
  virtual void SearchUser(const std::string& keyword, int32_t mode, int32_t page,
                          core::stn::SearchUserCallback* callback) = 0;
  virtual void SendFriendRequest(const std::string& userId, const std::string& reason,
                                 core::stn::GeneralOperationCallback* callback) = 0;
  // One call for both answers: false for accept turns the request down.
  virtual void HandleFriendRequest(const std::string& userId, bool accept,
                                   core::stn::GeneralOperationCallback* callback) = 0;
  virtual void DeleteFriend(const std::string& userId,
                            core::stn::GeneralOperationCallback* callback) = 0;
  virtual void SetFriendAlias(const std::string& userId, const std::string& alias,
                              core::stn::GeneralOperationCallback* callback) = 0;
  // |black|: 1 black-lists the user, 0 takes the user off the list.
  virtual void SetBlackList(const std::string& userId, int32_t black,
                            core::stn::GeneralOperationCallback* callback) = 0;
  // Publishes without a callback.
  virtual void LoadFriendRequestFromRemote() = 0;
  // A list of pairs and not a map, so the order is kept and two entries with the same number both
  // reach the core.
  virtual void ModifyMyInfo(const std::vector<std::pair<int32_t, std::string>>& entries,
                            core::stn::GeneralOperationCallback* callback) = 0;
  // The data is the content itself, not a path, so the whole upload sits in memory during the
  // call. Its result comes through a callback type of its own.
  virtual void UploadGeneralMedia(const std::string& fileName, const std::string& data,
                                  int32_t mediaType, core::stn::UpdateMediaCallback* callback) = 0;

  // Groups. Every change carries the lines the server posts its notice on
  // and the notice's content.
  using Lines = std::vector<int32_t>;
  // The lines are 32-bit here; the vector form of Clamp32 converts a 64-bit list one by one and
  // keeps its length and order. Id, name and avatar are neighbouring strings and easily exchanged.
  virtual void CreateGroup(const std::string& groupId, const std::string& name,
                           const std::string& avatar, int32_t type,
                           const std::vector<std::string>& members, const Lines& notifyLines,
                           const core::stn::TMessageContent& notifyContent,
                           core::stn::CreateGroupCallback* callback) = 0;
  // The whole member list shares one callback with one final call, so a caller must not wait for
  // an answer per member.
  virtual void AddMembers(const std::string& groupId, const std::vector<std::string>& members,
                          const Lines& notifyLines, const core::stn::TMessageContent& notifyContent,
                          core::stn::GeneralOperationCallback* callback) = 0;
  virtual void KickoffMembers(const std::string& groupId, const std::vector<std::string>& members,
                              const Lines& notifyLines,
                              const core::stn::TMessageContent& notifyContent,
                              core::stn::GeneralOperationCallback* callback) = 0;
  // Takes no user id, so it can only concern the account of the session; removing others goes
  // through KickoffMembers.
  virtual void QuitGroup(const std::string& groupId, const Lines& notifyLines,
                         const core::stn::TMessageContent& notifyContent,
                         core::stn::GeneralOperationCallback* callback) = 0;
  // Has the same parameters as QuitGroup, so a mix-up compiles, yet this one is about the group as
  // a whole.
  virtual void DismissGroup(const std::string& groupId, const Lines& notifyLines,
                            const core::stn::TMessageContent& notifyContent,
                            core::stn::GeneralOperationCallback* callback) = 0;
  // Here type picks the attribute that newValue replaces, not the kind of group as in CreateGroup.
  // One call changes one attribute; changing two takes two calls, each with its own callback.
  virtual void ModifyGroupInfo(const std::string& groupId, int32_t type,
                               const std::string& newValue, const Lines& notifyLines,
                               const core::stn::TMessageContent& notifyContent,
                               core::stn::GeneralOperationCallback* callback) = 0;
  // Group, member and alias are three strings in a row, and their order is the only thing that
  // tells them apart.
  virtual void ModifyGroupAlias(const std::string& groupId, const std::string& memberId,
                                const std::string& alias, const Lines& notifyLines,
                                const core::stn::TMessageContent& notifyContent,
                                core::stn::GeneralOperationCallback* callback) = 0;
  virtual void TransferGroup(const std::string& groupId, const std::string& newOwner,
                             const Lines& notifyLines,
                             const core::stn::TMessageContent& notifyContent,
                             core::stn::GeneralOperationCallback* callback) = 0;
  // The flag holds for the whole list, so muting some members and unmuting others takes two calls.
  virtual void MuteGroupMember(const std::string& groupId, const std::vector<std::string>& members,
                               bool muted, const Lines& notifyLines,
                               const core::stn::TMessageContent& notifyContent,
                               core::stn::GeneralOperationCallback* callback) = 0;
  // Works like MuteGroupMember: true for set appoints the listed members, false takes the role
  // away.
  virtual void SetGroupManager(const std::string& groupId, const std::vector<std::string>& members,
                               bool set, const Lines& notifyLines,
                               const core::stn::TMessageContent& notifyContent,
                               core::stn::GeneralOperationCallback* callback) = 0;

  // Chatrooms (nothing stored) and channels.
  virtual void JoinChatroom(const std::string& chatroomId,
                            core::stn::GeneralOperationCallback* callback) = 0;
  // Unlike the group operations, joining and leaving a chatroom carry no lines and no notice
  // content.
  virtual void QuitChatroom(const std::string& chatroomId,
                            core::stn::GeneralOperationCallback* callback) = 0;
  virtual void GetChatroomInfo(const std::string& chatroomId, int64_t updatedAt,
                               core::stn::GetChatroomInfoCallback* callback) = 0;
  // The count limits the answer, and there is no offset or cursor with which to ask for the
  // members beyond it.
  virtual void GetChatroomMemberInfo(const std::string& chatroomId, int32_t maxCount,
                                     core::stn::GetChatroomMemberInfoCallback* callback) = 0;
  // Three strings come before status and four after it; since they share one type, check a call
  // argument by argument when the list changes.
  virtual void CreateChannel(const std::string& channelId, const std::string& name,
                             const std::string& avatar, int32_t status,
                             const std::string& description, const std::string& extra,
                             const std::string& secret, const std::string& callbackUrl,
                             core::stn::CreateChannelCallback* callback) = 0;
  virtual void DestroyChannel(const std::string& channelId,
                              core::stn::GeneralOperationCallback* callback) = 0;
  // The same pattern as ModifyGroupInfo, with type choosing the attribute, but without lines or a
  // notice.
  virtual void ModifyChannelInfo(const std::string& channelId, int32_t type,
                                 const std::string& newValue,
                                 core::stn::GeneralOperationCallback* callback) = 0;
  // Matching is a plain yes or no here, where SearchUser takes a numeric mode and a page.
  virtual void SearchChannel(const std::string& keyword, bool fuzzy,
                             core::stn::SearchChannelCallback* callback) = 0;
  // One call for both directions, as with SetBlackList, but with a bool in place of 1 and 0.
  virtual void ListenChannel(const std::string& channelId, bool listen,
                             core::stn::GeneralOperationCallback* callback) = 0;
};

#endif  // LEGACYIM_SERVICE_QUORVELCORE_H_
