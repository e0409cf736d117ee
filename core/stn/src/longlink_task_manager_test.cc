#include "core/stn/src/longlink_task_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/baseevent/active_logic.h"
#include "core/comm/messagequeue/message_queue_creater.h"
#include "core/comm/network/netinfo_util.h"
#include "core/comm/time_utils.h"
#include "core/stn/src/anti_avalanche.h"
#include "core/stn/src/dynamic_timeout.h"
#include "core/stn/src/flow_limit.h"
#include "core/stn/src/longlink_heartbeat.h"
#include "core/stn/src/net_source.h"
#include "tests/support/fake_mqtt.h"
#include "tests/support/fake_protocol.h"
#include "tests/support/log_capture.h"
#include "tests/support/longlink_test_server.h"
#include "tests/support/wait_until.h"

namespace core::stn {
namespace {

// A running attempt sent at 10000 with a first-package limit of 1000 ms and a
// read/write limit of 6000 ms.
TaskProfile RunningProfile(uint64_t last_receive) {
  Task task(7);
  TaskProfile profile(task);
  profile.running_id = 1;
  profile.transfer_profile.start_send_time = 10000;
  profile.transfer_profile.first_pkg_timeout = 1000;
  profile.transfer_profile.read_write_timeout = 6000;
  profile.transfer_profile.last_receive_pkg_time = last_receive;
  return profile;
}

TEST(LongLinkTransferTimeout, EachRuleWithItsCodeAndTheLastOneMetWins) {
  LogCapture log;
  struct Case {
    uint64_t last_receive;
    uint64_t now;
    uint64_t pkg_pkg;
    int code;
    const char* logged;
  } cases[] = {
      {0, 10999, 8000, 0, nullptr},
      {0, 11000, 8000, kEctLongFirstPkgTimeout, "task first-pkg timeout taskid:7"},
      // Both the first-package and the read/write limits are met: read/write counts.
      {0, 16000, 8000, kEctLongReadWriteTimeout, "task read-write timeout, taskid:7"},
      // A package arrived: no first-package rule; silence counts from it.
      {10500, 15000, 8000, 0, nullptr},
      {10500, 13499, 3000, 0, nullptr},
      {10500, 13500, 3000, kEctLongPkgPkgTimeout, "task pkg-pkg timeout, taskid:7"},
      {12500, 16000, 8000, kEctLongReadWriteTimeout, "task read-write timeout, taskid:7"},
      {10500, 30000, 8000, kEctLongReadWriteTimeout, "task pkg-pkg timeout, taskid:7"},
      // A clock behind the send start counts as no time passed.
      {0, 9000, 8000, 0, nullptr},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_EQ(c.code, LongLinkTransferTimeout(RunningProfile(c.last_receive), c.now, c.pkg_pkg))
        << "last receive " << c.last_receive << " now " << c.now;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
  }
}

TEST(LongLinkTransferTimeout, OnlyRunningAttemptsThatStartedSending) {
  TaskProfile waiting = RunningProfile(0);
  waiting.running_id = 0;
  EXPECT_EQ(0, LongLinkTransferTimeout(waiting, 100000, 8000));

  TaskProfile queued = RunningProfile(0);
  queued.transfer_profile.start_send_time = 0;
  EXPECT_EQ(0, LongLinkTransferTimeout(queued, 100000, 8000));
}

TEST(LongLinkTaskTimedOut, CountsFromTheTaskStart) {
  Task task(9);
  TaskProfile profile(task);
  profile.start_task_time = 5000;
  profile.task_timeout = 2000;
  EXPECT_FALSE(LongLinkTaskTimedOut(profile, 6999));
  EXPECT_TRUE(LongLinkTaskTimedOut(profile, 7000));
  EXPECT_FALSE(LongLinkTaskTimedOut(profile, 1000));
}

namespace mqtt = qtest::mqtt;
using Server = qtest::LongLinkTestServer;

using qtest::WaitUntil;

std::atomic<int> g_net_type{kWifi};
int TestNetType() { return g_net_type.load(); }

struct End {
  int err_type;
  int err_code;
  int fail_handle;
  uint32_t taskid;
};

struct NetworkError {
  int err_type;
  int err_code;
};

// Topics of the publishes the server received, in arrival order.
std::vector<std::string> PublishedTopics(const Server& server) {
  std::vector<std::string> topics;
  for (const Server::Received& packet : server.received()) {
    if (packet.type != mqtt::kPublish) continue;
    mqtt::Frame frame;
    if (mqtt::ParseFrame(packet.raw.data(), packet.raw.size(), frame) != mqtt::kFrameOk) continue;
    std::string topic;
    std::string payload;
    uint16_t packet_id = 0;
    if (mqtt::ReadPublish(frame, topic, packet_id, payload)) topics.push_back(topic);
  }
  return topics;
}

std::string TopicOf(const Task& task) { return "fake/topic/" + std::to_string(task.taskid); }

Task MakeTask(int32_t priority = 3, int32_t retry_count = 0) {
  Task task;
  task.cmdid = qtest::kCmdPublish;
  task.cgi = "/im";
  task.priority = priority;
  task.retry_count = retry_count;
  task.limit_flow = false;
  task.limit_frequency = false;
  return task;
}

// A manager on a queue thread of its own, as the network core runs it, over a
// loopback test server. The manager's clock stands still unless a test moves
// it, so its time-outs fire exactly when a test says; the connect monitor
// keeps the real clock.
class LongLinkTaskManagerThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    g_net_type = kWifi;
    fake_.Install();
    queue_ = creater_.CreateMessageQueue();
    ASSERT_NE(0u, queue_);
    now_ = GetTickCountMs();
    netsource_ = std::make_unique<NetSource>(NetSource::Environment());
    active_.OnForeground(true);
    ASSERT_TRUE(WaitUntil([this] { return active_.IsForeground(); }));
  }

