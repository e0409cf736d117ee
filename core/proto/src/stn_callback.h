// The callback hub of the IM protocol: the protocol's implementation of the
// transport's callback interface, and the place through which the core
// reports to the client bridge. It keeps the IM connection status, the ten
// event callbacks the bridge installs, the authenticated flag, the server-time
// offset and the state of the sync pulls; it encodes tasks into what the
// packers send, hands answers to the tasks' publish callbacks and ends tasks.
//
// Event callbacks are called with one recursive lock held, so a callback may
// call back into the hub. The numbers are atomics: the transport's threads
// and the login path read and write them at once.
#ifndef CORE_PROTO_SRC_STN_CALLBACK_H_
#define CORE_PROTO_SRC_STN_CALLBACK_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/proto/src/conversation_times.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/event_callbacks.h"
#include "core/proto/src/im_records.h"
#include "core/proto/src/pulling_message_callback.h"
#include "core/proto/src/stn_callback_handlers.h"
#include "core/proto/src/unstored_uids.h"
#include "core/stn/stn_callback.h"

namespace core::stn {

class Message;

// IM connection status values.
enum ConnectionStatus : int {
  kConnectionStatusSecretKeyMismatch = -6,
  kConnectionStatusTokenIncorrect = -5,
  kConnectionStatusServerDown = -4,
  kConnectionStatusRejected = -3,
  kConnectionStatusLogout = -2,
  kConnectionStatusUnconnected = -1,
  kConnectionStatusConnecting = 0,
  kConnectionStatusReceiving = 1,
  kConnectionStatusConnected = 2,
};

// Error codes of the core itself.
enum : int {
  kErrorCodeDecodeFailure = -100001,
  kErrorCodeRefusedLocally = -100002,
  kErrorCodeNotLoggedIn = 6,
  // The operation's task was dropped by a logout, a new login or the
  // transport's teardown before it could be answered.
  kErrorCodeCanceled = -100003,
};

// The media upload command id; the MQTT tasks use 11 to 15.
constexpr uint32_t kUploadCmdId = 20;

// A recall (content type 80) or delete (81) that a received message applied.
struct MessageNotice {
  int32_t contentType = 0;
  std::string operatorUserId;
  int64_t messageUid = 0;
};

// One pull stream: the head the store holds, the head the server announced,
// one pull at a time, and the failures in a row.
struct SyncStream {
  std::atomic<int64_t> local_head{0};
  std::atomic<int64_t> target_head{0};
  std::atomic<bool> in_flight{false};
  std::atomic<int> retries{0};
  // The head a pulled batch committed with itself, so that the batch's report
  // does not write it again; -1 until a batch of this login did.
  std::atomic<int64_t> committed_head{-1};
};

struct SyncState {
  SyncStream messages;
  SyncStream chatroom;
  SyncStream settings;
  SyncStream deliveries;
  SyncStream reads;
  std::atomic<int64_t> group_application_version{0};
};

// The heads the store holds at login, read by the login path.
struct SyncHeads {
  int64_t message = 0;
  int64_t chatroom = 0;
  int64_t setting = 0;
  int64_t delivery = 0;
  int64_t read = 0;
};

// Runs |call| |delayMs| later; the pulls' retries go through it.
using RetryScheduler = std::function<void(int64_t delayMs, std::function<void()> call)>;

// The wait before retry |retries| (0, 1, ...) of a failed pull.
inline int64_t PullRetryDelayMs(int retries) { return 500 * (static_cast<int64_t>(retries) + 1); }

// The target head of a pull that should fetch whatever the server has.
constexpr int64_t kPullToLatest = INT64_MAX;

// True when |recorded| is 0 (before the first login of the process) or the
// current session generation; work of any other generation is dropped.
bool IsCurrentSessionGeneration(int64_t recorded);

class StnCallBack : public Callback, public PullingMessageCallback {
 public:
  // The process's hub, made on first use with status -2 and never destroyed.
  static StnCallBack* Instance();

  // Tests make their own hubs; the process uses Instance().
  StnCallBack();
  ~StnCallBack() override;
  StnCallBack(const StnCallBack&) = delete;
  StnCallBack& operator=(const StnCallBack&) = delete;

