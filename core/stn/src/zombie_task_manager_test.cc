/*
 * Tests parking, expiry, restart, stop and clearing against a clock the tests move by hand.
 * Manager calls go through OnQueue to a real queue thread, and the two callbacks record what was
 * started or ended for the test thread to read. Time-outs follow the injected clock, but the
 * manager's own checker message still runs in real time. Tests therefore either call the checker
 * through the peer or wait for the periodic one with WaitForEnded.
 */
#include "core/stn/src/zombie_task_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/comm/messagequeue/message_queue_creater.h"

namespace core::stn {

// A friend of the manager that exposes the private checker, so a test can run it at an exact clock
// value without waiting for the 3 s timer.
class ZombieTaskManagerTestPeer {
 public:
  static void TimerChecker(ZombieTaskManager& manager) { manager.__TimerChecker(); }
};

namespace {

// What fun_start_task_ was given, to check the remaining time and the reset retry count.
struct Started {
  uint32_t taskid;
  int32_t total_timetout;
  int32_t retry_count;
};

// The arguments of fun_callback_, with the task reduced to its id.
struct Ended {
  int err_type;
  int err_code;
  int fail_handle;
  uint32_t taskid;
  unsigned int cost;
};

Task MakeZombieTask(uint32_t id, int32_t total_timetout, int32_t priority = 3) {
  Task task(id);
  task.total_timetout = total_timetout;
  // Not 0, so that a restarted task with 0 proves that SaveTask reset it.
  task.retry_count = 2;
  task.priority = priority;
  task.cgi = "/im";
  return task;
}

// Runs the manager on a queue thread of its own, as the network core does;
// every step of a test is run there too.
class ZombieTaskManagerThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    queue_ = creater_.CreateMessageQueue();
    ASSERT_NE(0u, queue_);
    manager_ = std::make_unique<ZombieTaskManager>(queue_, [this] { return now_.load(); });
    // Both callbacks lock, because they run on the queue thread while the test thread reads the
    // records.
    manager_->fun_start_task_ = [this](const Task& task) {
      std::lock_guard<std::mutex> lock(mutex_);
      started_.push_back({task.taskid, task.total_timetout, task.retry_count});
      cond_.notify_all();
      return true;
    };
    manager_->fun_callback_ = [this](ErrCmdType err_type, int err_code, int fail_handle,
                                     const Task& task, unsigned int cost) {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_.push_back({err_type, err_code, fail_handle, task.taskid, cost});
      cond_.notify_all();
      return 0;
    };
  }
  // Needed before the members go: the manager's destructor calls fun_callback_, which uses mutex_,
  // cond_ and ended_, and these are declared after manager_ and so destroyed before it. Does
  // nothing if the test has already reset the manager.
  void TearDown() override { manager_.reset(); }

  // Returns only after the step has run, so steps can capture the caller's locals by reference.
  void OnQueue(const std::function<void()>& step) {
    MessageQueue::WaitMessage(
        MessageQueue::AsyncInvoke(step, MessageQueue::QueueAsyncHandler(queue_)));
  }
  bool Save(const Task& task, unsigned int cost) {
    bool saved = false;
    OnQueue([&] { saved = manager_->SaveTask(task, cost); });
    return saved;
  }
  bool Has(uint32_t taskid) {
    bool has = false;
    OnQueue([&] { has = manager_->HasTask(taskid); });
    return has;
  }
  void RunChecker() {
    OnQueue([&] { ZombieTaskManagerTestPeer::TimerChecker(*manager_); });
  }

  std::vector<Started> started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  std::vector<Ended> ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
  }
  // Generous: the checker runs every 3 s of real time.
  bool WaitForEnded(size_t count) {
    // The predicate looks at the whole record, so an end that came before the wait began counts
    // too. False means that the minute passed first.
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::seconds(60), [&] { return ended_.size() >= count; });
  }

  MessageQueue::MessageQueueCreater creater_;
  MessageQueue::MessageQueue_t queue_ = 0;
  // The manager's clock in ms. Atomic, as the test thread moves it while the checker may be
  // reading it.
  std::atomic<uint64_t> now_{2000000000};
  std::unique_ptr<ZombieTaskManager> manager_;

  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<Started> started_;
  std::vector<Ended> ended_;
};