  void TearDown() override {
    Destroy();
    netsource_.reset();
    fake_.Uninstall();
  }

  void Make(uint16_t port) {
    NetSource::SetLongLink({"longlink.test"}, {port}, "127.0.0.1");
    LongLinkTaskManager::Environment env;
    env.clock = [this] { return now_.load(); };
    env.net_type = &TestNetType;
    OnQueue([&] {
      manager_ = std::make_unique<LongLinkTaskManager>(*netsource_, active_, dynamic_timeout_,
                                                       queue_, env);
      // Counts the send reports of ordinary tasks; set before any connection
      // thread exists.
      sends_reported_ = 0;
      LongLink& link = manager_->LongLinkChannel();
      link.OnSend = [this, report = link.OnSend](uint32_t taskid) {
        if (report) report(taskid);
        if (taskid != 0 && taskid < kSignallingTaskId) ++sends_reported_;
      };
      manager_->fun_task_end_ = [this](ErrCmdType err_type, int err_code, int fail_handle,
                                       const Task& task, unsigned int) {
        std::lock_guard<std::mutex> lock(mutex_);
        ends_.push_back({err_type, err_code, fail_handle, task.taskid});
        return 0;
      };
      manager_->fun_notify_network_err_ = [this](int, ErrCmdType err_type, int err_code,
                                                 const std::string&, uint16_t) {
        std::lock_guard<std::mutex> lock(mutex_);
        network_errors_.push_back({err_type, err_code});
      };
      manager_->fun_anti_avalanche_check_ = [this](const Task& task, const void* buffer, int len) {
        return anti_avalanche_ ? anti_avalanche_(task, buffer, len) : true;
      };
      // As the network core does: retry every task of the link.
      manager_->fun_notify_retry_all_tasks = [this](ErrCmdType err_type, int err_code,
                                                    int fail_handle, uint32_t src_taskid) {
        ++retry_all_requests_;
        manager_->RetryTasks(err_type, err_code, fail_handle, src_taskid);
      };
    });
  }

  void Destroy() {
    if (manager_) OnQueue([this] { manager_.reset(); });
  }

  void OnQueue(const std::function<void()>& step) {
    MessageQueue::WaitMessage(
        MessageQueue::AsyncInvoke(step, MessageQueue::QueueAsyncHandler(queue_)));
  }
  void Start(const Task& task) {
    OnQueue([&] { manager_->StartTask(task); });
  }
  bool Has(uint32_t taskid) {
    bool has = false;
    OnQueue([&] { has = manager_->HasTask(taskid); });
    return has;
  }
  uint64_t ConnectionTick() {
    uint64_t tick = 0;
    OnQueue([&] { tick = manager_->LongLinkChannel().Profile().start_tick; });
    return tick;
  }
  // The link reports a send after the bytes left, so the server can hold the
  // packets before the manager heard of them: wait for the reports, which the
  // manager takes at its next pass or answer, then one queue step more.
  void WaitSent(const Server& server, size_t publishes) {
    ASSERT_TRUE(WaitUntil([&] { return PublishedTopics(server).size() >= publishes; }));
    ASSERT_TRUE(WaitUntil([&] { return sends_reported_.load() >= static_cast<int>(publishes); }));
    OnQueue([] {});
  }
  // Waits for |count| passes of the manager that start after this call, so
  // each sees the clock and the link as they are now.
  void WaitPasses(unsigned int count) {
    unsigned int start = 0;
    OnQueue([&] { start = manager_->PassCount(); });
    ASSERT_TRUE(WaitUntil([&] { return manager_->PassCount() >= start + count; }));
  }
  // Times the manager put the task on the link; logged in the pass itself.
  static size_t Queued(LogCapture& log, const Task& task) {
    size_t count = 0;
    std::string id = "taskid:" + std::to_string(task.taskid) + ", size:";
    for (const CapturedLine& line : log.lines()) {
      count += line.text.find("task add into longlink readwrite suc") != std::string::npos &&
               line.text.find(id) != std::string::npos;
    }
    return count;
  }
  // Tasks that wait for authentication never ask for a connection themselves.
  void Connect() {
    OnQueue([this] { manager_->ConnectMonitor().MakeSureConnected(); });
    WaitConnected();
  }
  void WaitConnected() {
    ASSERT_TRUE(WaitUntil([&] {
      bool connected = false;
      OnQueue(
          [&] { connected = manager_->LongLinkChannel().ConnectStatus() == LongLink::kConnected; });
      return connected;
    }));
    ASSERT_TRUE(WaitUntil([&] { return fake_.identify_responses() >= 1; }));
  }

