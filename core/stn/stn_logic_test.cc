#include "core/stn/stn_logic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <boost/signals2.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/baseevent/baseevent.h"
#include "core/stn/src/net_core.h"
#include "core/stn/src/net_source.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/fake_protocol.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/longlink_test_server.h"
#include "tests/support/running_threads.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace core::stn {
namespace {

using qtest::FakeProtocol;

constexpr int kStnLogicWaitMs = 20000;

qtest::HttpTestServer::Reply StnLogicSilentReply() {
  qtest::HttpTestServer::Reply reply;
  reply.silent = true;
  return reply;
}

using qtest::WaitUntil;

// Threads of this process named after the transport ("core::stn" and the
// links' threads), or with |exact| only the core's queue thread; a thread
// inside its exit is not counted.
size_t StnLogicTransportThreads(bool exact = false) {
  return qtest::RunningThreads([exact](const std::string& name) {
    return exact ? name == "core::stn" : name.rfind("core::stn", 0) == 0;
  });
}

// Right after a destroy: the core's queue thread is joined, so it is no longer
// running. A link's thread has ended its run by then (its join saw the end),
// and its exit may still be under way.
void ExpectNoTransportThread() {
  EXPECT_EQ(0u, StnLogicTransportThreads(true));
  EXPECT_TRUE(WaitUntil([] { return StnLogicTransportThreads() == 0; }))
      << StnLogicTransportThreads();
}

TEST(StnLogic, NoopTaskId) { EXPECT_EQ(4294967295u, NoopTaskId()); }

TEST(StnLogic, NetworkDataChangeReachesTrafficDataOnlyForTheTransportTag) {
  FakeProtocol protocol;
  protocol.Install();
  LogCapture log;
  auto& signal = core::baseevent::GetSignalOnNetworkDataChange();
  signal("core::stn", 10, 20);
  signal("core::sdt", 100, 200);
  signal("core::stn", 1, 2);
  EXPECT_EQ((std::pair<int64_t, int64_t>(11, 22)), protocol.traffic());

  signal(nullptr, 5, 5);
  signal("", 5, 5);
  EXPECT_EQ((std::pair<int64_t, int64_t>(11, 22)), protocol.traffic());
  size_t assertions = 0;
  for (const CapturedLine& line : log.lines()) {
    assertions += line.level == kLevelFatal && line.text.find("false") != std::string::npos;
  }
  EXPECT_EQ(2u, assertions);
}

// The bridge's view: the transport made and dropped through the base events,
// tasks started through the table, servers on loopback.
class StnLogicThreads : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    app_ = std::make_unique<qtest::FakeAppCallback>(folder_.path());
    app_->Install();
    protocol_.Install();
    SetLongLinkAddress("127.0.0.1", {longlink_server_.port()}, "127.0.0.1");
    SetShortLinkAddress(http_.port(), "127.0.0.1");
  }

  void TearDown() override {
    core::baseevent::GetSignalOnDestroy()();
    protocol_.Uninstall();
    SetLongLinkAddress("", {}, "");
    SetShortLinkAddress(0, "");
    app_.reset();
  }

  Task ShortTask() {
    Task task;
    task.cgi = "/test/cgi";
    task.channel_select = kChannelShort;
    task.shortlink_host_list = {"127.0.0.1"};
    return task;
  }

  FakeProtocol::TaskEnd EndOf(uint32_t taskid) { return protocol_.TaskEndOf(taskid); }

  qtest::TempDir folder_{"stn_logic_test"};
  std::unique_ptr<qtest::FakeAppCallback> app_;
  FakeProtocol protocol_;
  qtest::LongLinkTestServer longlink_server_;
  qtest::HttpTestServer http_;
};

TEST_F(StnLogicThreads, WithoutCoreEntriesAnswerNeutrallyAndTasksEndAtOnce) {
  LogCapture log;
  Task task = ShortTask();
  int context = 0;
  task.user_context = &context;
  StartTask(task);
  ASSERT_EQ(1u, protocol_.task_ends().size());
  EXPECT_EQ(task.taskid, protocol_.task_ends()[0].taskid);
  EXPECT_EQ(&context, protocol_.task_ends()[0].user_context);
  EXPECT_EQ(9, protocol_.task_ends()[0].err_type);
  EXPECT_EQ(kEctNetCoreNotCreated, protocol_.task_ends()[0].err_code);

  EXPECT_EQ(0, PendingTaskCount());
  EXPECT_FALSE(HasTask(task.taskid));
  EXPECT_FALSE(IsLongLinkConnected());
  StopTask(task.taskid);
  core::baseevent::GetSignalOnNetworkChange()();

  size_t warnings = 0;
  for (const CapturedLine& line : log.lines()) {
    if (line.text == "stn uncreate") {
      EXPECT_EQ(kLevelWarn, line.level);
      EXPECT_EQ("core::stn", line.tag);
      EXPECT_EQ("operator()", line.function);
      ++warnings;
    }
  }
  EXPECT_EQ(3u, warnings);
}

