/*
 * Keeps the tasks for the long link in one priority-ordered list and carries them from start to
 * end report. A pass, __RunLoop, first deals with time-outs and then encodes and sends what may go
 * out; it runs on a start, a connect or an identify, and about once a second while tasks remain.
 * Link callbacks that come off the manager's queue are stored in inbox_ or sent_reports_ and
 * replayed on the queue, where lst_cmd_ is worked on. Results and failures reach
 * __SingleRespHandle, which ends a task or makes it wait for another attempt.
 */
#include "core/stn/src/longlink_task_manager.h"

#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/time_utils.h"
#include "core/log/appender.h"
#include "core/log/qlogger.h"
#include "core/stn/src/dynamic_timeout.h"
#include "core/stn/src/longlink_packer.h"
#include "core/stn/src/net_channel_factory.h"
#include "core/stn/src/net_source.h"
#include "core/stn/stn_callback.h"

namespace core::stn {

namespace {

constexpr char kLonglinkTaskManagerTag[] = "core::stn";

// Time between passes, and so the precision of the time-outs checked in them: one that falls due
// 10 ms after a pass may be noticed some 990 ms later.
constexpr int64_t kRunLoopIntervalMs = 1000;
// Retried tasks wait this long after a batch error before they go out again.
constexpr uint64_t kBatchErrorRetryIntervalMs = 1000;

}  // namespace

// Clamped because the values are unsigned: with now at 900 and since at 1000, a plain subtraction
// would wrap to a huge age and time the task out; this gives 0.
uint64_t LongLinkElapsed(uint64_t now, uint64_t since) { return now > since ? now - since : 0; }

// Returns 0 or the code of the time-out that hit this attempt. Until something is received
// first_pkg_timeout counts from the send; afterwards pkg_pkg_timeout counts from the last receipt,
// while read_write_timeout covers the whole attempt. Later checks overwrite earlier ones, so the
// read-write code wins when several apply. Sent at 1000 with a read-write limit of 5000, an
// attempt times out from 6000 on.
int LongLinkTransferTimeout(const TaskProfile& profile, uint64_t now, uint64_t pkg_pkg_timeout) {
  const TransferProfile& transfer = profile.transfer_profile;
  // A task not handed to the link, or handed over but not yet reported as sent, has no clock
  // running: time spent queued in the link does not count.
  if (profile.running_id == 0 || transfer.start_send_time == 0) return 0;

  int link_error = 0;
  if (transfer.last_receive_pkg_time == 0 &&
      LongLinkElapsed(now, transfer.start_send_time) >= transfer.first_pkg_timeout) {
    qerror(kLonglinkTaskManagerTag)
        .TSF("task first-pkg timeout taskid:%_,  nStartSendTime=%_, nfirstpkgtimeout=%_",
             profile.task.taskid, transfer.start_send_time / 1000,
             transfer.first_pkg_timeout / 1000);
    link_error = kEctLongFirstPkgTimeout;
  }
  if (transfer.last_receive_pkg_time != 0 &&
      LongLinkElapsed(now, transfer.last_receive_pkg_time) >= pkg_pkg_timeout) {
    qerror(kLonglinkTaskManagerTag)
        .TSF("task pkg-pkg timeout, taskid:%_, nLastRecvTime=%_, pkg-pkg timeout=%_",
             profile.task.taskid, transfer.last_receive_pkg_time / 1000, pkg_pkg_timeout / 1000);
    link_error = kEctLongPkgPkgTimeout;
  }
  if (LongLinkElapsed(now, transfer.start_send_time) >= transfer.read_write_timeout) {
    qerror(kLonglinkTaskManagerTag)
        .TSF("task read-write timeout, taskid:%_, , nStartSendTime=%_, nReadWriteTimeOut=%_",
             profile.task.taskid, transfer.start_send_time / 1000,
             transfer.read_write_timeout / 1000);
    link_error = kEctLongReadWriteTimeout;
  }
  return link_error;
}

LongLinkTaskManager::LongLinkTaskManager(NetSource& netsource, ActiveLogic& activelogic,
                                         DynamicTimeout& dynamictimeout,
                                         MessageQueue::MessageQueue_t messagequeueid)
    : LongLinkTaskManager(netsource, activelogic, dynamictimeout, messagequeueid, Environment()) {}

LongLinkTaskManager::LongLinkTaskManager(NetSource& netsource, ActiveLogic& activelogic,
                                         DynamicTimeout& dynamictimeout,
                                         MessageQueue::MessageQueue_t messagequeueid,
                                         Environment environment)
    : env_(std::move(environment)),
      asyncreg_(MessageQueue::InstallAsyncHandler(messagequeueid)),
      longlink_(NetChannelFactory::CreateLongLink(messagequeueid, netsource)),
      longlinkconnectmon_(
          new LongLinkConnectMonitor(activelogic, *longlink_, messagequeueid, env_.monitor)),
      dynamic_timeout_(dynamictimeout) {
  if (!env_.clock) env_.clock = [] { return GetTickCountMs(); };
  if (env_.net_type == nullptr) env_.net_type = &getNetInfo;
  qinfo(kLonglinkTaskManagerTag).TSF("handler:(%_,%_)", asyncreg_.Get().queue, asyncreg_.Get().seq);

  longlink_->OnSend = [this](uint32_t taskid) { __OnSend(taskid); };
  longlink_->OnRecv = [this](uint32_t taskid, size_t cachedsize, size_t totalsize) {
    __OnRecv(taskid, cachedsize, totalsize);
  };
  longlink_->OnResponse = [this](ErrCmdType error_type, int error_code, uint32_t cmdid,
                                 uint32_t taskid, AutoBuffer& body, AutoBuffer& extension,
                                 const ConnectProfile& connect_profile) {
    __OnResponse(error_type, error_code, cmdid, taskid, body, extension, connect_profile);
  };
  longlink_->OnHandOver = [this] { __HandOver(); };
  longlink_->OnIdentified = [this] { __OnIdentified(); };
  status_connection_ = longlink_->SignalStatus.connect(
      [this](LongLink::TLongLinkStatus status) { __SignalConnection(status); });
}

// The order matters. The status signal and the queued posts, which hold this, are cut off first.
// Send reports are taken in so that the final records have their send times, and the batch call,
// with only_running false, ends waiting tasks as well as running ones. The monitor goes before the
// link it refers to.
LongLinkTaskManager::~LongLinkTaskManager() {
  QSCOPE_TRACE(kLevelInfo, kLonglinkTaskManagerTag, "~LongLinkTaskManager");
  status_connection_.disconnect();
  asyncreg_.CancelAndWait();
  __TakeSendReports();
  // Whoever waits for these tasks must hear that they ended.
  __BatchErrorRespHandle(kEctLocal, kEctLocalReset, kTaskFailHandleTaskEnd, 0, longlink_->Profile(),
                         false);
  delete longlinkconnectmon_;
  NetChannelFactory::DestroyLongLink(longlink_);
  lst_cmd_.clear();
  __CountTasks();
}

// With priorities 1, 3, 3, 5 in the list, a new 3 goes in just before the 5. The pass runs before
// this returns, so the task may already be sent, or even ended with its end call made, when the
// caller gets true.
bool LongLinkTaskManager::StartTask(const Task& task) {
  QSCOPE_TRACE(kLevelVerbose, kLonglinkTaskManagerTag, "StartTask");
  qdebug(kLonglinkTaskManagerTag).TSF("taskid=%0", task.taskid);

  // The list stays sorted by priority: the new task goes after every task of
  // its priority or a smaller one, so equal priorities keep their order of
  // arrival.
  TaskIterator pos = lst_cmd_.end();
  while (pos != lst_cmd_.begin() && task.priority < std::prev(pos)->task.priority) --pos;
  TaskIterator it = lst_cmd_.emplace(pos, task);
  it->link_type = kChannelLong;
  it->start_task_time = env_.clock();
  __CountTasks();

  __RunLoop();
  return true;
}

// Makes no end call: whoever stops a task does not hear of it through fun_task_end_. An answer
// that still arrives finds no task in __OnResponse and is dropped.
bool LongLinkTaskManager::StopTask(uint32_t taskid) {
  TaskIterator it = __Locate(taskid);
  if (it == lst_cmd_.end()) return false;
  qinfo(kLonglinkTaskManagerTag).TSF("find the task taskid:%0", taskid);
  longlink_->Stop(it->task.taskid);
  lst_cmd_.erase(it);
  __CountTasks();
  return true;
}

bool LongLinkTaskManager::HasTask(uint32_t taskid) const {
  for (const TaskProfile& profile : lst_cmd_) {
    if (profile.task.taskid == taskid) return true;
  }
  return false;
}

// Unlike StopTask, this reports the end of the tasks, waiting or running. A local error with
// kTaskFailHandleTaskEnd takes none of the batch handler's disconnect branches, so the link is
// reset and the posts are cancelled here.
void LongLinkTaskManager::ClearTasks() {
  __TakeSendReports();
  __BatchErrorRespHandle(kEctLocal, kEctLocalTaskClear, kTaskFailHandleTaskEnd, 0,
                         longlink_->Profile(), false);
  longlink_->Disconnect(LongLink::kDisconnectReset);
  __CancelPosts();
  lst_cmd_.clear();
  __CountTasks();
}

// Puts every task back to waiting without touching remain_retry_count, so a redo costs no retry,
// and clears retry_interval_ so that the pass below may send them at once. That pass also replaces
// the timed one dropped by __CancelPosts.
void LongLinkTaskManager::RedoTasks() {
  QSCOPE_TRACE(kLevelInfo, kLonglinkTaskManagerTag, "RedoTasks");
  for (TaskProfile& profile : lst_cmd_) {
    profile.transfer_profile.Reset();
    profile.running_id = 0;
  }
  retry_interval_ = 0;
  __CancelPosts();
  __RunLoop();
}

void LongLinkTaskManager::RetryTasks(ErrCmdType err_type, int err_code, int fail_handle,
                                     uint32_t src_taskid) {
  // Send times still in sent_reports_ have to reach the profiles before the batch call records and
  // resets them; taken later, they would mark the next attempt as sent.
  __TakeSendReports();
  __BatchErrorRespHandle(err_type, err_code, fail_handle, src_taskid, longlink_->Profile());
  __RunLoop();
}

// Time-outs come first: they end overdue tasks and put failed attempts back to waiting, so the
// start step works on the list as it then stands. With an empty list no further pass is asked for,
// and the chain rests until something like StartTask calls this again.
void LongLinkTaskManager::__RunLoop() {
  if (lst_cmd_.empty()) return;
  __TakeSendReports();

  __RunOnTimeout();
  __RunOnStartTask();
  ++pass_count_;

  if (!lst_cmd_.empty()) __ScheduleRunLoop();
}

void LongLinkTaskManager::__ScheduleRunLoop() {
  // One pending pass at most; an earlier request wins. A pass due no later
  // than this one would be is kept by the queue anyway: no post is made for
  // it (one per start and per answer otherwise).
  const uint64_t due = GetTickCountMs() + kRunLoopIntervalMs;
  // pass_due_ is the due time of the pending pass, 0 for none. With one pending for 5000, a
  // request at 4300 would be due at 5300 and makes no post.
  if (pass_due_ != 0 && pass_due_ <= due) return;
  MessageQueue::MessagePost_t post = MessageQueue::FasterMessage(
      asyncreg_.Get(),
      MessageQueue::Message(reinterpret_cast<MessageQueue::MessageTitle_t>(this),
                            std::make_shared<MessageQueue::AsyncInvokeFunction>([this] {
                              // Cleared before the pass, which asks for its successor: a stale due
                              // time, being earlier than the new one, would make __ScheduleRunLoop
                              // return without posting, and the chain would stop.
                              pass_due_ = 0;
                              __RunLoop();
                            })),
      MessageQueue::MessageTiming(kRunLoopIntervalMs));
  pass_due_ = post == MessageQueue::NullPost ? 0 : due;
}

void LongLinkTaskManager::__CancelPending() {
  __CancelPosts();
  // The passes go on while tasks wait: a link that never comes back must not
  // keep them from their time-outs.
  if (!lst_cmd_.empty()) __ScheduleRunLoop();
}

void LongLinkTaskManager::__NotifyNetworkError(int line, ErrCmdType err_type, int err_code,
                                               const ConnectProfile& connect_profile) {
  QASSERT(fun_notify_network_err_);
  if (fun_notify_network_err_) {
    fun_notify_network_err_(line, err_type, err_code, connect_profile.ip, connect_profile.port);
  }
}

// A transfer time-out of one attempt counts against the connection: the scan still covers the
// whole list, keeps the last code found and then fails the batch with it. A task that used up its
// total time is ended by itself with kTaskFailHandleTaskTimeout; the batch is failed with
// kEctLongTaskTimeout only when no transfer time-out was found.
void LongLinkTaskManager::__RunOnTimeout() {
  uint64_t now = env_.clock();
  uint64_t pkg_pkg_timeout = PkgPkgTimeout(env_.net_type);
  int socket_timeout_code = 0;
  bool istasktimeout = false;

  for (TaskIterator it = lst_cmd_.begin(); it != lst_cmd_.end();) {
    // __SingleRespHandle may take the current node out of the list, so the successor is fetched
    // beforehand.
    TaskIterator next = std::next(it);
    int code = LongLinkTransferTimeout(*it, now, pkg_pkg_timeout);
    if (code != 0) socket_timeout_code = code;
    if (LongLinkTaskTimedOut(*it, now)) {
      __SingleRespHandle(it, kEctLocal, kEctLocalTaskTimeout, kTaskFailHandleTaskTimeout,
                         longlink_->Profile());
      istasktimeout = true;
    }
    it = next;
  }

  if (socket_timeout_code != 0) {
    dynamic_timeout_.RecordTaskResult("", 0xFFFFFFFF, 0);
    // Copied before the batch call, which disconnects on kEctTransfer, so that the notice below
    // names the address the tasks timed out on.
    ConnectProfile connect_profile = longlink_->Profile();
    __BatchErrorRespHandle(kEctTransfer, socket_timeout_code, kTaskFailHandleDefault, 0,
                           connect_profile);
    __NotifyNetworkError(__LINE__, kEctTransfer, socket_timeout_code, connect_profile);
  } else if (istasktimeout) {
    __BatchErrorRespHandle(kEctTransfer, kEctLongTaskTimeout, kTaskFailHandleDefault, 0,
                           longlink_->Profile());
  }
}

// False means the task has been ended and is gone from the list, so the caller must leave the
// iterator alone and go on with the next task. The encoded buffers belong to the caller; the task
// keeps no copy.
bool LongLinkTaskManager::__Encode(TaskIterator it, AutoBuffer& body, AutoBuffer& extension) {
  int error_code = 0;
  if (!Req2Buf(it->task.taskid, it->task.user_context, body, extension, error_code, kChannelLong)) {
    __SingleRespHandle(it, kEctEnDecode, error_code, kTaskFailHandleTaskEnd, longlink_->Profile());
    return false;
  }
  QASSERT(fun_anti_avalanche_check_);
  if (fun_anti_avalanche_check_ &&
      !fun_anti_avalanche_check_(it->task, body.Ptr(), static_cast<int>(body.Length()))) {
    __SingleRespHandle(it, kEctLocal, kEctLocalAntiAvalanche, kTaskFailHandleTaskEnd,
                       longlink_->Profile());
    return false;
  }
  return true;
}

// Walks the list in priority order and tries to send the tasks that are not running. One that may
// not go yet is skipped and met again in a later pass; one that cannot go at all is ended.
// sent_count holds the attempts running or just sent ahead of a task in the list and feeds its
// first-package time-out.
void LongLinkTaskManager::__RunOnStartTask() {
  uint64_t now = env_.clock();
  bool canprint = true;
  bool ismakesureauthruned = false;
  bool ismakesureauthsuccess = false;
  int sent_count = 0;

  for (TaskIterator it = lst_cmd_.begin(); it != lst_cmd_.end();) {
    TaskIterator next = std::next(it);

    if (it->running_id != 0) {
      ++sent_count;
      it = next;
      continue;
    }

    // Only tasks that have used a retry are held back; new ones pass. After a batch error at 10000
    // with an interval of 1000, such a task still waits at 10600 and may go from 11000 on.
    if (it->remain_retry_count < it->task.retry_count &&
        LongLinkElapsed(now, lastbatcherrortime_) < retry_interval_) {
      if (canprint) {
        qdebug(kLonglinkTaskManagerTag)
            .TSF(
                "retry interval:%0, curtime:%1, lastbatcherrortime_:%2, "
                "curtime-m_lastbatcherrortime:%3",
                retry_interval_, now, lastbatcherrortime_,
                LongLinkElapsed(now, lastbatcherrortime_));
        canprint = false;
      }
      it = next;
      continue;
    }

    if (it->task.need_authed) {
      if (!ismakesureauthruned) {
        ismakesureauthruned = true;
        ismakesureauthsuccess = IsAuthed();
      }
      if (!ismakesureauthsuccess) {
        if (now % 3 == 0) {
          qinfo(kLonglinkTaskManagerTag).TSF("makeSureAuth retsult=%0", ismakesureauthsuccess);
        }
        it = next;
        continue;
      }
    }

    AutoBuffer body;
    AutoBuffer extension;
    // The first encoding comes before the connection check, so a request that cannot be encoded or
    // is refused ends even while the link is down. The flag then spares a waiting task an encoding
    // in each pass: body stays empty here and is filled below, just before the send.
    if (!it->antiavalanche_checked) {
      if (!__Encode(it, body, extension)) {
        it = next;
        continue;
      }
      it->antiavalanche_checked = true;
    }

    if (!longlinkconnectmon_->MakeSureConnected()) {
      if (it->task.channel_id != 0) {
        __SingleRespHandle(it, kEctLocal, kEctLocalChannelID, kTaskFailHandleTaskEnd,
                           longlink_->Profile());
      }
      it = next;
      continue;
    }

    // The profile is copied only for a task bound to a connection: a copy per
    // send weighs on every round trip.
    if (it->task.channel_id != 0) {
      ConnectProfile connect_profile = longlink_->Profile();
      // A bound task names its connection by start_tick; a different value means that connection
      // has been replaced, and the task must not go out on the new one.
      if (it->task.channel_id != connect_profile.start_tick) {
        __SingleRespHandle(it, kEctLocal, kEctLocalChannelID, kTaskFailHandleTaskEnd,
                           connect_profile);
        it = next;
        continue;
      }
    }

    // The session may count as authenticated while this connection has not
    // logged in yet (a reconnect, or a route known before the first CONNACK):
    // the server drops what arrives ahead of the identify's acceptance.
    if (it->task.need_authed && !longlink_->Identified()) {
      qdebug(kLonglinkTaskManagerTag)
          .TSF("taskid:%_ waits for the connection's identify", it->task.taskid);
      it = next;
      continue;
    }

    // Encoded in an earlier pass: the request was not kept.
    if (body.Length() == 0 && !__Encode(it, body, extension)) {
      it = next;
      continue;
    }

    TransferProfile& transfer = it->transfer_profile;
    transfer.loop_start_task_time = now;
    transfer.first_pkg_timeout =
        __FirstPkgTimeout(it->task.server_process_cost, body.Length(), sent_count,
                          dynamic_timeout_.GetStatus(), env_.net_type);
    transfer.read_write_timeout = ReadWriteTimeout(transfer.first_pkg_timeout, env_.net_type);
    transfer.send_data_size = body.Length();

    bool packed_nothing = false;
    it->running_id = static_cast<intptr_t>(
        longlink_->Send(body, extension, it->task, &packed_nothing, !hold_wake_));
    // Send was told not to wake the link, so a wake is owed; __ReleaseWake makes it.
    if (hold_wake_ && it->running_id != 0) wake_held_ = true;
    if (packed_nothing) {
      qwarn(kLonglinkTaskManagerTag)
          .TSF("task packed into nothing cgi:%_, cmdid:%_, taskid:%_", it->task.cgi, it->task.cmdid,
               it->task.taskid);
      __SingleRespHandle(it, kEctEnDecode, kEctLocalPackedNothing, kTaskFailHandleTaskEnd,
                         longlink_->Profile());
      it = next;
      continue;
    }
    // The link did not take the task. With running_id at 0 it stays waiting and the next pass
    // tries again, at no cost in retries.
    if (it->running_id == 0) {
      qwarn(kLonglinkTaskManagerTag)
          .TSF("task add into longlink readwrite fail cgi:%_, cmdid:%_, taskid:%_", it->task.cgi,
               it->task.cmdid, it->task.taskid);
      it = next;
      continue;
    }

    qinfo(kLonglinkTaskManagerTag)
        .TSF(
            "task add into longlink readwrite suc cgi:%_, cmdid:%_, taskid:%_, size:%_, "
            "timeout(firstpkg:%_, rw:%_, task:%_), retry:%_",
            it->task.cgi, it->task.cmdid, it->task.taskid, transfer.send_data_size,
            transfer.first_pkg_timeout / 1000, transfer.read_write_timeout / 1000,
            it->task_timeout / 1000, it->remain_retry_count);

    // No answer is waited for: the task ends with success once the link has accepted it, not once
    // its bytes are out.
    if (it->task.send_only) {
      __SingleRespHandle(it, kEctOK, 0, kTaskFailHandleNoError, longlink_->Profile());
    }
    ++sent_count;
    it = next;
  }
}

bool LongLinkTaskManager::__OnQueue() const {
  return MessageQueue::CurrentThreadMessageQueue() == asyncreg_.Get().queue;
}

void LongLinkTaskManager::__OnSend(uint32_t taskid) {
  if (taskid == 0) return;
  if (!__OnQueue()) {
    std::lock_guard<std::mutex> lock(sent_mutex_);
    // Off the queue the list must not be touched, so the report is stored with the time of the
    // send itself, and taking it in later does not shift the time-outs. No post is made for it:
    // the passes, the hand-over and the failure paths call __TakeSendReports first.
    sent_reports_.emplace_back(taskid, env_.clock());
    return;
  }
  __TakeSendReports();
  __MarkSent(taskid, env_.clock());
}

void LongLinkTaskManager::__TakeSendReports() {
  {
    std::lock_guard<std::mutex> lock(sent_mutex_);
    if (sent_reports_.empty()) return;
    // The swap keeps the lock short, as the marking, which searches the list, runs without it.
    // sent_taken_ has to be empty when it goes in, hence the clear at the end.
    sent_taken_.swap(sent_reports_);
  }
  for (const auto& [taskid, now] : sent_taken_) __MarkSent(taskid, now);
  sent_taken_.clear();
}

void LongLinkTaskManager::__MarkSent(uint32_t taskid, uint64_t now) {
  QSCOPE_TRACE(kLevelVerbose, kLonglinkTaskManagerTag, "__OnSend");
  TaskIterator it = __Locate(taskid);
  if (it == lst_cmd_.end()) return;

  if (it->transfer_profile.first_start_send_time == 0) {
    it->transfer_profile.first_start_send_time = now;
  }
  // This starts the clocks read by LongLinkTransferTimeout.
  it->transfer_profile.start_send_time = now;
  qdebug(kLonglinkTaskManagerTag).TSF("taskid:%_, starttime:%_", taskid, now / 1000);
}

void LongLinkTaskManager::__OnRecv(uint32_t taskid, size_t cachedsize, size_t totalsize) {
  if (!__OnQueue()) {
    auto received = std::make_unique<Received>(kEctOK, 0, 0, taskid);
    // With response false, __RunReceived sends the record back to __OnRecv. Sharing inbox_ with
    // the answers keeps both in the order in which the link reported them.
    received->response = false;
    received->cachedsize = cachedsize;
    received->totalsize = totalsize;
    inbox_.push_back(std::move(received));
    return;
  }
  TaskIterator it = taskid == 0 ? lst_cmd_.end() : __Locate(taskid);
  if (it == lst_cmd_.end()) {
    qwarn(kLonglinkTaskManagerTag)
        .TSF("not found taskid:%_ cachedsize:%_, _totalsize:%_", taskid, cachedsize, totalsize);
    return;
  }
  it->transfer_profile.received_size = cachedsize;
  it->transfer_profile.receive_data_size = totalsize;
  it->transfer_profile.last_receive_pkg_time = env_.clock();
  qdebug(kLonglinkTaskManagerTag)
      .TSF("taskid:%_, cachedsize:%_, _totalsize:%_", taskid, cachedsize, totalsize);
}

// On the queue, a link error fails the batch, a push goes to OnPush, and an answer to a running
// task is decoded, with the result of Buf2Resp choosing what becomes of the task and of the
// others.
void LongLinkTaskManager::__OnResponse(ErrCmdType error_type, int error_code, uint32_t cmdid,
                                       uint32_t taskid, AutoBuffer& body, AutoBuffer& extension,
                                       const ConnectProfile& connect_profile) {
  if (!__OnQueue()) {
    // One record per answer. The link drops an answer's buffers once it was
    // handed on: they are taken, not copied. The profile is copied only when
    // it changed since the last answer.
    if (!inbox_profile_ || *inbox_profile_ != connect_profile) {
      inbox_profile_ = std::make_shared<const ConnectProfile>(connect_profile);
    }
    auto answer = std::make_unique<Received>(error_type, error_code, cmdid, taskid);
    answer->body.Attach(body);
    answer->extension.Attach(extension);
    answer->body.Seek(0, AutoBuffer::ESeekStart);
    answer->extension.Seek(0, AutoBuffer::ESeekStart);
    answer->connect_profile = inbox_profile_;
    inbox_.push_back(std::move(answer));
    return;
  }

  if (error_type != kEctOK) {
    qwarn(kLonglinkTaskManagerTag)
        .TSF("task error, taskid:%_, cmdid:%_, error_type:%_, error_code:%_", taskid, cmdid,
             error_type, error_code);
    __BatchErrorRespHandle(error_type, error_code, kTaskFailHandleDefault, 0, connect_profile);
    return;
  }

  if (longlink_is_push(cmdid, taskid, body, extension)) {
    qinfo(kLonglinkTaskManagerTag)
        .TSF("task push seq:%_, cmdid:%_, len:(%_, %_)", taskid, cmdid, body.Length(),
             extension.Length());
    OnPush(connect_profile.start_tick, cmdid, taskid, body, extension);
    return;
  }

  // Not a push, yet no task: nothing to match it to.
  if (taskid == 0) return;

  // Only an attempt on the wire can be answered; a waiting task sent nothing.
  TaskIterator it = __Locate(taskid);
  if (it == lst_cmd_.end() || it->running_id == 0) {
    qwarn(kLonglinkTaskManagerTag)
        .TSF("task no found task:%0, cmdid:%1, ect:%2, errcode:%3", taskid, cmdid, 0, error_code);
    return;
  }

  uint64_t now = env_.clock();
  it->transfer_profile.received_size = body.Length();
  it->transfer_profile.receive_data_size = body.Length();
  it->transfer_profile.last_receive_pkg_time = now;

  int err_code = 0;
  int handle_type =
      Buf2Resp(it->task.taskid, it->task.user_context, body, extension, err_code, kChannelLong);

  switch (handle_type) {
    case kTaskFailHandleNoError: {
      // Recorded before __SingleRespHandle, which takes the task out of the list and destroys its
      // profile. The size counts both directions: 200 bytes sent and 800 received give 1000.
      dynamic_timeout_.RecordTaskResult(
          it->task.cgi, static_cast<uint32_t>(it->transfer_profile.send_data_size + body.Length()),
          LongLinkElapsed(now, it->transfer_profile.start_send_time));
      __SingleRespHandle(it, kEctOK, err_code, handle_type, connect_profile);
      __NotifyNetworkError(__LINE__, kEctOK, err_code, connect_profile);
      break;
    }
    case kTaskFailHandleTaskEnd: {
      qwarn(kLonglinkTaskManagerTag)
          .TSF("task decode error taskid:%_, cmdid:%_, handle_type:%_", taskid, cmdid, handle_type);
      __SingleRespHandle(it, kEctEnDecode, err_code, handle_type, connect_profile);
      break;
    }
    case kTaskFailHandleSessionTimeout:
    case kTaskFailHandleRetryAllTasks: {
      // The task itself is left running here. The listener gets the four values that RetryTasks
      // takes to fail the batch.
      QASSERT(fun_notify_retry_all_tasks);
      if (handle_type == kTaskFailHandleSessionTimeout) {
        qwarn(kLonglinkTaskManagerTag)
            .TSF("task decode error session timeout taskid:%_, cmdid:%_, cgi:%_", taskid, cmdid,
                 it->task.cgi);
      } else {
        qwarn(kLonglinkTaskManagerTag)
            .TSF("task decode error retry all task taskid:%_, cmdid:%_, cgi:%_", taskid, cmdid,
                 it->task.cgi);
      }
      if (fun_notify_retry_all_tasks) {
        fun_notify_retry_all_tasks(kEctEnDecode, err_code, handle_type, taskid);
      }
      break;
    }
    case kTaskFailHandleDefault: {
      qerror(kLonglinkTaskManagerTag)
          .TSF("task decode error taskid:%_, handle_type:%_, err_code:%_, body dump:%_", taskid,
               handle_type, err_code, qlogger_dump(body.Ptr(), body.Length()));
      __BatchErrorRespHandle(kEctEnDecode, err_code, handle_type, taskid, connect_profile);
      __NotifyNetworkError(__LINE__, kEctEnDecode, err_code, connect_profile);
      break;
    }
    default: {
      QASSERT2(false, "task decode error fail_handle:%d, taskid:%u", handle_type, taskid);
      __BatchErrorRespHandle(kEctEnDecode, err_code, handle_type, taskid, connect_profile);
      __NotifyNetworkError(__LINE__, kEctEnDecode, err_code, connect_profile);
      break;
    }
  }
}

// Moves the gathered records into one post, so a burst of answers costs a single one. inbox_ has
// no lock, so the link must fill it and hand it over from one thread. The clear after the move is
// needed because a moved-from container need not be empty.
void LongLinkTaskManager::__HandOver() {
  if (inbox_.empty()) return;
  auto calls = std::make_shared<Inbox>(std::move(inbox_));
  inbox_.clear();
  MessageQueue::AsyncInvoke(
      [this, calls] {
        // A cancel of the handler's posts made by one of these calls drops the
        // rest, as it would drop them had each come in a post of its own.
        __TakeSendReports();
        const uint64_t cancels = cancels_;
        {
          // The pass ends before the tasks its answers started are written
          // out (they are posts behind this one), and also when a call
          // cancelled the rest.
          struct AnswerPass {
            AnswerPass() { OnAnswerPassBegin(); }
            ~AnswerPass() { OnAnswerPassEnd(); }
          } pass;
          for (std::unique_ptr<Received>& call : *calls) {
            if (cancels_ != cancels) return;
            __RunReceived(*call);
          }
        }
        // A lone answer starts at most one follower: nothing to gather.
        if (calls->size() > 1) __HoldWake();
      },
      asyncreg_.Get());
}

void LongLinkTaskManager::__RunReceived(Received& received) {
  if (!received.response) {
    __OnRecv(received.taskid, received.cachedsize, received.totalsize);
    return;
  }
  __OnResponse(received.error_type, received.error_code, received.cmdid, received.taskid,
               received.body, received.extension, *received.connect_profile);
}

// Besides dropping the posts, this brings the state that depends on them into line: a raised
// cancels_ stops a hand-over that is under way, and pass_due_ at 0 lets __ScheduleRunLoop post
// again instead of counting on the dropped pass.
void LongLinkTaskManager::__CancelPosts() {
  MessageQueue::CancelMessage(asyncreg_.Get());
  ++cancels_;
  pass_due_ = 0;
  // The post that was to wake the link went with the others.
  if (hold_wake_) __ReleaseWake();
  // The send reports not yet taken go with the posts, as they would have had
  // each come in a post of its own.
  std::lock_guard<std::mutex> lock(sent_mutex_);
  sent_reports_.clear();
}

// While the wake is held, sends go to the link without waking it. The releasing post lies behind
// those already queued, so the tasks they start share one wake. If the post is refused, hold_wake_
// stays false and sends wake the link themselves.
void LongLinkTaskManager::__HoldWake() {
  if (hold_wake_) return;
  hold_wake_ = MessageQueue::AsyncInvoke([this] { __ReleaseWake(); }, asyncreg_.Get()) !=
               MessageQueue::NullPost;
}

void LongLinkTaskManager::__ReleaseWake() {
  hold_wake_ = false;
  if (!wake_held_) return;
  wake_held_ = false;
  longlink_->Wake();
}

// Runs the pass where it is called, unlike __OnIdentified, so the status signal has to be raised
// on the manager's queue.
void LongLinkTaskManager::__SignalConnection(LongLink::TLongLinkStatus status) {
  if (status == LongLink::kConnected) __RunLoop();
}

void LongLinkTaskManager::__OnIdentified() {
  if (!__OnQueue()) {
    MessageQueue::AsyncInvoke([this] { __OnIdentified(); }, asyncreg_.Get());
    return;
  }
  __RunLoop();
}

// Ends one task or sends it back to wait, and returns true when it ended; the iterator must not be
// used after that. Success, kTaskFailHandleTaskEnd, kTaskFailHandleTaskTimeout or having no
// retries left ends it. With one retry left, a failure under kTaskFailHandleDefault brings the
// count to 0 and the task waits; the next such failure ends it.
bool LongLinkTaskManager::__SingleRespHandle(TaskIterator it, ErrCmdType err_type, int err_code,
                                             int fail_handle,
                                             const ConnectProfile& connect_profile) {
  QSCOPE_TRACE(kLevelVerbose, kLonglinkTaskManagerTag, "__SingleRespHandle");
  QASSERT(kEctServer != err_type);
  QASSERT(it != lst_cmd_.end());
  if (it == lst_cmd_.end()) return false;

  if (err_type == kEctOK) {
    retry_interval_ = 0;
    continuous_fail_count_ = 0;
  } else {
    ++continuous_fail_count_;
  }

  if ((kEctOK == err_type) != (kTaskFailHandleNoError == fail_handle)) {
    QASSERT2((kEctOK == err_type) == (kTaskFailHandleNoError == fail_handle), "type:%d, handle:%d",
             err_type, fail_handle);
  }

  uint64_t now = env_.clock();
  const TransferProfile& transfer = it->transfer_profile;
  bool ended = err_type == kEctOK || fail_handle == kTaskFailHandleTaskEnd ||
               fail_handle == kTaskFailHandleTaskTimeout || it->remain_retry_count <= 0;

  const int record_level = ended && err_type == kEctOK ? kLevelInfo : kLevelWarn;
  // Formatting the record costs more than the rest of a task's end: skip it
  // when its level is off.
  if (qlogger_IsLevelEnabled(record_level)) {
    QLogger record(record_level, kLonglinkTaskManagerTag, __FILE__, __PRETTY_FUNCTION__, __LINE__);
    std::string received = std::to_string(transfer.received_size);
    if (transfer.received_size != transfer.receive_data_size) {
      received += '/';
      received += std::to_string(transfer.receive_data_size);
    }
    record
        .TSF(ended ? "task end callback  long cmdid:%_, err(%_, %_, %_), "
                   : "task end retry  long cmdid:%_, err(%_, %_, %_), ",
             it->task.cmdid, err_type, err_code, fail_handle)
        .TSF("svr(%_:%_, %_, %_), ", connect_profile.ip, connect_profile.port,
             IPSourceTypeString(connect_profile.ip_source), connect_profile.host)
        .TSF("cli(%_, %_, n:%_, sig:%_), ", "", connect_profile.local_ip, connect_profile.net_label,
             connect_profile.disconnect_signal)
        .TSF("cost(s:%_, r:%_, c:%_, rw:%_), all:%_, retry:%_, ", transfer.send_data_size, received,
             connect_profile.connect_rtt,
             transfer.start_send_time == 0 ? 0 : LongLinkElapsed(now, transfer.start_send_time),
             LongLinkElapsed(now, it->start_task_time), it->remain_retry_count)
        .TSF("cgi:%_, taskid:%_, tid:%_", it->task.cgi, it->task.taskid, connect_profile.thread_id);
  }

  // An ended task's profile is read only by its report: with nobody to
  // receive it, it is not filled in (copies of the connection profile, an
  // attempt kept in the history, on every round trip).
  const bool connect_profile_set = !ended || !TaskProfileReportIgnored();
  if (connect_profile_set) it->transfer_profile.connect_profile = connect_profile;

  if (!ended) {
    --it->remain_retry_count;
    // The failed attempt goes into the history before Reset wipes it, and running_id at 0 is what
    // makes __RunOnStartTask pick the task up again.
    it->history_transfer_profiles.push_back(it->transfer_profile);
    it->transfer_profile.Reset();
    it->running_id = 0;
    return false;
  }

  // Out of the list before the end report: whatever the receiver starts or
  // stops meanwhile cannot reach this profile.
  std::list<TaskProfile> ended_profile;
  ended_profile.splice(ended_profile.begin(), lst_cmd_, it);
  __CountTasks();
  TaskProfile& profile = ended_profile.front();

  int cgi_retcode = 0;
  if (fun_task_end_) {
    cgi_retcode =
        fun_task_end_(err_type, err_code, fail_handle, profile.task,
                      static_cast<unsigned int>(LongLinkElapsed(now, profile.start_task_time)));
  }
  if (TaskProfileReportIgnored()) return true;
  // The end call may have set a receiver meanwhile.
  if (!connect_profile_set) profile.transfer_profile.connect_profile = connect_profile;
  int errcode = err_code;
  // When the exchange succeeded but the end call returned nonzero, the report carries kEctServer
  // as its error code, while err_type stays kEctOK.
  if (!profile.task.send_only && err_type == kEctOK && profile.running_id != 0) {
    errcode = cgi_retcode == 0 ? 0 : kEctServer;
  }
  profile.end_task_time = now;
  profile.err_type = err_type;
  profile.err_code = errcode;
  profile.history_transfer_profiles.push_back(profile.transfer_profile);
  ReportTaskProfile(profile);
  return true;
}

// Passes one failure to the running tasks, or to waiting ones too with only_running false, then
// settles when retries may go and whether the connection is dropped. A session time-out or a retry
// of all tasks drops it and lets retries go without delay; other errors that are not local hold
// them back for kBatchErrorRetryIntervalMs.
void LongLinkTaskManager::__BatchErrorRespHandle(ErrCmdType err_type, int err_code, int fail_handle,
                                                 uint32_t src_taskid,
                                                 const ConnectProfile& connect_profile,
                                                 bool only_running) {
  QASSERT(kEctOK != err_type);
  QASSERT(kTaskFailHandleTaskTimeout != fail_handle);

  for (TaskIterator it = lst_cmd_.begin(); it != lst_cmd_.end();) {
    TaskIterator next = std::next(it);
    if (only_running && it->running_id == 0) {
      it = next;
      continue;
    }
    // With src_taskid 7 and err_code 42, task 7 gets 42 and the others get 0; a src_taskid of 0
    // gives the code to all of them.
    int code = (src_taskid == 0 || src_taskid == it->task.taskid) ? err_code : 0;
    __SingleRespHandle(it, err_type, code, fail_handle, connect_profile);
    it = next;
  }

  lastbatcherrortime_ = env_.clock();
  if (err_type != kEctLocal && !lst_cmd_.empty()) retry_interval_ = kBatchErrorRetryIntervalMs;

  if (fail_handle == kTaskFailHandleSessionTimeout || fail_handle == kTaskFailHandleRetryAllTasks) {
    longlink_->Disconnect(LongLink::kDisconnectDecodeError);
    __CancelPending();
    // Overrides the interval set just above, so the next pass may send the tasks again at once.
    retry_interval_ = 0;
  }
  if (fail_handle == kTaskFailHandleDefault) {
    // A connection that already ended needs no drop; a time-out drops it below
    // with its own reason.
    if (err_type != kEctDns && err_type != kEctSocket && err_type != kEctTransfer) {
      longlink_->Disconnect(LongLink::kDisconnectDecodeError);
    }
    __CancelPending();
  }
  if (err_type == kEctTransfer) {
    longlink_->Disconnect(LongLink::kDisconnectTaskTimeout);
    __CancelPending();
  }
}

LongLinkTaskManager::TaskIterator LongLinkTaskManager::__Locate(uint32_t taskid) {
  for (TaskIterator it = lst_cmd_.begin(); it != lst_cmd_.end(); ++it) {
    if (it->task.taskid == taskid) return it;
  }
  return lst_cmd_.end();
}

}  // namespace core::stn
