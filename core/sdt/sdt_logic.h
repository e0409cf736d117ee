// Entry point of the network diagnosis: starts runs of the active-check
// engine and hands their results to the process-wide result hook.
#ifndef CORE_SDT_SDT_LOGIC_H_
#define CORE_SDT_SDT_LOGIC_H_

#include <cstdint>
#include <functional>
#include <string>

#include "core/sdt/sdt.h"

namespace core::sdt {

// Starts an active check of the given targets; |mode| is a bit set of checks,
// |timeout| the total budget in ms (kUnlimitedTimeout = unlimited). Returns at
// once: the id of the accepted run, whose results arrive through the hook, or
// 0 when there is no engine or a run is already under way.
uint64_t StartActiveCheck(const CheckTargetList& longlink_check_items,
                          const CheckTargetList& shortlink_check_items, int mode, int timeout);
// The same with the run's options; the form above takes the HTTP check path
// of SetHttpCheckPath.
uint64_t StartActiveCheck(const CheckTargetList& longlink_check_items,
                          const CheckTargetList& shortlink_check_items, int mode, int timeout,
                          const CheckOptions& options);

// The HTTP check path of runs started without options (empty at start).
void SetHttpCheckPath(const std::string& path);
std::string HttpCheckPath();

// |run_id| is StartActiveCheck's answer for the run (also when |results| is empty).
using CheckResultsHook = std::function<void(uint64_t run_id, const CheckResultList& results)>;

// Installs the result hook (an empty one does nothing); returns the previous.
// The hook runs on the engine's worker thread, once per run, also with an
// empty list; the list is valid only during the call.
CheckResultsHook SetDeliverCheckResults(CheckResultsHook hook);
// Calls the installed hook.
void DeliverCheckResults(uint64_t run_id, const CheckResultList& results);

// The core's create and destroy events.
void onCreate();
void onDestroy();

}  // namespace core::sdt

#endif  // CORE_SDT_SDT_LOGIC_H_
