/*
 * Stands in for the core during a test: overridden calls are logged as text lines, and those that
 * carry a result callback either answer at once or park it in a queue. The test later ends a
 * parked operation with the matching finish method, which takes the oldest entry and makes its
 * final call, on the test's own thread except for channel searches. Two locks split the state. The
 * plain mutex_ guards the log, the queues and the small stored values, and is released before a
 * callback runs, so callbacks may call back into the fake. The recursive callback_mutex_ guards
 * the event adapters and stays held while one of them is being called.
 */
#include "tests/support/fake_core/fake_core.h"

#include <thread>
#include <utility>

namespace qtest {

// The value install returns is kept and handed back by the destructor, so nested fakes have to be
// destroyed in the reverse order of their creation.
FakeCore::FakeCore() : previous_(QuorvelCore::install(this)) {}

// Each loop runs until its queue is empty, because a finish method ends one operation per call and
// returns false when none waits. The code -1 selects the failure path, so the empty payloads
// passed here never reach a callback. The previous core goes back in last, so these callbacks
// still run with the fake installed.
FakeCore::~FakeCore() {
  // Operations the test left open still get their one final call.
  while (finishGeneral(-1)) {
  }
  while (finishLoad({}, -1)) {
  }
  while (finishSearchUser({}, -1)) {
  }
  while (finishUpload("", -1)) {
  }
  while (finishCreateGroup("", -1)) {
  }
  while (finishChatroomInfo({}, -1)) {
  }
  while (finishChatroomMemberInfo({}, -1)) {
  }
  while (finishCreateChannel({}, -1)) {
  }
  while (finishSearchChannel({}, -1)) {
  }
  QuorvelCore::install(previous_);
}

std::vector<std::string> FakeCore::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

// rfind with start position 0 can match only at the very beginning of a line, so "Connect" does
// not count "Disconnect 8". A prefix also matches longer lines: "SetAppCallback" counts
// "SetAppCallback null" too, and an empty prefix counts every line.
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

// Takes mutex_, which is not recursive, so a method must call this before it locks mutex_ itself,
// or it would block on its own lock.
void FakeCore::Record(std::string call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

// Returns a copy of the pointers taken under the callback lock, so another thread asking during a
// fired slot waits until that slot has returned. The lock is gone once the copy is handed out, and
// a later setter call does not change the copy.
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

// Because the caller waits in join, the slot and whatever it captures by reference stay alive for
// the whole run. The caller must not hold callback_mutex_: the lock is recursive only for its own
// thread, so the new thread would wait for it while the caller waits for the thread. That also
// rules out calling this from inside a fired slot. An exception leaving the slot ends the process,
// as in any std::thread.
void FakeCore::fireFromCoreThread(const std::function<void()>& slot) {
  std::thread core_thread([this, &slot] {
    std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
    slot();
  });
  core_thread.join();
}

void FakeCore::fireConnectionStatus(int status) {
  // The adapter is looked up inside the slot, under the lock, so it cannot be replaced between the
  // null test and the call. The connectionStatus answer is left alone, so a test that wants
  // GetConnectionStatus to agree has to set it as well.
  fireFromCoreThread([this, status] {
    if (adapters_.connectionStatus) adapters_.connectionStatus->onConnectionStatusChanged(status);
  });
}

void FakeCore::StartProtocol(const std::string&) { Record("StartProtocol"); }
// Only whether the pointer is null gets logged; the callback itself is not kept, so the fake never
// calls it.
void FakeCore::SetAppCallback(core::app::Callback* callback) {
  Record(callback ? "SetAppCallback" : "SetAppCallback null");
}
void FakeCore::OnCreate() { Record("OnCreate"); }
void FakeCore::OnDestroy() { Record("OnDestroy"); }
void FakeCore::OnForeground(bool foreground) {
  Record(std::string("OnForeground ") + (foreground ? "1" : "0"));
}
void FakeCore::OnNetworkChange() { Record("OnNetworkChange"); }
// Logged although it is a query, so a test can see that the count was asked for. The number is
// whatever the test put in pendingTasks.
int FakeCore::PendingTaskCount() {
  Record("PendingTaskCount");
  return pendingTasks.load();
}
void FakeCore::ResetTransport() { Record("ResetTransport"); }
void FakeCore::EnsureLongLinkConnected() { Record("EnsureLongLinkConnected"); }

// Generates one setter per event adapter: it stores the pointer, null included, and then logs the
// method's name. The inner braces release callback_mutex_ before Record takes mutex_. A null
// pointer makes the adjacent literals join, so SetGetSettingCallback(nullptr) logs
// "SetGetSettingCallback null".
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
  // The token is left out of the line; only the user id is logged.
  Record("setAuthInfo " + userId);
  // An empty user id is refused even while authResult is true.
  if (authResult.load() && !userId.empty()) return true;
  // The protocol reports the refused token on the caller's thread.
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  // Stored before the adapter is called, so an adapter that asks GetConnectionStatus already reads
  // -5. The recursive lock lets that same adapter install or clear callbacks without blocking
  // itself.
  connectionStatus.store(-5);
  if (adapters_.connectionStatus) adapters_.connectionStatus->onConnectionStatusChanged(-5);
  return false;
}

// Returns the prepared answer and leaves connectionStatus as it was; a status change after
// connecting has to come from the test.
bool FakeCore::Connect(const std::string& host, uint16_t port) {
  Record("Connect " + host + ":" + std::to_string(port));
  return connectResult.load();
}

void FakeCore::Disconnect(uint8_t flag) {
  // to_string promotes the uint8_t to int, so flag 8 is written as the digit "8" and not as a
  // character.
  Record("Disconnect " + std::to_string(flag));
  // Changes only the polled status; the connection-status adapter is not called here.
  connectionStatus.store(-2);
}

// This and the plain getters and codecs below leave no line in the log, so polling them does not
// disturb a test that compares calls().
int FakeCore::GetConnectionStatus() { return connectionStatus.load(); }
int64_t FakeCore::GetServerDeltaTime() { return serverDeltaTime.load(); }

void FakeCore::SetDeviceToken(const std::string& appName, const std::string& deviceToken,
                              int32_t pushType) {
  Record("SetDeviceToken " + appName + " " + deviceToken + " " + std::to_string(pushType));
}

std::string FakeCore::EncodeData(const std::string& data) { return "enc:" + data; }
// Reverses EncodeData by cutting the four characters of "enc:", so "enc:abc" gives "abc". Text
// without that prefix gives an empty string, which is also what a bare "enc:" gives.
std::string FakeCore::DecodeData(const std::string& data) {
  return data.rfind("enc:", 0) == 0 ? data.substr(4) : std::string();
}
std::string FakeCore::EncodedClientId() { return "encoded-client-id"; }

void FakeCore::SendMessage(const core::stn::TMessage& message, core::stn::SendMsgCallback* callback,
                           int expireDuration) {
  Record("SendMessage " + message.target);
  int64_t id = 0;
  {
    // The send is stored before any callback runs, so sends() already contains it when onPrepared
    // or onFailure is called. A refused send is kept too and uses up an id: if the first send is
    // refused, the next one is prepared with id 2.
    std::lock_guard<std::mutex> lock(mutex_);
    sends_.push_back({message, callback, expireDuration});
    id = next_message_id_++;
  }
  // Both callbacks run after mutex_ is released, so either may start another send. The callback
  // must not be null, since one of the two calls is made in every case.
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

// Empties the call log along with the sends, but next_message_id_ runs on, so ids are not reused
// afterwards.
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
  AddGeneral(callback);
}

void FakeCore::DeleteRemoteMessage(int64_t messageUid,
                                   core::stn::GeneralOperationCallback* callback) {
  Record("DeleteRemoteMessage " + std::to_string(messageUid));
  // An id below 1 fails before anything is queued, so pendingGeneral does not rise and
  // finishGeneral has nothing to end for it. The attempt is still logged.
  if (messageUid < 1) {
    callback->onFailure(-100002);
    return;
  }
  AddGeneral(callback);
}

void FakeCore::ModifyUserSetting(int32_t scope, const std::string& key, const std::string& value,
                                 core::stn::GeneralOperationCallback* callback) {
  Record("ModifyUserSetting " + std::to_string(scope) + " " + key + " " + value);
  // Checked when the change is requested: setting settingsRefused later does not affect changes
  // that already wait.
  if (settingsRefused.load()) {
    callback->onFailure(6);
    return;
  }
  AddGeneral(callback);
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

// Counts what went through AddGeneral, which includes waiting chatroom joins and quits. Uploads,
// searches and group or channel creations wait in queues of their own and are not counted.
size_t FakeCore::pendingGeneral() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return general_.size();
}

size_t FakeCore::pendingLoads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loads_.size();
}