TEST_F(StnLogicThreads, CreateResetDestroyCyclesEndEveryTaskOnce) {
  http_.SetReply(StnLogicSilentReply());
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    protocol_.Uninstall();
    FakeProtocol protocol;
    protocol.Install();
    core::baseevent::GetSignalOnCreate()();
    ASSERT_TRUE(NetCore::Singleton::Instance_Weak().lock());

    Task first = ShortTask();
    StartTask(first);
    ASSERT_TRUE(WaitUntil([] { return PendingTaskCount() == 1; }));
    EXPECT_TRUE(HasTask(first.taskid));
    EXPECT_EQ(first.taskid, GetTask(first.taskid).taskid);

    ResetTransport();
    EXPECT_EQ(0, PendingTaskCount());
    ASSERT_EQ(1u, protocol.task_ends().size());
    EXPECT_EQ(first.taskid, protocol.task_ends()[0].taskid);
    EXPECT_EQ(9, protocol.task_ends()[0].err_type);
    EXPECT_EQ(-9, protocol.task_ends()[0].err_code);

    Task second = ShortTask();
    StartTask(second);
    ASSERT_TRUE(WaitUntil([] { return PendingTaskCount() == 1; }));
    core::baseevent::GetSignalOnDestroy()();
    EXPECT_FALSE(NetCore::Singleton::Instance_Weak().lock());
    ASSERT_EQ(2u, protocol.task_ends().size());
    EXPECT_EQ(second.taskid, protocol.task_ends()[1].taskid);
    EXPECT_EQ(-9, protocol.task_ends()[1].err_code);
    EXPECT_EQ(0, PendingTaskCount());

    protocol.Uninstall();
    protocol_.Install();
  }
}

TEST_F(StnLogicThreads, LongLinkTaskThroughTheTable) {
  core::baseevent::GetSignalOnCreate()();
  Task task;
  task.cmdid = qtest::kCmdPublish;
  task.channel_select = kChannelLong;
  StartTask(task);
  ASSERT_TRUE(protocol_.WaitForTaskEnds(1, kStnLogicWaitMs));
  EXPECT_EQ(0, EndOf(task.taskid).err_type);
  EXPECT_TRUE(IsLongLinkConnected());
  // The answer arrived over the link, so the link counts as connected above.
  EXPECT_EQ(0, PendingTaskCount());
}

TEST_F(StnLogicThreads, ResetCalledOnTheTransportThreadItself) {
  core::baseevent::GetSignalOnCreate()();
  std::weak_ptr<NetCore> old = NetCore::Singleton::Instance_Weak();
  // The protocol's callbacks run on the transport's thread and may reset it.
  protocol_.SetReq2BufHandler([](uint32_t, void*, AutoBuffer&, AutoBuffer&, int& error_code, int) {
    error_code = -77;
    ResetTransport();
    return false;
  });
  Task task = ShortTask();
  StartTask(task);
  ASSERT_TRUE(protocol_.WaitForTaskEnds(1, kStnLogicWaitMs));
  EXPECT_TRUE(WaitUntil([&] { return old.expired(); }));
  EXPECT_TRUE(NetCore::Singleton::Instance_Weak().lock());
}

// The tear-down's destroy joins the released core's threads, which orders the
// removal of the fake protocol after the long-link thread's last use of it.
TEST_F(StnLogicThreads, LastReferenceDroppedOnTheLongLinkThreadDoesNotHangTheRelease) {
  core::baseevent::GetSignalOnCreate()();
  std::weak_ptr<NetCore> old = NetCore::Singleton::Instance_Weak();
  std::mutex mutex;
  std::condition_variable changed;
  bool in_handler = false;
  bool released = false;
  std::atomic<uint32_t> ack_id{0};
  // The protocol answers a QoS 1 push with a task started on the link's thread;
  // the transport is released meanwhile, so that thread drops the last
  // reference of the network core.
  protocol_.SetQos1PublishHandler([&](uint16_t) {
    std::shared_ptr<NetCore> core = NetCore::Singleton::Instance_Weak().lock();
    {
      std::unique_lock<std::mutex> lock(mutex);
      in_handler = true;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::milliseconds(kStnLogicWaitMs), [&] { return released; });
    }
    if (!core) return;
    Task ack;
    ack.cmdid = qtest::kCmdPublish;
    ack.channel_select = kChannelLong;
    ack_id = ack.taskid;
    core->StartTask(ack);
  });
  MakeSureLongLinkConnected();
  ASSERT_TRUE(WaitUntil([] { return IsLongLinkConnected(); }));
  // The client can report the link before the server has taken the
  // connection; the push goes out once it has.
  ASSERT_TRUE(WaitUntil([&] { return longlink_server_.Push("fake/push", "payload", 1, 7); }));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(kStnLogicWaitMs),
                                 [&] { return in_handler; }));
  }
  NetCore::Singleton::Release();
  {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }

  EXPECT_TRUE(WaitUntil([&] { return old.expired(); }));
  // The destruction finished: the core's thread and the link's thread ended.
  EXPECT_TRUE(WaitUntil([] { return StnLogicTransportThreads() == 0; }))
      << StnLogicTransportThreads();
  ASSERT_TRUE(protocol_.WaitForTaskEnds(1, kStnLogicWaitMs));
  EXPECT_EQ(1u, protocol_.TaskEndCount(ack_id));
  EXPECT_EQ(9, EndOf(ack_id).err_type);
}