  std::vector<End> ends() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ends_;
  }
  std::vector<NetworkError> network_errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return network_errors_;
  }
  bool WaitForEnds(size_t count) {
    return WaitUntil([&] { return ends().size() >= count; });
  }
  std::optional<End> EndOf(uint32_t taskid) {
    for (const End& end : ends()) {
      if (end.taskid == taskid) return end;
    }
    return std::nullopt;
  }
  void ExpectEnd(const Task& task, int err_type, int err_code, int fail_handle) {
    std::optional<End> end = EndOf(task.taskid);
    ASSERT_TRUE(end.has_value()) << "task " << task.taskid << " did not end";
    EXPECT_EQ(err_type, end->err_type) << "task " << task.taskid;
    EXPECT_EQ(err_code, end->err_code) << "task " << task.taskid;
    EXPECT_EQ(fail_handle, end->fail_handle) << "task " << task.taskid;
  }

  // Answers only the publishes whose topic is in |topics|.
  void AnswerOnly(std::set<std::string> topics, Server& server) {
    server.SetPublishAnswer([topics](uint16_t packet_id, const std::string& topic,
                                     const std::string&) -> std::optional<std::string> {
      if (topics.count(topic) == 0) return std::nullopt;
      return mqtt::MakeServerPubAck(packet_id, 0, "ack:" + topic);
    });
  }

  qtest::FakeProtocol fake_;
  MessageQueue::MessageQueueCreater creater_{false, "core::stn"};
  MessageQueue::MessageQueue_t queue_ = 0;
  ActiveLogic active_;
  DynamicTimeout dynamic_timeout_;
  std::unique_ptr<NetSource> netsource_;
  std::unique_ptr<LongLinkTaskManager> manager_;
  std::atomic<uint64_t> now_{0};
  std::atomic<int> retry_all_requests_{0};
  std::atomic<int> sends_reported_{0};
  std::function<bool(const Task&, const void*, int)> anti_avalanche_;

  std::mutex mutex_;
  std::vector<End> ends_;
  std::vector<NetworkError> network_errors_;
};

TEST_F(LongLinkTaskManagerThreads, SendsByPriorityAndWaitsForAuthWithoutUsingRetries) {
  LogCapture log;
  Server server;
  fake_.SetAuthed(false);
  Make(server.port());

  std::vector<Task> tasks = {MakeTask(3, 0), MakeTask(1, 0), MakeTask(3, 0), MakeTask(2, 0)};
  OnQueue([&] {
    for (Task& task : tasks) {
      task.need_authed = true;
      manager_->StartTask(task);
    }
  });
  Connect();
  // Several passes while unauthenticated: nothing goes out, nothing ends.
  WaitPasses(2);
  for (const Task& task : tasks) EXPECT_EQ(0u, Queued(log, task));
  EXPECT_TRUE(PublishedTopics(server).empty());
  EXPECT_TRUE(ends().empty());
  EXPECT_EQ(4u, manager_->GetTaskCount());

  fake_.SetAuthed(true);
  ASSERT_TRUE(WaitForEnds(4));
  std::vector<std::string> expected = {TopicOf(tasks[1]), TopicOf(tasks[3]), TopicOf(tasks[0]),
                                       TopicOf(tasks[2])};
  EXPECT_EQ(expected, PublishedTopics(server));
  for (const Task& task : tasks) ExpectEnd(task, kEctOK, 0, kTaskFailHandleNoError);
  EXPECT_EQ(0u, manager_->GetTaskCount());
  EXPECT_EQ(0u, manager_->ContinuousFailCount());
}

TEST_F(LongLinkTaskManagerThreads, SendOnlyTaskSucceedsOnceQueued) {
  Server server;
  AnswerOnly({}, server);
  Make(server.port());
  Task task = MakeTask();
  task.send_only = true;
  Start(task);
  ASSERT_TRUE(WaitForEnds(1));
  ExpectEnd(task, kEctOK, 0, kTaskFailHandleNoError);
  EXPECT_TRUE(WaitUntil([&] { return PublishedTopics(server).size() == 1; }));
  EXPECT_TRUE(fake_.answers().empty());
}