// Appends to the one queue shared by friend, group, setting, message, chatroom and channel
// operations. Since finishGeneral takes from the front, a test ends them in the order they were
// requested, whatever their kind.
void FakeCore::AddGeneral(core::stn::GeneralOperationCallback* callback,
                          std::function<void(int code)> onEnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  general_.push_back({callback, std::move(onEnd)});
}

bool FakeCore::finishGeneral(int code) {
  General general;
  {
    // The entry leaves the queue and the lock is dropped before anything is called. The onEnd
    // functions of the chatroom operations lock mutex_ themselves, and a callback may queue a new
    // operation, which then waits at the back.
    std::lock_guard<std::mutex> lock(mutex_);
    if (general_.empty()) return false;
    general = std::move(general_.front());
    general_.erase(general_.begin());
  }
  // Runs before the callback so that the fake's state has changed by the time the result is
  // reported: an onSuccess after a join already sees the new room in joinedChatroom.
  if (general.onEnd) general.onEnd(code);
  core::stn::GeneralOperationCallback* callback = general.callback;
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

namespace {

// Joins with commas and no spaces: {"a", "b"} becomes "[a,b]" and an empty list "[]".
std::string List(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

const char* Flag(bool set) { return set ? "1" : "0"; }

// Ends the oldest of |waiting| with |success| or failure |code|.
template <typename Waiting, typename Success>
bool Finish(Waiting& waiting, int code, Success success) {
  // Take releases the queue's lock before returning, so the callback below may add to the same
  // queue. Null is the sign for an empty queue, which is why a null callback must not be added.
  auto* callback = waiting.Take();
  if (callback == nullptr) return false;
  if (code == 0) {
    success(*callback);
  } else {
    callback->onFailure(code);
  }
  return true;
}

}  // namespace

void FakeCore::SearchUser(const std::string& keyword, int32_t mode, int32_t page,
                          core::stn::SearchUserCallback* callback) {
  Record("SearchUser " + keyword + " " + std::to_string(mode) + " " + std::to_string(page));
  user_searches_.Add(callback);
}

void FakeCore::SendFriendRequest(const std::string& userId, const std::string& reason,
                                 core::stn::GeneralOperationCallback* callback) {
  Record("SendFriendRequest " + userId + " " + reason);
  AddGeneral(callback);
}

void FakeCore::HandleFriendRequest(const std::string& userId, bool accept,
                                   core::stn::GeneralOperationCallback* callback) {
  Record("HandleFriendRequest " + userId + " " + Flag(accept));
  AddGeneral(callback);
}

void FakeCore::DeleteFriend(const std::string& userId,
                            core::stn::GeneralOperationCallback* callback) {
  Record("DeleteFriend " + userId);
  AddGeneral(callback);
}

void FakeCore::SetFriendAlias(const std::string& userId, const std::string& alias,
                              core::stn::GeneralOperationCallback* callback) {
  Record("SetFriendAlias " + userId + " " + alias);
  AddGeneral(callback);
}

void FakeCore::SetBlackList(const std::string& userId, int32_t black,
                            core::stn::GeneralOperationCallback* callback) {
  Record("SetBlackList " + userId + " " + std::to_string(black));
  AddGeneral(callback);
}

void FakeCore::LoadFriendRequestFromRemote() { Record("LoadFriendRequestFromRemote"); }

void FakeCore::ModifyMyInfo(const std::vector<std::pair<int32_t, std::string>>& entries,
                            core::stn::GeneralOperationCallback* callback) {
  // Entries are joined as kind=value with commas, so {1, "Ann"} and {2, "x"} log "ModifyMyInfo
  // 1=Ann,2=x".
  std::string call = "ModifyMyInfo ";
  for (size_t i = 0; i < entries.size(); ++i) {
    call += (i ? "," : "") + std::to_string(entries[i].first) + "=" + entries[i].second;
  }
  Record(call);
  AddGeneral(callback);
}

void FakeCore::UploadGeneralMedia(const std::string& fileName, const std::string& data,
                                  int32_t mediaType, core::stn::UpdateMediaCallback* callback) {
  // The line holds the size in bytes instead of the data, which lastUploadData returns in full.
  Record("UploadGeneralMedia " + fileName + " " + std::to_string(data.size()) + " " +
         std::to_string(mediaType));
  {
    // Stored before the empty check, so after a refused upload lastUploadData is empty rather than
    // still showing the upload before it.
    std::lock_guard<std::mutex> lock(mutex_);
    upload_data_ = data;
  }
  if (data.empty()) {
    callback->onFailure(-100002);
    return;
  }
  uploads_.Add(callback);
}

std::string FakeCore::lastUploadData() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return upload_data_;
}

bool FakeCore::finishSearchUser(const std::vector<core::stn::TUserInfo>& users, int code) {
  // The callback is taken by age, not by keyword or page; the test has to supply the users that
  // fit the oldest search.
  return Finish(user_searches_, code,
                [&](core::stn::SearchUserCallback& c) { c.onSuccess(users, "", 0); });
}

bool FakeCore::progressUpload(int64_t uploaded, int64_t total) {
  // The queue can only be read by taking from it, so the upload leaves it while its progress is
  // reported.
  core::stn::UpdateMediaCallback* callback = uploads_.Take();
  if (callback == nullptr) return false;
  callback->onProgress(uploaded, total);
  // Still waiting, and still the oldest: put it back in front.
  std::vector<core::stn::UpdateMediaCallback*> rest;
  while (auto* other = uploads_.Take()) rest.push_back(other);
  // With A, B and C waiting, A was taken first and B and C were drained into rest, so adding A and
  // then rest restores A, B, C. An upload D started by onProgress was queued behind C and keeps
  // that place.
  uploads_.Add(callback);
  for (auto* other : rest) uploads_.Add(other);
  return true;
}

bool FakeCore::finishUpload(const std::string& remoteUrl, int code) {
  return Finish(uploads_, code, [&](core::stn::UpdateMediaCallback& c) { c.onSuccess(remoteUrl); });
}

void FakeCore::AddGroupChange(std::string call, const Lines& notifyLines,
                              const core::stn::TMessageContent& notifyContent) {
  // Logged before the lock because Record locks mutex_ too, and passed as a copy because the text
  // is moved into the stored entry below. Each change thus appears both in calls() and in
  // groupChanges(); clearing the log does not remove it from the latter.
  Record(call);
  std::lock_guard<std::mutex> lock(mutex_);
  group_changes_.push_back({std::move(call), notifyLines, notifyContent});
}

std::vector<FakeCore::GroupChange> FakeCore::groupChanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return group_changes_;
}

