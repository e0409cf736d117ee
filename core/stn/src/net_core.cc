#include "core/stn/src/net_core.h"

#include <pthread.h>
#include <string.h>

#include <mutex>
#include <optional>
#include <utility>

#include "core/app/app.h"
#include "core/baseevent/active_logic.h"
#include "core/baseevent/baseevent.h"
#include "core/comm/messagequeue/async_result.h"
#include "core/comm/network/detail_net_info.h"
#include "core/comm/network/netinfo_util.h"
#include "core/comm/socket/local_ipstack.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/stn/src/anti_avalanche.h"
#include "core/stn/src/dynamic_timeout.h"
#include "core/stn/src/longlink.h"
#include "core/stn/src/longlink_connect_monitor.h"
#include "core/stn/src/longlink_heartbeat.h"
#include "core/stn/src/longlink_task_manager.h"
#include "core/stn/src/net_check_logic.h"
#include "core/stn/src/net_core_thread_end.h"
#include "core/stn/src/net_source.h"
#include "core/stn/src/netsource_timercheck.h"
#include "core/stn/src/shortlink_destroyer.h"
#include "core/stn/src/shortlink_task_manager.h"
#include "core/stn/src/signalling_keeper.h"
#include "core/stn/src/timing_sync.h"
#include "core/stn/src/zombie_task_manager.h"
#include "core/stn/stn_callback.h"

namespace core::stn {
namespace {

constexpr const char* kNetCoreTag = "core::stn";
// A task may ask for a long-link connection only this soon after the
// application came to the foreground.
constexpr uint64_t kForegroundConnectWindowMs = 15 * 60 * 1000;
constexpr int kMaxServerProcessCost = 120000;
constexpr int kMaxRetryCount = 30;
constexpr int kMaxTotalTimeout = 600000;
constexpr int kShortLinkErrorLimit = 3;
constexpr int64_t kLinkDestroyWaitMs = 60 * 1000;
// How long a release waits for a core somebody else still holds.
constexpr int64_t kCoreEndWaitMs = 60 * 1000;
constexpr int kChannelFastStrategy = 1;
// getNetInfo's value for a network that is neither Wi-Fi nor mobile.
constexpr int kOtherNetType = 3;
constexpr char kWorkerThreadPrefix[] = "core::stn::";

// Adds a line of |level| to a collected record; the record takes the highest level.
template <typename... Args>
void MergeLine(QLogger& group, int level, const char* format, const Args&... args) {
  QLogger line(level, kNetCoreTag, __FILE__, __PRETTY_FUNCTION__, __LINE__);
  line.TSF(format, args...);
  group.MergeFrom(line);
}

// A task waiting in NetCore's queue to be started. When the post is dropped
// (the network core goes away first, or its queue does not run) the task ends
// with an error, so that nobody waits for it for ever.
struct PendingStart {
  explicit PendingStart(const Task& t) : task(t) {}
  ~PendingStart() {
    if (started) return;
    qwarn(kNetCoreTag).TSF("taskid:%_ dropped before its start", task.taskid);
    OnTaskEnd(task.taskid, task.user_context, kEctLocal, kEctNetCoreDestroyed);
  }
  PendingStart(const PendingStart&) = delete;
  PendingStart& operator=(const PendingStart&) = delete;

  Task task;
  bool started = false;
};

// The holder. The pointer has a mutex of its own, held only to copy or swap
// it, so a weak call never waits for a creation or a release.
std::mutex& HolderMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::mutex& PointerMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::shared_ptr<NetCore>& Held() {
  static auto* held = new std::shared_ptr<NetCore>();
  return *held;
}
std::shared_ptr<NetCore> LoadHeld() {
  std::lock_guard<std::mutex> lock(PointerMutex());
  return Held();
}

// Runs |work| when called on |handler|'s thread, else posts it there. Reads
// nothing of the network core: links call this from their own threads and
// may outlive the core, whose posts then never run (its handler is gone).
template <typename Work>
void RunOnQueue(const MessageQueue::MessageHandler_t& handler, Work work) {
  if (handler.queue != MessageQueue::KInvalidQueueID &&
      MessageQueue::CurrentThreadMessageQueue() == handler.queue) {
    work();
    return;
  }
  MessageQueue::AsyncInvoke(work, handler);
}

// The links' own threads ("core::stn::lonklink", "core::stn::shortlink",
// "core::stn::con_mon"): the destruction of the network core waits for each
// of them to end.
bool OnTransportWorkerThread() {
  char name[16] = {0};
  if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) return false;
  return strncmp(name, kWorkerThreadPrefix, strlen(kWorkerThreadPrefix)) == 0;
}

}  // namespace

