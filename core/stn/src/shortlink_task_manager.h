// The tasks the network core sends over short links: one list in priority
// order, one short link per attempt, the time-outs of every attempt, the
// answer turned into a task result through Buf2Resp, retry or end, and the
// end of every task reported through fun_callback_. Everything but the task
// count lives on the network core's queue thread.
#ifndef CORE_STN_SRC_SHORTLINK_TASK_MANAGER_H_
#define CORE_STN_SRC_SHORTLINK_TASK_MANAGER_H_

#include <atomic>
#include <boost/function.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "core/comm/autobuffer.h"
#include "core/comm/messagequeue/handler_registrar.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/stn/src/connect_profile.h"
#include "core/stn/src/task_profile.h"
#include "core/stn/stn.h"

namespace core::stn {

class DynamicTimeout;
class NetSource;
class ShortLinkInterface;

class ShortLinkTaskManager {
 public:
  using Clock = std::function<uint64_t()>;

  // Links alive at once (running or still being destroyed); further due
  // attempts wait for a later pass.
  static constexpr size_t kMaxLiveLinks = 8;
  // Period of the loop while tasks remain.
  static constexpr int64_t kLoopIntervalMs = 1000;
  static constexpr uint64_t kRetryIntervalMs = 1000;

  // |clock| defaults to GetTickCountMs; tests give a virtual one.
  ShortLinkTaskManager(NetSource& netsource, DynamicTimeout& dynamictimeout,
                       MessageQueue::MessageQueue_t messagequeueid, Clock clock = nullptr);
  virtual ~ShortLinkTaskManager();

  ShortLinkTaskManager(const ShortLinkTaskManager&) = delete;
  ShortLinkTaskManager& operator=(const ShortLinkTaskManager&) = delete;

  bool StartTask(const Task& task);
  bool StopTask(uint32_t taskid);
  bool HasTask(uint32_t taskid) const;
  // A task with id 0 when no task has |taskid|.
  Task GetTask(uint32_t taskid) const;
  void ClearTasks();
  void RedoTasks();
  void RetryTasks(ErrCmdType err_type, int err_code, int fail_handle, uint32_t src_taskid);

  // Any thread.
  size_t GetTasksSize() const { return tasks_size_.load(); }
  int GetTasksContinuousFailCount() const { return tasks_continuous_fail_count_; }

  // Links made by this manager that are not destroyed yet; any thread.
  size_t LiveLinks() const { return live_links_->load(); }

  boost::function<int(ErrCmdType err_type, int err_code, int fail_handle, const Task& task,
                      unsigned int taskcosttime)>
      fun_callback_;
  boost::function<void(int line, ErrCmdType err_type, int err_code, const std::string& ip,
                       const std::string& host, uint16_t port)>
      fun_notify_network_err_;
  boost::function<bool(const Task& task, const void* buffer, int len)> fun_anti_avalanche_check_;
  boost::function<void(int status_code)> fun_shortlink_response_;
  boost::function<void(ErrCmdType err_type, int err_code, int fail_handle, uint32_t src_taskid)>
      fun_notify_retry_all_tasks;

 private:
  using TaskList = std::list<TaskProfile>;

  void __RunLoop();
  void __RunOnTimeout();
  void __RunOnStartTask();

  void __OnSend(ShortLinkInterface* worker, uint64_t attempt);
  void __OnRecv(ShortLinkInterface* worker, uint64_t attempt, unsigned int cached_size,
                unsigned int total_size);
  void __OnResponse(ShortLinkInterface* worker, uint64_t attempt, ErrCmdType err_type, int status,
                    AutoBuffer& body, AutoBuffer& extension, bool connected,
                    ConnectProfile& conn_profile);

  bool __SingleRespHandle(TaskList::iterator it, ErrCmdType err_type, int err_code, int fail_handle,
                          size_t resp_length, const ConnectProfile& conn_profile);
  void __BatchErrorRespHandle(ErrCmdType err_type, int err_code, int fail_handle,
                              uint32_t src_taskid, bool callback_runing_task_only = true);
  // The running task of |worker|'s attempt, or end().
  TaskList::iterator __LocateBySeq(ShortLinkInterface* worker, uint64_t attempt);
  void __DeleteShortLink(intptr_t& running_id);
  void __BindCallbacks(ShortLinkInterface* worker, uint64_t attempt);
  void __UpdateSize() { tasks_size_.store(lst_cmd_.size()); }

  MessageQueue::HandlerRegistrar asyncreg_;
  NetSource& net_source_;
  TaskList lst_cmd_;
  bool default_use_proxy_ = true;
  int tasks_continuous_fail_count_ = 0;
  DynamicTimeout& dynamic_timeout_;
  Clock clock_;

  // Each attempt has a serial of its own: a freed link's address can come
  // back for a new link, and its late callbacks must not reach the new one.
  uint64_t last_attempt_ = 0;
  std::map<intptr_t, uint64_t> running_attempts_;

  std::atomic<size_t> tasks_size_{0};
  // Shared with the destroyer threads, which may outlive the manager.
  std::shared_ptr<std::atomic<size_t>> live_links_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_SHORTLINK_TASK_MANAGER_H_