void FakeCore::CreateGroup(const std::string& groupId, const std::string& name,
                           const std::string& avatar, int32_t type,
                           const std::vector<std::string>& members, const Lines& notifyLines,
                           const core::stn::TMessageContent& notifyContent,
                           core::stn::CreateGroupCallback* callback) {
  // For group g1 named Team with avatar pic, type 2 and members a and b, the line reads
  // "CreateGroup g1|Team|pic 2 [a,b]".
  AddGroupChange("CreateGroup " + groupId + "|" + name + "|" + avatar + " " + std::to_string(type) +
                     " " + List(members),
                 notifyLines, notifyContent);
  // A creation reports a group id on success, which a general callback cannot carry, so it waits
  // in its own queue and finishGeneral does not end it.
  group_creations_.Add(callback);
}

void FakeCore::AddMembers(const std::string& groupId, const std::vector<std::string>& members,
                          const Lines& notifyLines, const core::stn::TMessageContent& notifyContent,
                          core::stn::GeneralOperationCallback* callback) {
  AddGroupChange("AddMembers " + groupId + " " + List(members), notifyLines, notifyContent);
  AddGeneral(callback);
}

void FakeCore::KickoffMembers(const std::string& groupId, const std::vector<std::string>& members,
                              const Lines& notifyLines,
                              const core::stn::TMessageContent& notifyContent,
                              core::stn::GeneralOperationCallback* callback) {
  AddGroupChange("KickoffMembers " + groupId + " " + List(members), notifyLines, notifyContent);
  AddGeneral(callback);
}