TEST_F(LongLinkTaskManagerThreads, TimeOutPassesEndRunningTasksWithTheirCodes) {
  struct Case {
    const char* name;
    int32_t server_process_cost;
    int32_t total_timetout;
    uint64_t before;  // still running this long after sending
    uint64_t advance;
    int err_type;
    int err_code;
    int fail_handle;
  } cases[] = {
      // First package limit about 5 s, read/write about 10.3 s, whole task 25 s.
      {"first package", 5000, -1, 4999, 6000, kEctTransfer, kEctLongFirstPkgTimeout,
       kTaskFailHandleDefault},
      {"read/write", 5000, -1, 4999, 20000, kEctTransfer, kEctLongReadWriteTimeout,
       kTaskFailHandleDefault},
      // Transfer limits over a minute; the whole task may take 3 s.
      {"whole task", 60000, 3000, 2999, 3000, kEctLocal, kEctLocalTaskTimeout,
       kTaskFailHandleTaskTimeout},
  };
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ends_.clear();
    network_errors_.clear();
    log.Clear();
    Server server;
    AnswerOnly({}, server);
    Make(server.port());

    Task task = MakeTask();
    task.server_process_cost = c.server_process_cost;
    task.total_timetout = c.total_timetout;
    // A second running task with generous limits shares the connection.
    Task other = MakeTask();
    other.server_process_cost = 60000;
    OnQueue([&] {
      manager_->StartTask(task);
      manager_->StartTask(other);
    });
    WaitSent(server, 2);

    uint64_t sent = now_;
    now_ = sent + c.before;
    WaitPasses(1);
    EXPECT_TRUE(ends().empty());

    now_ = sent + c.advance;
    ASSERT_TRUE(WaitForEnds(2));
    ExpectEnd(task, c.err_type, c.err_code, c.fail_handle);
    if (c.err_type == kEctTransfer) {
      // Every running task fails with the link's time-out, and the link drops.
      ExpectEnd(other, kEctTransfer, c.err_code, kTaskFailHandleDefault);
      ASSERT_TRUE(WaitUntil([&] { return !network_errors().empty(); }));
      ASSERT_EQ(1u, network_errors().size());
      EXPECT_EQ(kEctTransfer, network_errors()[0].err_type);
      EXPECT_EQ(c.err_code, network_errors()[0].err_code);
      EXPECT_TRUE(server.WaitForClosed(0));
      EXPECT_TRUE(log.Contains("_scene:10008"));
    } else {
      // The others running hear of it as a batch.
      ExpectEnd(other, kEctTransfer, kEctLongTaskTimeout, kTaskFailHandleDefault);
    }
    EXPECT_EQ(2u, manager_->ContinuousFailCount());
    Destroy();
  }
}

// Once the connection is identified the queue's thread writes a task's
// package itself and reports it sent, waking no connection thread: a silent
// server still times the task out from that write.
TEST_F(LongLinkTaskManagerThreads, ATaskItsCallerWroteTimesOutFromThatWrite) {
  Server server;
  Task first = MakeTask();
  Task second = MakeTask();
  Task silent = MakeTask();
  silent.server_process_cost = 5000;
  AnswerOnly(
      {"fake/topic/" + std::to_string(first.taskid), "fake/topic/" + std::to_string(second.taskid)},
      server);
  Make(server.port());
  std::mutex threads_mutex;
  std::map<uint32_t, std::thread::id> reported_on;
  std::thread::id queue_thread;
  OnQueue([&] {
    queue_thread = std::this_thread::get_id();
    LongLink& link = manager_->LongLinkChannel();
    link.OnSend = [&, report = link.OnSend](uint32_t taskid) {
      {
        std::lock_guard<std::mutex> lock(threads_mutex);
        reported_on[taskid] = std::this_thread::get_id();
      }
      report(taskid);
    };
  });
  // The first answer may be read with the identify's; the second is read
  // after the connection thread took up the identified socket, so the next
  // package is the caller's to write.
  Start(first);
  ASSERT_TRUE(WaitForEnds(1));
  Start(second);
  ASSERT_TRUE(WaitForEnds(2));
  Start(silent);
  WaitSent(server, 3);
  {
    std::lock_guard<std::mutex> lock(threads_mutex);
    ASSERT_EQ(reported_on.count(silent.taskid), 1u);
    EXPECT_EQ(reported_on[silent.taskid], queue_thread);
  }
  const uint64_t sent = now_;
  now_ = sent + 4999;
  WaitPasses(1);
  EXPECT_FALSE(EndOf(silent.taskid).has_value());
  now_ = sent + 6000;
  ASSERT_TRUE(WaitForEnds(3));
  ExpectEnd(silent, kEctTransfer, kEctLongFirstPkgTimeout, kTaskFailHandleDefault);
  Destroy();  // before the reports' recorder goes
}

TEST_F(LongLinkTaskManagerThreads, RequestsRefusedBeforeSendingEndWithoutRetry) {
  Server server;
  // The flow limit applies on a mobile network only; this request is larger
  // than the whole bucket.
  AntiAvalanche anti_avalanche(
      true, [this] { return now_.load(); }, [] { return kMobile; });
  anti_avalanche_ = [&](const Task& task, const void* buffer, int len) {
    return anti_avalanche.Check(task, buffer, len);
  };
  Task limited = MakeTask(3, 2);
  limited.limit_flow = true;
  Task unencodable = MakeTask(3, 2);
  fake_.FailReq2Buf(unencodable.taskid, -77);
  fake_.SetReq2BufHandler(
      [&](uint32_t taskid, void*, AutoBuffer& body, AutoBuffer& extend, int&, int) {
        std::string topic = "fake/topic/" + std::to_string(taskid);
        body.Write(topic.data(), topic.size());
        if (taskid == limited.taskid) {
          std::string big(FlowLimit::kMaxVol + 1, 'x');
          body.Write(big.data(), big.size());
        }
        extend.Write("request", 7);
        return true;
      });
  Make(server.port());
  Start(limited);
  Start(unencodable);
  ASSERT_TRUE(WaitForEnds(2));
  ExpectEnd(limited, kEctLocal, kEctLocalAntiAvalanche, kTaskFailHandleTaskEnd);
  ExpectEnd(unencodable, kEctEnDecode, -77, kTaskFailHandleTaskEnd);
  EXPECT_TRUE(PublishedTopics(server).empty());
}

