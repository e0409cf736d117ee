// Parks tasks that failed with time still left, and starts them afresh once
// the network looks usable again (a redo) or after a minute without any task
// being started. A parked task whose time runs out ends with a time-out.
// Everything runs on the network core's queue thread.
#ifndef CORE_STN_SRC_ZOMBIE_TASK_MANAGER_H_
#define CORE_STN_SRC_ZOMBIE_TASK_MANAGER_H_

#include <cstdint>
#include <functional>
#include <list>

#include "core/comm/messagequeue/handler_registrar.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/stn/stn.h"

namespace core::stn {

struct ZombieTask {
  Task task;  // retry_count 0; total_timetout = the time it has left
  uint64_t save_time;
};

class ZombieTaskManager {
 public:
  using Clock = std::function<uint64_t()>;

  // |clock| gives milliseconds; the tick clock unless a test injects its own.
  explicit ZombieTaskManager(MessageQueue::MessageQueue_t messagequeueid, Clock clock = nullptr);
  // Ends every task still parked with (9, -9, -14).
  ~ZombieTaskManager();

  ZombieTaskManager(const ZombieTaskManager&) = delete;
  ZombieTaskManager& operator=(const ZombieTaskManager&) = delete;

  // False when the task may not be parked (network-status sensitive, or no
  // time left after |taskcosttime| ms).
  bool SaveTask(const Task& task, unsigned int taskcosttime);
  // Removes the task without any callback.
  bool StopTask(uint32_t taskid);
  bool HasTask(uint32_t taskid) const;
  // Ends every parked task with (9, -8, -14).
  void ClearTasks();
  // Starts every parked task that still has time, in priority order.
  void RedoTasks();
  void OnNetCoreStartTask();

  // Starts a task again; bound to the network core's task start.
  std::function<bool(const Task& task)> fun_start_task_;
  // Ends a task: (error type, error code, fail handle, task, cost in ms).
  std::function<int(ErrCmdType err_type, int err_code, int fail_handle, const Task& task,
                    unsigned int taskcosttime)>
      fun_callback_;

 private:
  friend class ZombieTaskManagerTestPeer;

  void __StartTask();
  void __TimerChecker();
  void EndAll(int err_code);

  Clock clock_;
  MessageQueue::HandlerRegistrar asyncreg_;
  std::list<ZombieTask> lsttask_;
  uint64_t net_core_last_start_task_time_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_ZOMBIE_TASK_MANAGER_H_
