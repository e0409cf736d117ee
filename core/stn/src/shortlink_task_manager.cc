/*
 * Keeps waiting and running short-link tasks in one sorted list and drives each through its
 * attempts until it ends. __RunLoop expires what took too long, starts what may start and posts
 * itself again while tasks remain. Link callbacks come back to the queue thread with an attempt
 * number, so a late call from a replaced link finds no task. Timeouts, errors and finished answers
 * go to __SingleRespHandle, which either ends and erases the task or leaves it in the list for
 * another attempt. Old links go to ShortLinkDestroyer, so the queue thread does not wait for their
 * workers.
 */
#include "core/stn/src/shortlink_task_manager.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/comm/strutil.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/stn/src/dynamic_timeout.h"
#include "core/stn/src/net_channel_factory.h"
#include "core/stn/src/shortlink_destroyer.h"
#include "core/stn/src/shortlink_interface.h"
#include "core/stn/src/shortlink_packer.h"
#include "core/stn/stn_callback.h"

namespace core::stn {
namespace {

constexpr char kShortlinkTaskManagerTag[] = "core::stn";

// Codes this manager produces itself.
constexpr int kShortlinkEctLocalTaskTimeout = -1;
constexpr int kShortlinkEctLocalAntiAvalanche = -4;
constexpr int kShortlinkEctLocalReset = -8;
constexpr int kEctLocalTaskDestroyed = -9;
constexpr int kEctHttpFirstPkgTimeout = -500;
constexpr int kEctHttpPkgPkgTimeout = -501;
constexpr int kEctHttpReadWriteTimeout = -502;
// Matched against the status a link reports with a socket error; __OnResponse then also records a
// failed result for the task's cgi.
constexpr int kEctSocketMakeSocketPrepared = -10087;

// Passed to RecordTaskResult in place of a byte count, with a cost of 0, to mark a failure.
constexpr uint32_t kShortlinkTaskManagerFailedSize = 0xFFFFFFFF;
// Bounds the hex text of one log line: of a 5000-byte body only the first 1024 bytes are dumped.
constexpr size_t kShortlinkTaskManagerMaxDumpBytes = 1024;

// Clamps to 0 when the clock reads earlier than the stored time. With now 100 and since 130 the
// unsigned difference would wrap to a huge value and expire every timeout at once.
uint64_t ShortlinkTaskManagerElapsed(uint64_t now, uint64_t since) {
  return now >= since ? now - since : 0;
}

// Only answers for these two paths are split into a code byte and an encrypted rest; other answers
// reach Buf2Resp as received.
bool IsProtocolPath(const std::string& cgi) { return cgi == "/im" || cgi == "/route"; }

// A running id is the link's address kept as an integer, with 0 for no link. The result may be
// dereferenced only until __DeleteShortLink hands the link over.
ShortLinkInterface* Link(intptr_t running_id) {
  return reinterpret_cast<ShortLinkInterface*>(running_id);
}

std::string DumpTaskBuffer(const AutoBuffer& buffer) {
  return strutil::HexText(buffer.Ptr(),
                          std::min(buffer.Length(), kShortlinkTaskManagerMaxDumpBytes));
}

MessageQueue::Message AsyncMessage(MessageQueue::MessageTitle_t title,
                                   MessageQueue::AsyncInvokeFunction func) {
  return MessageQueue::Message(title, std::make_shared<MessageQueue::AsyncInvokeFunction>(func));
}

}  // namespace

// An empty clock falls back to GetTickCountMs. The live link count sits in a shared_ptr because
// the destroyer's completion callbacks lower it and may run after this manager is gone.
ShortLinkTaskManager::ShortLinkTaskManager(NetSource& netsource, DynamicTimeout& dynamictimeout,
                                           MessageQueue::MessageQueue_t messagequeueid, Clock clock)
    : asyncreg_(MessageQueue::InstallAsyncHandler(messagequeueid)),
      net_source_(netsource),
      dynamic_timeout_(dynamictimeout),
      clock_(clock ? std::move(clock) : Clock(&GetTickCountMs)),
      live_links_(std::make_shared<std::atomic<size_t>>(0)) {
  std::string extra = "handler:(" + std::to_string(asyncreg_.Get().queue) + "," +
                      std::to_string(asyncreg_.Get().seq) + ")";
  ScopeTracer trace(kLevelInfo, kShortlinkTaskManagerTag, "ShortLinkTaskManager", __FILE__,
                    __PRETTY_FUNCTION__, __LINE__, extra.c_str());
  qinfo(kShortlinkTaskManagerTag).TSF("ShortLinkTaskManager messagequeue_id=%_", messagequeueid);
}

ShortLinkTaskManager::~ShortLinkTaskManager() {
  QSCOPE_TRACE(kLevelInfo, kShortlinkTaskManagerTag, "~ShortLinkTaskManager");
  // Comes first, so that no posted callback or loop pass works on the list while it is being
  // emptied.
  asyncreg_.CancelAndWait();
  qinfo(kShortlinkTaskManagerTag).TSF("lst_cmd_ count=%0", lst_cmd_.size());
  // Each task still gets its final callback. This call erases the tasks it visits, so the loop
  // below has work only if tasks were added meanwhile.
  __BatchErrorRespHandle(kEctLocal, kEctLocalTaskDestroyed, kTaskFailHandleTaskEnd, 0, false);
  for (TaskProfile& profile : lst_cmd_) __DeleteShortLink(profile.running_id);
  lst_cmd_.clear();
  __UpdateSize();
}

// Returns true once the task is queued, not once it has succeeded. The pass run here may already
// end the task, for instance when its request cannot be encoded, so the profile reference must not
// be used after __RunLoop.
bool ShortLinkTaskManager::StartTask(const Task& task) {
  QSCOPE_TRACE(kLevelVerbose, kShortlinkTaskManagerTag, "StartTask");
  if (task.send_only) {
    QASSERT_TEXT("false");
    qerror(kShortlinkTaskManagerTag).TSF("taskid:%_, short link should have resp", task.taskid);
    return false;
  }
  qdebug(kShortlinkTaskManagerTag).TSF("taskid:%0", task.taskid);
  lst_cmd_.emplace_back(task);
  TaskProfile& profile = lst_cmd_.back();
  profile.start_task_time = clock_();
  profile.link_type = kChannelShort;
  // Relinks the nodes (stable), so every profile keeps its address.
  lst_cmd_.sort(CompareTaskPriority);
  __UpdateSize();
  __RunLoop();
  return true;
}

// Drops the task without calling fun_callback_ or reporting a profile. Only the first entry with
// this id is removed; false means that none was found.
bool ShortLinkTaskManager::StopTask(uint32_t taskid) {
  QSCOPE_TRACE(kLevelVerbose, kShortlinkTaskManagerTag, "StopTask");
  for (auto it = lst_cmd_.begin(); it != lst_cmd_.end(); ++it) {
    if (it->task.taskid != taskid) continue;
    qinfo(kShortlinkTaskManagerTag).TSF("find the task, taskid:%0", taskid);
    // Must precede the erase, since it writes 0 back through a reference into the list node.
    __DeleteShortLink(it->running_id);
    lst_cmd_.erase(it);
    __UpdateSize();
    return true;
  }
  return false;
}

bool ShortLinkTaskManager::HasTask(uint32_t taskid) const {
  for (const TaskProfile& profile : lst_cmd_) {
    if (profile.task.taskid == taskid) return true;
  }
  return false;
}

// Returns a copy, or a task with id 0 when the id is unknown.
Task ShortLinkTaskManager::GetTask(uint32_t taskid) const {
  for (const TaskProfile& profile : lst_cmd_) {
    if (profile.task.taskid == taskid) return profile.task;
  }
  return Task(0);
}

// Ends waiting and running tasks alike with kShortlinkEctLocalReset, whatever retries they have
// left. The registration stays in place, so the manager can take new tasks afterwards.
void ShortLinkTaskManager::ClearTasks() {
  QSCOPE_TRACE(kLevelVerbose, kShortlinkTaskManagerTag, "ClearTasks");
  qinfo(kShortlinkTaskManagerTag).TSF("cmd size:%0", lst_cmd_.size());
  __BatchErrorRespHandle(kEctLocal, kShortlinkEctLocalReset, kTaskFailHandleTaskEnd, 0, false);
  for (TaskProfile& profile : lst_cmd_) __DeleteShortLink(profile.running_id);
  lst_cmd_.clear();
  __UpdateSize();
}

// Drops the running links and starts over without calling back and without using up a retry or
// adding to the history. start_task_time is kept, so the overall task timeout goes on counting,
// and so does a retry wait that has not run out.
void ShortLinkTaskManager::RedoTasks() {
  QSCOPE_TRACE(kLevelInfo, kShortlinkTaskManagerTag, "RedoTasks");
  for (TaskProfile& profile : lst_cmd_) {
    __DeleteShortLink(profile.running_id);
    profile.transfer_profile.Reset();
    profile.running_id = 0;
  }
  __RunLoop();
}

// Touches only tasks that have a link; waiting ones keep their place. The loop then starts those
// whose retry wait is already over, which after a session timeout is meant to be at once.
void ShortLinkTaskManager::RetryTasks(ErrCmdType err_type, int err_code, int fail_handle,
                                      uint32_t src_taskid) {
  QSCOPE_TRACE(kLevelVerbose, kShortlinkTaskManagerTag, "RetryTasks");
  __BatchErrorRespHandle(err_type, err_code, fail_handle, src_taskid, true);
  __RunLoop();
}

// Expires before it starts, so a task whose time is up does not get a new link in the same pass.
// The second empty check is needed because both steps can erase the last task. With an empty list
// nothing is posted, and the next StartTask sets the loop going again.
void ShortLinkTaskManager::__RunLoop() {
  if (lst_cmd_.empty()) return;
  __RunOnTimeout();
  __RunOnStartTask();
  if (lst_cmd_.empty()) return;
  // One pending loop at most; the sooner one stays.
  MessageQueue::FasterMessage(
      asyncreg_.Get(),
      AsyncMessage(reinterpret_cast<MessageQueue::MessageTitle_t>(this), [this] { __RunLoop(); }),
      MessageQueue::MessageTiming(kLoopIntervalMs));
}

// Checks the whole-task timeout first, then the limits of the running attempt. At most one error
// is raised per task and pass; reaching a limit exactly already counts.
void ShortLinkTaskManager::__RunOnTimeout() {
  qverbose(kShortlinkTaskManagerTag).TSF("lst_cmd_ size=%0", lst_cmd_.size());
  const uint64_t now = clock_();

  auto first = lst_cmd_.begin();
  while (first != lst_cmd_.end()) {
    // Taken before any handling, because __SingleRespHandle may erase the current node; erasing a
    // std::list node leaves iterators to the other nodes valid.
    auto next = std::next(first);
    ErrCmdType err_type = kEctOK;
    int err_code = 0;
    int fail_handle = kTaskFailHandleNoError;
    const TransferProfile& transfer = first->transfer_profile;

    // Applies to waiting tasks too, so one held back by authentication or the link limit still
    // ends. With a timeout of 60000 and a start at 1000 it fires from 61000 on, and its handle
    // type ends the task even when retries are left.
    if (ShortlinkTaskManagerElapsed(now, first->start_task_time) >= first->task_timeout) {
      err_type = kEctLocal;
      err_code = kShortlinkEctLocalTaskTimeout;
      fail_handle = kTaskFailHandleTaskTimeout;
    } else if (first->running_id != 0 && transfer.start_send_time != 0) {
      // These limits need start_send_time, which __OnSend sets once the connection stands, so
      // connecting is bounded here by the task timeout alone. Sent at 1000 with a first-package
      // limit of 12000, a silent link fails at 13000. If data came at 9000, PkgPkgTimeout counts
      // from 9000 instead, while the read-write limit still counts from 1000.
      if (ShortlinkTaskManagerElapsed(now, transfer.start_send_time) >=
          transfer.read_write_timeout) {
        qerror(kShortlinkTaskManagerTag)
            .TSF(
                "task read-write timeout, taskid:%_, wworker:%_, "
                "nStartSendTime:%_, "
                "nReadWriteTimeOut:%_",
                first->task.taskid, reinterpret_cast<void*>(first->running_id),
                transfer.start_send_time / 1000, transfer.read_write_timeout / 1000);
        err_type = kEctHttp;
        err_code = kEctHttpReadWriteTimeout;
        // The default handle type allows another attempt while retries remain, unlike the task
        // timeout above.
        fail_handle = kTaskFailHandleDefault;
      } else if (transfer.last_receive_pkg_time == 0 &&
                 ShortlinkTaskManagerElapsed(now, transfer.start_send_time) >=
                     transfer.first_pkg_timeout) {
        qerror(kShortlinkTaskManagerTag)
            .TSF(
                "task first-pkg timeout taskid:%_, wworker:%_, nStartSendTime:%_, "
                "nfirstpkgtimeout:%_",
                first->task.taskid, reinterpret_cast<void*>(first->running_id),
                transfer.start_send_time / 1000, transfer.first_pkg_timeout / 1000);
        err_type = kEctHttp;
        err_code = kEctHttpFirstPkgTimeout;
        fail_handle = kTaskFailHandleDefault;
      } else if (transfer.last_receive_pkg_time != 0 &&
                 ShortlinkTaskManagerElapsed(now, transfer.last_receive_pkg_time) >=
                     PkgPkgTimeout()) {
        qerror(kShortlinkTaskManagerTag)
            .TSF(
                "task pkg-pkg timeout, taskid:%_, wworker:%_, nLastRecvTime:%_, "
                "pkg-pkg timeout:%_",
                first->task.taskid, reinterpret_cast<void*>(first->running_id),
                transfer.last_receive_pkg_time / 1000, PkgPkgTimeout() / 1000);
        err_type = kEctHttp;
        err_code = kEctHttpPkgPkgTimeout;
        fail_handle = kTaskFailHandleDefault;
      }
    }

    if (err_type != kEctOK) {
      ConnectProfile profile;
      // Copied from the link before __SingleRespHandle hands it to the destroyer; the notification
      // further down needs it as well. A waiting task has no link and reports an empty profile.
      if (first->running_id != 0) profile = Link(first->running_id)->Profile();
      // Must run before __SingleRespHandle, which may erase the entry that holds the cgi.
      dynamic_timeout_.RecordTaskResult(first->task.cgi, kShortlinkTaskManagerFailedSize, 0);
      __SingleRespHandle(first, err_type, err_code, fail_handle, 0, profile);
      if (fun_notify_network_err_.empty()) {
        QASSERT_TEXT("fun_notify_network_err_");
      } else {
        fun_notify_network_err_(__LINE__, err_type, err_code, profile.ip, profile.host,
                                profile.port);
      }
    }
    first = next;
  }
}

// Walks the list in priority order and gives a link to each waiting task that passes the gates in
// turn: retry wait, authentication, link limit, encoding and avalanche check. A task stopped at
// one of the first three stays queued for a later pass; one that fails encoding or the avalanche
// check is ended.
void ShortLinkTaskManager::__RunOnStartTask() {
  const uint64_t now = clock_();
  int sent_count = 0;
  // IsAuthed is asked at most once per pass, and only if a task needs it, so all tasks of one pass
  // see the same answer.
  bool auth_asked = false;
  bool authed = false;

  auto first = lst_cmd_.begin();
  while (first != lst_cmd_.end()) {
    auto next = std::next(first);

    if (first->running_id != 0) {
      // Feeds __FirstPkgTimeout with the number of links ahead of a task: after one running task
      // and one started in this pass, the next start is given 2.
      ++sent_count;
      first = next;
      continue;
    }

    // With an interval of 1000 and a failure at 5000 the task is held back until 6000. Tasks
    // behind it may start in the meantime.
    if (ShortlinkTaskManagerElapsed(now, first->retry_start_time) < first->retry_time_interval) {
      qdebug(kShortlinkTaskManagerTag)
          .TSF("retry interval, taskid:%0, task retry late task, wait:%1", first->task.taskid,
               ShortlinkTaskManagerElapsed(now, first->transfer_profile.loop_start_task_time) /
                   1000);
      first = next;
      continue;
    }

    if (first->task.need_authed) {
      if (!auth_asked) {
        authed = IsAuthed();
        auth_asked = true;
      }
      if (!authed) {
        // Logs only when the clock leaves remainder 1 on division by 3, for example at 1000 but
        // not at 1001 or 1002.
        if (now % 3 == 1) {
          qinfo(kShortlinkTaskManagerTag).TSF("makeSureAuth retsult=%0", authed);
        }
        first = next;
        continue;
      }
    }

    // Every live link holds a thread; further attempts wait for a later pass.
    if (live_links_->load() >= kMaxLiveLinks) {
      qdebug(kShortlinkTaskManagerTag)
          .TSF("live short links:%_, taskid:%_ waits", live_links_->load(), first->task.taskid);
      // Ends the pass, because the limit would stop each later task as well. A link counts until
      // the destroyer is done with it, so a replaced attempt keeps its place while its worker
      // winds down.
      break;
    }

    AutoBuffer bufreq(128);
    AutoBuffer buffer_extension(128);
    int error_code = 0;
    // The request is encoded anew for every attempt. A failure ends the task with the encoder's
    // code, whatever retries are left.
    if (!Req2Buf(first->task.taskid, first->task.user_context, bufreq, buffer_extension, error_code,
                 kChannelShort)) {
      __SingleRespHandle(first, kEctEnDecode, error_code, kTaskFailHandleTaskEnd, 0,
                         ConnectProfile());
      first = next;
      continue;
    }

    // Runs after the encoding because the check is given the request bytes. Without a check
    // installed the task goes ahead; a refusal ends it without a retry.
    if (fun_anti_avalanche_check_.empty()) {
      QASSERT_TEXT("fun_anti_avalanche_check_");
    } else if (!fun_anti_avalanche_check_(first->task, bufreq.Ptr(),
                                          static_cast<int>(bufreq.Length()))) {
      __SingleRespHandle(first, kEctLocal, kShortlinkEctLocalAntiAvalanche, kTaskFailHandleTaskEnd,
                         0, ConnectProfile());
      first = next;
      continue;
    }

    TransferProfile& transfer = first->transfer_profile;
    transfer.loop_start_task_time = now;
    // Set before the link exists, as __RunOnTimeout reads these values once sending starts. The
    // read-write limit is derived from the first-package limit and so must follow it.
    transfer.first_pkg_timeout = __FirstPkgTimeout(first->task.server_process_cost, bufreq.Length(),
                                                   sent_count, dynamic_timeout_.GetStatus());
    transfer.read_write_timeout = ReadWriteTimeout(transfer.first_pkg_timeout);
    transfer.send_data_size = bufreq.Length();
    // The last retry tries the other proxy choice.
    first->use_proxy = (first->remain_retry_count == 0 && first->task.retry_count >= 1)
                           ? !default_use_proxy_
                           : default_use_proxy_;

    ShortLinkInterface* worker = NetChannelFactory::CreateShortLink(
        asyncreg_.Get().queue, net_source_, first->task, first->use_proxy);
    // Without a link running_id stays 0, so the task remains queued and a later pass tries again;
    // no retry is used up.
    if (worker == nullptr) {
      QASSERT_TEXT("worker && first->running_id");
      qwarn(kShortlinkTaskManagerTag)
          .TSF("task add into shortlink readwrite fail cgi:%_, cmdid:%_, taskid:%_",
               first->task.cgi, first->task.cmdid, first->task.taskid);
      first = next;
      continue;
    }
    // Balanced by the completion callback in __DeleteShortLink, which runs after the link is
    // destroyed.
    live_links_->fetch_add(1);
    // A new link can get the address of a destroyed one, so the address alone does not identify an
    // attempt. The number also serves as the title of the link's posted messages, by which they
    // can be cancelled.
    const uint64_t attempt = ++last_attempt_;
    first->running_id = reinterpret_cast<intptr_t>(worker);
    running_attempts_[first->running_id] = attempt;
    // The id, the attempt number and the callbacks must all be in place before SendRequest, since
    // the link may answer from within it.
    __BindCallbacks(worker, attempt);
    // Handed over as it is, so the link calls it directly, without the detour through the queue
    // that the three bound callbacks take.
    worker->func_network_report = fun_notify_network_err_;

    // A link may answer within SendRequest and end the task: log from copies.
    const std::string cgi = first->task.cgi;
    const uint32_t cmdid = first->task.cmdid;
    const uint32_t taskid = first->task.taskid;
    const size_t size = bufreq.Length();
    const uint64_t first_pkg_timeout = transfer.first_pkg_timeout;
    const uint64_t read_write_timeout = transfer.read_write_timeout;
    const uint64_t task_timeout = first->task_timeout;
    const int32_t remain_retry_count = first->remain_retry_count;
    const bool use_proxy = first->use_proxy;

    // Takes over both buffers and leaves them empty, which is why the request size was read
    // beforehand.
    worker->SendRequest(bufreq, buffer_extension);
    // The worker is logged as a bare address and not dereferenced, as it may already have been
    // handed to the destroyer.
    qinfo(kShortlinkTaskManagerTag)
        .TSF(
            "task add into shortlink readwrite cgi:%_, cmdid:%_, taskid:%_, "
            "work:%_, size:%_, "
            "timeout(firstpkg:%_, rw:%_, task:%_), retry:%_, useProxy:%_",
            cgi, cmdid, taskid, static_cast<void*>(worker), size, first_pkg_timeout / 1000,
            read_write_timeout / 1000, task_timeout / 1000, remain_retry_count, use_proxy);
    ++sent_count;
    first = next;
  }
}

void ShortLinkTaskManager::__BindCallbacks(ShortLinkInterface* worker, uint64_t attempt) {
  // The links call these on their own threads and may outlive this manager:
  // off the queue thread they only post to the registration, which is gone
  // (and drops the post) once the manager is.
  const MessageQueue::MessageHandler_t reg = asyncreg_.Get();

  worker->OnSend = [this, reg, attempt](ShortLinkInterface* link) {
    if (MessageQueue::CurrentThreadMessageQueue() == reg.queue) {
      __OnSend(link, attempt);
      return;
    }
    // The attempt number is the message title, which lets __DeleteShortLink cancel whatever this
    // link has posted.
    MessageQueue::AsyncInvoke([this, link, attempt] { __OnSend(link, attempt); }, attempt, reg);
  };

  worker->OnRecv = [this, reg, attempt](ShortLinkInterface* link, unsigned int cached_size,
                                        unsigned int total_size) {
    if (MessageQueue::CurrentThreadMessageQueue() == reg.queue) {
      __OnRecv(link, attempt, cached_size, total_size);
      return;
    }
    MessageQueue::AsyncInvoke([this, link, attempt, cached_size,
                               total_size] { __OnRecv(link, attempt, cached_size, total_size); },
                              attempt, reg);
  };

  worker->OnResponse = [this, reg, attempt](ShortLinkInterface* link, ErrCmdType err_type,
                                            int status, AutoBuffer& body, AutoBuffer& extension,
                                            bool connected, ConnectProfile& conn_profile) {
    if (MessageQueue::CurrentThreadMessageQueue() == reg.queue) {
      __OnResponse(link, attempt, err_type, status, body, extension, connected, conn_profile);
      return;
    }
    // The posted call runs after this one has returned, so the answer and the profile move into
    // objects that the closure owns. Shared pointers keep the closure copyable.
    auto moved_body = std::make_shared<AutoBuffer>(128);
    auto moved_extension = std::make_shared<AutoBuffer>(128);
    moved_body->Attach(body);
    moved_extension->Attach(extension);
    auto profile = std::make_shared<ConnectProfile>(conn_profile);
    MessageQueue::AsyncInvoke(
        [this, link, attempt, err_type, status, moved_body, moved_extension, connected, profile] {
          __OnResponse(link, attempt, err_type, status, *moved_body, *moved_extension, connected,
                       *profile);
        },
        attempt, reg);
  };
}

// Finds the task only if the address and the attempt number both match. If attempt 5 is gone and
// attempt 6 got the same address, a late call with 5 meets a stored 6 and yields end(). The
// pointer is only compared, never dereferenced, so it may refer to a destroyed link.
ShortLinkTaskManager::TaskList::iterator ShortLinkTaskManager::__LocateBySeq(
    ShortLinkInterface* worker, uint64_t attempt) {
  if (worker == nullptr) return lst_cmd_.end();
  const intptr_t running_id = reinterpret_cast<intptr_t>(worker);
  auto found = running_attempts_.find(running_id);
  if (found == running_attempts_.end() || found->second != attempt) return lst_cmd_.end();
  for (auto it = lst_cmd_.begin(); it != lst_cmd_.end(); ++it) {
    if (it->running_id == running_id) return it;
  }
  return lst_cmd_.end();
}

void ShortLinkTaskManager::__OnSend(ShortLinkInterface* worker, uint64_t attempt) {
  auto it = __LocateBySeq(worker, attempt);
  if (it == lst_cmd_.end()) return;
  const uint64_t now = clock_();
  TransferProfile& transfer = it->transfer_profile;
  // Keeps the first send time, while start_send_time moves with each call.
  if (transfer.first_start_send_time == 0) transfer.first_start_send_time = now;
  // Starts the attempt's clock: from here on __RunOnTimeout applies the read-write and
  // first-package limits.
  transfer.start_send_time = now;
  qdebug(kShortlinkTaskManagerTag)
      .TSF("taskid:%_, worker:%_, nStartSendTime:%_", it->task.taskid, static_cast<void*>(worker),
           transfer.start_send_time / 1000);
}

void ShortLinkTaskManager::__OnRecv(ShortLinkInterface* worker, uint64_t attempt,
                                    unsigned int cached_size, unsigned int total_size) {
  QSCOPE_TRACE(kLevelVerbose, kShortlinkTaskManagerTag, "__OnRecv");
  auto it = __LocateBySeq(worker, attempt);
  if (it == lst_cmd_.end()) {
    qwarn(kShortlinkTaskManagerTag).TSF("not found worker:%_", static_cast<void*>(worker));
    return;
  }
  TransferProfile& transfer = it->transfer_profile;
  // A non-zero value switches __RunOnTimeout from the first-package limit to the gap between
  // packages, and each receive restarts that gap.
  transfer.last_receive_pkg_time = clock_();
  transfer.received_size = cached_size;
  transfer.receive_data_size = total_size;
  qdebug(kShortlinkTaskManagerTag)
      .TSF("worker:%_, last_recvtime:%_, cachedsize:%_, totalsize:%_", static_cast<void*>(worker),
           transfer.last_receive_pkg_time / 1000, cached_size, total_size);
}

// Settles an attempt. A transport error goes straight to __SingleRespHandle; an answer is
// decrypted where its path asks for it and passed to Buf2Resp, whose return value decides whether
// the task succeeds, ends, retries or triggers a retry of other tasks.
void ShortLinkTaskManager::__OnResponse(ShortLinkInterface* worker, uint64_t attempt,
                                        ErrCmdType err_type, int status, AutoBuffer& body,
                                        AutoBuffer& extension, bool connected,
                                        ConnectProfile& conn_profile) {
  qdebug(kShortlinkTaskManagerTag)
      .TSF("worker=%0, _err_type=%1, _status=%2, _body.length=%3, _cancel_retry=%4",
           static_cast<void*>(worker), err_type, status, body.Length(), connected);
  // Called before the lookup, so it also hears of answers whose task is already gone.
  if (!fun_shortlink_response_.empty()) fun_shortlink_response_(status);

  auto it = __LocateBySeq(worker, attempt);
  if (it == lst_cmd_.end()) {
    qerror(kShortlinkTaskManagerTag)
        .TSF("task no found task:%0, status:%1, worker:%2", attempt, status,
             static_cast<void*>(worker));
    return;
  }

  if (err_type != kEctOK) {
    // Of the errors a link reports, only this one is recorded as a failed result here; the
    // timeouts are recorded in __RunOnTimeout.
    if (err_type == kEctSocket && status == kEctSocketMakeSocketPrepared) {
      dynamic_timeout_.RecordTaskResult(it->task.cgi, kShortlinkTaskManagerFailedSize, 0);
    }
    __SingleRespHandle(it, err_type, status, kTaskFailHandleDefault, body.Length(), conn_profile);
    return;
  }

  const uint64_t now = clock_();
  TransferProfile& transfer = it->transfer_profile;
  // Replaces the progress counts from __OnRecv with the length of the body.
  transfer.received_size = body.Length();
  transfer.receive_data_size = body.Length();
  transfer.last_receive_pkg_time = now;
  // An answer with this flag costs a retry before it is decoded. With 2 left, a failed decode
  // finds 1 and may still try again, leaving 0; with 1 left it finds 0 and the task ends.
  if (connected && it->remain_retry_count > 0) --it->remain_retry_count;

  const uint32_t taskid = it->task.taskid;
  const uint32_t cmdid = it->task.cmdid;
  const std::string cgi = it->task.cgi;
  const uint64_t receive_data_size = transfer.receive_data_size;

  // The protocol's own paths carry a business code in byte 0 and an
  // encrypted payload after it.
  AutoBuffer decoded(128);
  const AutoBuffer* answer = &body;
  if (IsProtocolPath(cgi) && body.Length() > 0) {
    // Of a 33-byte body, byte 0 is copied as it is and the other 32 are decrypted. If they give 20
    // bytes of plaintext, Buf2Resp sees 21. A body of one byte is the code alone and skips
    // decryption.
    decoded.Write(body.Ptr(), 1);
    if (body.Length() > 1) {
      size_t plain_length = 0;
      std::unique_ptr<unsigned char[]> plain =
          DecryptPayload(static_cast<const unsigned char*>(body.Ptr()) + 1, body.Length() - 1,
                         plain_length, false, true);
      if (plain == nullptr) {
        // Byte 0 alone would read as the server's verdict (0 is success):
        // an answer that does not decrypt is a failed decode instead.
        qerror(kShortlinkTaskManagerTag)
            .TSF("task decrypt error taskid:%_, cmdid:%_, cgi:%_, length:%_", taskid, cmdid, cgi,
                 body.Length());
        // The default handle type leads to a new attempt while retries remain.
        __SingleRespHandle(it, kEctEnDecode, 0, kTaskFailHandleDefault, receive_data_size,
                           conn_profile);
        if (!fun_notify_network_err_.empty()) {
          fun_notify_network_err_(__LINE__, kEctEnDecode, kTaskFailHandleDefault, conn_profile.ip,
                                  conn_profile.host, conn_profile.port);
        }
        return;
      }
      // A payload that decrypts to nothing is valid and leaves just the code byte.
      if (plain_length > 0) decoded.Write(plain.get(), plain_length);
    }
    // Writing moved the position to the end; reading has to begin at byte 0.
    decoded.Seek(0, AutoBuffer::ESeekStart);
    answer = &decoded;
  }

  int err_code = 0;
  const int handle_type =
      Buf2Resp(taskid, it->task.user_context, *answer, extension, err_code, kChannelShort);

  // Reads the caller's conn_profile and not the list entry, so it still works after
  // __SingleRespHandle has erased the task.
  auto notify = [&](ErrCmdType type, int code) {
    if (fun_notify_network_err_.empty()) {
      QASSERT_TEXT("fun_notify_network_err_");
      return;
    }
    fun_notify_network_err_(__LINE__, type, code, conn_profile.ip, conn_profile.host,
                            conn_profile.port);
  };
  // Does not settle this task itself. The receiver gets the error and this task's id in the
  // argument order of RetryTasks, where the id decides who is given err_code.
  auto retry_all = [&](int fail_handle) {
    if (fun_notify_retry_all_tasks.empty()) {
      QASSERT_TEXT("fun_notify_retry_all_tasks");
      return;
    }
    fun_notify_retry_all_tasks(kEctEnDecode, err_code, fail_handle, taskid);
  };

  switch (handle_type) {
    case kTaskFailHandleNoError:
      // Must come before __SingleRespHandle, which erases the entry that transfer refers to. With
      // 300 bytes sent at 1000 and a 700-byte body at 1250 it records 1000 bytes and a cost of
      // 250.
      dynamic_timeout_.RecordTaskResult(
          cgi, static_cast<uint32_t>(transfer.send_data_size + body.Length()),
          ShortlinkTaskManagerElapsed(now, transfer.start_send_time));
      __SingleRespHandle(it, kEctOK, err_code, handle_type, receive_data_size, conn_profile);
      notify(kEctOK, err_code);
      break;
    case kTaskFailHandleTaskEnd:
      __SingleRespHandle(it, kEctEnDecode, err_code, handle_type, receive_data_size, conn_profile);
      break;
    case kTaskFailHandleSessionTimeout:
      qwarn(kShortlinkTaskManagerTag)
          .TSF("task decode error session timeout taskid:%_, cmdid:%_, cgi:%_", taskid, cmdid, cgi);
      retry_all(handle_type);
      break;
    case kTaskFailHandleRetryAllTasks:
      qwarn(kShortlinkTaskManagerTag)
          .TSF("task decode error retry all task taskid:%_, cmdid:%_, cgi:%_", taskid, cmdid, cgi);
      retry_all(handle_type);
      break;
    case kTaskFailHandleDefault:
      qerror(kShortlinkTaskManagerTag)
          .TSF(
              "task decode error handle_type:%_, err_code:%_, "
              "pWorker:%_, taskid:%_ body dump:%_",
              handle_type, err_code, static_cast<void*>(worker), taskid, DumpTaskBuffer(body));
      __SingleRespHandle(it, kEctEnDecode, err_code, handle_type, receive_data_size, conn_profile);
      // Passes the handle type as the code here, while the task's own callback gets err_code.
      notify(kEctEnDecode, handle_type);
      break;
    default:
      // An unknown handle type is treated like the default one: retried while retries remain, then
      // ended.
      QASSERT_TEXT2("false", "task decode error fail_handle:%d, taskid:%u", handle_type, taskid);
      __SingleRespHandle(it, kEctEnDecode, err_code, handle_type, receive_data_size, conn_profile);
      notify(kEctEnDecode, handle_type);
      break;
  }
}

// Returns true when the task has ended, which leaves the iterator invalid, and false when it stays
// queued for another attempt or the iterator was end(). Callers must fetch the link's profile
// beforehand, because the link is given up on both paths.
bool ShortLinkTaskManager::__SingleRespHandle(TaskList::iterator it, ErrCmdType err_type,
                                              int err_code, int fail_handle, size_t resp_length,
                                              const ConnectProfile& conn_profile) {
  QSCOPE_TRACE(kLevelVerbose, kShortlinkTaskManagerTag, "__SingleRespHandle");
  if (err_type == kEctServer) QASSERT_TEXT("kEctServer != _err_type");
  if (it == lst_cmd_.end()) {
    QASSERT_TEXT("_it != lst_cmd_.end()");
    return false;
  }

  if (err_type == kEctOK) {
    tasks_continuous_fail_count_ = 0;
    // The proxy choice that worked becomes the default for later starts, so a last retry that
    // succeeded with the other choice switches all following tasks over.
    default_use_proxy_ = it->use_proxy;
  } else {
    ++tasks_continuous_fail_count_;
  }

  TransferProfile& transfer = it->transfer_profile;
  // Stored first, since the log lines and the history below read the profile from the entry.
  transfer.connect_profile = conn_profile;
  if ((err_type == kEctOK) != (fail_handle == kTaskFailHandleNoError)) {
    QASSERT_TEXT2("(kEctOK == _err_type) == (kTaskFailHandleNoError == _fail_handle)",
                  "type:%d, handle:%d", static_cast<int>(err_type), fail_handle);
  }

  const uint64_t now = clock_();
  // With no send yet the cost is 0; measured from a start of 0 it would be the whole clock value.
  const uint64_t rw_cost = transfer.start_send_time == 0
                               ? 0
                               : ShortlinkTaskManagerElapsed(now, transfer.start_send_time);
  const uint64_t all_cost = ShortlinkTaskManagerElapsed(now, it->start_task_time);
  const ConnectProfile& profile = transfer.connect_profile;

  // With 2 retries left and default failures, the first leaves 1, the second leaves 0 and the
  // third ends the task, so it gets three attempts. Success, task end and task timeout finish it
  // regardless of the count.
  if (err_type == kEctOK || fail_handle == kTaskFailHandleTaskEnd ||
      fail_handle == kTaskFailHandleTaskTimeout || it->remain_retry_count <= 0) {
    const int level = err_type == kEctOK ? kLevelInfo : kLevelWarn;
    if (qlogger_IsLevelEnabled(level)) {
      QLogger log(level, kShortlinkTaskManagerTag, __FILE__, __PRETTY_FUNCTION__, __LINE__);
      log.TSF("task end callback short cmdid:%_, err(%_, %_, %_), ", it->task.cmdid, err_type,
              err_code, fail_handle);
      log.TSF("svr(%_:%_, %_, %_), ", profile.ip, profile.port,
              IPSourceTypeString(profile.ip_source), profile.host);
      log.TSF("cli(%_, %_, n:%_, sig:%_), ", "", profile.local_ip, profile.net_label,
              profile.disconnect_signal);
      if (resp_length != 0) {
        log.TSF("cost(s:%_, r:%_%_%_, c:%_, rw:%_), all:%_, retry:%_, ", transfer.send_data_size,
                resp_length, "", "", profile.connect_rtt, rw_cost, all_cost,
                it->remain_retry_count);
      } else {
        log.TSF("cost(s:%_, r:%_%_%_, c:%_, rw:%_), all:%_, retry:%_, ", transfer.send_data_size,
                transfer.receive_data_size, "/", transfer.received_size, profile.connect_rtt,
                rw_cost, all_cost, it->remain_retry_count);
      }
      log.TSF("cgi:%_, taskid:%_, worker:%_", it->task.cgi, it->task.taskid,
              reinterpret_cast<void*>(it->running_id));
    }

    int result = 0;
    if (!fun_callback_.empty()) {
      // Runs while the entry and its link still exist; both are given up only after the profile
      // has been reported.
      result = fun_callback_(err_type, err_code, fail_handle, it->task,
                             static_cast<unsigned int>(all_cost));
    }

    it->end_task_time = now;
    it->err_type = err_type;
    // The callback's result counts only for an answered task: non-zero is stored as kEctServer.
    // Failures keep their own code.
    if (it->running_id != 0 && err_type == kEctOK) {
      it->err_code = result != 0 ? kEctServer : 0;
    } else {
      it->err_code = err_code;
    }
    // The last attempt has to join the history before the profile is reported.
    it->history_transfer_profiles.push_back(transfer);
    ReportTaskProfile(*it);

    // Needs the node alive, as it resets running_id in place, so the erase follows it.
    __DeleteShortLink(it->running_id);
    lst_cmd_.erase(it);
    __UpdateSize();
    return true;
  }

  if (qlogger_IsLevelEnabled(kLevelWarn)) {
    QLogger log(kLevelWarn, kShortlinkTaskManagerTag, __FILE__, __PRETTY_FUNCTION__, __LINE__);
    log.TSF("task end retry short cmdid:%_, err(%_, %_, %_), ", it->task.cmdid, err_type, err_code,
            fail_handle);
    log.TSF("svr(%_:%_, %_, %_), ", profile.ip, profile.port, IPSourceTypeString(profile.ip_source),
            profile.host);
    log.TSF("cli(%_, n:%_, sig:%_), ", profile.local_ip, profile.net_label,
            profile.disconnect_signal);
    if (resp_length != 0) {
      log.TSF("cost(s:%_, r:%_%_%_, c:%_, rw:%_), all:%_, retry:%_, ", transfer.send_data_size,
              resp_length, "", "", profile.connect_rtt, rw_cost, all_cost, it->remain_retry_count);
    } else {
      log.TSF("cost(s:%_, r:%_%_%_, c:%_, rw:%_), all:%_, retry:%_, ", transfer.send_data_size,
              transfer.received_size, "/", transfer.receive_data_size, profile.connect_rtt, rw_cost,
              all_cost, it->remain_retry_count);
    }
    log.TSF("cgi:%_, taskid:%_, worker:%_", it->task.cgi, it->task.taskid,
            reinterpret_cast<void*>(it->running_id));
  }

  --it->remain_retry_count;
  __DeleteShortLink(it->running_id);
  // Copied into the history before Reset clears it for the next attempt.
  it->history_transfer_profiles.push_back(transfer);
  transfer.Reset();
  it->running_id = 0;
  // A session time-out retries at once.
  it->retry_start_time = fail_handle == kTaskFailHandleSessionTimeout ? 0 : now;
  // __RunOnStartTask compares this with the time since retry_start_time. A start of 0 makes that
  // time the full clock value, so the wait is over as soon as the clock has passed the interval.
  it->retry_time_interval = kRetryIntervalMs;
  return false;
}

// Applies one error to many tasks. Whether each ends or is queued again is left to
// __SingleRespHandle and depends on fail_handle and the retries left.
void ShortLinkTaskManager::__BatchErrorRespHandle(ErrCmdType err_type, int err_code,
                                                  int fail_handle, uint32_t src_taskid,
                                                  bool callback_runing_task_only) {
  if (err_type == kEctOK) QASSERT_TEXT("kEctOK != _err_type");
  qdebug(kShortlinkTaskManagerTag).TSF("ect=%0, errcode=%1", err_type, err_code);

  auto first = lst_cmd_.begin();
  while (first != lst_cmd_.end()) {
    auto next = std::next(first);
    if (callback_runing_task_only && first->running_id == 0) {
      first = next;
      continue;
    }
    // A session timeout concerns only tasks that need authentication; the others keep running.
    if (fail_handle == kTaskFailHandleSessionTimeout && !first->task.need_authed) {
      first = next;
      continue;
    }
    ConnectProfile profile;
    if (first->running_id != 0) profile = Link(first->running_id)->Profile();
    // Only the task that caused the error gets its code. With source 7 and code -13, task 7 is
    // given -13 and the others 0; with source 0 all of them get -13.
    const int code = (src_taskid == 0 || src_taskid == first->task.taskid) ? err_code : 0;
    __SingleRespHandle(first, err_type, code, fail_handle, 0, profile);
    first = next;
  }
}

// Gives up a link without waiting for its worker and sets the caller's running_id to 0, so a
// second call does nothing. The attempt must be looked up before the id is cleared, because the id
// is the map's key.
void ShortLinkTaskManager::__DeleteShortLink(intptr_t& running_id) {
  if (running_id == 0) return;
  ShortLinkInterface* worker = Link(running_id);
  uint64_t attempt = 0;
  auto found = running_attempts_.find(running_id);
  if (found != running_attempts_.end()) {
    attempt = found->second;
    // From here on __LocateBySeq no longer finds this attempt, so a call that still arrives from
    // the link changes no task.
    running_attempts_.erase(found);
  }
  running_id = 0;

  const MessageQueue::MessageHandler_t reg = asyncreg_.Get();
  // What the link already posted is dropped now; what it posts while it
  // winds down is dropped once it is gone.
  if (attempt != 0) MessageQueue::CancelMessage(reg, attempt);
  // The callback below runs on a destroyer thread, possibly after this manager is gone, so it
  // holds its own reference to the count and does not capture this.
  std::shared_ptr<std::atomic<size_t>> live = live_links_;
  ShortLinkDestroyer::Instance().Destroy(worker, [reg, attempt, live] {
    if (attempt != 0) MessageQueue::CancelMessage(reg, attempt);
    // Lowered only now that the link is destroyed, which frees a place under kMaxLiveLinks for a
    // later pass.
    live->fetch_sub(1);
  });
}

}  // namespace core::stn