  // The transport's questions.
  bool IsAuthed() override;
  void TrafficData(ssize_t send, ssize_t recv) override;
  std::vector<std::string> GetHostIPs(const std::string& host) override;
  void OnPush(uint64_t channel_id, uint32_t cmdid, uint32_t taskid, const AutoBuffer& body,
              const AutoBuffer& extend) override;
  // Publish: |extend| gets the request and |outbuffer| the topic. Subscribe and
  // unsubscribe: the topic. Disconnect: its flag byte. False for a task of an
  // older session.
  bool Req2Buf(uint32_t taskid, void* user_context, AutoBuffer& outbuffer, AutoBuffer& extend,
               int& error_code, int channel_select) override;
  // Hands a publish answer to the task's callback by its first byte: 0 the rest
  // is the answer, 255 the rest is compressed, any other value the failure
  // code. Returns 0, or -14 for a task of an older session.
  int Buf2Resp(uint32_t taskid, void* user_context, const AutoBuffer& inbuffer,
               const AutoBuffer& extend, int& error_code, int channel_select) override;
  // Reports a transport failure to a callback that has not had its call, and
  // deletes the protocol's task objects.
  int OnTaskEnd(uint32_t taskid, void* user_context, int error_type, int error_code) override;
  void ReportNetConnectInfo(int all_connstatus, int longlink_connstatus) override;
  int GetLongLinkIdentifyCheckBuffer(AutoBuffer& identify_buffer, AutoBuffer& buffer_hash,
                                     int32_t& cmdid) override;
  bool OnLongLinkIdentifyResponse(const AutoBuffer& response_buffer,
                                  const AutoBuffer& identify_buffer_hash) override;
  void RequestSync() override;
  // The sends acknowledged in one pass are marked sent together at its end.
  void OnAnswerPassBegin() override;
  void OnAnswerPassEnd() override;

  void onPulledMessages(const std::vector<TMessage>& messages, int64_t current, int64_t head,
                        int pullType, int64_t settingsHead, int64_t generation) override;
  void onPullFailure(int errorCode, int pullType, int64_t settingsHead,
                     int64_t generation) override;

  // Maps the transport's long-link status to the IM status; the overall
  // status is not read.
  void ReportConnectStatus(int all_connstatus, int longlink_connstatus);

  // Stores |status| and reports it, also when it did not change. -4 first
  // starts a forced route request.
  void SetConnectionStatus(int status);
  int connection_status() const { return status_.load(); }

  void SetAuthed(bool authed) { authed_.store(authed); }

  // A route failure's status (key mismatch, token invalid, rejected,
  // unconnected) is set and kept: the short-link exchange that carried the
  // failure is followed by the transport's report of the idle long link as
  // connecting, which must not replace it. It is kept until the protocol
  // starts a connection, a CONNECT goes out, the long link reports a failure,
  // or a user logs in or out.
  void SetRouteFailureStatus(int status);
  void ReleaseRouteFailureStatus() { route_failure_kept_.store(false); }
  bool route_failure_kept() const { return route_failure_kept_.load(); }

  // The server refused the last CONNACK (any code but 0 and 2). The route
  // answer that the refusal asks for then leaves the reconnect to the
  // transport's connect monitor, which paces it as it paces failed attempts,
  // instead of connecting at once into the next refusal.
  void SetIdentifyRefused(bool refused) { identify_refused_.store(refused); }
  bool identify_refused() const { return identify_refused_.load(); }

  // Server time minus device time, ms.
  int64_t server_delta_time() const { return server_delta_time_.load(); }
  void SetServerDeltaTime(int64_t delta, int64_t half_exchange) {
    server_delta_time_.store(delta);
    half_exchange_time_.store(half_exchange);
  }
  int64_t identify_request_time() const { return identify_request_time_.load(); }
  void SetIdentifyRequestTime(int64_t ms) { identify_request_time_.store(ms); }

  // At login, once the store is open: offset 0, every stream idle with the
  // store's heads as local and target heads.
  void ResetSyncState(const SyncHeads& heads);
  SyncState& sync_state() { return sync_; }

