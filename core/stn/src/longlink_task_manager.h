// The queue of tasks that travel over the long link: encoded and sent in
// priority order while the link is connected, answers matched to running tasks
// by task id, time-outs and retries within each task's budget.
#ifndef CORE_STN_SRC_LONGLINK_TASK_MANAGER_H_
#define CORE_STN_SRC_LONGLINK_TASK_MANAGER_H_

#include <atomic>
#include <boost/signals2.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/comm/autobuffer.h"
#include "core/comm/messagequeue/handler_registrar.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/stn/src/connect_profile.h"
#include "core/stn/src/longlink.h"
#include "core/stn/src/longlink_connect_monitor.h"
#include "core/stn/src/task_profile.h"
#include "core/stn/stn.h"

class ActiveLogic;

namespace core::stn {

class DynamicTimeout;
class NetSource;

// Error codes with which the manager ends tasks.
enum {
  // Local errors (error type 9).
  kEctLocalTaskTimeout = -1,
  kEctLocalAntiAvalanche = -4,
  kEctLocalTaskClear = -8,
  kEctLocalReset = -9,
  kEctLocalChannelID = -14,
  // Encode error (error type 7): the packer wrote no packet for the request.
  kEctLocalPackedNothing = -17,
  // Transfer errors (error type 6) of the running attempts.
  kEctLongFirstPkgTimeout = -500,
  kEctLongPkgPkgTimeout = -501,
  kEctLongReadWriteTimeout = -502,
  kEctLongTaskTimeout = -503,
};

// |now| - |since|, or 0 when |since| lies ahead.
uint64_t LongLinkElapsed(uint64_t now, uint64_t since);

// The transfer time-out a running attempt has reached at |now|, or 0. Checked
// in the order first package, package to package, read/write; the last one
// met is the answer. |pkg_pkg_timeout| is the silence allowed between packages.
int LongLinkTransferTimeout(const TaskProfile& profile, uint64_t now, uint64_t pkg_pkg_timeout);

// Whether the whole task has run out of time at |now|.
inline bool LongLinkTaskTimedOut(const TaskProfile& profile, uint64_t now) {
  return LongLinkElapsed(now, profile.start_task_time) >= profile.task_timeout;
}

// Everything runs on the message queue given at construction; the long link's
// receivers arrive on its connection thread and re-post themselves there.
// Every task leaves the manager with one call of fun_task_end_, except those
// withdrawn with StopTask.
class LongLinkTaskManager {
 public:
  // What the manager reads of the world; an empty member takes the process's
  // own source.
  struct Environment {
    std::function<uint64_t()> clock;   // GetTickCountMs
    NetTypeReader net_type = nullptr;  // getNetInfo
    LongLinkConnectMonitor::Environment monitor;
  };

  LongLinkTaskManager(NetSource& netsource, ActiveLogic& activelogic,
                      DynamicTimeout& dynamictimeout, MessageQueue::MessageQueue_t messagequeueid);
  LongLinkTaskManager(NetSource& netsource, ActiveLogic& activelogic,
                      DynamicTimeout& dynamictimeout, MessageQueue::MessageQueue_t messagequeueid,
                      Environment environment);
  virtual ~LongLinkTaskManager();

  LongLinkTaskManager(const LongLinkTaskManager&) = delete;
  LongLinkTaskManager& operator=(const LongLinkTaskManager&) = delete;

  bool StartTask(const Task& task);
  // Withdraws the task without an end report.
  bool StopTask(uint32_t taskid);
  bool HasTask(uint32_t taskid) const;
  // Ends every task with (9, -8) and drops the connection.
  void ClearTasks();
  // Puts every task back to waiting without using a retry.
  void RedoTasks();
  void RetryTasks(ErrCmdType err_type, int err_code, int fail_handle, uint32_t src_taskid);

  // Safe to read from any thread.
  unsigned int GetTaskCount() const { return task_count_; }
  unsigned int ContinuousFailCount() const { return continuous_fail_count_; }
  // Passes made over a non-empty task list so far.
  unsigned int PassCount() const { return pass_count_; }

  LongLink& LongLinkChannel() { return *longlink_; }
  LongLinkConnectMonitor& ConnectMonitor() { return *longlinkconnectmon_; }

  // (error type, error code, fail handle, task, task duration in ms).
  std::function<int(ErrCmdType err_type, int err_code, int fail_handle, const Task& task,
                    unsigned int taskcosttime)>
      fun_task_end_;
  // Asks to retry every task of both links.
  std::function<void(ErrCmdType err_type, int err_code, int fail_handle, uint32_t src_taskid)>
      fun_notify_retry_all_tasks;
  std::function<void(int line, ErrCmdType err_type, int err_code, const std::string& ip,
                     uint16_t port)>
      fun_notify_network_err_;
  // False stops the task.
  std::function<bool(const Task& task, const void* buffer, int len)> fun_anti_avalanche_check_;

