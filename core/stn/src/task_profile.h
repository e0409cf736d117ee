// A task manager's record of one task: the task as started, its retry budget,
// its deadline, and the current attempt (TransferProfile) with its time-outs.
#ifndef CORE_STN_SRC_TASK_PROFILE_H_
#define CORE_STN_SRC_TASK_PROFILE_H_

#include <cstddef>
#include <cstdint>
#include <list>

#include "core/comm/network/netinfo_util.h"
#include "core/stn/src/connect_profile.h"
#include "core/stn/stn.h"

namespace core::stn {

// Network type as the device reports it: 1 Wi-Fi, 2 mobile, -1 none. Each
// rule reads it afresh for every term.
using NetTypeReader = int (*)();

// Package-to-package time-out of a running attempt.
uint64_t PkgPkgTimeout(NetTypeReader net_type = &getNetInfo);
// The first-package time-out plus the time to receive 64 KB.
uint64_t ReadWriteTimeout(uint64_t first_pkg_timeout, NetTypeReader net_type = &getNetInfo);
// Time-out of the first answer package of an attempt that sends |request_len|
// bytes with |sent_count| tasks already in flight ahead of it.
uint64_t __FirstPkgTimeout(int64_t init_first_pkg_timeout, size_t request_len, int sent_count,
                           int dynamictimeout_status, NetTypeReader net_type = &getNetInfo);

struct TransferProfile {
  explicit TransferProfile(const Task& task) : task(task) {}
  TransferProfile(const TransferProfile&) = default;
  // Copies the attempt; this profile stays bound to its own task.
  TransferProfile& operator=(const TransferProfile& other);

  void Reset();

  const Task& task;
  ConnectProfile connect_profile;
  uint64_t loop_start_task_time = 0;
  uint64_t first_start_send_time = 0;
  uint64_t start_send_time = 0;
  uint64_t last_receive_pkg_time = 0;
  uint64_t read_write_timeout = 0;
  uint64_t first_pkg_timeout = 0;
  uint64_t send_data_size = 0;
  uint64_t received_size = 0;
  uint64_t receive_data_size = 0;
};

struct TaskProfile {
  // Deadline of the whole task: every attempt gets the server cost plus 20 s,
  // capped by the task's total time-out when it has one.
  static uint64_t ComputeTaskTimeout(const Task& task);

  explicit TaskProfile(const Task& task);
  // Copies rebind the attempts to the copy's own task.
  TaskProfile(const TaskProfile& other);
  TaskProfile& operator=(const TaskProfile& other);

  Task task;
  TransferProfile transfer_profile;
  intptr_t running_id = 0;

  uint64_t task_timeout = 0;
  uint64_t start_task_time = 0;
  uint64_t end_task_time = 0;
  uint64_t retry_start_time = 0;

  int32_t remain_retry_count = 0;
  bool antiavalanche_checked = false;
  bool use_proxy = false;
  uint64_t retry_time_interval = 0;

  int32_t err_type = 0;
  int32_t err_code = 0;
  int32_t link_type = 0;

  std::list<TransferProfile> history_transfer_profiles;
};

inline bool CompareTaskPriority(const TaskProfile& first, const TaskProfile& second) {
  return first.task.priority < second.task.priority;
}

}  // namespace core::stn

#endif  // CORE_STN_SRC_TASK_PROFILE_H_
