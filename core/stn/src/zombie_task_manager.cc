/*
 * Keeps failed tasks in lsttask_, each with the time it was parked and the time it had left then.
 * SaveTask adds a task and posts a repeating message that runs __TimerChecker, which ends expired
 * tasks, restarts others after an idle minute and cancels the message once the list is empty.
 * RedoTasks empties the list at once, in priority order. Tasks leave through fun_start_task_ or
 * fun_callback_, except those StopTask removes silently. The list has no lock, so calls must stay
 * on the queue thread that runs the checker.
 */
#include "core/stn/src/zombie_task_manager.h"

#include <memory>
#include <utility>

#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"

namespace core::stn {

namespace {

constexpr char kZombieTaskManagerTag[] = "core::stn";
constexpr int64_t kCheckerIntervalMs = 3000;
// Applies twice in __TimerChecker: to the time the task has been parked and to the time since the
// last task start.
constexpr uint64_t kRestartIdleMs = 60 * 1000;

// Error codes of a parked task's end.
constexpr int kZombieTimeout = -1;
constexpr int kZombieCleared = -8;
constexpr int kZombieDestroyed = -9;

}  // namespace

ZombieTaskManager::ZombieTaskManager(MessageQueue::MessageQueue_t messagequeueid, Clock clock)
    : clock_(std::move(clock)), asyncreg_(MessageQueue::InstallAsyncHandler(messagequeueid)) {
  if (!clock_) clock_ = [] { return GetTickCountMs(); };
  // Counts construction as a task start, so the idle minute cannot be over before a minute has
  // passed.
  net_core_last_start_task_time_ = clock_();
  qinfo(kZombieTaskManagerTag).TSF("handler:(%_,%_)", asyncreg_.Get().queue, asyncreg_.Get().seq);
}

ZombieTaskManager::~ZombieTaskManager() {
  // The checker's message captures a raw this, so its handler is cancelled before the list is
  // emptied and the members are destroyed.
  asyncreg_.CancelAndWait();
  // Whoever waits for these tasks must hear that they ended.
  EndAll(kZombieDestroyed);
}

bool ZombieTaskManager::SaveTask(const Task& task, unsigned int taskcosttime) {
  if (task.network_status_sensitive) return false;

  // Widened first, because int32_t minus unsigned int is computed unsigned: 20000 - 30000 would
  // wrap to a huge time left. With 30000 in total, a cost of 29999 leaves 1 and is parked, while
  // 30000 leaves 0 and is refused; the default of -1 is refused too.
  int64_t time_left = static_cast<int64_t>(task.total_timetout) - taskcosttime;
  if (time_left <= 0) return false;

  ZombieTask zombie{task, clock_()};
  zombie.task.retry_count = 0;
  // From here on the time-out counts from save_time, not from the task's first start. The value
  // fits, as it is at most the original time-out.
  zombie.task.total_timetout = static_cast<int32_t>(time_left);

  // The copy in the list holds the task's id, so while it is parked the id counter passes over
  // that id as in use.
  lsttask_.push_back(zombie);
  qinfo(kZombieTaskManagerTag)
      .TSF("task end callback zombie savetask cgi:%_, cmdid:%_, taskid:%_", task.cgi, task.cmdid,
           task.taskid);

  // Posted on every save, since __TimerChecker cancels it when the list runs empty. The title is
  // this object's address, and the cancel must use the same one.
  MessageQueue::SingletonMessage(
      false, asyncreg_.Get(),
      MessageQueue::Message(
          reinterpret_cast<MessageQueue::MessageTitle_t>(this),
          std::make_shared<MessageQueue::AsyncInvokeFunction>([this] { __TimerChecker(); })),
      MessageQueue::MessageTiming(kCheckerIntervalMs, kCheckerIntervalMs));
  return true;
}

// Leaves the timer message alone even if the list is now empty; the next check cancels it.
bool ZombieTaskManager::StopTask(uint32_t taskid) {
  for (auto it = lsttask_.begin(); it != lsttask_.end(); ++it) {
    if (it->task.taskid != taskid) continue;
    qinfo(kZombieTaskManagerTag).TSF("find the task taskid:%0", taskid);
    lsttask_.erase(it);
    return true;
  }
  return false;
}

bool ZombieTaskManager::HasTask(uint32_t taskid) const {
  QSCOPE_TRACE(kLevelVerbose, kZombieTaskManagerTag, "HasTask");
  for (const ZombieTask& zombie : lsttask_) {
    if (zombie.task.taskid == taskid) return true;
  }
  return false;
}

void ZombieTaskManager::ClearTasks() { EndAll(kZombieCleared); }

void ZombieTaskManager::EndAll(int err_code) {
  std::list<ZombieTask> tasks;
  // Swapped out first, so the callbacks see an empty list and a task parked by one of them does
  // not disturb this loop.
  tasks.swap(lsttask_);
  uint64_t now = clock_();
  for (const ZombieTask& zombie : tasks) {
    if (fun_callback_) {
      // The cost is the time spent parked, not the time since the task first started.
      fun_callback_(kEctLocal, err_code, kTaskFailHandleTaskEnd, zombie.task,
                    static_cast<unsigned int>(now - zombie.save_time));
    }
  }
}

void ZombieTaskManager::RedoTasks() {
  QSCOPE_TRACE(kLevelInfo, kZombieTaskManagerTag, "RedoTasks");
  __StartTask();
}

// Pushes back the idle minute after which __TimerChecker restarts parked tasks.
void ZombieTaskManager::OnNetCoreStartTask() { net_core_last_start_task_time_ = clock_(); }

void ZombieTaskManager::__StartTask() {
  QASSERT(fun_start_task_);
  if (lsttask_.empty()) return;

  std::list<ZombieTask> tasks;
  // Works on a local list, so a start function that parks the task again adds it to lsttask_ and
  // not to the list being walked.
  tasks.swap(lsttask_);
  // Stable: equal priorities keep their parking order.
  tasks.sort(
      [](const ZombieTask& a, const ZombieTask& b) { return a.task.priority < b.task.priority; });

  for (ZombieTask& zombie : tasks) {
    uint64_t now = clock_();
    uint64_t elapsed = now - zombie.save_time;
    if (static_cast<int64_t>(elapsed) < static_cast<int64_t>(zombie.task.total_timetout)) {
      qinfo(kZombieTaskManagerTag)
          .TSF("task start zombie cgi:%_, cmdid:%_, taskid:%_,", zombie.task.cgi, zombie.task.cmdid,
               zombie.task.taskid);
      // Elapsed is below the time-out here, so the result stays above zero: 600000 parked for
      // 20000 restarts with 580000.
      zombie.task.total_timetout -= static_cast<int32_t>(elapsed);
      if (fun_start_task_) fun_start_task_(zombie.task);
    } else {
      qinfo(kZombieTaskManagerTag)
          .TSF(
              "task end callback zombie start timeout cgi:%_, cmdid:%_, taskid:%_, err(%_, %_), "
              "cost:%_",
              zombie.task.cgi, zombie.task.cmdid, zombie.task.taskid, kEctLocal, kZombieTimeout,
              elapsed);
      if (fun_callback_) {
        fun_callback_(kEctLocal, kZombieTimeout, kTaskFailHandleTaskEnd, zombie.task,
                      static_cast<unsigned int>(elapsed));
      }
    }
  }
}

void ZombieTaskManager::__TimerChecker() {
  QASSERT(fun_callback_);
  uint64_t now = clock_();

  for (auto it = lsttask_.begin(); it != lsttask_.end();) {
    uint64_t elapsed = now - it->save_time;
    // Expiry is checked before the idle restart, so a task that meets both conditions ends with a
    // time-out.
    if (static_cast<int64_t>(elapsed) >= static_cast<int64_t>(it->task.total_timetout)) {
      qinfo(kZombieTaskManagerTag)
          .TSF("task end callback zombie timeout cgi:%_, cmdid:%_, taskid:%_, err(%_, %_), cost:%_",
               it->task.cgi, it->task.cmdid, it->task.taskid, kEctLocal, kZombieTimeout, elapsed);
      // Copied because erase destroys the node; the callback then runs with the task already off
      // the list.
      Task task = it->task;
      it = lsttask_.erase(it);
      if (fun_callback_) {
        fun_callback_(kEctLocal, kZombieTimeout, kTaskFailHandleTaskEnd, task,
                      static_cast<unsigned int>(elapsed));
      }
    } else if (elapsed >= kRestartIdleMs &&
               now - net_core_last_start_task_time_ >= kRestartIdleMs) {
      // Both waits must have reached a minute: a task parked for 90 s stays if another task was
      // started 30 s ago.
      qinfo(kZombieTaskManagerTag)
          .TSF("task start zombie cgi:%_, cmdid:%_, taskid:%_,", it->task.cgi, it->task.cmdid,
               it->task.taskid);
      Task task = it->task;
      task.total_timetout -= static_cast<int32_t>(elapsed);
      it = lsttask_.erase(it);
      if (fun_start_task_) fun_start_task_(task);
    } else {
      ++it;
    }
  }

  if (lsttask_.empty()) {
    MessageQueue::CancelMessage(asyncreg_.Get(),
                                reinterpret_cast<MessageQueue::MessageTitle_t>(this));
  }
}

}  // namespace core::stn
