// The transport's only door: a table of process-wide entries through which the
// IM protocol starts and manages tasks and the bridge drives creation,
// destruction, network change and reset. Each entry is assigned once at
// start-up; callers always go through the pointer. The entries that reach the
// network core do nothing (apart from a warning) while it does not exist; a
// task started then ends at once with error type 9 and code -16.
#ifndef CORE_STN_STN_LOGIC_H_
#define CORE_STN_STN_LOGIC_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/stn/stn.h"
#include "core/stn/stn_callback.h"

namespace core::stn {

// Copies the task and starts it on the transport's thread; returns at once.
extern void (*StartTask)(const Task& task);
// Tasks held by the long-link and short-link task managers (may be stale).
extern int (*PendingTaskCount)();
extern void (*StopTask)(uint32_t taskid);
// Waits for the transport's thread.
extern bool (*HasTask)(uint32_t taskid);
// The short-link task manager's copy; a task with id 0 when it has none.
extern Task (*GetTask)(uint32_t taskid);
extern void (*RedoTasks)();
extern void (*ClearTasks)();
// Replaces the network core by a new one; the old one's tasks end first.
extern void (*ResetTransport)();
extern void (*MakeSureLongLinkConnected)();
extern bool (*IsLongLinkConnected)();
// Blocks the calling thread for the whole test.
extern bool (*ProxyIsAvailable)(const core::app::ProxyInfo& proxy_info,
                                const std::string& test_host,
                                const std::vector<std::string>& hardcode_ips);
extern void (*SetLongLinkAddress)(const std::string& host, const std::vector<uint16_t>& ports,
                                  const std::string& debugip);
extern void (*SetShortLinkAddress)(uint16_t port, const std::string& debugip);
extern void (*SetDebugIP)(const std::string& host, const std::string& ip);
extern void (*SetBackupIPs)(const std::string& host, const std::vector<std::string>& iplist);
// Both in ms and above 0, else the old strategy stays.
extern void (*SetSignallingStrategy)(long period, long keep_time);
extern void (*KeepSignalling)();
extern void (*StopSignalling)();
// The task id of the long link's heartbeat.
extern uint32_t (*NoopTaskId)();

}  // namespace core::stn

#endif  // CORE_STN_STN_LOGIC_H_