TEST_F(LongLinkTaskManagerThreads, RequestThePackerWritesNothingForEndsWithoutDroppingTheLink) {
  Server server;
  Make(server.port());
  Task unpackable = MakeTask();
  unpackable.cmdid = 99;  // no packet kind of the packer
  Task next = MakeTask();
  Start(unpackable);
  Start(next);
  ASSERT_TRUE(WaitForEnds(2));
  ExpectEnd(unpackable, kEctEnDecode, kEctLocalPackedNothing, kTaskFailHandleTaskEnd);
  ExpectEnd(next, kEctOK, 0, kTaskFailHandleNoError);
  EXPECT_EQ(1u, server.connections());
}

TEST_F(LongLinkTaskManagerThreads, DecodeResultsDecideWhoFailsAndWhetherTheLinkDrops) {
  struct Case {
    const char* name;
    int fail_handle;
    int err_code;
    bool link_dropped;
    int other_err_code;  // the other running task's end, or 1 when it keeps running
  } cases[] = {
      {"end this task", kTaskFailHandleTaskEnd, 33, false, 1},
      {"default", kTaskFailHandleDefault, 44, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ends_.clear();
    network_errors_.clear();
    Server server;
    Task answered = MakeTask();
    Task other = MakeTask();
    AnswerOnly({TopicOf(answered)}, server);
    fake_.SetBuf2RespHandler([&](const qtest::FakeProtocol::Answer&, int& error_code) {
      error_code = c.err_code;
      return c.fail_handle;
    });
    Make(server.port());
    OnQueue([&] {
      manager_->StartTask(answered);
      manager_->StartTask(other);
    });

    ASSERT_TRUE(WaitForEnds(c.other_err_code == 1 ? 1 : 2));
    ExpectEnd(answered, kEctEnDecode, c.err_code, c.fail_handle);
    if (c.other_err_code == 1) {
      EXPECT_TRUE(Has(other.taskid));
      EXPECT_TRUE(network_errors().empty());
      EXPECT_EQ(1u, server.open_connections());
    } else {
      ExpectEnd(other, kEctEnDecode, c.other_err_code, c.fail_handle);
      EXPECT_TRUE(server.WaitForClosed(0));
      ASSERT_TRUE(WaitUntil([&] { return !network_errors().empty(); }));
      ASSERT_EQ(1u, network_errors().size());
      EXPECT_EQ(kEctEnDecode, network_errors()[0].err_type);
      EXPECT_EQ(c.err_code, network_errors()[0].err_code);
    }
    Destroy();
  }
}

TEST_F(LongLinkTaskManagerThreads, SessionTimeoutRetriesEverythingOnAFreshConnection) {
  LogCapture log;
  Server server;
  std::atomic<int> answers{0};
  fake_.SetBuf2RespHandler([&](const qtest::FakeProtocol::Answer&, int& error_code) {
    if (++answers == 1) {
      error_code = 55;
      return static_cast<int>(kTaskFailHandleSessionTimeout);
    }
    return static_cast<int>(kTaskFailHandleNoError);
  });
  Make(server.port());
  Task task = MakeTask(3, 1);
  Start(task);

  ASSERT_TRUE(WaitForEnds(1));
  ExpectEnd(task, kEctOK, 0, kTaskFailHandleNoError);
  EXPECT_EQ(1, retry_all_requests_.load());
  EXPECT_TRUE(
      log.Contains("task decode error session timeout taskid:" + std::to_string(task.taskid)));
  // Dropped and connected again; the retry went out at once (the manager's
  // clock never moved, so any retry interval would have held it back).
  EXPECT_TRUE(server.WaitForClosed(0));
  EXPECT_EQ(2u, server.connections());
  EXPECT_EQ(2u, PublishedTopics(server).size());
}

TEST_F(LongLinkTaskManagerThreads, ConnectionLossRetriesAfterTheRetryInterval) {
  LogCapture log;
  Server server;
  AnswerOnly({}, server);
  Make(server.port());
  Task task = MakeTask(3, 1);
  Start(task);
  WaitSent(server, 1);

  AnswerOnly({TopicOf(task)}, server);
  ASSERT_TRUE(server.CloseConnection());
  ASSERT_TRUE(server.WaitForConnections(2));
  WaitConnected();
  // Back on a new connection, the retry waits out the interval after the batch error.
  WaitPasses(1);
  EXPECT_EQ(1u, Queued(log, task));
  EXPECT_EQ(1u, PublishedTopics(server).size());
  EXPECT_TRUE(ends().empty());

  now_ = now_ + 1000;
  ASSERT_TRUE(WaitForEnds(1));
  ExpectEnd(task, kEctOK, 0, kTaskFailHandleNoError);
  EXPECT_EQ(2u, PublishedTopics(server).size());
}

// The session stays authenticated across a dropped connection, but the
// server takes nothing on the new one before it accepted that connection's
// identify: tasks that need the session wait for the new CONNACK, the others
// go out at once. A refused identify keeps them waiting.
TEST_F(LongLinkTaskManagerThreads, AuthedTasksOnANewConnectionWaitForItsAcceptedIdentify) {
  struct Case {
    const char* name;
    uint8_t connack_code;
    bool authed_task_sent;
  } cases[] = {
      {"identify accepted", 0, true},
      {"identify refused", 5, false},
  };
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ends_.clear();
    sends_reported_ = 0;
    int identify_answers = fake_.identify_responses();
    Server server;
    Make(server.port());
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return fake_.identify_responses() >= identify_answers + 1; }));

    // The next connection's CONNACK is held until the test sends it.
    server.SetConnAck(0, "", Server::Reply{false, 0});
    ASSERT_TRUE(server.CloseConnection());
    ASSERT_TRUE(server.WaitForClosed(0));
    auto connect_arrived = [&] {
      for (const Server::Received& packet : server.received()) {
        if (packet.connection == 1 && packet.type == mqtt::kConnect) return true;
      }
      return false;
    };
    ASSERT_TRUE(WaitUntil([&] {
      OnQueue([this] { manager_->ConnectMonitor().MakeSureConnected(); });
      return connect_arrived();
    }));

    // Started while the new connection's identify is unanswered; the start
    // runs a pass at once, on the connected link.
    Task authed = MakeTask();
    authed.need_authed = true;
    Task plain = MakeTask();
    Start(authed);
    Start(plain);
    EXPECT_EQ(0u, Queued(log, authed));
    EXPECT_EQ(1u, Queued(log, plain));
    ASSERT_TRUE(WaitForEnds(1));
    ExpectEnd(plain, kEctOK, 0, kTaskFailHandleNoError);

    ASSERT_TRUE(server.SendRaw(mqtt::MakeConnAck(c.connack_code)));
    ASSERT_TRUE(WaitUntil([&] { return fake_.identify_responses() >= identify_answers + 2; }));
    if (c.authed_task_sent) {
      ASSERT_TRUE(WaitForEnds(2));
      ExpectEnd(authed, kEctOK, 0, kTaskFailHandleNoError);
      EXPECT_EQ(1u, Queued(log, authed));
      std::vector<std::string> expected = {TopicOf(plain), TopicOf(authed)};
      EXPECT_EQ(expected, PublishedTopics(server));
    } else {
      WaitPasses(2);
      EXPECT_EQ(0u, Queued(log, authed));
      EXPECT_TRUE(Has(authed.taskid));
      EXPECT_EQ(1u, ends().size());
    }
    EXPECT_EQ(2u, server.connections());
    Destroy();
    log.Clear();
  }
}

