/*
 * Checks how a Task draws its id, keeps it reserved through copies and assignments, and prints
 * itself. Ids come from state that outlives each test, so the tests draw one first and reason
 * relative to it instead of expecting a fixed start. A temporary Task gives its id back at the end
 * of its statement, while a named or heap-held one keeps it out of circulation. The threaded test
 * applies the same rule under contention.
 */
#include "core/stn/stn.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace core::stn {
namespace {

// Wraps without ever yielding 0: with 254 ids, 253 gives 254 and 254 gives 1.
uint32_t Following(uint32_t id) { return id % kTaskIdCount + 1; }

TEST(TaskId, DrawsACyclicSequenceOf254Ids) {
  uint32_t first = Task().taskid;
  ASSERT_GE(first, 1u);
  ASSERT_LE(first, kTaskIdCount);
  uint32_t expected = first;
  std::vector<uint32_t> seen;
  // One draw more than a cycle, so the last must repeat seen[0] and the wrap is crossed wherever
  // the sequence began.
  for (int i = 0; i < 255; ++i) {
    expected = Following(expected);
    uint32_t id = Task().taskid;
    EXPECT_EQ(expected, id) << "draw " << i;
    seen.push_back(id);
  }
  // One full cycle covers 1..254 once and never 0 or 255.
  std::vector<bool> hit(256, false);
  for (size_t i = 0; i < kTaskIdCount; ++i) hit[seen[i]] = true;
  EXPECT_FALSE(hit[0]);
  EXPECT_FALSE(hit[255]);
  for (uint32_t id = 1; id <= kTaskIdCount; ++id) EXPECT_TRUE(hit[id]) << id;
}

TEST(TaskId, ExplicitIdDoesNotAdvanceTheCounter) {
  uint32_t before = Task().taskid;
  Task noop(0xFFFFFFFF);
  Task signalling(0);
  EXPECT_EQ(0xFFFFFFFFu, noop.taskid);
  EXPECT_EQ(0u, signalling.taskid);
  EXPECT_EQ(Following(before), Task().taskid);
}

// An id is never handed out again while a task (or any copy of it) still
// carries it: an answer for the old task could otherwise end the new one.
TEST(TaskId, SkipsIdsHeldByLiveTasks) {
  auto held = std::make_unique<Task>();
  const uint32_t held_id = held->taskid;
  Task copy(*held);
  held.reset();  // the copy still carries the id

  // Two cycles' worth of draws, so the counter has to step over the held id more than once.
  for (uint32_t i = 0; i < 2 * kTaskIdCount; ++i) {
    EXPECT_NE(held_id, Task().taskid);
  }

  Task assigned(7u);
  assigned = copy;
  Task other;
  // Overwriting one of the two holders must not free the id.
  copy = other;  // |assigned| still carries held_id
  for (uint32_t i = 0; i < 2 * kTaskIdCount; ++i) {
    EXPECT_NE(held_id, Task().taskid);
  }

  assigned = other;  // now nothing carries it
  bool reused = false;
  for (uint32_t i = 0; i < 2 * kTaskIdCount && !reused; ++i) reused = Task().taskid == held_id;
  EXPECT_TRUE(reused);
}

// With 254 ids taken, a 255th task must share one; construction still has to finish and stay in
// range.
TEST(TaskId, AllIdsHeldStillGivesATask) {
  std::vector<std::unique_ptr<Task>> live;
  for (uint32_t i = 0; i < kTaskIdCount; ++i) live.push_back(std::make_unique<Task>());
  Task extra;
  EXPECT_GE(extra.taskid, 1u);
  EXPECT_LE(extra.taskid, kTaskIdCount);
}

// Tasks made on several threads at once never share an id while they live.
TEST(TaskIdThreads, LiveTasksOnSeveralThreadsHaveDistinctIds) {
  constexpr int kThreads = 4;
  constexpr int kHeldPerThread = 50;  // 200 live tasks, fewer than 254 ids
  std::mutex mutex;
  std::multiset<uint32_t> live;
  bool clash = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      std::vector<std::unique_ptr<Task>> held;
      for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < kHeldPerThread; ++i) {
          held.push_back(std::make_unique<Task>());
          std::lock_guard<std::mutex> lock(mutex);
          // Looked up before the insert, otherwise the task would clash with its own entry.
          if (live.count(held.back()->taskid) != 0) clash = true;
          live.insert(held.back()->taskid);
        }
        for (auto& task : held) {
          std::lock_guard<std::mutex> lock(mutex);
          // Erasing through an iterator removes one entry; erasing by value would drop a
          // duplicate's entry too.
          live.erase(live.find(task->taskid));
          task.reset();  // released under the lock, so |live| never lags
        }
        // Drops the emptied pointers, which the next round's release loop would otherwise
        // dereference.
        held.clear();
      }
    });
  }
  // The joins also make the plain bool safe to read without the mutex.
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(clash);
}

