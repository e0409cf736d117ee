// The heart of the transport: owns the thread "core::stn" and every transport
// component, checks and routes each task to the long-link or the short-link
// task manager, receives every task end and network report, parks failed tasks
// with the zombie manager or reports them, and keeps the combined connection
// status. Operations that change state post to the thread; those that answer
// run there while the caller waits. The instance is created and released
// through its Singleton and is always destroyed on its own thread.
#ifndef CORE_STN_SRC_NET_CORE_H_
#define CORE_STN_SRC_NET_CORE_H_

#include <boost/signals2.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/comm/messagequeue/handler_registrar.h"
#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/messagequeue/message_queue_creater.h"
#include "core/stn/src/net_source.h"
#include "core/stn/stn.h"

class ActiveLogic;
class QLogger;

namespace core::stn {

class AntiAvalanche;
class DynamicTimeout;
class LongLinkTaskManager;
class NetCheckLogic;
class NetCoreThreadEnd;
class NetSourceTimerCheck;
class ShortLinkTaskManager;
class SignallingKeeper;
class StartRecord;
class TimingSync;
class ZombieTaskManager;

// Codes (with error type 9) of the task ends the network core reports itself.
enum {
  kEctNetCoreTaskStartFail = -3,
  kEctNetCoreChannelType = -5,
  kEctNetCoreNoNet = -6,
  // The task was waiting to start when the network core went away.
  kEctNetCoreDestroyed = -9,
  kEctNetCoreInvalidParam = -12,
  // The task was started while no network core existed (before create, or
  // during a reset).
  kEctNetCoreNotCreated = -16,
};

// The connection status reported for a long-link state and the short link's
// recent record: |try_flag| a short-link report arrived since the last
// connection or network change, |error_count| consecutive short-link errors,
// |dropped_on_request| the last connection ended because it was asked to.
struct ConnStatus {
  bool report = true;  // false: nothing is reported
  int all = kNetworkUnknown;
  int longlink = kNetworkUnknown;
  bool resets = false;  // the short link's record starts afresh
};
ConnStatus ComputeConnStatus(int longlink_state, bool try_flag, int error_count,
                             bool server_unreachable, bool dropped_on_request = false);

// Where a task end comes from (__CallBack).
enum {
  kCallFromLong = 0,
  kCallFromShort = 1,
  kCallFromZombie = 2,
};

class NetCore {
 public:
  // The one process-wide instance.
  class Singleton {
   public:
    static std::shared_ptr<NetCore> Instance();
    static std::weak_ptr<NetCore> Instance_Weak();
    // Drops the holder's reference; when it was the last one this returns
    // once the instance is destroyed.
    static void Release();
    // As Release, then waits until every instance released so far is
    // destroyed, whoever held its last reference, and its threads have ended.
    // On a thread of the transport itself this is a plain Release.
    static void ReleaseAndJoin();

   private:
    static void ReleaseHeld(bool join);
  };

  // What the core reads of the world; an empty member takes the process's own
  // source.
  struct Environment {
    std::function<int()> net_type;  // getNetInfo
    // The address book's view; empty: the process's, with its history under
    // the app file path.
    std::optional<NetSource::Environment> net_source;
  };

  NetCore();
  explicit NetCore(Environment environment);
  virtual ~NetCore();

  NetCore(const NetCore&) = delete;
  NetCore& operator=(const NetCore&) = delete;

  // Deletes |instance| on its own thread; from any other thread this posts the
  // deletion there and waits for it.
  static void __Release(NetCore* instance);

  void StartTask(const Task& task);
  void StopTask(uint32_t taskid);
  bool HasTask(uint32_t taskid) const;
  Task GetTask(uint32_t taskid) const;
  int PendingTaskCount() const;
  void ClearTasks();
  void RedoTasks();
  void MakeSureLongLinkConnected();
  bool IsLongLinkConnected() const;
  void KeepSignalling();
  void StopSignalling();
  void OnNetworkChange();
  void RetryTasks(ErrCmdType err_type, int err_code, int fail_handle, uint32_t src_taskid);

  // The queue of the thread "core::stn"; 0 when it could not start.
  MessageQueue::MessageQueue_t GetMessageQueue() const { return async_handler_.Get().queue; }

 private:
  friend class NetCoreTestPeer;

  bool __OnThread() const;
  void __StartTask(const Task& task);
  // 0 when the task may go on, else the error code of its end.
  int __ValidAndInitDefault(Task& task, StartRecord& record);
  int __CallBack(int from, ErrCmdType err_type, int err_code, int fail_handle, const Task& task,
                 unsigned int taskcosttime);
  void __OnShortLinkNetworkError(int line, ErrCmdType err_type, int err_code, const std::string& ip,
                                 const std::string& host, uint16_t port);
  void __OnShortLinkResponse(int status_code);
  void __OnLongLinkNetworkError(int line, ErrCmdType err_type, int err_code, const std::string& ip,
                                uint16_t port);
  void __OnLongLinkConnectStatus(int status);
  void __ConnStatusCallBack();
  void __OnLongLinkReset();
  void __OnTimerCheckSuc();
  void __OnSignalActive(bool isactive);
  void __RedoTasks();

  Environment env_;
  MessageQueue::MessageQueueCreater messagequeue_creater_;
  MessageQueue::HandlerRegistrar async_handler_;
  // Who joins the queue thread once this core is gone; empty when it never ran.
  std::shared_ptr<NetCoreThreadEnd> thread_end_;
  // The components below keep references to it.
  std::shared_ptr<ActiveLogic> active_logic_;
  NetSource* net_source_;
  NetCheckLogic* netcheck_logic_;
  AntiAvalanche* anti_avalanche_;
  DynamicTimeout* dynamic_timeout_;
  ShortLinkTaskManager* shortlink_task_manager_;
  int32_t shortlink_error_count_ = 0;
  ZombieTaskManager* zombie_task_manager_;
  LongLinkTaskManager* longlink_task_manager_;
  SignallingKeeper* signalling_keeper_;
  NetSourceTimerCheck* netsource_timercheck_;
  TimingSync* timing_sync_;
  bool shortlink_try_flag_ = false;

  boost::signals2::scoped_connection active_connection_;
  // The traffic signal fires on any thread: the gate keeps a report from
  // reaching the signalling keeper once it is being destroyed.
  struct KeeperGate;
  std::shared_ptr<KeeperGate> keeper_gate_;
  boost::signals2::scoped_connection data_change_connection_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_NET_CORE_H_
