#include "core/stn/src/net_core.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/network/netinfo_util.h"
#include "core/stn/src/dynamic_timeout.h"
#include "core/stn/src/longlink.h"
#include "core/stn/src/longlink_task_manager.h"
#include "core/stn/src/net_source.h"
#include "core/stn/src/shortlink_task_manager.h"
#include "core/stn/src/simple_ipport_sort.h"
#include "core/stn/stn_callback.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/fake_mqtt.h"
#include "tests/support/fake_protocol.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/longlink_test_server.h"
#include "tests/support/running_threads.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace core::stn {

class NetCoreTestPeer {
 public:
  static void ShortLinkNetworkError(NetCore& core, ErrCmdType err_type) {
    core.__OnShortLinkNetworkError(__LINE__, err_type, 0, "127.0.0.1", "127.0.0.1", 1);
  }
  static LongLink& Link(NetCore& core) { return core.longlink_task_manager_->LongLinkChannel(); }
  // As the net-source timer check does from its own thread after a test
  // connection succeeded.
  static void TimerCheckSucceeded(NetCore& core) { core.__OnTimerCheckSuc(); }
  static void LongLinkNetworkError(NetCore& core, ErrCmdType err_type, uint16_t port = 1) {
    core.__OnLongLinkNetworkError(__LINE__, err_type, 0, "127.0.0.1", port);
  }
  static void ShortLinkNetworkError(NetCore& core, ErrCmdType err_type, uint16_t port) {
    core.__OnShortLinkNetworkError(__LINE__, err_type, 0, "127.0.0.1", "127.0.0.1", port);
  }
  // Runs |step| on the core's thread, behind everything posted before.
  static void OnThread(NetCore& core, const std::function<void()>& step) {
    MessageQueue::WaitMessage(MessageQueue::AsyncInvoke(step, core.async_handler_.Get()));
  }
  // Call on the core's thread.
  static DynamicTimeout& Timeout(NetCore& core) { return *core.dynamic_timeout_; }
};