// One record for the whole start of a task, written once the outcome is
// known, at the highest level of its lines. Its opening lines are info: with
// info off they are formatted only when a line of a level that is on joins
// them, so that a plain start formats nothing.
class StartRecord {
 public:
  StartRecord(const Task& task, const char* function, int line)
      : task_(task), function_(function), line_(line) {
    if (qlogger_IsLevelEnabled(kLevelInfo)) Open();
  }
  StartRecord(const StartRecord&) = delete;
  StartRecord& operator=(const StartRecord&) = delete;

  template <typename... Args>
  void Add(int level, const char* format, const Args&... args) {
    if (!group_) {
      if (!qlogger_IsLevelEnabled(level)) return;
      Open();
    }
    MergeLine(*group_, level, format, args...);
  }
  void Write() { group_.reset(); }

 private:
  void Open() {
    const Task& task = task_;
    group_.emplace(kLevelInfo, kNetCoreTag, __FILE__, function_, line_);
    group_->TSF(
        "task start long short taskid:%0, cmdid:%1, need_authed:%2, cgi:%3, channel_select:%4, "
        "limit_flow:%5, ",
        task.taskid, task.cmdid, task.need_authed, task.cgi, task.channel_select, task.limit_flow);
    group_->TSF(
        "host:%_, send_only:%_, cmdid:%_, server_process_cost:%_, retrycount:%_,  "
        "channel_strategy:%_, ",
        task.shortlink_host_list.empty() ? std::string() : task.shortlink_host_list.front(),
        task.send_only, task.cmdid, task.server_process_cost, task.retry_count,
        task.channel_strategy);
    group_->TSF(" total_timetout:%_, network_status_sensitive:%_, priority:%_, report_arg:%_",
                task.total_timetout, task.network_status_sensitive, task.priority, task.report_arg);
  }

  // The task as it came, before its defaults were set.
  const Task& task_;
  const char* function_;
  int line_;
  std::optional<QLogger> group_;
};

struct NetCore::KeeperGate {
  std::mutex mutex;
  SignallingKeeper* keeper = nullptr;
};

ConnStatus ComputeConnStatus(int longlink_state, bool try_flag, int error_count,
                             bool server_unreachable, bool dropped_on_request) {
  // The overall status while the long link is not connected follows the short
  // link: untried, succeeding, failing a little or failing for good.
  auto by_shortlink = [&](int untried, int failing) {
    if (!try_flag) return untried;
    if (error_count == 0) return static_cast<int>(kConnected);
    if (error_count < kShortLinkErrorLimit) return failing;
    return static_cast<int>(kServerFailed);
  };
  ConnStatus status;
  switch (longlink_state) {
    case LongLink::kIdle:
    case LongLink::kConnecting:
      status.all = by_shortlink(kConnecting, kConnecting);
      status.longlink = kConnecting;
      break;
    case LongLink::kConnected:
      status.all = kConnected;
      status.longlink = kConnected;
      status.resets = true;
      break;
    case LongLink::kDisconnected:
      // A link the server closed, reset or left silent is lost: the protocol
      // must hear of it at once, or the connection shows as working until the
      // next attempt, which may be minutes away. One dropped on request is
      // followed by a new attempt or by the end of the session, which report
      // for themselves.
      if (dropped_on_request) {
        status.report = false;
        break;
      }
      status.all = by_shortlink(kNetworkUnknown, kNetworkUnknown);
      status.longlink = kServerFailed;
      break;
    case LongLink::kConnectFailed:
      status.all = by_shortlink(kNetworkUnknown, kNetworkUnknown);
      status.longlink = server_unreachable ? kServerDown : kServerFailed;
      break;
    default:
      QASSERT_TEXT("false");
      status.all = by_shortlink(kNetworkUnknown, kNetworkUnknown);
      status.longlink = longlink_state;
      break;
  }
  return status;
}

std::shared_ptr<NetCore> NetCore::Singleton::Instance() {
  if (std::shared_ptr<NetCore> held = LoadHeld()) return held;
  std::lock_guard<std::mutex> lock(HolderMutex());
  std::shared_ptr<NetCore> held = LoadHeld();
  if (!held) {
    held = std::shared_ptr<NetCore>(new NetCore(), &NetCore::__Release);
    std::lock_guard<std::mutex> pointer_lock(PointerMutex());
    Held() = held;
  }
  return held;
}

std::weak_ptr<NetCore> NetCore::Singleton::Instance_Weak() { return LoadHeld(); }

void NetCore::Singleton::Release() { ReleaseHeld(false); }

void NetCore::Singleton::ReleaseAndJoin() { ReleaseHeld(true); }