void FakeCore::QuitGroup(const std::string& groupId, const Lines& notifyLines,
                         const core::stn::TMessageContent& notifyContent,
                         core::stn::GeneralOperationCallback* callback) {
  AddGroupChange("QuitGroup " + groupId, notifyLines, notifyContent);
  AddGeneral(callback);
}

void FakeCore::DismissGroup(const std::string& groupId, const Lines& notifyLines,
                            const core::stn::TMessageContent& notifyContent,
                            core::stn::GeneralOperationCallback* callback) {
  AddGroupChange("DismissGroup " + groupId, notifyLines, notifyContent);
  AddGeneral(callback);
}

void FakeCore::ModifyGroupInfo(const std::string& groupId, int32_t type,
                               const std::string& newValue, const Lines& notifyLines,
                               const core::stn::TMessageContent& notifyContent,
                               core::stn::GeneralOperationCallback* callback) {
  AddGroupChange("ModifyGroupInfo " + groupId + " " + std::to_string(type) + " " + newValue,
                 notifyLines, notifyContent);
  AddGeneral(callback);
}

void FakeCore::ModifyGroupAlias(const std::string& groupId, const std::string& memberId,
                                const std::string& alias, const Lines& notifyLines,
                                const core::stn::TMessageContent& notifyContent,
                                core::stn::GeneralOperationCallback* callback) {
  AddGroupChange("ModifyGroupAlias " + groupId + " " + memberId + " " + alias, notifyLines,
                 notifyContent);
  AddGeneral(callback);
}

