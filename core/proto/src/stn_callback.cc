/*
 * Links the network transport to the rest of the core. The transport asks for the bytes of a task,
 * hands back its answer and finally reports its end; the done flag of a publish task makes sure
 * its callback gets one result across the last two steps, and the end report frees the task. Tasks
 * and pulls carry a session generation, so work begun in an older session is cancelled or dropped.
 * The rest keeps the connection status and sync state, and passes events to the app's callbacks
 * under one recursive mutex.
 */
#include "core/proto/src/stn_callback.h"

#include <string_view>

#include "core/log/qlogger.h"
#include "core/proto/src/business/acknowledged_sends.h"
#include "core/proto/src/business/mqtt_disconnect_task.h"
#include "core/proto/src/business/mqtt_publish_task.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/inflate_answer.h"

namespace core::stn {
namespace {

constexpr const char* kStnCallbackTag = "";

constexpr int32_t kStnCallbackContentTypeRecall = 80;
constexpr int32_t kStnCallbackContentTypeDelete = 81;

// The first byte of a publish answer: 0 is followed by the plain payload, 255 by a compressed one,
// and other values are failure codes.
constexpr uint8_t kBusinessSuccess = 0;
constexpr uint8_t kBusinessCompressed = 255;

// Both ends are included. OnTaskEnd neither reports nor deletes a task outside this range, uploads
// aside.
bool IsMqttCmd(uint32_t cmdid) { return cmdid >= 11 && cmdid <= 15; }

// The task behind a transport report; the user context is always the task.
Task* TaskOf(void* user_context) { return static_cast<Task*>(user_context); }

// Gives null for a null context and for a task of another class, so callers must check. The cast
// from void* is valid only if the pointer was handed over as a Task*.
MQTTTask* MqttTaskOf(void* user_context) {
  return user_context == nullptr ? nullptr : dynamic_cast<MQTTTask*>(TaskOf(user_context));
}

// Writes the topic's bytes alone, with no terminator or length.
void PutTopic(const MQTTTask& task, AutoBuffer& out) {
  out.Write(task.topic.data(), task.topic.size());
}

// The publish callback's one call for a task of an older session.
void Cancel(MQTTPublishTask& task) {
  // Set before the call, so that a report arriving from inside the callback finds the task already
  // settled.
  task.done = true;
  if (task.callback != nullptr) task.callback->onPublishCanceled();
}

// Does not touch done: the caller must set it first, or OnTaskEnd would report the same task
// again.
void Fail(MQTTPublishTask& task, int code) {
  if (task.callback != nullptr) task.callback->onPublishFailure(code);
}

// data points into the transport's buffer or a local string, so a callback that needs it after the
// call must copy it. It is null when a plain answer has no payload.
void Publish(MQTTPublishTask& task, const unsigned char* data, size_t len) {
  if (task.callback != nullptr) task.callback->onPublished(data, len);
}

// Hands a publish answer to the callback by its business code.
void DeliverAnswer(MQTTPublishTask& task, const AutoBuffer& answer) {
  // Without this check there would be no business byte to read, and Length() - 1 would wrap around
  // to a huge size.
  if (answer.Length() == 0) {
    Fail(task, kErrorCodeDecodeFailure);
    return;
  }
  const auto* bytes = static_cast<const unsigned char*>(answer.Ptr());
  size_t rest = answer.Length() - 1;
  uint8_t business = bytes[0];
  qinfo(kStnCallbackTag)
      .TSF("PROTO -> TASK business code:%0(0success, otherwise failure)", business);
  if (business == kBusinessSuccess) {
    // The bytes 00 41 42 reach the callback as 41 42 with length 2; a lone 00 is a success with
    // null and 0.
    Publish(task, rest == 0 ? nullptr : bytes + 1, rest);
  } else if (business == kBusinessCompressed) {
    // Has to outlive the Publish call below, which passes a pointer into it.
    std::string inflated;
    if (!InflateAnswer(bytes + 1, rest, &inflated)) {
      qerror(kStnCallbackTag)
          .TSF("PROTO -> TASK(%0) compressed answer does not inflate", task.taskid);
      Fail(task, kErrorCodeDecodeFailure);
      return;
    }
    Publish(task, reinterpret_cast<const unsigned char*>(inflated.data()), inflated.size());
  } else {
    // The business byte itself becomes the error code: an answer starting with 5 ends in
    // onPublishFailure(5).
    Fail(task, business);
  }
}

}  // namespace

// A recorded 0 means the work is bound to no session and passes in each of them.
bool IsCurrentSessionGeneration(int64_t recorded) {
  return recorded == 0 || recorded == CurrentSessionGeneration();
}

StnCallBack* StnCallBack::Instance() {
  // Never destroyed: the transport's threads may still call it at exit.
  static StnCallBack* const instance = new StnCallBack();
  return instance;
}

StnCallBack::StnCallBack() = default;
StnCallBack::~StnCallBack() = default;

bool StnCallBack::IsAuthed() { return authed_.load(); }

void StnCallBack::TrafficData(ssize_t send, ssize_t recv) {
  qdebug(kStnCallbackTag)
      .TSF("send:%_, recv:%_", static_cast<int64_t>(send), static_cast<int64_t>(recv));
}

std::vector<std::string> StnCallBack::GetHostIPs(const std::string&) { return {}; }

// Fills the two buffers for one task: for a publish, outbuffer gets the topic and extend the
// request body. Returns false without writing for a null context, a task that is not MQTT or one
// of an older session. The callback is not called here; a refused task gets its result from
// OnTaskEnd.
bool StnCallBack::Req2Buf(uint32_t, void* user_context, AutoBuffer& outbuffer, AutoBuffer& extend,
                          int& error_code, int channel_select) {
  if (user_context == nullptr) return false;
  if (TaskOf(user_context)->cmdid == kUploadCmdId) {
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread replaces the handler in between.
    UploadTaskHandler* handler = upload_handler_.load();
    return handler != nullptr &&
           handler->Req2Buf(TaskOf(user_context), outbuffer, extend, error_code, channel_select);
  }
  MQTTTask* task = MqttTaskOf(user_context);
  if (task == nullptr || !IsCurrentSessionGeneration(task->session_generation)) return false;
  switch (task->type) {
    case kMqttTypePublish: {
      auto* publish = dynamic_cast<MQTTPublishTask*>(task);
      if (publish != nullptr) {
        std::string request = publish->RequestBytes();
        extend.Write(request.data(), request.size());
      }
      PutTopic(*task, outbuffer);
      break;
    }
    // Subscribe and unsubscribe send only the topic; extend stays as it was.
    case kMqttTypeSubscribe:
    case kMqttTypeUnsubscribe:
      PutTopic(*task, outbuffer);
      break;
    case kMqttTypeDisconnect:
      // The whole body of a disconnect is this one flag byte.
      if (auto* disconnect = dynamic_cast<MQTTDisconnectTask*>(task)) {
        outbuffer.Write(&disconnect->flag, 1);
      }
      break;
    // Other types add no bytes and still count as ready to send.
    default:
      break;
  }
  qinfo(kStnCallbackTag).TSF("PROTO -> TASK after package:%0", task->Description());
  return true;
}

// Gives the answer to the task's callback but leaves the task alive: OnTaskEnd deletes it later.
// The return value tells the transport how to go on, not whether the request succeeded; a business
// failure also returns kTaskFailHandleNoError, because the callback has already heard of it.
int StnCallBack::Buf2Resp(uint32_t, void* user_context, const AutoBuffer& inbuffer,
                          const AutoBuffer& extend, int& error_code, int channel_select) {
  if (user_context == nullptr) return kTaskFailHandleNoError;
  if (TaskOf(user_context)->cmdid == kUploadCmdId) {
    UploadTaskHandler* handler = upload_handler_.load();
    if (handler == nullptr) return kTaskFailHandleTaskEnd;
    return handler->Buf2Resp(TaskOf(user_context), inbuffer, extend, error_code, channel_select);
  }
  MQTTTask* task = MqttTaskOf(user_context);
  if (task == nullptr) return kTaskFailHandleNoError;
  auto* publish = dynamic_cast<MQTTPublishTask*>(task);
  // Only these three types have a callback waiting for a result. Both tests are needed, since the
  // class alone does not tell the type.
  bool answered_type = task->type == kMqttTypePublish || task->type == kMqttTypeSubscribe ||
                       task->type == kMqttTypeUnsubscribe;
  if (publish == nullptr || !answered_type) return kTaskFailHandleNoError;

  if (task->type == kMqttTypePublish) {
    qinfo(kStnCallbackTag).TSF("PROTO -> TASK(%0) has response", task->Description());
    qinfo(kStnCallbackTag).TSF("PROTO -> TASK errorcode:%0", error_code);
  }
  // The callback has had its one call already; a repeated answer changes nothing.
  if (publish->done) return kTaskFailHandleNoError;
  // The answer belongs to a session that is over, so the callback hears of a cancellation and the
  // payload is not looked at.
  if (!IsCurrentSessionGeneration(task->session_generation)) {
    Cancel(*publish);
    return kTaskFailHandleTaskEnd;
  }
  // Set before delivery, so OnTaskEnd only deletes the task and does not report it a second time.
  publish->done = true;
  if (task->type == kMqttTypePublish) {
    DeliverAnswer(*publish, inbuffer);
  } else {
    // For subscribe and unsubscribe the arrival of an answer is the success; inbuffer is ignored
    // and the callback gets no data.
    Publish(*publish, nullptr, 0);
  }
  return kTaskFailHandleNoError;
}

// Last report for a task. It settles a publish, subscribe or unsubscribe that Buf2Resp did not
// answer, then deletes the task, so the context must not be used after this returns.
int StnCallBack::OnTaskEnd(uint32_t, void* user_context, int error_type, int error_code) {
  if (user_context == nullptr) return 0;
  Task* base = TaskOf(user_context);
  if (base->cmdid == kUploadCmdId) {
    if (UploadTaskHandler* handler = upload_handler_.load()) {
      // The handler sees the upload task before it is freed below, so it must neither delete it
      // nor keep the pointer.
      handler->OnTaskEnd(base, error_type, error_code);
    }
    delete base;
    return 0;
  }
  if (!IsMqttCmd(base->cmdid)) return 0;
  MQTTTask* task = MqttTaskOf(user_context);
  auto* publish = dynamic_cast<MQTTPublishTask*>(task);
  bool answered_type =
      task != nullptr && (task->type == kMqttTypePublish || task->type == kMqttTypeSubscribe ||
                          task->type == kMqttTypeUnsubscribe);
  if (publish != nullptr && answered_type && !publish->done) {
    // The generation is tested before the error code: a task left over from an older session is
    // cancelled, not failed, whatever the transport says.
    if (!IsCurrentSessionGeneration(task->session_generation)) {
      Cancel(*publish);
    } else {
      publish->done = true;
      if (task->type == kMqttTypePublish) {
        qinfo(kStnCallbackTag)
            .TSF("PROTO -> TASK DESCRIPTIONS:%0 end with orror:%1", task->Description(),
                 error_code);
      }
      // A task that ends unanswered failed, also when the transport gave no
      // code: its caller is waiting for the one result.
      Fail(*publish, error_code != 0 ? error_code : kErrorCodeDecodeFailure);
    }
  }
  // Must come last, as publish and task point to this same object. Tasks already answered in
  // Buf2Resp skip the block above and are only freed here.
  delete base;
  return 0;
}

void StnCallBack::ReportNetConnectInfo(int all_connstatus, int longlink_connstatus) {
  ReportConnectStatus(all_connstatus, longlink_connstatus);
}

// With no handler set, the transport is told to check later and the buffers stay untouched.
int StnCallBack::GetLongLinkIdentifyCheckBuffer(AutoBuffer& identify_buffer,
                                                AutoBuffer& buffer_hash, int32_t& cmdid) {
  IdentifyHandler* handler = identify_handler_.load();
  if (handler == nullptr) return kIdentifyCheckLater;
  return handler->GetIdentifyRequest(identify_buffer, buffer_hash, cmdid);
}

// With no handler set, the response is refused.
bool StnCallBack::OnLongLinkIdentifyResponse(const AutoBuffer& response_buffer,
                                             const AutoBuffer& identify_buffer_hash) {
  IdentifyHandler* handler = identify_handler_.load();
  return handler != nullptr && handler->OnIdentifyResponse(response_buffer, identify_buffer_hash);
}

void StnCallBack::RequestSync() {}

void StnCallBack::OnAnswerPassBegin() { BeginAcknowledgementPass(); }

void StnCallBack::OnAnswerPassEnd() { EndAcknowledgementPass(); }

// Only the long-link status counts; the overall one is ignored. Failure and server-down reports
// first release a kept route failure, so later connecting reports are shown again.
void StnCallBack::ReportConnectStatus(int, int longlink_connstatus) {
  switch (longlink_connstatus) {
    case -1:
    case 1:
    case kServerFailed:
      ReleaseRouteFailureStatus();
      SetConnectionStatus(kConnectionStatusUnconnected);
      break;
    case kConnecting:
      // Also reported for an idle long link after any short-link exchange.
      if (route_failure_kept()) break;
      SetConnectionStatus(kConnectionStatusConnecting);
      break;
    case kServerDown:
      ReleaseRouteFailureStatus();
      SetConnectionStatus(kConnectionStatusServerDown);
      break;
    default:
      // 0, 4 (connected: the status waits for CONNACK) and unknown values.
      break;
  }
}

// Stores the status first, so a callback that asks for the current status sees the new one. A
// server-down status also asks for a new route, before the lock is taken.
void StnCallBack::SetConnectionStatus(int status) {
  status_.store(status);
  if (status == kConnectionStatusServerDown) {
    if (RouteRequester* requester = route_requester_.load()) requester->RequestRoute(true);
  }
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  // Reports status_ as it is now, not the argument. If two threads store A and then B before
  // either gets the lock, both calls report B, so the app does not end on the outdated A.
  if (connection_status_cb_ != nullptr) {
    connection_status_cb_->onConnectionStatusChanged(status_.load());
  }
}

// The flag goes up before the status is set, so a connecting report that comes after it cannot
// replace the failure.
void StnCallBack::SetRouteFailureStatus(int status) {
  route_failure_kept_.store(true);
  SetConnectionStatus(status);
}

// Starts the sync state afresh from the given heads. Target equals local head, so no stream looks
// behind until something newer is announced.
void StnCallBack::ResetSyncState(const SyncHeads& heads) {
  server_delta_time_.store(0);
  half_exchange_time_.store(0);
  auto reset = [](SyncStream& stream, int64_t head) {
    stream.local_head.store(head);
    stream.target_head.store(head);
    // Answers of an older session return before they clear this flag, so without the reset a pull
    // cut off by a session change would block its stream for good.
    stream.in_flight.store(false);
    stream.retries.store(0);
    stream.committed_head.store(-1);
  };
  reset(sync_.messages, heads.message);
  reset(sync_.chatroom, heads.chatroom);
  reset(sync_.settings, heads.setting);
  reset(sync_.deliveries, heads.delivery);
  reset(sync_.reads, heads.read);
  sync_.group_application_version.store(0);
}

// Each generated setter takes the lock that the Notify methods hold while calling out. Once it
// returns, no other thread is still inside the old callback, unless the setter was itself called
// from within that callback. Passing null switches the callback off.
#define QUORVEL_HUB_SETTER(Name, member)                         \
  void StnCallBack::Name(decltype(member) callback) {            \
    std::lock_guard<std::recursive_mutex> lock(callback_mutex_); \
    member = callback;                                           \
  }

QUORVEL_HUB_SETTER(SetConnectionStatusCallback, connection_status_cb_)
QUORVEL_HUB_SETTER(SetReceiveMessageCallback, receive_message_cb_)
QUORVEL_HUB_SETTER(SetMessageReceiptCallback, message_receipt_cb_)
QUORVEL_HUB_SETTER(SetGetUserInfoCallback, user_info_cb_)
QUORVEL_HUB_SETTER(SetGetGroupInfoCallback, group_info_cb_)
QUORVEL_HUB_SETTER(SetGetGroupMembersCallback, group_members_cb_)
QUORVEL_HUB_SETTER(SetGetChannelInfoCallback, channel_info_cb_)
QUORVEL_HUB_SETTER(SetGetMyFriendsCallback, my_friends_cb_)
QUORVEL_HUB_SETTER(SetGetFriendRequestCallback, friend_request_cb_)
QUORVEL_HUB_SETTER(SetGetSettingCallback, setting_cb_)

#undef QUORVEL_HUB_SETTER

void StnCallBack::NotifyUserInfoUpdated(const std::vector<TUserInfo>& userInfos) {
  // The lock is held during the call, and it is recursive so that the callback may call the hub
  // again on the same thread. With no callback registered the event is dropped, not kept for
  // later; the other Notify methods work the same way.
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (user_info_cb_ != nullptr) user_info_cb_->onSuccess(userInfos);
}

void StnCallBack::NotifyUserInfoFailure(int errorCode) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (user_info_cb_ != nullptr) user_info_cb_->onFailure(errorCode);
}