void NetCore::Singleton::ReleaseHeld(bool join) {
  std::shared_ptr<NetCore> released;
  {
    std::lock_guard<std::mutex> lock(HolderMutex());
    std::lock_guard<std::mutex> pointer_lock(PointerMutex());
    released.swap(Held());
  }
  if (released && released->thread_end_) released->thread_end_->MarkReleased();
  // Claimed while this reference still keeps the core alive, so that a last
  // reference dropped elsewhere meanwhile cannot let the thread go unjoined.
  // A plain release joins only the threads of cores already gone, which have
  // nothing left but their end. The transport's own threads cannot wait: the
  // deletion joins them, or runs on them.
  const bool may_wait = !NetCoreThreadEnd::OnCoreThread() && !OnTransportWorkerThread();
  std::vector<std::shared_ptr<NetCoreThreadEnd>> ends;
  if (may_wait) ends = NetCoreThreadEnd::ClaimReleased(!join);
  // Destroyed here, outside both mutexes, when this was the last reference: the
  // tasks it ends may start tasks again, which then find no instance.
  released.reset();
  for (const std::shared_ptr<NetCoreThreadEnd>& end : ends) {
    if (!end->Join(kCoreEndWaitMs)) {
      qerror(kNetCoreTag)
          << "a released network core is still held, its threads outlive the release";
    }
  }
}

void NetCore::__Release(NetCore* instance) {
  if (instance == nullptr) return;
  const bool on_thread = instance->__OnThread();
  const bool may_wait = !on_thread && !OnTransportWorkerThread();
  std::shared_ptr<NetCoreThreadEnd> end = instance->thread_end_;
  // Claimed before the deletion is posted, so the thread cannot detach itself first.
  const bool join = may_wait && end && end->Claim();
  MessageQueue::MessagePost_t post = MessageQueue::AsyncInvoke(
      [instance, end] {
        delete instance;
        if (end) end->CoreDeleted();
      },
      instance->async_handler_.Get());
  if (post == MessageQueue::NullPost) {
    // No queue thread runs (it never started): nothing else can run there.
    delete instance;
    if (end) end->CoreDeleted();
    return;
  }
  // On its own thread the last reference may go inside a component's call
  // (a callback that resets the transport): the deletion then waits for the
  // running message to end instead of pulling the component from under it.
  if (on_thread) return;
  // A link's thread that dropped the last reference (a protocol callback that
  // started a task while the transport was released) must not wait: the
  // deletion joins that very thread.
  if (!may_wait) {
    qinfo(kNetCoreTag) << "last reference dropped on a link thread, destroyed on core::stn";
    return;
  }
  MessageQueue::WaitMessage(post);
  if (join) end->Join(kCoreEndWaitMs);
}

NetCore::NetCore() : NetCore(Environment()) {}