namespace {

using qtest::FakeProtocol;

constexpr int kWaitMs = 20000;

qtest::HttpTestServer::Reply HttpReply(int status, const std::string& body = "") {
  qtest::HttpTestServer::Reply reply;
  reply.status = status;
  reply.body = body;
  return reply;
}
qtest::HttpTestServer::Reply SilentReply() {
  qtest::HttpTestServer::Reply reply;
  reply.silent = true;
  return reply;
}

using qtest::WaitUntil;

// Threads of this process named after the transport ("core::stn" and the
// links' threads).
size_t TransportThreads() {
  return qtest::RunningThreads(
      [](const std::string& name) { return name.rfind("core::stn", 0) == 0; });
}

TEST(ComputeConnStatus, TableOfStatesAndShortLinkRecords) {
  struct Case {
    int state;
    bool tried;
    int errors;
    bool unreachable;
    bool dropped;  // the last connection ended through Disconnect
    bool report;
    int all;
    int longlink;
  } cases[] = {
      {LongLink::kIdle, false, 0, false, false, true, 3, 3},
      {LongLink::kConnecting, true, 0, false, false, true, 4, 3},
      {LongLink::kConnecting, true, 2, false, false, true, 3, 3},
      {LongLink::kConnecting, true, 3, false, false, true, 2, 3},
      {LongLink::kConnecting, true, 7, false, false, true, 2, 3},
      {LongLink::kConnected, true, 5, false, false, true, 4, 4},
      // A connection lost by itself (closed, reset, silent) is a failure the
      // protocol hears of; one dropped on request is followed by what comes
      // next and says nothing.
      {LongLink::kDisconnected, false, 0, false, false, true, -1, 2},
      {LongLink::kDisconnected, true, 5, true, false, true, 2, 2},
      {LongLink::kDisconnected, true, 5, false, true, false, 0, 0},
      {LongLink::kConnectFailed, false, 0, false, false, true, -1, 2},
      {LongLink::kConnectFailed, true, 0, true, false, true, 4, 5},
      {LongLink::kConnectFailed, true, 1, false, false, true, -1, 2},
      {LongLink::kConnectFailed, true, 3, true, false, true, 2, 5},
  };
  for (const Case& c : cases) {
    ConnStatus status = ComputeConnStatus(c.state, c.tried, c.errors, c.unreachable, c.dropped);
    SCOPED_TRACE(testing::Message() << "state " << c.state << " tried " << c.tried << " errors "
                                    << c.errors << " dropped " << c.dropped);
    EXPECT_EQ(c.report, status.report);
    if (!c.report) continue;
    EXPECT_EQ(c.all, status.all);
    EXPECT_EQ(c.longlink, status.longlink);
    EXPECT_EQ(c.state == LongLink::kConnected, status.resets);
  }
}

TEST(ComputeConnStatus, UnknownStateReportsItselfWithAnAssertion) {
  LogCapture log;
  ConnStatus status = ComputeConnStatus(9, false, 0, false);
  EXPECT_TRUE(status.report);
  EXPECT_EQ(-1, status.all);
  EXPECT_EQ(9, status.longlink);
  bool asserted = false;
  for (const CapturedLine& line : log.lines()) {
    asserted |= line.level == kLevelFatal && line.text.find("false") != std::string::npos;
  }
  EXPECT_TRUE(asserted);
}

// A network core over loopback servers: the long link at a test server, the
// short link at an HTTP test server, every host numeric so no resolver is asked.
class NetCoreThreads : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    app_ = std::make_unique<qtest::FakeAppCallback>(folder_.path());
    app_->Install();
    protocol_.Install();
    http_.SetReply(HttpReply(200, "answer"));
    NetSource::SetLongLink({"127.0.0.1"}, {longlink_server_.port()}, "127.0.0.1");
    NetSource::SetShortlink(http_.port(), "127.0.0.1");
    // The address book's history in a folder of the test, on a network of its
    // own whatever the machine's.
    history_.folder = folder_.path() + "/history";
    history_.network_key = [](std::string& key) {
      key = "test-wifi";
      return static_cast<int>(kWifi);
    };
  }

  void TearDown() override {
    core_.reset();
    protocol_.Uninstall();
    NetSource::SetLongLink({}, {}, "");
    NetSource::SetShortlink(0, "");
    app_.reset();
  }

  void MakeCore(int net_type = kWifi) {
    NetCore::Environment env;
    env.net_type = [net_type] { return net_type; };
    NetSource::Environment source;
    source.net_info = [net_type] { return net_type; };
    source.history = history_;
    env.net_source = source;
    core_ = std::shared_ptr<NetCore>(new NetCore(env), &NetCore::__Release);
  }

  std::string HistoryFile() const { return history_.folder + "/" + SimpleIPPortSort::kFileName; }
  // The history as a new reader of the file finds it, by port.
  std::map<uint16_t, SimpleIPPortSort::BanRecord> HistoryInFile() {
    SimpleIPPortSort reader(history_);
    std::map<uint16_t, SimpleIPPortSort::BanRecord> records;
    for (const auto& record : reader.BanRecords()) records[record.port] = record;
    return records;
  }

  Task LongTask() {
    Task task;
    task.cmdid = qtest::kCmdPublish;
    task.channel_select = kChannelLong;
    return task;
  }
  Task ShortTask() {
    Task task;
    task.cgi = "/test/cgi";
    task.channel_select = kChannelShort;
    task.shortlink_host_list = {"127.0.0.1"};
    return task;
  }

  FakeProtocol::TaskEnd EndOf(uint32_t taskid) { return protocol_.TaskEndOf(taskid); }
  size_t EndsOf(uint32_t taskid) { return protocol_.TaskEndCount(taskid); }

  qtest::TempDir folder_{"netcore_test"};
  std::unique_ptr<qtest::FakeAppCallback> app_;
  FakeProtocol protocol_;
  qtest::LongLinkTestServer longlink_server_;
  qtest::HttpTestServer http_;
  SimpleIPPortSort::Environment history_;
  std::shared_ptr<NetCore> core_;
};