TEST(Task, DefaultsAndDescription) {
  Task task(42u);
  EXPECT_EQ(
      "taskid:42 cmdid:0 channel_id:0 channel_select:0 cgi: send_only:0 need_authed:0 "
      "limit_flow:1 limit_frequency:1 network_status_sensitive:0 channel_strategy:0 priority:3 "
      "retry_count:-1 server_process_cost:-1 total_timetout:-1",
      task.Description());
  EXPECT_EQ(nullptr, task.user_context);
  EXPECT_TRUE(task.shortlink_host_list.empty());
  EXPECT_EQ(0, task.shortlink_port);
  EXPECT_FALSE(task.route_request);
}

TEST(Task, DescriptionWritesIdsUnsignedAndFlagsAsDigits) {
  // As signed numbers this id would print as -2 and the channel id below as -1.
  Task task(4294967294u);
  task.cmdid = 11;
  task.channel_id = 18446744073709551615ull;
  task.channel_select = 3;
  task.cgi = "/im";
  task.send_only = true;
  task.need_authed = true;
  task.limit_flow = false;
  task.limit_frequency = false;
  task.network_status_sensitive = true;
  task.channel_strategy = 1;
  task.priority = -2;
  task.retry_count = 30;
  task.server_process_cost = 120000;
  task.total_timetout = 600000;
  EXPECT_EQ(
      "taskid:4294967294 cmdid:11 channel_id:18446744073709551615 channel_select:3 cgi:/im "
      "send_only:1 need_authed:1 limit_flow:0 limit_frequency:0 network_status_sensitive:1 "
      "channel_strategy:1 priority:-2 retry_count:30 server_process_cost:120000 "
      "total_timetout:600000",
      task.Description());
}

struct ProtocolTask : Task {
  std::string Description() const override { return "protocol task"; }
};

TEST(Task, CopyIsDeepAndDescriptionIsVirtual) {
  ProtocolTask derived;
  derived.cgi = "/route";
  derived.report_arg = "arg";
  derived.shortlink_host_list = {"a.example", "b.example"};
  int context = 0;
  derived.user_context = &context;
  const Task& base = derived;
  EXPECT_EQ("protocol task", base.Description());

  Task copy(base);  // the transport keeps only the base part
  // Clearing the source after the copy exposes any storage the two still share.
  derived.shortlink_host_list.clear();
  derived.cgi.clear();
  EXPECT_EQ(derived.taskid, copy.taskid);
  EXPECT_EQ("/route", copy.cgi);
  EXPECT_EQ("arg", copy.report_arg);
  EXPECT_EQ((std::vector<std::string>{"a.example", "b.example"}), copy.shortlink_host_list);
  // The context is copied as a bare pointer, so both tasks refer to the same int.
  EXPECT_EQ(&context, copy.user_context);
  // Position 0 means the text starts with the base format: the sliced copy no longer reaches the
  // override.
  EXPECT_EQ(0u, copy.Description().find("taskid:"));
}

}  // namespace
}  // namespace core::stn