NetCore::NetCore(Environment environment)
    : env_(std::move(environment)),
      // Joined by whoever waits for this core's end: it ends on its own thread.
      messagequeue_creater_(true, "core::stn", true),
      async_handler_(MessageQueue::InstallAsyncHandler(messagequeue_creater_.CreateMessageQueue())),
      thread_end_(messagequeue_creater_.GetMessageQueue() == MessageQueue::KInvalidQueueID
                      ? nullptr
                      : NetCoreThreadEnd::Register(
                            static_cast<thread_tid>(messagequeue_creater_.GetMessageQueue()))),
      active_logic_(ActiveLogic::Singleton::Instance()),
      net_source_(env_.net_source ? new NetSource(*env_.net_source)
                                  : new NetSource(*active_logic_)),
      netcheck_logic_(new NetCheckLogic()),
      anti_avalanche_(new AntiAvalanche(active_logic_->IsActive())),
      dynamic_timeout_(new DynamicTimeout()),
      shortlink_task_manager_(
          new ShortLinkTaskManager(*net_source_, *dynamic_timeout_, GetMessageQueue())),
      zombie_task_manager_(new ZombieTaskManager(GetMessageQueue())),
      longlink_task_manager_(new LongLinkTaskManager(*net_source_, *active_logic_,
                                                     *dynamic_timeout_, GetMessageQueue())),
      signalling_keeper_(
          new SignallingKeeper(longlink_task_manager_->LongLinkChannel(), GetMessageQueue(), true)),
      netsource_timercheck_(new NetSourceTimerCheck(net_source_, *active_logic_,
                                                    longlink_task_manager_->LongLinkChannel(),
                                                    GetMessageQueue())),
      timing_sync_(new TimingSync(*active_logic_)),
      keeper_gate_(std::make_shared<KeeperGate>()) {
  if (!env_.net_type) env_.net_type = &getNetInfo;

  qwarn(kNetCoreTag).TSF("publiccomponent version: %0 %1", __DATE__, __TIME__);
  QASSERT2(messagequeue_creater_.GetMessageQueue() != MessageQueue::KInvalidQueueID,
           "CreateNewMessageQueue Error!!!");
  qinfo(kNetCoreTag)
      .TSF("netcore messagequeue_id=%_, handler:(%_,%_)", messagequeue_creater_.GetMessageQueue(),
           async_handler_.Get().queue, async_handler_.Get().seq);

  std::string facts;
  CarrierDetail carrier;
  getCurSIMInfo(carrier);
  facts += "ISP_NAME : " + carrier.isp_name + "\n";
  facts += "ISP_CODE : " + carrier.isp_code + "\n";
  core::app::AccountInfo account = core::app::GetAccountInfo();
  if (account.uin != 0) {
    AppendFormat(facts, "Uin :%u\n", static_cast<unsigned int>(account.uin));
  }
  if (!account.username.empty()) facts += "UserName :" + account.username + "\n";
  AppendFormat(facts, "ClientVersion :0x%X\n", core::app::GetClientVersion());
  qwarn(kNetCoreTag).TSF("\n%0", facts);

  // Gathering the description takes a while; the constructing thread does not wait.
  MessageQueue::AsyncInvoke([] { qinfo(kNetCoreTag).TSF("net info:%_", GetDetailNetInfo()); },
                            async_handler_.Get());

  active_connection_ =
      active_logic_->SignalActive.connect([this](bool isactive) { __OnSignalActive(isactive); });

  zombie_task_manager_->fun_start_task_ = [this](const Task& task) {
    StartTask(task);
    return true;
  };
  zombie_task_manager_->fun_callback_ = [this](ErrCmdType err_type, int err_code, int fail_handle,
                                               const Task& task, unsigned int taskcosttime) {
    return __CallBack(kCallFromZombie, err_type, err_code, fail_handle, task, taskcosttime);
  };

  longlink_task_manager_->fun_task_end_ = [this](ErrCmdType err_type, int err_code, int fail_handle,
                                                 const Task& task, unsigned int taskcosttime) {
    return __CallBack(kCallFromLong, err_type, err_code, fail_handle, task, taskcosttime);
  };
  longlink_task_manager_->fun_notify_retry_all_tasks =
      [this](ErrCmdType err_type, int err_code, int fail_handle, uint32_t src_taskid) {
        RetryTasks(err_type, err_code, fail_handle, src_taskid);
      };
  const MessageQueue::MessageHandler_t handler = async_handler_.Get();
  auto longlink_network_error = [this, handler](int line, ErrCmdType err_type, int err_code,
                                                const std::string& ip, uint16_t port) {
    RunOnQueue(handler, [this, line, err_type, err_code, ip, port] {
      __OnLongLinkNetworkError(line, err_type, err_code, ip, port);
    });
  };
  longlink_task_manager_->fun_notify_network_err_ = longlink_network_error;
  AntiAvalanche* anti_avalanche = anti_avalanche_;
  longlink_task_manager_->fun_anti_avalanche_check_ =
      [anti_avalanche](const Task& task, const void* buffer, int len) {
        return anti_avalanche->Check(task, buffer, len);
      };
  LongLink& longlink = longlink_task_manager_->LongLinkChannel();
  longlink.fun_network_report_ = longlink_network_error;
  TimingSync* timing_sync = timing_sync_;
  longlink.SignalStatus.connect([timing_sync](LongLink::TLongLinkStatus status) {
    timing_sync->OnLongLinkStatusChanged(status);
  });
  longlink.SignalStatus.connect(
      [this](LongLink::TLongLinkStatus status) { __OnLongLinkConnectStatus(status); });
  longlink_task_manager_->ConnectMonitor().fun_longlink_reset_ = [this, handler] {
    RunOnQueue(handler, [this] { __OnLongLinkReset(); });
  };
  // Called on the check's own thread.
  netsource_timercheck_->fun_time_check_suc_ = [this, handler] {
    RunOnQueue(handler, [this] { __OnTimerCheckSuc(); });
  };

  shortlink_task_manager_->fun_callback_ = [this](ErrCmdType err_type, int err_code,
                                                  int fail_handle, const Task& task,
                                                  unsigned int taskcosttime) {
    return __CallBack(kCallFromShort, err_type, err_code, fail_handle, task, taskcosttime);
  };
  shortlink_task_manager_->fun_notify_retry_all_tasks =
      [this](ErrCmdType err_type, int err_code, int fail_handle, uint32_t src_taskid) {
        RetryTasks(err_type, err_code, fail_handle, src_taskid);
      };
  // The manager hands this one to its links, which call it on their threads.
  shortlink_task_manager_->fun_notify_network_err_ =
      [this, handler](int line, ErrCmdType err_type, int err_code, const std::string& ip,
                      const std::string& host, uint16_t port) {
        RunOnQueue(handler, [this, line, err_type, err_code, ip, host, port] {
          __OnShortLinkNetworkError(line, err_type, err_code, ip, host, port);
        });
      };
  shortlink_task_manager_->fun_anti_avalanche_check_ =
      [anti_avalanche](const Task& task, const void* buffer, int len) {
        return anti_avalanche->Check(task, buffer, len);
      };
  shortlink_task_manager_->fun_shortlink_response_ = [this](int status_code) {
    __OnShortLinkResponse(status_code);
  };

  keeper_gate_->keeper = signalling_keeper_;
  std::shared_ptr<KeeperGate> gate = keeper_gate_;
  data_change_connection_ = core::baseevent::GetSignalOnNetworkDataChange().connect(
      [gate](const char* tag, int64_t sent, int64_t received) {
        std::lock_guard<std::mutex> lock(gate->mutex);
        if (gate->keeper != nullptr) {
          gate->keeper->OnNetWorkDataChanged(tag, static_cast<ssize_t>(sent),
                                             static_cast<ssize_t>(received));
        }
      });
  LongLink* link = &longlink;
  signalling_keeper_->fun_send_signalling_buffer_ =
      [link](const AutoBuffer& body, const AutoBuffer& extension, uint32_t cmdid) {
        return link->SendWhenNoData(body, extension, cmdid, kSignallingTaskId);
      };
}

