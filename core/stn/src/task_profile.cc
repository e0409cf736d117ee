/*
 * Computes the time-outs of a task and of its single attempts, and copies the records that hold
 * them. A TaskProfile gets its overall deadline once, at construction; the first-package time-out
 * is worked out per attempt from cost, size, network and tasks in flight, and ReadWriteTimeout
 * builds on a value of that kind. Each TransferProfile refers to a Task by reference, so the copy
 * functions rebuild attempts on the new owner's task instead of copying the reference.
 */
#include "core/stn/src/task_profile.h"

#include <algorithm>

#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/stn/src/dynamic_timeout.h"

namespace core::stn {
namespace {

constexpr uint64_t kAttemptBaseTimeout = 20 * 1000;
constexpr int64_t kMaxInitFirstPkgTimeout = 3600 * 1000;

// A missing reader counts as not mobile. Wi-Fi and no network at all therefore share the shorter
// time-outs.
bool IsMobile(NetTypeReader net_type) { return net_type != nullptr && net_type() == kMobile; }

}  // namespace

uint64_t PkgPkgTimeout(NetTypeReader net_type) { return IsMobile(net_type) ? 12000 : 8000; }

// 65536 bytes take 16000 ms at 4096 bytes/s and 5333 ms, rounded down, at 12288.
uint64_t ReadWriteTimeout(uint64_t first_pkg_timeout, NetTypeReader net_type) {
  // 64 KB at 4096 or 12288 bytes/s.
  return first_pkg_timeout + (IsMobile(net_type) ? 16000 : 5333);
}

// On Wi-Fi with no known cost, 12288 bytes and two tasks in flight: 1000 transfer + 12000 extra =
// 13000, plus 2 * 1500 = 16000.
uint64_t __FirstPkgTimeout(int64_t init_first_pkg_timeout, size_t request_len, int sent_count,
                           int dynamictimeout_status, NetTypeReader net_type) {
  // Only reports the value; the calculation below still uses it unchanged.
  if (init_first_pkg_timeout > kMaxInitFirstPkgTimeout) {
    QASSERT_TEXT2("3600 * 1000 >= _init_first_pkg_timeout", "server_cost:%lld ",
                  static_cast<long long>(init_first_pkg_timeout));
  }

  uint64_t base = 0;
  // Needs a cost of exactly 0. A negative cost takes the size rule even when the status is
  // excellent.
  if (init_first_pkg_timeout == 0 && dynamictimeout_status == kDynTimeExcellent) {
    base = IsMobile(net_type) ? 10000 : 7000;
  } else {
    uint64_t rate = IsMobile(net_type) ? 4096 : 12288;
    // Widened and multiplied before the division, so that parts of a second are kept: 2048 bytes
    // at 4096 bytes/s give 500 ms, not 0.
    uint64_t transfer = static_cast<uint64_t>(request_len) * 1000 / rate;
    if (init_first_pkg_timeout > 0) {
      base = static_cast<uint64_t>(init_first_pkg_timeout) + transfer;
    } else {
      uint64_t extra = IsMobile(net_type) ? 15000 : 12000;
      uint64_t cap = IsMobile(net_type) ? 30000 : 22000;
      // The cap covers transfer and extra only. The share for tasks in flight comes on top, so the
      // result can exceed it.
      base = std::min(transfer + extra, cap);
    }
  }
  uint64_t per_sent = IsMobile(net_type) ? 3000 : 1500;
  // A negative count is raised to 0 first; converted to unsigned it would become a huge number.
  return base + static_cast<uint64_t>(std::max(sent_count, 0)) * per_sent;
}

// Written by hand because the reference member cannot be reseated. A field added to the struct
// must be added here and in Reset too, or it is silently left behind.
TransferProfile& TransferProfile::operator=(const TransferProfile& other) {
  if (this == &other) return *this;
  connect_profile = other.connect_profile;
  loop_start_task_time = other.loop_start_task_time;
  first_start_send_time = other.first_start_send_time;
  start_send_time = other.start_send_time;
  last_receive_pkg_time = other.last_receive_pkg_time;
  read_write_timeout = other.read_write_timeout;
  first_pkg_timeout = other.first_pkg_timeout;
  send_data_size = other.send_data_size;
  received_size = other.received_size;
  receive_data_size = other.receive_data_size;
  return *this;
}

void TransferProfile::Reset() {
  connect_profile.Reset();
  loop_start_task_time = 0;
  first_start_send_time = 0;
  start_send_time = 0;
  last_receive_pkg_time = 0;
  read_write_timeout = 0;
  first_pkg_timeout = 0;
  send_data_size = 0;
  received_size = 0;
  receive_data_size = 0;
}

uint64_t TaskProfile::ComputeTaskTimeout(const Task& task) {
  uint64_t per_attempt = kAttemptBaseTimeout;
  if (task.server_process_cost > 0) per_attempt += static_cast<uint64_t>(task.server_process_cost);
  // The first try comes on top of the retries. With a cost of 5000 and two retries: 25000 * 3 =
  // 75000, which a total of 30000 cuts to 30000. A negative count gives one attempt.
  uint64_t attempts = task.retry_count < 0 ? 1 : static_cast<uint64_t>(task.retry_count) + 1;
  uint64_t computed = per_attempt * attempts;
  if (task.total_timetout > 0) {
    computed = std::min(computed, static_cast<uint64_t>(task.total_timetout));
  }
  return computed;
}

// The attempt is bound through this->task because the parameter hides the member of the same name
// and may be a temporary. This relies on task being declared before transfer_profile.
TaskProfile::TaskProfile(const Task& task)
    : task(task),
      transfer_profile(this->task),
      task_timeout(ComputeTaskTimeout(task)),
      start_task_time(GetTickCountMs()),
      remain_retry_count(task.retry_count) {}

TaskProfile::TaskProfile(const TaskProfile& other)
    : task(other.task),
      transfer_profile(task),
      running_id(other.running_id),
      task_timeout(other.task_timeout),
      start_task_time(other.start_task_time),
      end_task_time(other.end_task_time),
      retry_start_time(other.retry_start_time),
      remain_retry_count(other.remain_retry_count),
      antiavalanche_checked(other.antiavalanche_checked),
      use_proxy(other.use_proxy),
      retry_time_interval(other.retry_time_interval),
      err_type(other.err_type),
      err_code(other.err_code),
      link_type(other.link_type) {
  // The attempt is already bound to this copy's task; the assignment brings over the values only.
  transfer_profile = other.transfer_profile;
  for (const TransferProfile& attempt : other.history_transfer_profiles) {
    // Builds an entry on the own task and then fills it. Pushing a copy of the attempt would keep
    // a reference into the other profile's task, which may be destroyed earlier.
    history_transfer_profiles.emplace_back(task);
    history_transfer_profiles.back() = attempt;
  }
}

TaskProfile& TaskProfile::operator=(const TaskProfile& other) {
  // Without this check, clearing the history below would also empty the source of the copy.
  if (this == &other) return *this;
  task = other.task;
  transfer_profile = other.transfer_profile;
  running_id = other.running_id;
  task_timeout = other.task_timeout;
  start_task_time = other.start_task_time;
  end_task_time = other.end_task_time;
  retry_start_time = other.retry_start_time;
  remain_retry_count = other.remain_retry_count;
  antiavalanche_checked = other.antiavalanche_checked;
  use_proxy = other.use_proxy;
  retry_time_interval = other.retry_time_interval;
  err_type = other.err_type;
  err_code = other.err_code;
  link_type = other.link_type;
  history_transfer_profiles.clear();
  for (const TransferProfile& attempt : other.history_transfer_profiles) {
    history_transfer_profiles.emplace_back(task);
    history_transfer_profiles.back() = attempt;
  }
  return *this;
}

}  // namespace core::stn