// A redo sends a task held by the link or by the retry interval again at
// once, on the connection that stands, without using a retry. The clock never
// moves, so no time-out or interval can end the wait instead.
TEST_F(LongLinkTaskManagerThreads, RedoSendsHeldTasksAgainAtOnceWithoutUsingARetry) {
  struct Case {
    const char* name;
    int32_t retry_count;
    bool drop_connection;  // the first attempt fails, the retry waits for the interval
  } cases[] = {
      {"sent on a connection that never answers", 0, false},
      {"retry held back after a batch error", 1, true},
  };
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ends_.clear();
    sends_reported_ = 0;
    Server server;
    AnswerOnly({}, server);
    Make(server.port());
    Task task = MakeTask(3, c.retry_count);
    Start(task);
    WaitSent(server, 1);
    AnswerOnly({TopicOf(task)}, server);
    if (c.drop_connection) {
      ASSERT_TRUE(server.CloseConnection());
      ASSERT_TRUE(server.WaitForConnections(2));
      WaitConnected();
    }
    WaitPasses(1);
    ASSERT_EQ(1u, Queued(log, task));
    ASSERT_TRUE(ends().empty());

    OnQueue([&] { manager_->RedoTasks(); });
    ASSERT_TRUE(WaitForEnds(1));
    ExpectEnd(task, kEctOK, 0, kTaskFailHandleNoError);
    EXPECT_EQ(2u, PublishedTopics(server).size());
    EXPECT_EQ(c.drop_connection ? 2u : 1u, server.connections());
    EXPECT_EQ(0u, manager_->ContinuousFailCount());
    Destroy();
    log.Clear();
  }
}

TEST_F(LongLinkTaskManagerThreads, WaitingTasksStillTimeOutWhileTheServerStaysAway) {
  auto server = std::make_unique<Server>();
  AnswerOnly({}, *server);
  Make(server->port());
  Task task = MakeTask(3, 1);
  Start(task);
  WaitSent(*server, 1);

  // The connection ends and every reconnect is refused: the retried task waits.
  server.reset();
  ASSERT_TRUE(WaitUntil([&] {
    bool running = true;
    OnQueue([&] { running = manager_->LongLinkChannel().ConnectStatus() == LongLink::kConnected; });
    return !running;
  }));
  WaitPasses(1);
  EXPECT_TRUE(ends().empty());

  now_ = now_ + TaskProfile::ComputeTaskTimeout(task);
  ASSERT_TRUE(WaitForEnds(1));
  ExpectEnd(task, kEctLocal, kEctLocalTaskTimeout, kTaskFailHandleTaskTimeout);
  EXPECT_EQ(0u, manager_->GetTaskCount());
}