TEST_F(ZombieTaskManagerThreads, ParksOnlyTasksWithTimeLeft) {
  struct Case {
    const char* name;
    bool network_status_sensitive;
    int32_t total_timetout;
    unsigned int cost;
    bool parked;
  } cases[] = {
      {"no time left after the cost", false, 30000, 30000, false},
      {"one ms left", false, 30000, 29999, true},
      {"plenty left", false, 600000, 5000, true},
      {"network-status sensitive", true, 600000, 0, false},
      {"no total time-out (the default)", false, -1, 0, false},
      {"total time-out 0", false, 0, 0, false},
  };
  uint32_t id = 10;
  for (const auto& c : cases) {
    // Ids run from 11 to 16 in table order, so the two parked cases are 12 and 13.
    Task task = MakeZombieTask(++id, c.total_timetout);
    task.network_status_sensitive = c.network_status_sensitive;
    EXPECT_EQ(c.parked, Save(task, c.cost)) << c.name;
    EXPECT_EQ(c.parked, Has(id)) << c.name;
  }
  OnQueue([&] { manager_->RedoTasks(); });
  // Restarted with the time left and no retries of their own.
  auto s = started();
  ASSERT_EQ(2u, s.size());
  EXPECT_EQ(12u, s[0].taskid);
  // The clock has not moved since parking, so the full time left remains: 30000 - 29999 = 1, and
  // 600000 - 5000 = 595000 for the next.
  EXPECT_EQ(1, s[0].total_timetout);
  EXPECT_EQ(0, s[0].retry_count);
  EXPECT_EQ(13u, s[1].taskid);
  EXPECT_EQ(595000, s[1].total_timetout);
  EXPECT_TRUE(ended().empty());
}

TEST_F(ZombieTaskManagerThreads, CheckerEndsATaskWhoseTimeRanOut) {
  ASSERT_TRUE(Save(MakeZombieTask(20, 30000), 29999));
  // One ms parked equals the one ms left, and reaching the limit already counts as expired.
  now_ += 1;
  ASSERT_TRUE(WaitForEnded(1));  // the periodic checker, within about 3 s
  Ended e = ended()[0];
  EXPECT_EQ(20u, e.taskid);
  EXPECT_EQ(kEctLocal, e.err_type);
  EXPECT_EQ(-1, e.err_code);
  EXPECT_EQ(kTaskFailHandleTaskEnd, e.fail_handle);
  // Just the time parked; the 29999 ms used before parking are not included.
  EXPECT_EQ(1u, e.cost);
  EXPECT_FALSE(Has(20));

  // The checker stopped itself with the list empty; a new park arms it again.
  ASSERT_TRUE(Save(MakeZombieTask(21, 1000), 0));
  now_ += 1000;
  ASSERT_TRUE(WaitForEnded(2));
  EXPECT_EQ(21u, ended()[1].taskid);
  EXPECT_TRUE(started().empty());
}

TEST_F(ZombieTaskManagerThreads, CheckerRestartsAfterAMinuteWithoutTaskStarts) {
  ASSERT_TRUE(Save(MakeZombieTask(30, 600000), 0));
  // One ms short of the minute, both for the time parked and for the time since the last start,
  // which still dates from construction.
  now_ += 59999;
  RunChecker();
  EXPECT_TRUE(started().empty());
  // Now both reach 60000 and the task starts with 540000 left. Should the periodic checker get
  // there first, the outcome is the same single start.
  now_ += 1;
  RunChecker();
  auto s = started();
  ASSERT_EQ(1u, s.size());
  EXPECT_EQ(30u, s[0].taskid);
  EXPECT_EQ(600000 - 60000, s[0].total_timetout);
  EXPECT_EQ(0, s[0].retry_count);
  EXPECT_FALSE(Has(30));
}

// The second round has the task parked for 60 s, but the start just reported keeps the idle
// condition unmet, so it stays. Such starts do not extend its own time: at 100000 ms it ends,
// though nothing restarted it.
TEST_F(ZombieTaskManagerThreads, StaysParkedWhileTheNetworkCoreKeepsStartingTasks) {
  ASSERT_TRUE(Save(MakeZombieTask(40, 100000), 0));
  for (int i = 0; i < 3; ++i) {  // up to 90 s parked, a task started every 30 s
    now_ += 30000;
    OnQueue([&] { manager_->OnNetCoreStartTask(); });
    RunChecker();
    EXPECT_TRUE(Has(40)) << i;
  }
  now_ += 10000;  // 100 s: its time is up
  RunChecker();
  EXPECT_TRUE(started().empty());
  auto e = ended();
  ASSERT_EQ(1u, e.size());
  EXPECT_EQ(-1, e[0].err_code);
  EXPECT_EQ(100000u, e[0].cost);
}