void StnCallBack::NotifyGroupInfoUpdated(const std::vector<TGroupInfo>& groupInfos) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (group_info_cb_ != nullptr) group_info_cb_->onSuccess(groupInfos);
}

void StnCallBack::NotifyGroupInfoFailure(int errorCode) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (group_info_cb_ != nullptr) group_info_cb_->onFailure(errorCode);
}

// The members belong to the one group named by groupId, so each call covers a single group.
void StnCallBack::NotifyGroupMembersUpdated(const std::string& groupId,
                                            const std::vector<TGroupMember>& members) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (group_members_cb_ != nullptr) group_members_cb_->onSuccess(groupId, members);
}

void StnCallBack::NotifyGroupMembersFailure(int errorCode) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (group_members_cb_ != nullptr) group_members_cb_->onFailure(errorCode);
}

void StnCallBack::NotifyChannelInfoUpdated(const std::vector<TChannelInfo>& channelInfos) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (channel_info_cb_ != nullptr) channel_info_cb_->onSuccess(channelInfos);
}

void StnCallBack::NotifyChannelInfoFailure(int errorCode) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (channel_info_cb_ != nullptr) channel_info_cb_->onFailure(errorCode);
}

void StnCallBack::NotifyFriendListUpdated(const std::vector<std::string>& friendIds) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  // Tested first so that no copy is made when nobody listens.
  if (my_friends_cb_ == nullptr) return;
  // The caller's list may change under a callback that calls back into the core.
  std::vector<std::string> copy = friendIds;
  my_friends_cb_->onSuccess(copy);
}