 private:
  using TaskIterator = std::list<TaskProfile>::iterator;

  void __RunLoop();
  void __ScheduleRunLoop();
  // Drops the pending pass and the posts of the dropped connection.
  void __CancelPending();
  void __RunOnTimeout();
  void __NotifyNetworkError(int line, ErrCmdType err_type, int err_code,
                            const ConnectProfile& connect_profile);
  void __RunOnStartTask();
  // Encodes the task's request and passes it through the anti-avalanche check;
  // false when the task ended.
  bool __Encode(TaskIterator it, AutoBuffer& body, AutoBuffer& extension);

  void __OnResponse(ErrCmdType error_type, int error_code, uint32_t cmdid, uint32_t taskid,
                    AutoBuffer& body, AutoBuffer& extension, const ConnectProfile& connect_profile);
  // On the link's thread the report is kept, with the time it was made, for
  // the queue to take before it next reads a task's send time: it needs no
  // post of its own, and reaches the queue with the next answer or pass.
  void __OnSend(uint32_t taskid);
  void __MarkSent(uint32_t taskid, uint64_t now);
  // Takes the link's kept send reports, in their order.
  void __TakeSendReports();
  void __OnRecv(uint32_t taskid, size_t cachedsize, size_t totalsize);
  void __SignalConnection(LongLink::TLongLinkStatus status);
  // On the link's thread: one post carries the answers gathered since the last
  // hand-over, in their order.
  void __HandOver();
  // Drops every pending post of the manager's handler.
  void __CancelPosts();
  // The ends of a hand-over's answers start their followers in posts of
  // their own: the packages they queue wake the link once, from a post behind
  // them, so that they go out in one write.
  void __HoldWake();
  void __ReleaseWake();
  // The connection logged in: the tasks that waited for it go out.
  void __OnIdentified();

  // True when the task ended (and was removed).
  bool __SingleRespHandle(TaskIterator it, ErrCmdType err_type, int err_code, int fail_handle,
                          const ConnectProfile& connect_profile);
  void __BatchErrorRespHandle(ErrCmdType err_type, int err_code, int fail_handle,
                              uint32_t src_taskid, const ConnectProfile& connect_profile,
                              bool only_running = true);
  TaskIterator __Locate(uint32_t taskid);
  bool __OnQueue() const;
  void __CountTasks() { task_count_ = static_cast<unsigned int>(lst_cmd_.size()); }

  Environment env_;
  MessageQueue::HandlerRegistrar asyncreg_;
  std::list<TaskProfile> lst_cmd_;
  // One receiver call of the link's read, kept for the hand-over.
  struct Received {
    Received(ErrCmdType type, int code, uint32_t cmd, uint32_t id)
        : error_type(type), error_code(code), cmdid(cmd), taskid(id) {}
    bool response = true;  // else an OnRecv
    ErrCmdType error_type;
    int error_code;
    uint32_t cmdid;
    uint32_t taskid;
    size_t cachedsize = 0;
    size_t totalsize = 0;
    AutoBuffer body;
    AutoBuffer extension;
    std::shared_ptr<const ConnectProfile> connect_profile;
  };
  using Inbox = std::vector<std::unique_ptr<Received>>;
  // The receiver calls of the link's current read, touched on its thread only.
  Inbox inbox_;
  // The link thread's copy of the profile its answers came with, shared by
  // every answer while the profile stays the same.
  std::shared_ptr<const ConnectProfile> inbox_profile_;
  void __RunReceived(Received& received);
  uint64_t cancels_ = 0;  // counts __CancelPosts, on the queue's thread
  // (task id, send time) reported by the link's thread, not yet taken.
  std::mutex sent_mutex_;
  std::vector<std::pair<uint32_t, uint64_t>> sent_reports_;
  std::vector<std::pair<uint32_t, uint64_t>> sent_taken_;  // the queue's, reused
  // Tick (GetTickCountMs, the queue's clock) at which the pending pass is
  // due; 0 when none is pending.
  uint64_t pass_due_ = 0;
  bool hold_wake_ = false;  // a post to wake the link is pending
  bool wake_held_ = false;  // a package was queued without waking the link
  uint64_t lastbatcherrortime_ = 0;
  uint64_t retry_interval_ = 0;
  std::atomic<unsigned int> continuous_fail_count_{0};
  std::atomic<unsigned int> task_count_{0};
  std::atomic<unsigned int> pass_count_{0};
  LongLink* longlink_;
  LongLinkConnectMonitor* longlinkconnectmon_;
  DynamicTimeout& dynamic_timeout_;
  boost::signals2::scoped_connection status_connection_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_LONGLINK_TASK_MANAGER_H_