void FakeCore::TransferGroup(const std::string& groupId, const std::string& newOwner,
                             const Lines& notifyLines,
                             const core::stn::TMessageContent& notifyContent,
                             core::stn::GeneralOperationCallback* callback) {
  AddGroupChange("TransferGroup " + groupId + " " + newOwner, notifyLines, notifyContent);
  AddGeneral(callback);
}

void FakeCore::MuteGroupMember(const std::string& groupId, const std::vector<std::string>& members,
                               bool muted, const Lines& notifyLines,
                               const core::stn::TMessageContent& notifyContent,
                               core::stn::GeneralOperationCallback* callback) {
  // Muting a and b in g1 gives "MuteGroupMember g1 [a,b] 1", and unmuting them the same line
  // ending in 0.
  AddGroupChange("MuteGroupMember " + groupId + " " + List(members) + " " + Flag(muted),
                 notifyLines, notifyContent);
  AddGeneral(callback);
}

void FakeCore::SetGroupManager(const std::string& groupId, const std::vector<std::string>& members,
                               bool set, const Lines& notifyLines,
                               const core::stn::TMessageContent& notifyContent,
                               core::stn::GeneralOperationCallback* callback) {
  AddGroupChange("SetGroupManager " + groupId + " " + List(members) + " " + Flag(set), notifyLines,
                 notifyContent);
  AddGeneral(callback);
}

bool FakeCore::finishCreateGroup(const std::string& groupId, int code) {
  return Finish(group_creations_, code,
                [&](core::stn::CreateGroupCallback& c) { c.onSuccess(groupId); });
}

void FakeCore::JoinChatroom(const std::string& chatroomId,
                            core::stn::GeneralOperationCallback* callback) {
  Record("JoinChatroom " + chatroomId);
  // Looks only at a join that has already succeeded; one still waiting does not cause a refusal.
  // The check takes and releases mutex_ inside joinedChatroom.
  if (!joinedChatroom().empty()) {
    callback->onFailure(-100002);
    return;
  }
  // The room id is captured by value because the function runs when the test finishes the
  // operation, long after this parameter may be gone. A failed join leaves the joined room as it
  // was.
  AddGeneral(callback, [this, chatroomId](int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (code == 0) joined_chatroom_ = chatroomId;
  });
}