void StnCallBack::NotifyFriendListFailure(int errorCode) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (my_friends_cb_ != nullptr) my_friends_cb_->onFailure(errorCode);
}

void StnCallBack::NotifyFriendRequestUpdated(bool hasNewRequest) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (friend_request_cb_ != nullptr) friend_request_cb_->onSuccess(hasNewRequest);
}

void StnCallBack::NotifyFriendRequestFailure(int errorCode) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (friend_request_cb_ != nullptr) friend_request_cb_->onFailure(errorCode);
}

// False is still a success: a settings pull that brought no entries ends here too, so the app
// learns that it has finished.
void StnCallBack::NotifySettingUpdated(bool hasNewSetting) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (setting_cb_ != nullptr) setting_cb_->onSuccess(hasNewSetting);
}

// May be called several times for one announcement, since SettingsPullFailed reports each failed
// try before its retry.
void StnCallBack::NotifySettingFailure(int errorCode) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (setting_cb_ != nullptr) setting_cb_->onFailure(errorCode);
}

// Passes the notices on one by one in their given order: type 80 as a recall, 81 as a deletion.
// Other types are skipped without an error.
void StnCallBack::NotifyRecalledAndDeleted(const std::vector<MessageNotice>& notices) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (receive_message_cb_ == nullptr) return;
  for (const MessageNotice& notice : notices) {
    if (notice.contentType == kStnCallbackContentTypeRecall) {
      receive_message_cb_->onRecallMessage(notice.operatorUserId, notice.messageUid);
    } else if (notice.contentType == kStnCallbackContentTypeDelete) {
      receive_message_cb_->onDeleteMessage(notice.operatorUserId, notice.messageUid);
    }
  }
}

