// The queue of tasks that travel over the long link: encoded and sent in
// priority order while the link is connected, answers matched to running tasks
// by task id, time-outs and retries within each task's budget.
#ifndef CORE_STN_SRC_LONGLINK_TASK_MANAGER_H_
#define CORE_STN_SRC_LONGLINK_TASK_MANAGER_H_

#include <cstdint>

#include "core/stn/src/task_profile.h"

namespace core::stn {

// Error codes with which the manager ends tasks.
enum {
  // Local errors (error type 9).
  kEctLocalTaskTimeout = -1,
  kEctLocalAntiAvalanche = -4,
  kEctLocalTaskClear = -8,
  kEctLocalReset = -9,
  kEctLocalChannelID = -14,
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

}  // namespace core::stn

#endif  // CORE_STN_SRC_LONGLINK_TASK_MANAGER_H_