TEST_F(LongLinkTaskManagerThreads, PushGoesToOnPushWithTheConnectionAsChannel) {
  Server server;
  Make(server.port());
  Task task = MakeTask();
  Start(task);
  ASSERT_TRUE(WaitForEnds(1));

  ASSERT_TRUE(server.Push("notify/topic", "payload"));
  ASSERT_TRUE(fake_.WaitForPushes(1));
  qtest::FakeProtocol::Push push = fake_.pushes()[0];
  EXPECT_EQ(ConnectionTick(), push.channel_id);
  EXPECT_EQ("notify/topic", push.body);
  EXPECT_EQ("payload", push.extend);
  // Only the task's own answer was decoded.
  EXPECT_EQ(1u, fake_.answers().size());
}

TEST_F(LongLinkTaskManagerThreads, AnswersReachOnlyARunningTaskWithTheirId) {
  LogCapture log;
  Server server;
  fake_.SetAuthed(false);
  Make(server.port());
  Task waiting = MakeTask();
  waiting.need_authed = true;
  Start(waiting);
  Connect();

  // Neither an unknown id nor the id of a task that sent nothing is an answer.
  ASSERT_TRUE(server.SendRaw(mqtt::MakeServerPubAck(200, 0, "stray")));
  ASSERT_TRUE(server.SendRaw(mqtt::MakeServerPubAck(waiting.taskid, 0, "stray")));
  EXPECT_TRUE(WaitUntil([&] { return log.Count("task no found task:") == 2; }));
  EXPECT_TRUE(fake_.answers().empty());
  EXPECT_TRUE(ends().empty());
  EXPECT_TRUE(Has(waiting.taskid));
}