void StnCallBack::NotifyReceiveMessages(const std::vector<TMessage>& messages, bool hasMore) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (receive_message_cb_ != nullptr) receive_message_cb_->onReceiveMessage(messages, hasMore);
}

// DeliveriesPulled calls this after the entries are saved, so a callback that reads the database
// finds them there. It is not called for an empty page.
void StnCallBack::NotifyMessageDelivered(const std::vector<TDeliveryEntry>& deliveries) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (message_receipt_cb_ != nullptr) message_receipt_cb_->onMessageDelivered(deliveries);
}

// ReadsPulled calls this after saving as well, and only with at least one entry.
void StnCallBack::NotifyMessageRead(const std::vector<TReadEntry>& reads) {
  std::lock_guard<std::recursive_mutex> lock(callback_mutex_);
  if (message_receipt_cb_ != nullptr) message_receipt_cb_->onMessageRead(reads);
}

// This and the functions below are the app's way to the single hub. The first call creates it, so
// callbacks can be set before a connection exists.
void SetConnectionStatusCallback(ConnectionStatusCallback* callback) {
  StnCallBack::Instance()->SetConnectionStatusCallback(callback);
}
void SetReceiveMessageCallback(ReceiveMessageCallback* callback) {
  StnCallBack::Instance()->SetReceiveMessageCallback(callback);
}
void SetMessageReceiptCallback(MessageReceiptCallback* callback) {
  StnCallBack::Instance()->SetMessageReceiptCallback(callback);
}
void SetGetUserInfoCallback(GetUserInfoCallback* callback) {
  StnCallBack::Instance()->SetGetUserInfoCallback(callback);
}
void SetGetGroupInfoCallback(GetGroupInfoCallback* callback) {
  StnCallBack::Instance()->SetGetGroupInfoCallback(callback);
}
void SetGetGroupMembersCallback(GetGroupMembersCallback* callback) {
  StnCallBack::Instance()->SetGetGroupMembersCallback(callback);
}
void SetGetChannelInfoCallback(GetChannelInfoCallback* callback) {
  StnCallBack::Instance()->SetGetChannelInfoCallback(callback);
}
void SetGetMyFriendsCallback(GetMyFriendsCallback* callback) {
  StnCallBack::Instance()->SetGetMyFriendsCallback(callback);
}
void SetGetFriendRequestCallback(GetFriendRequestCallback* callback) {
  StnCallBack::Instance()->SetGetFriendRequestCallback(callback);
}
// The callback gets both results and failures of settings pulls; the hub keeps only the pointer,
// so the object must live until another one or null is set.
void SetGetSettingCallback(GetSettingCallback* callback) {
  StnCallBack::Instance()->SetGetSettingCallback(callback);
}

// Reads the stored status without calling out, so it can also be used inside the status callback.
int GetConnectionStatus() { return StnCallBack::Instance()->connection_status(); }

// Is 0 again after ResetSyncState, until a new difference is stored.
int64_t GetServerDeltaTime() { return StnCallBack::Instance()->server_delta_time(); }

}  // namespace core::stn
