/*
 * Checks the time-out rules against tables of hand-worked values, and the ownership rules of the
 * task records. The network type comes from fixed reader functions, so results do not depend on
 * the machine's connection. The copy tests compare addresses, because an attempt bound to the
 * wrong task can still show equal values.
 */
#include "core/stn/src/task_profile.h"

#include <gtest/gtest.h>

#include <list>

#include "core/stn/src/dynamic_timeout.h"
#include "tests/support/log_capture.h"

namespace core::stn {
namespace {

// Plain functions, since the rules take a function pointer and could not accept a lambda that
// captures.
int Wifi() { return kWifi; }
int Mobile() { return kMobile; }
int NoNetwork() { return kNoNet; }

// The largest row works out as (20000 + 120000) * 31 = 4340000: thirty retries plus the first
// attempt, each with its cost and the 20 s base.
TEST(TaskTimeout, Table) {
  struct Case {
    int32_t server_cost;
    int32_t retry_count;
    int32_t total;
    uint64_t expected;
  } cases[] = {
      {-1, 1, -1, 40000},         // the network core's defaults
      {-1, -1, -1, 20000},        // no retry count: one attempt
      {0, 0, 0, 20000},           // zero cost and total mean "not given"
      {5000, 2, -1, 75000},       //
      {5000, 2, 30000, 30000},    // the total caps the attempts
      {5000, 2, 100000, 75000},   // a larger total does not stretch them
      {120000, 30, -1, 4340000},  // the largest accepted values
      {120000, 30, 600000, 600000},
  };
  for (const Case& c : cases) {
    Task task(1u);
    task.server_process_cost = c.server_cost;
    task.retry_count = c.retry_count;
    task.total_timetout = c.total;
    TaskProfile profile(task);
    EXPECT_EQ(c.expected, profile.task_timeout)
        << "cost " << c.server_cost << " retry " << c.retry_count << " total " << c.total;
    // The retry count is stored as given, -1 included, although the deadline treats -1 as a single
    // attempt.
    EXPECT_EQ(c.retry_count, profile.remain_retry_count);
  }
}

// On mobile with a cost of 5000, 8192 bytes and two tasks in flight: 5000 + 2000 + 2 * 3000 =
// 13000. A million bytes without a cost hits the cap, 22000 on Wi-Fi and 30000 on mobile. Status 2
// is the excellent one; it matters only in the rows with zero cost.
TEST(FirstPkgTimeout, Table) {
  struct Case {
    NetTypeReader net;
    int64_t server_cost;
    size_t request_len;
    int sent_count;
    int dyn_status;
    uint64_t expected;
  } cases[] = {
      // No server cost: size rule with its cap.
      {&Wifi, -1, 12288, 0, 1, 13000},
      {&Wifi, -1, 12288, 2, 1, 16000},
      {&Wifi, -1, 0, 0, 1, 12000},
      {&Wifi, -1, 1000000, 0, 1, 22000},
      {&Mobile, -1, 4096, 0, 1, 16000},
      {&Mobile, -1, 4096, 1, 1, 19000},
      {&Mobile, -1, 1000000, 0, 1, 30000},
      {&NoNetwork, -1, 12288, 0, 1, 13000},  // only mobile counts as slow
      // Server cost known: cost plus transfer, no cap.
      {&Wifi, 5000, 12288, 0, 1, 6000},
      {&Wifi, 5000, 12288, 3, 1, 10500},
      {&Mobile, 5000, 8192, 2, 1, 13000},
      {&Wifi, 5000, 12288, 0, 2, 6000},  // a known cost wins over the excellent status
      // Zero cost with an excellent dynamic status: fixed base, length ignored.
      {&Mobile, 0, 1000000, 0, 2, 10000},
      {&Mobile, 0, 1000000, 2, 2, 16000},
      {&Wifi, 0, 1000000, 1, 2, 8500},
      // Zero cost without it, and -1 even with it: the size rule.
      {&Wifi, 0, 12288, 0, 1, 13000},
      {&Mobile, -1, 4096, 0, 2, 16000},
      // A cost beyond an hour is reported and still used.
      {&Wifi, 4000000, 12288, 1, 1, 4000000 + 1000 + 1500},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected,
              __FirstPkgTimeout(c.server_cost, c.request_len, c.sent_count, c.dyn_status, c.net))
        << "net " << c.net() << " cost " << c.server_cost << " len " << c.request_len << " sent "
        << c.sent_count << " status " << c.dyn_status;
  }
}

// An hour exactly is still accepted and one millisecond more is reported. The count covers the
// whole capture, so the final 1 also shows that the first call added nothing.
TEST(FirstPkgTimeout, ReportsACostBeyondAnHour) {
  LogCapture log;
  __FirstPkgTimeout(3600000, 0, 0, kDynTimeNormal, &Wifi);
  EXPECT_EQ(0u, log.Count("[ASSERT("));
  __FirstPkgTimeout(3600001, 0, 0, kDynTimeNormal, &Wifi);
  EXPECT_EQ(1u, log.Count("[ASSERT(3600 * 1000 >= _init_first_pkg_timeout)]server_cost:3600001 "));
}

// 13000 + 5333 on Wi-Fi and 13000 + 16000 on mobile.
TEST(ReadWriteTimeout, AddsTheTimeFor64KB) {
  EXPECT_EQ(18333u, ReadWriteTimeout(13000, &Wifi));
  EXPECT_EQ(29000u, ReadWriteTimeout(13000, &Mobile));
  EXPECT_EQ(8000u, PkgPkgTimeout(&Wifi));
  EXPECT_EQ(12000u, PkgPkgTimeout(&Mobile));
}

TEST(TaskProfile, CopiesKeepTheirAttemptsOnTheirOwnTask) {
  Task task(9u);
  task.cgi = "/im";
  std::list<TaskProfile> profiles;
  {
    TaskProfile original(task);
    original.transfer_profile.send_data_size = 100;
    // The default copy constructor keeps the reference, so this entry refers to original.task.
    // Copying the profile has to rebind it to the copy.
    original.history_transfer_profiles.push_back(original.transfer_profile);
    profiles.push_back(original);
  }  // |original| is gone; the stored copy must not point into it
  TaskProfile& stored = profiles.back();
  // Compares addresses: the attempt must refer to the task inside the same list element.
  EXPECT_EQ(&stored.task, &stored.transfer_profile.task);
  EXPECT_EQ(100u, stored.transfer_profile.send_data_size);
  ASSERT_EQ(1u, stored.history_transfer_profiles.size());
  EXPECT_EQ(&stored.task, &stored.history_transfer_profiles.front().task);
  EXPECT_EQ("/im", stored.transfer_profile.task.cgi);

  // Starts with a different task, so the id 9 read through the attempt below shows that the
  // assignment replaced the task in place and left the reference on it.
  TaskProfile assigned(Task(10u));
  assigned = stored;
  EXPECT_EQ(&assigned.task, &assigned.transfer_profile.task);
  EXPECT_EQ(&assigned.task, &assigned.history_transfer_profiles.front().task);
  EXPECT_EQ(9u, assigned.transfer_profile.task.taskid);
}

TEST(TaskProfile, ResetClearsTheAttemptButKeepsItsTask) {
  // The temporary task ends with this statement; the profile holds its own copy, and the attempt
  // refers to that.
  TaskProfile profile(Task(3u));
  TransferProfile& attempt = profile.transfer_profile;
  attempt.connect_profile.ip = "127.0.0.1";
  attempt.connect_profile.ip_index = 2;
  // Each counter gets a value other than zero, so one that Reset forgets shows up in the sum
  // below.
  attempt.loop_start_task_time = 1;
  attempt.first_start_send_time = 2;
  attempt.start_send_time = 3;
  attempt.last_receive_pkg_time = 4;
  attempt.read_write_timeout = 5;
  attempt.first_pkg_timeout = 6;
  attempt.send_data_size = 7;
  attempt.received_size = 8;
  attempt.receive_data_size = 9;
  attempt.Reset();
  EXPECT_EQ(&profile.task, &attempt.task);
  EXPECT_TRUE(attempt.connect_profile.ip.empty());
  // The cleared index is -1, as 0 would be a valid position.
  EXPECT_EQ(-1, attempt.connect_profile.ip_index);
  EXPECT_EQ(0u, attempt.loop_start_task_time + attempt.first_start_send_time +
                    attempt.start_send_time + attempt.last_receive_pkg_time +
                    attempt.read_write_timeout + attempt.first_pkg_timeout +
                    attempt.send_data_size + attempt.received_size + attempt.receive_data_size);
}

// Lower numbers come first. The ids 100 to 104 have priorities 3, 1, 3, 0, 1, so 103 leads, then
// 101 and 104, then 100 and 102, equal priorities keeping their insertion order.
TEST(TaskProfile, SortByPriorityIsStable) {
  std::list<TaskProfile> profiles;
  int priorities[] = {3, 1, 3, 0, 1};
  for (uint32_t i = 0; i < 5; ++i) {
    Task task(100 + i);
    task.priority = priorities[i];
    profiles.emplace_back(task);
  }
  // std::list sorts by relinking its nodes, so no profile is copied and each attempt stays bound
  // to its task.
  profiles.sort(&CompareTaskPriority);
  std::vector<uint32_t> order;
  for (const TaskProfile& profile : profiles) order.push_back(profile.task.taskid);
  EXPECT_EQ((std::vector<uint32_t>{103, 101, 104, 100, 102}), order);
}

}  // namespace
}  // namespace core::stn