TEST_F(NetCoreThreads, TasksAnsweredOverEitherLinkEndWithSuccess) {
  MakeCore();
  Task long_task = LongTask();
  Task short_task = ShortTask();
  core_->StartTask(long_task);
  core_->StartTask(short_task);
  ASSERT_TRUE(protocol_.WaitForTaskEnds(2, kWaitMs));
  EXPECT_EQ(0, EndOf(long_task.taskid).err_type);
  EXPECT_EQ(0, EndOf(long_task.taskid).err_code);
  EXPECT_EQ(0, EndOf(short_task.taskid).err_type);
  EXPECT_EQ(0, EndOf(short_task.taskid).err_code);
  EXPECT_TRUE(core_->IsLongLinkConnected());
  EXPECT_TRUE(WaitUntil([&] { return core_->PendingTaskCount() == 0; }));

  bool short_answer = false;
  for (const FakeProtocol::Answer& answer : protocol_.answers()) {
    short_answer |= answer.taskid == short_task.taskid && answer.body == "answer" &&
                    answer.channel_select == kChannelShort;
  }
  EXPECT_TRUE(short_answer);
}

TEST_F(NetCoreThreads, StartRefusalsEndTheTaskWithTheirCodes) {
  MakeCore();
  // The short link's server never answers, so accepted tasks stay.
  http_.SetReply(SilentReply());
  struct Case {
    const char* name;
    std::function<void(Task&)> change;
    int err_code;  // 0: accepted
  } cases[] = {
      {"retry 31", [](Task& t) { t.retry_count = 31; }, -12},
      {"cost 120001", [](Task& t) { t.server_process_cost = 120001; }, -12},
      {"total 600001", [](Task& t) { t.total_timetout = 600001; }, -12},
      {"limits reached",
       [](Task& t) {
         t.retry_count = 30;
         t.server_process_cost = 120000;
         t.total_timetout = 600000;
       },
       0},
      {"long without cmdid", [](Task& t) { t.channel_select = kChannelLong; }, -5},
      {"short without cgi",
       [](Task& t) {
         t.cgi.clear();
         t.channel_select = kChannelShort;
       },
       -5},
      {"both without cmdid goes short", [](Task& t) { t.channel_select = kChannelBoth; }, 0},
      {"no channel", [](Task& t) { t.channel_select = 0; }, -5},
      {"unknown channel", [](Task& t) { t.channel_select = 4; }, -3},
  };
  std::vector<uint32_t> accepted;
  std::vector<std::pair<uint32_t, int>> refused;
  std::vector<Task> tasks;
  for (const Case& c : cases) {
    Task task = ShortTask();
    c.change(task);
    tasks.push_back(task);
    core_->StartTask(task);
    if (c.err_code == 0) {
      accepted.push_back(task.taskid);
    } else {
      refused.emplace_back(task.taskid, c.err_code);
    }
  }
  ASSERT_TRUE(protocol_.WaitForTaskEnds(refused.size(), kWaitMs));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    uint32_t id = tasks[i].taskid;
    if (cases[i].err_code == 0) {
      EXPECT_TRUE(core_->HasTask(id));
      EXPECT_EQ(id, core_->GetTask(id).taskid);
    } else {
      EXPECT_EQ(9, EndOf(id).err_type);
      EXPECT_EQ(cases[i].err_code, EndOf(id).err_code);
      EXPECT_FALSE(core_->HasTask(id));
    }
  }
  EXPECT_EQ(refused.size(), protocol_.task_ends().size());
  // Only the short-link manager answers GetTask.
  EXPECT_EQ(0u, core_->GetTask(0xABCD).taskid);
}