NetCore::~NetCore() {
  QSCOPE_TRACE(kLevelInfo, kNetCoreTag, "~NetCore");
  active_connection_.disconnect();
  async_handler_.Cancel();
  {
    std::lock_guard<std::mutex> lock(keeper_gate_->mutex);
    keeper_gate_->keeper = nullptr;
  }
  data_change_connection_.disconnect();
  longlink_task_manager_->LongLinkChannel().SignalStatus.disconnect_all_slots();

  // Each pointer is cleared before its object goes: the task managers end
  // their tasks while they are destroyed, and those ends come back here.
  auto destroy = [](auto*& component) {
    auto* doomed = component;
    component = nullptr;
    delete doomed;
  };
  destroy(netsource_timercheck_);
  destroy(signalling_keeper_);
  destroy(longlink_task_manager_);
  destroy(timing_sync_);
  destroy(zombie_task_manager_);
  destroy(shortlink_task_manager_);
  destroy(dynamic_timeout_);
  destroy(anti_avalanche_);
  destroy(netcheck_logic_);
  // Short links finish their destruction on threads of their own and use the
  // address book until then.
  if (ShortLinkDestroyer::Instance().WaitIdle(kLinkDestroyWaitMs)) {
    destroy(net_source_);
  } else {
    // Better kept than pulled from under a link that still runs.
    qerror(kNetCoreTag) << "short links still alive, the address book is kept";
  }

  // On this very thread: breaks the loop, does not join.
  MessageQueue::StopMessageQueueThread(messagequeue_creater_.GetMessageQueue());
}

bool NetCore::__OnThread() const {
  MessageQueue::MessageQueue_t queue = GetMessageQueue();
  return queue != MessageQueue::KInvalidQueueID &&
         MessageQueue::CurrentThreadMessageQueue() == queue;
}

void NetCore::StartTask(const Task& task) {
  auto pending = std::make_shared<PendingStart>(task);
  MessageQueue::AsyncInvoke(
      [this, pending] {
        pending->started = true;
        __StartTask(pending->task);
      },
      async_handler_.Get());
}

void NetCore::__StartTask(const Task& start_task) {
  Task task = start_task;
  StartRecord record(start_task, __PRETTY_FUNCTION__, __LINE__);

  auto end = [&](int err_code) {
    record.Write();
    OnTaskEnd(task.taskid, task.user_context, kEctLocal, err_code);
  };

  int invalid = __ValidAndInitDefault(task, record);
  if (invalid != 0) return end(invalid);

  if (task.channel_select == 0) {
    record.Add(kLevelError, "error channelType (%_, %_), ", kEctLocal, kEctNetCoreChannelType);
    return end(kEctNetCoreChannelType);
  }

  bool connected = IsLongLinkConnected();
  if (task.network_status_sensitive && env_.net_type() == kNoNet && !connected) {
    record.Add(kLevelError, "error no net (%_, %_), ", kEctLocal, kEctNetCoreNoNet);
    return end(kEctNetCoreNoNet);
  }

  if (!connected && (task.channel_select & kChannelLong) && active_logic_->IsForeground() &&
      TickCountElapsed(active_logic_->LastForegroundChangeTime()) <= kForegroundConnectWindowMs) {
    longlink_task_manager_->ConnectMonitor().MakeSureConnected();
  }
  record.Write();

  bool start_ok = false;
  switch (task.channel_select) {
    case kChannelShort:
      start_ok = shortlink_task_manager_->StartTask(task);
      break;
    case kChannelLong:
      start_ok = longlink_task_manager_->StartTask(task);
      break;
    case kChannelBoth: {
      bool use_short = !connected;
      if (connected && task.channel_strategy == kChannelFastStrategy) {
        unsigned int count = longlink_task_manager_->GetTaskCount();
        qinfo(kNetCoreTag).TSF("long link task count:%0, ", count);
        use_short = count > 0;
      }
      start_ok = use_short ? shortlink_task_manager_->StartTask(task)
                           : longlink_task_manager_->StartTask(task);
      break;
    }
    default:
      QASSERT_TEXT("false");
      break;
  }
  if (start_ok) {
    zombie_task_manager_->OnNetCoreStartTask();
    return;
  }
  qerror(kNetCoreTag)
      .TSF("taskid:%_, error starttask (%_, %_)", task.taskid, kEctLocal, kEctNetCoreTaskStartFail);
  OnTaskEnd(task.taskid, task.user_context, kEctLocal, kEctNetCoreTaskStartFail);
}