  // Event callbacks (not owned; null removes one).
  void SetConnectionStatusCallback(ConnectionStatusCallback* callback);
  void SetReceiveMessageCallback(ReceiveMessageCallback* callback);
  void SetMessageReceiptCallback(MessageReceiptCallback* callback);
  void SetGetUserInfoCallback(GetUserInfoCallback* callback);
  void SetGetGroupInfoCallback(GetGroupInfoCallback* callback);
  void SetGetGroupMembersCallback(GetGroupMembersCallback* callback);
  void SetGetChannelInfoCallback(GetChannelInfoCallback* callback);
  void SetGetMyFriendsCallback(GetMyFriendsCallback* callback);
  void SetGetFriendRequestCallback(GetFriendRequestCallback* callback);
  void SetGetSettingCallback(GetSettingCallback* callback);

  // Each calls one event callback under the lock, or nothing when it is not
  // installed.
  void NotifyUserInfoUpdated(const std::vector<TUserInfo>& userInfos);
  void NotifyUserInfoFailure(int errorCode);
  void NotifyGroupInfoUpdated(const std::vector<TGroupInfo>& groupInfos);
  void NotifyGroupInfoFailure(int errorCode);
  void NotifyGroupMembersUpdated(const std::string& groupId,
                                 const std::vector<TGroupMember>& members);
  void NotifyGroupMembersFailure(int errorCode);
  void NotifyChannelInfoUpdated(const std::vector<TChannelInfo>& channelInfos);
  void NotifyChannelInfoFailure(int errorCode);
  void NotifyFriendListUpdated(const std::vector<std::string>& friendIds);
  void NotifyFriendListFailure(int errorCode);
  void NotifyFriendRequestUpdated(bool hasNewRequest);
  void NotifyFriendRequestFailure(int errorCode);
  void NotifySettingUpdated(bool hasNewSetting);
  void NotifySettingFailure(int errorCode);
  // Recalls and deletes in order under one hold of the lock; other content
  // types are skipped.
  void NotifyRecalledAndDeleted(const std::vector<MessageNotice>& notices);
  void NotifyReceiveMessages(const std::vector<TMessage>& messages, bool hasMore);
  void NotifyMessageDelivered(const std::vector<TDeliveryEntry>& deliveries);
  void NotifyMessageRead(const std::vector<TReadEntry>& reads);

  // Converts a pushed, pulled or loaded message into |result| and stores it,
  // or applies it when it is a recall or delete notice. Returns 1 when
  // |result| holds a message the caller reports as received, 0 otherwise.
  // |store| is false only for pushed typing messages. |errorFlag| is set when
  // a store operation failed; |returnStoredTarget| (history loads) makes a
  // notice return the message it changed; applied notices are added to
  // |notices|. Inside the caller's transaction, |times| (when given) keeps
  // the conversation's time for the caller to write before it commits.
  int StoreReceivedMessage(const Message& message, TMessage& result, bool store,
                           const std::string& currentUser, bool* errorFlag = nullptr,
                           bool returnStoredTarget = false,
                           std::vector<MessageNotice>* notices = nullptr,
                           ConversationTimes* times = nullptr, UnstoredUids* unstored = nullptr);
  // Appends one entry when |notices| is given.
  static void AddNotice(std::vector<MessageNotice>* notices, int32_t contentType,
                        const std::string& operatorUserId, int64_t messageUid);

  // The pull streams. Each runs one publish task at a time towards the
  // highest head it was asked for, and retries failures after
  // PullRetryDelayMs. A continuation is a retry and keeps the retry count;
  // |generation| 0 means the current session. Pull type 1 is the chatroom
  // stream, any other the message stream, which once caught up sets status 1
  // and pulls the settings up to |settingsHead|.
  void PullMessages(int64_t targetHead, int pullType, bool continuation, int64_t settingsHead,
                    int64_t generation = 0);
  void PullSettings(int64_t targetHead, bool continuation, int64_t generation = 0);
  void PullDeliveries(int64_t targetHead, bool continuation, int64_t generation = 0);
  void PullReads(int64_t targetHead, bool continuation, int64_t generation = 0);
  // The end of a settings pull: stored entries and the head they reach, or
  // the failure code and the target the pull had.
  void SettingsPulled(const std::vector<TUserSettingEntry>& entries, int64_t head,
                      int64_t generation);
  void SettingsPullFailed(int errorCode, int64_t targetHead, int64_t generation);
  // The ends of the delivery and read pulls; |current| and |latest| are the
  // answer's versions. Answers that fail the version check or the store count
  // as failures.
  void DeliveriesPulled(const std::vector<MessageDB::DeliveryEntry>& entries, int64_t current,
                        int64_t latest, int64_t generation);
  void ReadsPulled(const std::vector<MessageDB::ReadEntry>& entries, int64_t current,
                   int64_t latest, int64_t generation);
  void DeliveryPullFailed(int64_t generation);
  void ReadPullFailed(int64_t generation);