TEST_F(NetCoreThreads, NetworkSensitiveTaskNeedsANetworkOrAConnectedLongLink) {
  MakeCore(kNoNet);
  Task sensitive = ShortTask();
  sensitive.network_status_sensitive = true;
  core_->StartTask(sensitive);
  ASSERT_TRUE(protocol_.WaitForTaskEnds(1, kWaitMs));
  EXPECT_EQ(9, EndOf(sensitive.taskid).err_type);
  EXPECT_EQ(-6, EndOf(sensitive.taskid).err_code);

  // Once the long link stands, the same kind of task is started.
  core_->MakeSureLongLinkConnected();
  ASSERT_TRUE(WaitUntil([&] { return core_->IsLongLinkConnected(); }));
  Task long_sensitive = LongTask();
  long_sensitive.network_status_sensitive = true;
  core_->StartTask(long_sensitive);
  ASSERT_TRUE(protocol_.WaitForTaskEnds(2, kWaitMs));
  EXPECT_EQ(0, EndOf(long_sensitive.taskid).err_type);
}

TEST_F(NetCoreThreads, BothChannelsFollowTheStrategyWhileTheLongLinkStands) {
  MakeCore();
  // Publishes stay unanswered so the long link keeps its task.
  longlink_server_.SetPublishAnswer(
      [](uint16_t, const std::string&, const std::string&) { return std::nullopt; });
  http_.SetReply(SilentReply());
  core_->MakeSureLongLinkConnected();
  ASSERT_TRUE(WaitUntil([&] { return core_->IsLongLinkConnected(); }));

  Task held = LongTask();
  core_->StartTask(held);
  ASSERT_TRUE(WaitUntil([&] { return core_->PendingTaskCount() == 1; }));

  Task fast = ShortTask();
  fast.cmdid = qtest::kCmdPublish;
  fast.channel_select = kChannelBoth;
  fast.channel_strategy = 1;
  Task normal = fast;
  normal = ShortTask();
  normal.cmdid = qtest::kCmdPublish;
  normal.channel_select = kChannelBoth;
  core_->StartTask(fast);
  core_->StartTask(normal);
  ASSERT_TRUE(WaitUntil([&] { return core_->PendingTaskCount() == 3; }));
  // GetTask asks only the short-link manager.
  EXPECT_EQ(fast.taskid, core_->GetTask(fast.taskid).taskid);
  EXPECT_EQ(0u, core_->GetTask(normal.taskid).taskid);
  EXPECT_TRUE(core_->HasTask(normal.taskid));
}

TEST_F(NetCoreThreads, CombinedStatusFollowsShortLinkReports) {
  MakeCore();
  ASSERT_EQ(LongLink::kIdle, NetCoreTestPeer::Link(*core_).ConnectStatus());
  std::vector<ErrCmdType> reports = {kEctSocket, kEctSocket, kEctSocket, kEctSocket, kEctOK};
  for (ErrCmdType type : reports) NetCoreTestPeer::ShortLinkNetworkError(*core_, type);
  ASSERT_TRUE(WaitUntil([&] { return protocol_.connect_infos().size() >= reports.size(); }));
  std::vector<std::pair<int, int>> expected = {{3, 3}, {3, 3}, {2, 3}, {2, 3}, {4, 3}};
  EXPECT_EQ(expected, protocol_.connect_infos());
}

// Waits for the long link's connected report; the number of reports so far.
size_t WaitConnectedReport(FakeProtocol& protocol) {
  WaitUntil([&] {
    for (const auto& info : protocol.connect_infos()) {
      if (info == std::make_pair(4, 4)) return true;
    }
    return false;
  });
  return protocol.connect_infos().size();
}

TEST_F(NetCoreThreads, ALongLinkTheServerClosesIsReportedLost) {
  MakeCore();
  core_->MakeSureLongLinkConnected();
  const size_t before = WaitConnectedReport(protocol_);
  ASSERT_GT(before, 0u);
  // A reconnect after the drop reaches a port that never connects.
  qtest::HangingListener hanging;
  ASSERT_TRUE(hanging.ok());
  NetSource::SetLongLink({"127.0.0.1"}, {hanging.port()}, "127.0.0.1");
  // The client reports the connection before the server may have taken it.
  ASSERT_TRUE(WaitUntil([&] { return longlink_server_.CloseConnection(); }));
  ASSERT_TRUE(WaitUntil([&] { return !core_->IsLongLinkConnected(); }));
  // The loss itself is reported as a failed long link, not only the next
  // attempt: that one may come minutes later.
  ASSERT_TRUE(WaitUntil([&] {
    const auto infos = protocol_.connect_infos();
    for (size_t i = before; i < infos.size(); ++i) {
      if (infos[i].second == kServerFailed) return true;
    }
    return false;
  })) << testing::PrintToString(protocol_.connect_infos());
  const auto infos = protocol_.connect_infos();
  size_t i = before;
  while (i < infos.size() && infos[i] == std::make_pair(4, 4)) ++i;
  for (; i < infos.size(); ++i) EXPECT_NE(std::make_pair(4, 4), infos[i]) << "report " << i;
}