// Answers that arrive in one read reach the manager together: each still ends
// its own task, in arrival order, and one that drops the connection also drops
// the answers read with it, as it drops every pending post of the manager.
// The protocol hears of them as one pass, which ends also when the link drops
// within it.
TEST_F(LongLinkTaskManagerThreads, AnswersReadTogetherEndTheirTasksInArrivalOrder) {
  struct Case {
    const char* name;
    bool first_fails;  // its decode fails every running task and drops the link
  } cases[] = {
      {"every answer decodes", false},
      {"the first answer drops the link", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    ends_.clear();
    sends_reported_ = 0;
    Server server;
    AnswerOnly({}, server);
    Task first = MakeTask();
    Task second = MakeTask();
    fake_.SetBuf2RespHandler([&](const qtest::FakeProtocol::Answer& answer, int& error_code) {
      if (!c.first_fails || answer.taskid != first.taskid) return kTaskFailHandleNoError;
      error_code = 44;
      return kTaskFailHandleDefault;
    });
    Make(server.port());
    OnQueue([&] {
      manager_->StartTask(second);
      manager_->StartTask(first);
    });
    WaitSent(server, 2);

    ASSERT_TRUE(server.SendRaw(mqtt::MakeServerPubAck(first.taskid, 0, "ack:first") +
                               mqtt::MakeServerPubAck(second.taskid, 0, "ack:second")));
    ASSERT_TRUE(WaitForEnds(2));
    std::vector<End> ended = ends();
    ASSERT_EQ(2u, ended.size());
    if (c.first_fails) {
      ExpectEnd(first, kEctEnDecode, 44, kTaskFailHandleDefault);
      ExpectEnd(second, kEctEnDecode, 0, kTaskFailHandleDefault);
      EXPECT_TRUE(server.WaitForClosed(0));
      // The second answer was dropped with the connection, not matched late.
      OnQueue([] {});
      EXPECT_EQ(0u, log.Count("task no found task:" + std::to_string(second.taskid) + ","));
    } else {
      EXPECT_EQ(first.taskid, ended[0].taskid);
      EXPECT_EQ(second.taskid, ended[1].taskid);
      ExpectEnd(first, kEctOK, 0, kTaskFailHandleNoError);
      ExpectEnd(second, kEctOK, 0, kTaskFailHandleNoError);
    }
    OnQueue([] {});
    EXPECT_FALSE(fake_.in_answer_pass());
    const std::vector<uint32_t> expected = c.first_fails
                                               ? std::vector<uint32_t>{first.taskid}
                                               : std::vector<uint32_t>{first.taskid, second.taskid};
    std::vector<std::vector<uint32_t>> passes = fake_.answer_passes();
    EXPECT_EQ(1, std::count(passes.begin(), passes.end(), expected));
    Destroy();
  }
}

// The ends of answers read together start their followers through posts of
// their own, as the network core does: the followers' packages wait for one
// wake of the link behind those posts, and every one of them goes out and is
// answered, without a pass or a heartbeat to push them.
TEST_F(LongLinkTaskManagerThreads, FollowersStartedByAnswersReadTogetherAllGoOut) {
  Server server;
  AnswerOnly({}, server);
  Make(server.port());
  Task first = MakeTask();
  Task second = MakeTask();
  std::vector<Task> followers = {MakeTask(), MakeTask()};
  std::set<std::string> follower_topics;
  for (const Task& follower : followers) follower_topics.insert(TopicOf(follower));
  OnQueue([&] {
    auto record = manager_->fun_task_end_;
    manager_->fun_task_end_ = [this, record, &first, &second, followers](
                                  ErrCmdType err_type, int err_code, int fail_handle,
                                  const Task& task, unsigned int cost) {
      int ret = record(err_type, err_code, fail_handle, task, cost);
      const Task* next = task.taskid == first.taskid    ? &followers[0]
                         : task.taskid == second.taskid ? &followers[1]
                                                        : nullptr;
      if (next != nullptr) {
        Task follower = *next;
        MessageQueue::AsyncInvoke([this, follower] { manager_->StartTask(follower); },
                                  MessageQueue::QueueAsyncHandler(queue_));
      }
      return ret;
    };
    manager_->StartTask(first);
    manager_->StartTask(second);
  });
  WaitSent(server, 2);
  AnswerOnly(follower_topics, server);

  ASSERT_TRUE(server.SendRaw(mqtt::MakeServerPubAck(first.taskid, 0, "ack:first") +
                             mqtt::MakeServerPubAck(second.taskid, 0, "ack:second")));
  ASSERT_TRUE(WaitForEnds(4));
  for (const Task& task : {first, second, followers[0], followers[1]}) {
    ExpectEnd(task, kEctOK, 0, kTaskFailHandleNoError);
  }
  std::vector<std::string> topics = PublishedTopics(server);
  ASSERT_EQ(4u, topics.size());
  EXPECT_EQ(follower_topics, std::set<std::string>(topics.begin() + 2, topics.end()));
  Destroy();
}

TEST_F(LongLinkTaskManagerThreads, TasksBoundToAConnectionEndWhenItIsNotThere) {
  // Nothing listens: the link never connects.
  uint16_t port = 0;
  {
    Server gone;
    port = gone.port();
  }
  Make(port);
  Task bound = MakeTask();
  bound.channel_id = 12345;
  Task free = MakeTask();
  Start(bound);
  Start(free);
  ASSERT_TRUE(WaitForEnds(1));
  ExpectEnd(bound, kEctLocal, kEctLocalChannelID, kTaskFailHandleTaskEnd);
  EXPECT_TRUE(Has(free.taskid));
  EXPECT_EQ(1u, ends().size());
}

TEST_F(LongLinkTaskManagerThreads, TasksBoundToAConnectionRunOnlyOnIt) {
  Server server;
  Make(server.port());
  Task first = MakeTask();
  Start(first);
  ASSERT_TRUE(WaitForEnds(1));

  Task same = MakeTask();
  same.channel_id = ConnectionTick();
  Task stale = MakeTask();
  stale.channel_id = ConnectionTick() - 1;
  Start(same);
  Start(stale);
  ASSERT_TRUE(WaitForEnds(3));
  ExpectEnd(same, kEctOK, 0, kTaskFailHandleNoError);
  ExpectEnd(stale, kEctLocal, kEctLocalChannelID, kTaskFailHandleTaskEnd);
}

TEST_F(LongLinkTaskManagerThreads, ClearAndDestroyEndEveryTaskWithAnError) {
  Server server;
  AnswerOnly({}, server);
  Make(server.port());
  Task running = MakeTask();
  Task waiting = MakeTask();
  waiting.need_authed = true;
  fake_.SetAuthed(false);
  Start(running);
  Start(waiting);
  WaitSent(server, 1);

  OnQueue([&] { manager_->ClearTasks(); });
  ExpectEnd(running, kEctLocal, kEctLocalTaskClear, kTaskFailHandleTaskEnd);
  ExpectEnd(waiting, kEctLocal, kEctLocalTaskClear, kTaskFailHandleTaskEnd);
  EXPECT_EQ(0u, manager_->GetTaskCount());
  EXPECT_TRUE(server.WaitForClosed(0));

  Task left = MakeTask();
  left.need_authed = true;
  Start(left);
  Destroy();
  ExpectEnd(left, kEctLocal, kEctLocalReset, kTaskFailHandleTaskEnd);
  EXPECT_EQ(3u, ends().size());
}

TEST_F(LongLinkTaskManagerThreads, StopTaskWithdrawsARunningTaskWithoutAnEnd) {
  Server server;
  AnswerOnly({}, server);
  Make(server.port());
  Task task = MakeTask();
  Start(task);
  WaitSent(server, 1);

  bool stopped = false;
  OnQueue([&] { stopped = manager_->StopTask(task.taskid); });
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(Has(task.taskid));
  EXPECT_EQ(0u, manager_->GetTaskCount());
  OnQueue([&] { stopped = manager_->StopTask(task.taskid); });
  EXPECT_FALSE(stopped);
  Destroy();
  EXPECT_TRUE(ends().empty());
}

}  // namespace
}  // namespace core::stn