int NetCore::__ValidAndInitDefault(Task& task, StartRecord& record) {
  auto error_line = [&](const char* format, auto&&... args) {
    record.Add(kLevelError, format, args...);
  };
  if (task.server_process_cost > kMaxServerProcessCost) {
    error_line("server_process_cost invalid:%_ ", task.server_process_cost);
    return kEctNetCoreInvalidParam;
  }
  if (task.retry_count > kMaxRetryCount) {
    error_line("retrycount invalid:%_ ", task.retry_count);
    return kEctNetCoreInvalidParam;
  }
  if (task.total_timetout > kMaxTotalTimeout) {
    error_line("total_timetout invalid:%_ ", task.total_timetout);
    return kEctNetCoreInvalidParam;
  }
  if ((task.channel_select & kChannelLong) && task.cmdid == 0) {
    QASSERT_TEXT("_task.cmdid > 0");
    error_line("use longlink, but 0 == _task.cmdid ");
    task.channel_select &= ~kChannelLong;
  }
  if ((task.channel_select & kChannelShort) && task.cgi.empty()) {
    QASSERT_TEXT("!_task.cgi.empty()");
    error_line("use shortlink, but cgi is empty ");
    task.channel_select &= ~kChannelShort;
  }
  if (task.retry_count < 0) task.retry_count = 1;
  return 0;
}

void NetCore::StopTask(uint32_t taskid) {
  MessageQueue::AsyncInvoke(
      [this, taskid] {
        if (longlink_task_manager_->StopTask(taskid)) return;
        if (zombie_task_manager_->StopTask(taskid)) return;
        if (shortlink_task_manager_->StopTask(taskid)) return;
        qerror(kNetCoreTag).TSF("task no found taskid:%0", taskid);
      },
      async_handler_.Get());
}

bool NetCore::HasTask(uint32_t taskid) const {
  auto has = [this, taskid] {
    return longlink_task_manager_->HasTask(taskid) || zombie_task_manager_->HasTask(taskid) ||
           shortlink_task_manager_->HasTask(taskid);
  };
  if (__OnThread()) return has();
  MessageQueue::AsyncResult<bool> result(has);
  MessageQueue::WaitMessage(MessageQueue::AsyncInvoke(result, async_handler_.Get()));
  return result.Result();
}

Task NetCore::GetTask(uint32_t taskid) const {
  if (__OnThread()) return shortlink_task_manager_->GetTask(taskid);
  // Optional: a default task would draw an id of its own.
  MessageQueue::AsyncResult<std::optional<Task>> result(
      [this, taskid] { return std::optional<Task>(shortlink_task_manager_->GetTask(taskid)); });
  MessageQueue::WaitMessage(MessageQueue::AsyncInvoke(result, async_handler_.Get()));
  if (result.Result()) return *result.Result();
  return Task(0);
}

int NetCore::PendingTaskCount() const {
  return static_cast<int>(longlink_task_manager_->GetTaskCount() +
                          shortlink_task_manager_->GetTasksSize());
}

void NetCore::ClearTasks() {
  MessageQueue::AsyncInvoke(
      [this] {
        longlink_task_manager_->ClearTasks();
        zombie_task_manager_->ClearTasks();
        shortlink_task_manager_->ClearTasks();
      },
      async_handler_.Get());
}

void NetCore::RedoTasks() {
  MessageQueue::AsyncInvoke([this] { __RedoTasks(); }, async_handler_.Get());
}