TEST_F(NetCoreThreads, ALongLinkDroppedOnRequestReportsOnlyWhatFollows) {
  MakeCore();
  core_->MakeSureLongLinkConnected();
  const size_t before = WaitConnectedReport(protocol_);
  ASSERT_GT(before, 0u);
  // As a redo does: dropped, then connected again at once.
  NetCoreTestPeer::Link(*core_).Disconnect(LongLink::kDisconnectReset);
  core_->MakeSureLongLinkConnected();
  ASSERT_TRUE(WaitUntil([&] {
    const auto infos = protocol_.connect_infos();
    return infos.size() > before + 1 && infos.back() == std::make_pair(4, 4);
  })) << testing::PrintToString(protocol_.connect_infos());
  const auto infos = protocol_.connect_infos();
  for (size_t i = before; i < infos.size(); ++i) {
    EXPECT_NE(kServerFailed, infos[i].second) << "report " << i;
  }
}

TEST_F(NetCoreThreads, DestroyEndsEveryTaskOnceAndLeavesNoThread) {
  MakeCore();
  MessageQueue::MessageQueue_t queue = core_->GetMessageQueue();
  ASSERT_NE(0u, queue);
  // Neither server answers: the tasks stay in the managers.
  longlink_server_.SetPublishAnswer(
      [](uint16_t, const std::string&, const std::string&) { return std::nullopt; });
  http_.SetReply(SilentReply());
  std::vector<Task> tasks = {LongTask(), ShortTask(), LongTask(), ShortTask()};
  for (const Task& task : tasks) core_->StartTask(task);
  ASSERT_TRUE(WaitUntil([&] { return core_->PendingTaskCount() == 4; }));
  // One more start may still wait in the queue when the core goes.
  Task late = ShortTask();
  core_->StartTask(late);

  core_.reset();
  ASSERT_TRUE(protocol_.WaitForTaskEnds(5, kWaitMs));
  tasks.push_back(late);
  for (const Task& task : tasks) {
    EXPECT_EQ(1u, EndsOf(task.taskid)) << task.taskid;
    EXPECT_EQ(9, EndOf(task.taskid).err_type);
    EXPECT_EQ(-9, EndOf(task.taskid).err_code);
  }
  EXPECT_EQ(5u, protocol_.task_ends().size());
  // The queue thread ends right after the core; the links went with it.
  EXPECT_TRUE(WaitUntil([&] { return MessageQueue::QueueExists(queue) == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return TransportThreads() == 0; })) << TransportThreads();
}