  // Where retries wait; by default a delayed post to the calling thread's
  // message queue. Empty restores the default.
  void SetRetryScheduler(RetryScheduler scheduler);
  // Wall-clock ms, for the time of a pending recall; empty restores the clock.
  void SetClock(std::function<int64_t()> nowMs);

  // The protocol's parts the hub hands work to (not owned; null removes one).
  void SetIdentifyHandler(IdentifyHandler* handler) { identify_handler_.store(handler); }
  void SetUploadTaskHandler(UploadTaskHandler* handler) { upload_handler_.store(handler); }
  void SetRouteRequester(RouteRequester* requester) { route_requester_.store(requester); }

  // Held around every event callback; a part that calls an event callback
  // itself holds it too.
  std::recursive_mutex& callback_mutex() { return callback_mutex_; }

 private:
  // Pushed messages and recalls.
  void OnMessagePush(const AutoBuffer& payload);
  void OnRecallPush(const AutoBuffer& payload);
  void ScheduleRetry(int retries, std::function<void()> call);
  int64_t NowMs();
  // Shared by the delivery and read streams.
  void PullReceipts(SyncStream& stream, const char* topic, bool reads, int64_t targetHead,
                    bool continuation, int64_t generation);
  void ReceiptPullFailed(SyncStream& stream, bool reads, int64_t generation);
  // Checks a receipt answer against |stream| and moves its heads; false when
  // the answer does not fit or the store refused |save|.
  bool ReceiptAnswerTaken(SyncStream& stream, int64_t current, int64_t latest, bool hasEntries,
                          const std::function<bool()>& save);

  std::atomic<int> status_{kConnectionStatusLogout};
  std::atomic<bool> authed_{false};
  std::atomic<bool> route_failure_kept_{false};
  std::atomic<bool> identify_refused_{false};
  std::atomic<int64_t> server_delta_time_{0};
  std::atomic<int64_t> half_exchange_time_{0};
  std::atomic<int64_t> identify_request_time_{0};
  SyncState sync_;

  std::recursive_mutex callback_mutex_;
  ConnectionStatusCallback* connection_status_cb_ = nullptr;
  ReceiveMessageCallback* receive_message_cb_ = nullptr;
  MessageReceiptCallback* message_receipt_cb_ = nullptr;
  GetUserInfoCallback* user_info_cb_ = nullptr;
  GetGroupInfoCallback* group_info_cb_ = nullptr;
  GetGroupMembersCallback* group_members_cb_ = nullptr;
  GetChannelInfoCallback* channel_info_cb_ = nullptr;
  GetMyFriendsCallback* my_friends_cb_ = nullptr;
  GetFriendRequestCallback* friend_request_cb_ = nullptr;
  GetSettingCallback* setting_cb_ = nullptr;

  std::atomic<IdentifyHandler*> identify_handler_{nullptr};
  std::atomic<UploadTaskHandler*> upload_handler_{nullptr};
  std::atomic<RouteRequester*> route_requester_{nullptr};

  std::mutex hooks_mutex_;
  RetryScheduler retry_scheduler_;
  std::function<int64_t()> now_ms_;
};

// Installers of the process hub's event callbacks.
void SetConnectionStatusCallback(ConnectionStatusCallback* callback);
void SetReceiveMessageCallback(ReceiveMessageCallback* callback);
void SetMessageReceiptCallback(MessageReceiptCallback* callback);
void SetGetUserInfoCallback(GetUserInfoCallback* callback);
void SetGetGroupInfoCallback(GetGroupInfoCallback* callback);
void SetGetGroupMembersCallback(GetGroupMembersCallback* callback);
void SetGetChannelInfoCallback(GetChannelInfoCallback* callback);
void SetGetMyFriendsCallback(GetMyFriendsCallback* callback);
void SetGetFriendRequestCallback(GetFriendRequestCallback* callback);
void SetGetSettingCallback(GetSettingCallback* callback);

int GetConnectionStatus();
int64_t GetServerDeltaTime();

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_STN_CALLBACK_H_
