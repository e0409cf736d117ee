/*
 * Connects the transport's entry table and the process's base events to the single network core. A
 * static initialiser subscribes the handlers; the create event then makes the core, and the
 * destroy event releases it and joins its threads. In between, the task, link and signalling
 * entries take a temporary strong reference for each call and fall back to a neutral result when
 * there is no core. Address and strategy settings go to static functions instead, so they can be
 * made before a core exists.
 */
#include "core/stn/stn_logic.h"

#include <signal.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/baseevent/active_logic.h"
#include "core/baseevent/baseevent.h"
#include "core/log/appender.h"
#include "core/log/qlogger.h"
#include "core/stn/src/net_core.h"
#include "core/stn/src/net_source.h"
#include "core/stn/src/proxy_test.h"
#include "core/stn/src/signalling_keeper.h"

namespace core::stn {
namespace {

constexpr const char* kStnLogicTag = "core::stn";
constexpr uint32_t kNoopTaskId = 0xFFFFFFFF;

// The caller passes its own __LINE__, so the record points at the entry that found no core and not
// at this helper. The level is tested first to avoid building a record that would be dropped.
void WarnUncreate(int line) {
  if (!qlogger_IsLevelEnabled(kLevelWarn)) return;
  QLogger(kLevelWarn, kStnLogicTag, __FILE__, "operator()", line) << "stn uncreate";
}

// Looks the core up without ever creating one. The returned reference keeps it alive for the
// caller's whole call, even if another thread resets the transport meanwhile; the caller may then
// be the one that drops the last reference.
std::shared_ptr<NetCore> Core() { return NetCore::Singleton::Instance_Weak().lock(); }

// The proxy test's holder: made on first use, kept for the process.
std::shared_ptr<ProxyTest> ProxyTestInstance() {
  // Both objects are allocated and never deleted, so no static destructor can take them from a
  // thread that is still testing a proxy at exit. The lock covers only the creation and the copy
  // of the pointer, not the test itself.
  static auto* mutex = new std::mutex();
  static auto* held = new std::shared_ptr<ProxyTest>();
  std::lock_guard<std::mutex> lock(*mutex);
  if (!*held) *held = std::make_shared<ProxyTest>();
  return *held;
}

void DoStartTask(const Task& task) {
  // Returning the void call skips the fallback below; the other entries written this way work
  // alike.
  if (std::shared_ptr<NetCore> core = Core()) return core->StartTask(task);
  WarnUncreate(__LINE__);
  // Whoever started it waits for its end.
  OnTaskEnd(task.taskid, task.user_context, kEctLocal, kEctNetCoreNotCreated);
}

int DoPendingTaskCount() {
  // The queries treat a missing core as an ordinary state: they answer 0, false or an empty task
  // and log no warning.
  std::shared_ptr<NetCore> core = Core();
  return core ? core->PendingTaskCount() : 0;
}

void DoStopTask(uint32_t taskid) {
  if (std::shared_ptr<NetCore> core = Core()) return core->StopTask(taskid);
  WarnUncreate(__LINE__);
}

bool DoHasTask(uint32_t taskid) {
  std::shared_ptr<NetCore> core = Core();
  return core && core->HasTask(taskid);
}

Task DoGetTask(uint32_t taskid) {
  if (std::shared_ptr<NetCore> core = Core()) return core->GetTask(taskid);
  return Task();
}

void DoRedoTasks() {
  if (std::shared_ptr<NetCore> core = Core()) return core->RedoTasks();
  WarnUncreate(__LINE__);
}

void DoClearTasks() {
  if (std::shared_ptr<NetCore> core = Core()) return core->ClearTasks();
  WarnUncreate(__LINE__);
}

void DoResetTransport() {
  qinfo(kStnLogicTag) << "stn reset";
  // Release has to come first: with the old core still held, Instance would return that one and
  // the release would leave none. A task started by another thread between the two lines finds no
  // core and ends at once. The joining release of onDestroy does not fit here, because a protocol
  // callback on the transport's own thread may call this and a thread cannot join itself.
  NetCore::Singleton::Release();
  NetCore::Singleton::Instance();
}

void DoMakeSureLongLinkConnected() {
  qinfo(kStnLogicTag) << "make sure longlink connect";
  if (std::shared_ptr<NetCore> core = Core()) return core->MakeSureLongLinkConnected();
  WarnUncreate(__LINE__);
}

bool DoIsLongLinkConnected() {
  std::shared_ptr<NetCore> core = Core();
  return core && core->IsLongLinkConnected();
}

bool DoProxyIsAvailable(const core::app::ProxyInfo& proxy_info, const std::string& test_host,
                        const std::vector<std::string>& hardcode_ips) {
  // The test works on a copy, so the caller's proxy settings cannot change under it.
  core::app::ProxyInfo copy = proxy_info;
  return ProxyTestInstance()->ProxyIsAvailable(copy, test_host, hardcode_ips);
}

void DoSetLongLinkAddress(const std::string& host, const std::vector<uint16_t>& ports,
                          const std::string& debugip) {
  std::vector<std::string> hosts;
  // An empty host becomes an empty list, not a list holding one empty name.
  if (!host.empty()) hosts.push_back(host);
  NetSource::SetLongLink(hosts, ports, debugip);
}

void DoSetShortLinkAddress(uint16_t port, const std::string& debugip) {
  NetSource::SetShortlink(port, debugip);
}

void DoSetDebugIP(const std::string& host, const std::string& ip) {
  NetSource::SetDebugIP(host, ip);
}

void DoSetBackupIPs(const std::string& host, const std::vector<std::string>& iplist) {
  NetSource::SetBackupIPs(host, iplist);
}

void DoSetSignallingStrategy(long period, long keep_time) {
  // A value the keeper cannot hold counts as none, which it refuses.
  auto fit = [](long value) {
    // With a 64-bit long, 1 to 4294967295 pass unchanged, while 0, -5 and 4294967296 become 0. A
    // bare cast would turn 4294967297 into 1 and set a period of one millisecond.
    return value > 0 && value <= static_cast<long>(UINT32_MAX) ? static_cast<uint32_t>(value) : 0u;
  };
  SignallingKeeper::SetStrategy(fit(period), fit(keep_time));
}

void DoKeepSignalling() {
  if (std::shared_ptr<NetCore> core = Core()) return core->KeepSignalling();
  WarnUncreate(__LINE__);
}

void DoStopSignalling() {
  if (std::shared_ptr<NetCore> core = Core()) return core->StopSignalling();
  WarnUncreate(__LINE__);
}

uint32_t DoNoopTaskId() { return kNoopTaskId; }

void onCreate() {
  // A peer that closed its end must not end the process; sends use MSG_NOSIGNAL too.
  ::signal(SIGPIPE, SIG_IGN);
  qinfo(kStnLogicTag) << "stn oncreate";
  ActiveLogic::Singleton::Instance();
  NetCore::Singleton::Instance();
}

void onDestroy() {
  qinfo(kStnLogicTag) << "stn onDestroy";
  // Nothing of the transport may run once the process goes on to exit.
  NetCore::Singleton::ReleaseAndJoin();
}

void onSignalCrash(int) { appender_close(); }

void onExceptionCrash() { appender_close(); }

void onNetworkChange() {
  if (std::shared_ptr<NetCore> core = Core()) return core->OnNetworkChange();
  WarnUncreate(__LINE__);
}

void OnNetworkDataChange(const char* tag, int64_t send, int64_t recv) {
  // Tested before the comparison because strcmp must not be given a null pointer. A missing tag is
  // a caller's error and is asserted; a tag of another component is simply passed over.
  if (tag == nullptr || tag[0] == '\0') {
    QASSERT_TEXT("false");
    return;
  }
  // Compares the text, not the pointer, as the tag may come from another file's literal. A report
  // of 10 and 20 under "core::stn" reaches TrafficData; one under "core::sdt" does not.
  if (std::strcmp(tag, kStnLogicTag) == 0)
    TrafficData(static_cast<ssize_t>(send), static_cast<ssize_t>(recv));
}

// The flag exists only to run the lambda during static initialisation. The connections are thus
// made once per process, and repeated create and destroy cycles do not add handlers a second time.
[[maybe_unused]] const bool g_connected = [] {
  using boost::signals2::at_back;
  core::baseevent::GetSignalOnCreate().connect(&onCreate, at_back);
  core::baseevent::GetSignalOnDestroy().connect(&onDestroy, at_back);
  core::baseevent::GetSignalOnSignalCrash().connect(&onSignalCrash, at_back);
  core::baseevent::GetSignalOnExceptionCrash().connect(&onExceptionCrash, at_back);
  // Group 5 fixes its place among the listeners: Boost.Signals2 calls ungrouped at_front slots
  // first, then groups in ascending order, then ungrouped at_back slots.
  core::baseevent::GetSignalOnNetworkChange().connect(5, &onNetworkChange);
  core::baseevent::GetSignalOnNetworkDataChange().connect(&OnNetworkDataChange, at_back);
  return true;
}();

}  // namespace

// The entries stay valid across a reset, since they point at functions that look the core up on
// each call and never at a core itself.
void (*StartTask)(const Task&) = &DoStartTask;
int (*PendingTaskCount)() = &DoPendingTaskCount;
void (*StopTask)(uint32_t) = &DoStopTask;
bool (*HasTask)(uint32_t) = &DoHasTask;
Task (*GetTask)(uint32_t) = &DoGetTask;
void (*RedoTasks)() = &DoRedoTasks;
void (*ClearTasks)() = &DoClearTasks;
void (*ResetTransport)() = &DoResetTransport;
void (*MakeSureLongLinkConnected)() = &DoMakeSureLongLinkConnected;
bool (*IsLongLinkConnected)() = &DoIsLongLinkConnected;
bool (*ProxyIsAvailable)(const core::app::ProxyInfo&, const std::string&,
                         const std::vector<std::string>&) = &DoProxyIsAvailable;
void (*SetLongLinkAddress)(const std::string&, const std::vector<uint16_t>&,
                           const std::string&) = &DoSetLongLinkAddress;
void (*SetShortLinkAddress)(uint16_t, const std::string&) = &DoSetShortLinkAddress;
void (*SetDebugIP)(const std::string&, const std::string&) = &DoSetDebugIP;
void (*SetBackupIPs)(const std::string&, const std::vector<std::string>&) = &DoSetBackupIPs;
void (*SetSignallingStrategy)(long, long) = &DoSetSignallingStrategy;
void (*KeepSignalling)() = &DoKeepSignalling;
void (*StopSignalling)() = &DoStopSignalling;
uint32_t (*NoopTaskId)() = &DoNoopTaskId;

}  // namespace core::stn