void FakeCore::QuitChatroom(const std::string& chatroomId,
                            core::stn::GeneralOperationCallback* callback) {
  Record("QuitChatroom " + chatroomId);
  // The quit is accepted whether or not the room is the joined one. After r1 was joined, a
  // successful quit of r2 changes nothing and a join of r3 still fails with -100002; only a
  // successful quit of r1 clears the state and lets the next join wait.
  AddGeneral(callback, [this, chatroomId](int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (code == 0 && joined_chatroom_ == chatroomId) joined_chatroom_.clear();
  });
}

std::string FakeCore::joinedChatroom() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return joined_chatroom_;
}

void FakeCore::GetChatroomInfo(const std::string& chatroomId, int64_t updatedAt,
                               core::stn::GetChatroomInfoCallback* callback) {
  Record("GetChatroomInfo " + chatroomId + " " + std::to_string(updatedAt));
  chatroom_infos_.Add(callback);
}

void FakeCore::GetChatroomMemberInfo(const std::string& chatroomId, int32_t maxCount,
                                     core::stn::GetChatroomMemberInfoCallback* callback) {
  Record("GetChatroomMemberInfo " + chatroomId + " " + std::to_string(maxCount));
  chatroom_members_.Add(callback);
}

void FakeCore::CreateChannel(const std::string& channelId, const std::string& name,
                             const std::string& avatar, int32_t status,
                             const std::string& description, const std::string& extra,
                             const std::string& secret, const std::string& callbackUrl,
                             core::stn::CreateChannelCallback* callback) {
  // The bars keep the eight fields apart even when one is empty or contains spaces; an empty name
  // shows as two bars in a row.
  Record("CreateChannel " + channelId + "|" + name + "|" + avatar + "|" + std::to_string(status) +
         "|" + description + "|" + extra + "|" + secret + "|" + callbackUrl);
  channel_creations_.Add(callback);
}

void FakeCore::DestroyChannel(const std::string& channelId,
                              core::stn::GeneralOperationCallback* callback) {
  Record("DestroyChannel " + channelId);
  AddGeneral(callback);
}

void FakeCore::ModifyChannelInfo(const std::string& channelId, int32_t type,
                                 const std::string& newValue,
                                 core::stn::GeneralOperationCallback* callback) {
  Record("ModifyChannelInfo " + channelId + " " + std::to_string(type) + " " + newValue);
  AddGeneral(callback);
}

void FakeCore::SearchChannel(const std::string& keyword, bool fuzzy,
                             core::stn::SearchChannelCallback* callback) {
  Record("SearchChannel " + keyword + " " + Flag(fuzzy));
  channel_searches_.Add(callback);
}

void FakeCore::ListenChannel(const std::string& channelId, bool listen,
                             core::stn::GeneralOperationCallback* callback) {
  Record("ListenChannel " + channelId + " " + Flag(listen));
  AddGeneral(callback);
}

// Answers the oldest request regardless of the room in the given info: after requests for r1 and
// then r2, the first call here ends the one for r1.
bool FakeCore::finishChatroomInfo(const core::stn::TChatroomInfo& info, int code) {
  return Finish(chatroom_infos_, code,
                [&](core::stn::GetChatroomInfoCallback& c) { c.onSuccess(info); });
}

bool FakeCore::finishChatroomMemberInfo(const core::stn::TChatroomMemberInfo& info, int code) {
  return Finish(chatroom_members_, code,
                [&](core::stn::GetChatroomMemberInfoCallback& c) { c.onSuccess(info); });
}

bool FakeCore::finishCreateChannel(const core::stn::TChannelInfo& info, int code) {
  return Finish(channel_creations_, code,
                [&](core::stn::CreateChannelCallback& c) { c.onSuccess(info); });
}

bool FakeCore::finishSearchChannel(const std::vector<core::stn::TChannelInfo>& channels, int code) {
  // Taken on the caller's thread, so with nothing waiting this returns false without starting a
  // thread.
  core::stn::SearchChannelCallback* callback = channel_searches_.Take();
  if (callback == nullptr) return false;
  // Does the work of Finish by hand because the result must arrive on the fake's thread with the
  // callback lock held. Capturing by reference is enough, as the call returns only after the slot
  // has run, and so the caller must not hold that lock.
  fireFromCoreThread([&] {
    if (code == 0) {
      callback->onSuccess(channels, "");
    } else {
      callback->onFailure(code);
    }
  });
  return true;
}

}  // namespace qtest