TEST_F(NetCoreThreads, DestroyDuringConnectSendAndReceive) {
  qtest::HangingListener hanging;
  ASSERT_TRUE(hanging.ok());
  enum Phase { kConnect, kSend, kReceive };
  for (Phase phase : {kConnect, kSend, kReceive}) {
    SCOPED_TRACE(phase);
    size_t ends = protocol_.task_ends().size();
    uint16_t port = phase == kConnect ? hanging.port() : longlink_server_.port();
    NetSource::SetLongLink({"127.0.0.1"}, {port}, "127.0.0.1");
    if (phase == kReceive) {
      // Part of an answer: the header promises more than is sent.
      longlink_server_.SetPublishAnswer(
          [](uint16_t, const std::string&, const std::string&) -> std::optional<std::string> {
            return std::string("\x40\x20\x00\x01", 4);
          });
    } else {
      longlink_server_.SetPublishAnswer(
          [](uint16_t, const std::string&, const std::string&) { return std::nullopt; });
    }
    MakeCore();
    size_t packets = longlink_server_.received().size();
    Task task = LongTask();
    core_->StartTask(task);
    if (phase == kConnect) {
      ASSERT_TRUE(WaitUntil(
          [&] { return NetCoreTestPeer::Link(*core_).ConnectStatus() == LongLink::kConnecting; }));
    } else {
      ASSERT_TRUE(WaitUntil([&] {
        auto received = longlink_server_.received();
        for (size_t i = packets; i < received.size(); ++i) {
          if (received[i].type == 3) return true;  // the publish
        }
        return false;
      }));
    }
    core_.reset();
    ASSERT_TRUE(protocol_.WaitForTaskEnds(ends + 1, kWaitMs));
    EXPECT_EQ(1u, EndsOf(task.taskid));
    EXPECT_EQ(9, EndOf(task.taskid).err_type);
    EXPECT_EQ(-9, EndOf(task.taskid).err_code);
  }
}

TEST_F(NetCoreThreads, ParkedTaskEndsOnceWhenCleared) {
  MakeCore();
  // A short-link task refused by the server with time left is parked, not reported.
  http_.SetReply(HttpReply(500));
  Task parked = ShortTask();
  parked.retry_count = 0;
  parked.total_timetout = 60000;
  core_->StartTask(parked);
  ASSERT_TRUE(http_.WaitForRequests(1));
  ASSERT_TRUE(WaitUntil([&] { return core_->PendingTaskCount() == 0; }));
  EXPECT_TRUE(core_->HasTask(parked.taskid));
  EXPECT_EQ(0u, EndsOf(parked.taskid));
  // The zombie manager ends it when cleared, once.
  core_->ClearTasks();
  ASSERT_TRUE(protocol_.WaitForTaskEnds(1, kWaitMs));
  EXPECT_EQ(9, EndOf(parked.taskid).err_type);
  EXPECT_EQ(-8, EndOf(parked.taskid).err_code);
  core_.reset();
  EXPECT_EQ(1u, EndsOf(parked.taskid));
}