TEST_F(StnLogicThreads, DestroyWithSendsInFlightReturnsWithNoTransportThreadLeft) {
  // Neither server answers: both sends are still out when the core goes.
  longlink_server_.SetPublishAnswer(
      [](uint16_t, const std::string&, const std::string&) { return std::nullopt; });
  http_.SetReply(StnLogicSilentReply());
  // The thread left behind used to end a moment after the destroy: several
  // cycles catch that moment.
  for (int cycle = 0; cycle < 10; ++cycle) {
    SCOPED_TRACE(cycle);
    size_t ends = protocol_.task_ends().size();
    size_t packets = longlink_server_.received().size();
    core::baseevent::GetSignalOnCreate()();
    Task long_task;
    long_task.cmdid = qtest::kCmdPublish;
    long_task.channel_select = kChannelLong;
    Task short_task = ShortTask();
    StartTask(long_task);
    StartTask(short_task);
    ASSERT_TRUE(WaitUntil([&] {
      auto received = longlink_server_.received();
      for (size_t i = packets; i < received.size(); ++i) {
        if (received[i].type == 3) return true;  // the publish
      }
      return false;
    }));
    ASSERT_TRUE(WaitUntil([] { return PendingTaskCount() == 2; }));

    core::baseevent::GetSignalOnDestroy()();
    ExpectNoTransportThread();
    ASSERT_EQ(ends + 2, protocol_.task_ends().size());
    for (const Task& task : {long_task, short_task}) {
      EXPECT_EQ(1u, protocol_.TaskEndCount(task.taskid));
      EXPECT_EQ(9, EndOf(task.taskid).err_type);
      EXPECT_EQ(kEctNetCoreDestroyed, EndOf(task.taskid).err_code);
    }
  }
}

TEST_F(StnLogicThreads, DestroyWaitsForTheCoreALinkThreadStillHolds) {
  core::baseevent::GetSignalOnCreate()();
  std::mutex mutex;
  std::condition_variable changed;
  bool in_handler = false;
  bool destroying = false;
  std::atomic<uint32_t> ack_id{0};
  // Runs before the transport's own destroy handler.
  boost::signals2::scoped_connection watch = core::baseevent::GetSignalOnDestroy().connect(
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        destroying = true;
        changed.notify_all();
      },
      boost::signals2::at_front);
  // The protocol answers a QoS 1 push on the link's thread and keeps the core
  // until the destroy has taken it from the holder.
  protocol_.SetQos1PublishHandler([&](uint16_t) {
    std::shared_ptr<NetCore> core = NetCore::Singleton::Instance_Weak().lock();
    std::unique_lock<std::mutex> lock(mutex);
    in_handler = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::milliseconds(kStnLogicWaitMs), [&] { return destroying; });
    lock.unlock();
    if (!core) return;
    WaitUntil([] { return NetCore::Singleton::Instance_Weak().expired(); });
    Task ack;
    ack.cmdid = qtest::kCmdPublish;
    ack.channel_select = kChannelLong;
    ack_id = ack.taskid;
    core->StartTask(ack);
  });
  MakeSureLongLinkConnected();
  ASSERT_TRUE(WaitUntil([] { return IsLongLinkConnected(); }));
  ASSERT_TRUE(WaitUntil([&] { return longlink_server_.Push("fake/push", "payload", 1, 7); }));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(kStnLogicWaitMs),
                                 [&] { return in_handler; }));
  }

  core::baseevent::GetSignalOnDestroy()();
  ExpectNoTransportThread();
  ASSERT_NE(0u, ack_id.load());
  EXPECT_EQ(1u, protocol_.TaskEndCount(ack_id));
  EXPECT_EQ(9, EndOf(ack_id).err_type);
}

}  // namespace
}  // namespace core::stn