void NetCore::__RedoTasks() {
  QSCOPE_TRACE(kLevelInfo, kNetCoreTag, "RedoTasks");
  netsource_timercheck_->CancelConnect();
  net_source_->ClearCache();
  LongLink& longlink = longlink_task_manager_->LongLinkChannel();
  longlink.Disconnect(LongLink::kDisconnectReset);
  longlink.MakeSureConnected();
  longlink_task_manager_->RedoTasks();
  zombie_task_manager_->RedoTasks();
  shortlink_task_manager_->RedoTasks();
}

void NetCore::MakeSureLongLinkConnected() {
  MessageQueue::AsyncInvoke(
      [this] { longlink_task_manager_->LongLinkChannel().MakeSureConnected(); },
      async_handler_.Get());
}

void NetCore::KeepSignalling() {
  MessageQueue::AsyncInvoke([this] { signalling_keeper_->Keep(); }, async_handler_.Get());
}

void NetCore::StopSignalling() {
  MessageQueue::AsyncInvoke([this] { signalling_keeper_->Stop(); }, async_handler_.Get());
}

bool NetCore::IsLongLinkConnected() const {
  return longlink_task_manager_->LongLinkChannel().ConnectStatus() == LongLink::kConnected;
}

void NetCore::OnNetworkChange() {
  if (!__OnThread()) {
    MessageQueue::AsyncInvoke([this] { OnNetworkChange(); }, async_handler_.Get());
    return;
  }
  QSCOPE_TRACE(kLevelInfo, kNetCoreTag, "OnNetworkChange");

  std::string log;
  ELocalIPStack stack = GetDefaultGatewayText(log);
  const char* stack_name = LocalIPStackName(stack);
  switch (env_.net_type()) {
    case kWifi: {
      WiFiDetail wifi;
      getCurWifiInfo(wifi);
      qinfo(kNetCoreTag)
          .TSF("task network change current network:wifi, ssid:%_, ip_stack:%_, log:%_", wifi.ssid,
               stack_name, log);
      break;
    }
    case kMobile: {
      CarrierDetail carrier;
      getCurSIMInfo(carrier);
      RadioAccessDetail radio;
      getCurRadioAccessNetworkInfo(radio);
      qinfo(kNetCoreTag)
          .TSF(
              "task network change current network:mobile, ispname:%_, ispcode:%_, ran:%_, "
              "ip_stack:%_, log:%_",
              carrier.isp_name, carrier.isp_code, radio.radio_access_network, stack_name, log);
      break;
    }
    case kOtherNetType:
      qinfo(kNetCoreTag)
          .TSF("task network change current network:other, ip_stack:%_, log:%_", stack_name, log);
      break;
    case kNoNet:
      qinfo(kNetCoreTag) << "task network change current network:no network";
      break;
    default:
      QASSERT_TEXT("false");
      break;
  }

  netsource_timercheck_->CancelConnect();
  net_source_->ClearCache();
  dynamic_timeout_->ResetStatus();
  timing_sync_->OnNetworkChange();
  if (longlink_task_manager_->ConnectMonitor().NetworkChange()) {
    longlink_task_manager_->RedoTasks();
  }
  zombie_task_manager_->RedoTasks();
  shortlink_task_manager_->RedoTasks();
  shortlink_try_flag_ = false;
  shortlink_error_count_ = 0;
}

void NetCore::RetryTasks(ErrCmdType err_type, int err_code, int fail_handle, uint32_t src_taskid) {
  shortlink_task_manager_->RetryTasks(err_type, err_code, fail_handle, src_taskid);
  longlink_task_manager_->RetryTasks(err_type, err_code, fail_handle, src_taskid);
}

int NetCore::__CallBack(int from, ErrCmdType err_type, int err_code, int fail_handle,
                        const Task& task, unsigned int taskcosttime) {
  // While the core is being destroyed the zombie manager may be gone: the
  // task ends now.
  if (err_type == kEctOK || fail_handle == kTaskFailHandleTaskEnd || from == kCallFromZombie ||
      zombie_task_manager_ == nullptr) {
    return OnTaskEnd(task.taskid, task.user_context, err_type, err_code);
  }
  if (zombie_task_manager_->SaveTask(task, taskcosttime)) return 0;
  return OnTaskEnd(task.taskid, task.user_context, err_type, err_code);
}