// A task sent on a connection that never answers goes out again on a new
// connection after each way of dropping the link.
TEST_F(NetCoreThreads, TaskStrandedOnASilentConnectionIsRedoneOnTheNextOne) {
  struct Case {
    const char* name;
    std::function<void(NetCore&)> drop;
  } cases[] = {
      {"timer check found a better address",
       [](NetCore& core) {
         NetCoreTestPeer::TimerCheckSucceeded(core);
         // The connect monitor paces the reconnect by tens of seconds here;
         // the app's own connect request brings the link back at once.
         core.MakeSureLongLinkConnected();
       }},
      {"network change", [](NetCore& core) { core.OnNetworkChange(); }},
      {"redo of all tasks", [](NetCore& core) { core.RedoTasks(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qtest::LongLinkTestServer server;
    NetSource::SetLongLink({"127.0.0.1"}, {server.port()}, "127.0.0.1");
    std::atomic<int> publishes{0};
    server.SetPublishAnswer([&publishes](uint16_t packet_id, const std::string& topic,
                                         const std::string&) -> std::optional<std::string> {
      // The first connection never answers.
      if (publishes++ == 0) return std::nullopt;
      return qtest::mqtt::MakeServerPubAck(packet_id, 0, "ack:" + topic);
    });
    MakeCore();
    size_t ends = protocol_.task_ends().size();
    Task task = LongTask();
    task.retry_count = 0;  // only a redo, no retry, may send it again
    core_->StartTask(task);
    ASSERT_TRUE(WaitUntil([&] { return publishes.load() == 1; }));

    c.drop(*core_);
    ASSERT_TRUE(protocol_.WaitForTaskEnds(ends + 1, kWaitMs));
    EXPECT_EQ(0, EndOf(task.taskid).err_type);
    EXPECT_EQ(2, publishes.load());
    // Sent again on a new connection, not on the silent one.
    EXPECT_EQ(2u, server.connections());
    core_.reset();
  }
}

// A short-link task the server refused is parked; each of these starts it
// again at once (its own timer would wait a minute).
TEST_F(NetCoreThreads, ParkedTaskIsStartedAgainBySuccessAndByConnection) {
  struct Case {
    const char* name;
    std::function<void(NetCore&)> event;
    int identify = kIdentifyCheckNow;
  } cases[] = {
      {"long link connected", [](NetCore& core) { core.MakeSureLongLinkConnected(); }},
      // No identify answer follows, so only the connection itself can start it.
      {"long link connected without an identify",
       [](NetCore& core) { core.MakeSureLongLinkConnected(); }, kIdentifyCheckNever},
      {"long-link exchange succeeded",
       [](NetCore& core) { NetCoreTestPeer::LongLinkNetworkError(core, kEctOK); }},
      {"short-link exchange succeeded",
       [](NetCore& core) { NetCoreTestPeer::ShortLinkNetworkError(core, kEctOK); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    protocol_.SetIdentifyCheck(c.identify);
    MakeCore();
    http_.SetReply(HttpReply(500));
    size_t requests = http_.requests().size();
    Task parked = ShortTask();
    parked.retry_count = 0;
    parked.total_timetout = 60000;
    core_->StartTask(parked);
    ASSERT_TRUE(http_.WaitForRequests(requests + 1));
    ASSERT_TRUE(WaitUntil([&] { return core_->PendingTaskCount() == 0; }));
    ASSERT_TRUE(core_->HasTask(parked.taskid));

    http_.SetReply(HttpReply(200, "answer"));
    c.event(*core_);
    ASSERT_TRUE(WaitUntil([&] { return EndsOf(parked.taskid) == 1; }, kWaitMs));
    EXPECT_EQ(0, EndOf(parked.taskid).err_type);
    core_.reset();
  }
}

// A network change and a redo start again at once what the zombie and the
// short-link managers hold. The long link never connects here, so no
// connection starts the parked task instead.
TEST_F(NetCoreThreads, NetworkChangeAndRedoStartAgainParkedAndStrandedShortTasks) {
  struct Case {
    const char* name;
    std::function<void(NetCore&)> event;
    bool parked;  // else stranded on a short link whose server never answers
  } cases[] = {
      {"network change, parked", [](NetCore& core) { core.OnNetworkChange(); }, true},
      {"network change, stranded", [](NetCore& core) { core.OnNetworkChange(); }, false},
      {"redo, parked", [](NetCore& core) { core.RedoTasks(); }, true},
      {"redo, stranded", [](NetCore& core) { core.RedoTasks(); }, false},
  };
  qtest::HangingListener hanging;
  ASSERT_TRUE(hanging.ok());
  NetSource::SetLongLink({"127.0.0.1"}, {hanging.port()}, "127.0.0.1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeCore();
    http_.SetReply(c.parked ? HttpReply(500) : SilentReply());
    size_t requests = http_.requests().size();
    Task task = ShortTask();
    task.retry_count = 0;
    task.total_timetout = 60000;
    // Its own time-outs lie far beyond any wait of this test.
    task.server_process_cost = 60000;
    core_->StartTask(task);
    ASSERT_TRUE(http_.WaitForRequests(requests + 1));
    if (c.parked) {
      ASSERT_TRUE(WaitUntil([&] { return core_->PendingTaskCount() == 0; }));
    }
    ASSERT_TRUE(core_->HasTask(task.taskid));

    http_.SetReply(HttpReply(200, "answer"));
    c.event(*core_);
    ASSERT_TRUE(WaitUntil([&] { return EndsOf(task.taskid) == 1; }, kWaitMs));
    EXPECT_EQ(0, EndOf(task.taskid).err_type);
    EXPECT_EQ(requests + 2, http_.requests().size());
    core_.reset();
  }
}

// The address book writes its history (and reloads it for the network now in
// use) on a network change and on a redo; the time-out judgement of the old
// network is dropped on a change only.
TEST_F(NetCoreThreads, NetworkChangeAndRedoRewriteTheHistoryAndAChangeResetsTheTimeouts) {
  struct Case {
    const char* name;
    std::function<void(NetCore&)> event;
    int status_after;
  } cases[] = {
      {"network change", [](NetCore& core) { core.OnNetworkChange(); }, kDynTimeNormal},
      {"redo", [](NetCore& core) { core.RedoTasks(); }, kDynTimeBad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(HistoryFile());
    MakeCore();
    // A result for the history, and failures enough for a bad network.
    NetCoreTestPeer::LongLinkNetworkError(*core_, kEctSocket, 4001);
    NetCoreTestPeer::OnThread(*core_, [&] {
      DynamicTimeout& timeout = NetCoreTestPeer::Timeout(*core_);
      for (int i = 0; i < 10 && timeout.GetStatus() != kDynTimeBad; ++i) {
        timeout.RecordTaskResult("/test/cgi", 0xFFFFFFFF, 0);
      }
    });
    int status = 0;
    NetCoreTestPeer::OnThread(*core_,
                              [&] { status = NetCoreTestPeer::Timeout(*core_).GetStatus(); });
    ASSERT_EQ(kDynTimeBad, status);
    ASSERT_FALSE(std::filesystem::exists(HistoryFile()));

    c.event(*core_);
    NetCoreTestPeer::OnThread(*core_,
                              [&] { status = NetCoreTestPeer::Timeout(*core_).GetStatus(); });
    EXPECT_EQ(c.status_after, status);
    ASSERT_TRUE(std::filesystem::exists(HistoryFile()));
    EXPECT_EQ(1u, HistoryInFile().count(4001));
    core_.reset();
  }
}

// Which link reports reach the address book's history, and as what: a
// failure, a success, or nothing (the outcome says nothing about the server's
// address). Each report uses a port of its own.
TEST_F(NetCoreThreads, LinkReportsReachTheHistoryWithTheirOutcome) {
  enum Outcome { kNone, kSuccess, kFailure };
  struct Case {
    bool longlink;
    ErrCmdType err_type;
    Outcome outcome;
  } cases[] = {
      {true, kEctOK, kSuccess},    {true, kEctSocket, kFailure}, {true, kEctTransfer, kFailure},
      {true, kEctDial, kNone},     {true, kEctHttp, kNone},      {true, kEctServer, kNone},
      {true, kEctLocal, kNone},    {false, kEctOK, kSuccess},    {false, kEctSocket, kFailure},
      {false, kEctHttp, kFailure}, {false, kEctDial, kNone},     {false, kEctTransfer, kNone},
      {false, kEctServer, kNone},  {false, kEctLocal, kNone},
  };
  // The long link never connects, so only these reports feed the history.
  qtest::HangingListener hanging;
  ASSERT_TRUE(hanging.ok());
  NetSource::SetLongLink({"127.0.0.1"}, {hanging.port()}, "127.0.0.1");
  MakeCore();
  const uint16_t first_port = 5001;
  for (size_t i = 0; i < std::size(cases); ++i) {
    uint16_t port = static_cast<uint16_t>(first_port + i);
    if (cases[i].longlink) {
      NetCoreTestPeer::LongLinkNetworkError(*core_, cases[i].err_type, port);
    } else {
      NetCoreTestPeer::ShortLinkNetworkError(*core_, cases[i].err_type, port);
    }
  }
  core_.reset();  // writes the history

  std::map<uint16_t, SimpleIPPortSort::BanRecord> history = HistoryInFile();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message()
                 << (c.longlink ? "long" : "short") << " link, error type " << c.err_type);
    auto record = history.find(static_cast<uint16_t>(first_port + i));
    if (c.outcome == kNone) {
      EXPECT_EQ(history.end(), record);
      continue;
    }
    ASSERT_NE(history.end(), record);
    EXPECT_EQ("127.0.0.1", record->second.ip);
    // Bit 7 of the folded history: the one result was a failure.
    EXPECT_EQ(c.outcome == kFailure ? 0x80 : 0x00, record->second.records);
  }
}

}  // namespace
}  // namespace core::stn