// Lower priority values start first: 52 with 0, then 53 and 55 with 3 in parking order, then 51
// with 5. Task 54 is left out of the order because 20000 ms parked uses up its 20000.
TEST_F(ZombieTaskManagerThreads, RedoStartsInPriorityOrderAndEndsExpiredTasks) {
  ASSERT_TRUE(Save(MakeZombieTask(51, 600000, 5), 0));
  ASSERT_TRUE(Save(MakeZombieTask(52, 600000, 0), 0));
  ASSERT_TRUE(Save(MakeZombieTask(53, 600000, 3), 0));
  ASSERT_TRUE(Save(MakeZombieTask(54, 20000, 3), 0));
  ASSERT_TRUE(Save(MakeZombieTask(55, 600000, 3), 0));
  now_ += 20000;  // task 54 has no time left
  OnQueue([&] { manager_->RedoTasks(); });

  std::vector<uint32_t> order;
  for (const auto& s : started()) order.push_back(s.taskid);
  EXPECT_EQ((std::vector<uint32_t>{52, 53, 55, 51}), order);
  // The first started is task 52, with 600000 - 20000 left.
  EXPECT_EQ(580000, started().at(0).total_timetout);
  auto e = ended();
  ASSERT_EQ(1u, e.size());
  EXPECT_EQ(54u, e[0].taskid);
  EXPECT_EQ(-1, e[0].err_code);
  EXPECT_EQ(kTaskFailHandleTaskEnd, e[0].fail_handle);
  // The redo takes every task off the list, the expired one included.
  for (uint32_t id : {51, 52, 53, 54, 55}) EXPECT_FALSE(Has(id));
}

TEST_F(ZombieTaskManagerThreads, StopRemovesSilently) {
  ASSERT_TRUE(Save(MakeZombieTask(60, 600000), 0));
  bool stopped = false, again = true;
  OnQueue([&] {
    stopped = manager_->StopTask(60);
    again = manager_->StopTask(60);
  });
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(again);
  EXPECT_FALSE(Has(60));
  // The destructor would report a task still parked with -9, so an empty record after it confirms
  // that the stop really removed the task.
  manager_.reset();
  EXPECT_TRUE(ended().empty());
  EXPECT_TRUE(started().empty());
}

TEST_F(ZombieTaskManagerThreads, ClearAndDestructionEndEveryTaskWithAnError) {
  ASSERT_TRUE(Save(MakeZombieTask(70, 600000), 0));
  now_ += 500;
  ASSERT_TRUE(Save(MakeZombieTask(71, 600000), 0));
  now_ += 500;
  OnQueue([&] { manager_->ClearTasks(); });
  auto e = ended();
  ASSERT_EQ(2u, e.size());
  EXPECT_EQ(70u, e[0].taskid);
  // Each cost runs from the task's own parking: 70 waited through both steps of 500 ms, 71 through
  // the second only.
  EXPECT_EQ(1000u, e[0].cost);
  EXPECT_EQ(71u, e[1].taskid);
  EXPECT_EQ(500u, e[1].cost);
  for (const auto& x : e) {
    EXPECT_EQ(kEctLocal, x.err_type);
    EXPECT_EQ(-8, x.err_code);
    EXPECT_EQ(kTaskFailHandleTaskEnd, x.fail_handle);
  }
  EXPECT_FALSE(Has(70));

  // Tasks still parked when the manager goes are ended, not dropped.
  ASSERT_TRUE(Save(MakeZombieTask(72, 600000), 0));
  // Destroys the manager on the test thread, so the callback for task 72 has been recorded by the
  // time this returns.
  manager_.reset();
  e = ended();
  ASSERT_EQ(3u, e.size());
  EXPECT_EQ(72u, e[2].taskid);
  EXPECT_EQ(kEctLocal, e[2].err_type);
  EXPECT_EQ(-9, e[2].err_code);
  EXPECT_EQ(kTaskFailHandleTaskEnd, e[2].fail_handle);
  EXPECT_TRUE(started().empty());
}

}  // namespace
}  // namespace core::stn