void NetCore::__OnShortLinkNetworkError(int line, ErrCmdType err_type, int err_code,
                                        const std::string& ip, const std::string& host,
                                        uint16_t port) {
  if (!__OnThread()) {
    MessageQueue::AsyncInvoke(
        [this, line, err_type, err_code, ip, host, port] {
          __OnShortLinkNetworkError(line, err_type, err_code, ip, host, port);
        },
        async_handler_.Get());
    return;
  }
  QASSERT(MessageQueue::CurrentThreadMessageQueue() == messagequeue_creater_.GetMessageQueue());
  // Reports from a manager that is being destroyed change nothing any more.
  if (shortlink_task_manager_ == nullptr || zombie_task_manager_ == nullptr) return;

  netcheck_logic_->UpdateShortLinkInfo(shortlink_task_manager_->GetTasksContinuousFailCount(),
                                       err_type == kEctOK);
  OnShortLinkNetworkError(err_type, err_code, ip, host, port);
  shortlink_try_flag_ = true;
  if (err_type == kEctOK) {
    shortlink_error_count_ = 0;
    __ConnStatusCallBack();
    zombie_task_manager_->RedoTasks();
  } else {
    ++shortlink_error_count_;
    __ConnStatusCallBack();
    if (err_type == kEctDial || err_type == kEctTransfer || err_type == kEctServer ||
        err_type == kEctLocal) {
      return;
    }
  }
  net_source_->ReportShortIP(err_type == kEctOK, ip, host, port);
  (void)line;
}

void NetCore::__OnShortLinkResponse(int status_code) {
  if (status_code != 301 && status_code != 302 && status_code != 307) return;
  qinfo(kNetCoreTag)
      .TSF("status code:%0, long link status:%1, longlink task continue fail count:%2", status_code,
           longlink_task_manager_->LongLinkChannel().ConnectStatus(),
           longlink_task_manager_->ContinuousFailCount());
}

void NetCore::__OnLongLinkNetworkError(int line, ErrCmdType err_type, int err_code,
                                       const std::string& ip, uint16_t port) {
  if (!__OnThread()) {
    MessageQueue::AsyncInvoke(
        [this, line, err_type, err_code, ip, port] {
          __OnLongLinkNetworkError(line, err_type, err_code, ip, port);
        },
        async_handler_.Get());
    return;
  }
  QASSERT(MessageQueue::CurrentThreadMessageQueue() == messagequeue_creater_.GetMessageQueue());
  if (longlink_task_manager_ == nullptr || zombie_task_manager_ == nullptr) return;

  netcheck_logic_->UpdateLongLinkInfo(longlink_task_manager_->ContinuousFailCount(),
                                      err_type == kEctOK);
  OnLongLinkNetworkError(err_type, err_code, ip, port);
  if (err_type == kEctOK) zombie_task_manager_->RedoTasks();
  if (err_type == kEctDial || err_type == kEctHttp || err_type == kEctServer ||
      err_type == kEctLocal) {
    return;
  }
  net_source_->ReportLongIP(err_type == kEctOK, ip, port);
  (void)line;
}

void NetCore::__OnLongLinkConnectStatus(int status) {
  if (status == LongLink::kConnected && zombie_task_manager_ != nullptr) {
    zombie_task_manager_->RedoTasks();
  }
  __ConnStatusCallBack();
}

void NetCore::__ConnStatusCallBack() {
  if (longlink_task_manager_ == nullptr) return;
  LongLink& longlink = longlink_task_manager_->LongLinkChannel();
  ConnStatus status =
      ComputeConnStatus(longlink.ConnectStatus(), shortlink_try_flag_, shortlink_error_count_,
                        longlink.ServerUnreachable(), longlink.DroppedOnRequest());
  if (!status.report) return;
  if (status.resets) {
    shortlink_error_count_ = 0;
    shortlink_try_flag_ = false;
  }
  qinfo(kNetCoreTag)
      .TSF("reportNetConnectInfo all_connstatus:%_, longlink_connstatus:%_", status.all,
           status.longlink);
  ReportNetConnectInfo(status.all, status.longlink);
}

void NetCore::__OnLongLinkReset() {
  if (!__OnThread()) {
    MessageQueue::AsyncInvoke([this] { __OnLongLinkReset(); }, async_handler_.Get());
    return;
  }
  longlink_task_manager_->LongLinkChannel().Disconnect(LongLink::kDisconnectNetworkChange);
  longlink_task_manager_->RedoTasks();
}

void NetCore::__OnTimerCheckSuc() {
  if (!__OnThread()) {
    MessageQueue::AsyncInvoke([this] { __OnTimerCheckSuc(); }, async_handler_.Get());
    return;
  }
  qinfo(kNetCoreTag) << "netsource timercheck disconnect longlink";
  longlink_task_manager_->LongLinkChannel().Disconnect(LongLink::kDisconnectNewAddress);
  // A disconnect asked for ends no task: those sent on the old connection
  // would wait for answers that cannot come. They go out again once the link
  // is back, as after a network change.
  longlink_task_manager_->RedoTasks();
}

void NetCore::__OnSignalActive(bool isactive) {
  MessageQueue::AsyncInvoke([this, isactive] { anti_avalanche_->OnActiveChanged(isactive); },
                            async_handler_.Get());
}

}  // namespace core::stn
