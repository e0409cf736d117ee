/*
 * Runs a real LongLink over loopback sockets, mostly against a scripted test server, and checks
 * both what arrives on the wire and what the link tells its owner. The fixture installs a fake
 * protocol, points the address book at the chosen port and attaches a Recorder before a test calls
 * MakeSureConnected. From then on the link's threads fill the Recorder through callbacks, while
 * the test thread waits on conditions over those records, the server's packets and the fake's
 * counters. Packer hooks are process-wide function pointers, so they are replaced before the link
 * starts and put back only after it is destroyed.
 */
#include "core/stn/src/longlink.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/comm/messagequeue/message_queue_creater.h"
#include "core/stn/src/longlink_heartbeat.h"
#include "core/stn/src/longlink_packer.h"
#include "tests/support/fake_mqtt.h"
#include "tests/support/fake_protocol.h"
#include "tests/support/log_capture.h"
#include "tests/support/longlink_test_server.h"

namespace core::stn {
namespace {

namespace mqtt = qtest::mqtt;
using Server = qtest::LongLinkTestServer;

// What the link told its owner, in order; filled on the link's threads.
class Recorder {
 public:
  // One OnResponse call. A taskid of 0 marks something no task asked for: a server push, or the
  // failure of the whole connection.
  struct Response {
    int error_type;
    int error_code;
    int cmdid;
    uint32_t taskid;
    std::string body;
  };
  // One network report. It carries the address tried, and its error_code can be a plain errno
  // where the matching Response has a link-level code, as in the refused-connect test.
  struct Report {
    int error_type;
    int error_code;
    std::string ip;
    uint16_t port;
  };

  // The callbacks capture this Recorder by pointer, so it has to outlive the link. Call it before
  // the link is started, or the first events are lost.
  void Attach(LongLink& link) {
    link.OnResponse = [this](ErrCmdType type, int code, int cmdid, uint32_t taskid,
                             AutoBuffer& body, AutoBuffer&, const ConnectProfile&) {
      // The body is turned into a string inside the callback, so the record does not depend on the
      // link's buffer once the call is over.
      Add([&] { responses_.push_back({type, code, cmdid, taskid, qtest::ToString(body)}); });
    };
    link.OnRecv = [this](uint32_t taskid, size_t cached, size_t package) {
      Add([&] { recvs_.push_back({taskid, cached, package}); });
    };
    link.OnSend = [this](uint32_t taskid) { Add([&] { sends_.push_back(taskid); }); };
    link.fun_network_report_ = [this](int, ErrCmdType type, int code, const std::string& ip,
                                      uint16_t port) {
      Add([&] { reports_.push_back({type, code, ip, port}); });
    };
    std::function<void(LongLink::TLongLinkStatus)> on_status =
        [this](LongLink::TLongLinkStatus status) { Add([&] { statuses_.push_back(status); }); };
    // A grouped slot: the ungrouped form trips a false uninitialised warning of GCC 12.
    link.SignalStatus.connect(0, on_status);
  }

  // Also looks again every few milliseconds, for conditions on other objects.
  bool WaitFor(const std::function<bool()>& ready, int timeout_ms = 20000) {
    // The deadline is fixed once up front, so frequent wake-ups cannot stretch the total wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    // The condition runs with mutex_ held, which keeps the records still while it looks. It is
    // tested before the deadline, so even a timeout of 0 gets one look. Do not call WaitFor from
    // inside a condition: the wait gives up only one level of the recursive lock, and the
    // callbacks would stay blocked.
    while (!ready()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // Changes to the server, the fake protocol or the link's profile do not notify changed_; the
      // 10 ms limit is what gets those conditions looked at again.
      changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
  }
  bool WaitForStatus(LongLink::TLongLinkStatus status, int timeout_ms = 20000) {
    return WaitFor(
        [&] {
          // Searches the whole history, not just the latest status, so a status seen earlier
          // satisfies the wait at once. A test that runs several links has to call Clear between
          // them.
          for (auto s : statuses_) {
            if (s == status) return true;
          }
          return false;
        },
        timeout_ms);
  }
  bool WaitForResponses(size_t count, int timeout_ms = 20000) {
    // The count is a minimum and includes responses recorded before this call, so a test that
    // already has one and expects three more waits for 4.
    return WaitFor([&] { return responses_.size() >= count; }, timeout_ms);
  }
  // A package a caller wrote is reported at the connection thread's next
  // pass, which may come after its answer was read: a test of what was
  // reported waits for the reports themselves.
  bool WaitForSends(size_t count, int timeout_ms = 20000) {
    return WaitFor([&] { return sends_.size() >= count; }, timeout_ms);
  }

  // The getters return copies taken under the lock, so a test can index and compare them while the
  // link goes on recording.
  std::vector<Response> responses() { return Get(responses_); }
  std::vector<Report> reports() { return Get(reports_); }
  std::vector<LongLink::TLongLinkStatus> statuses() { return Get(statuses_); }
  // Flattens each record to {taskid, cached, package}, which lets a test compare it with a plain
  // vector while Recv stays private.
  std::vector<std::vector<size_t>> recvs() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::vector<size_t>> out;
    for (const auto& r : recvs_) out.push_back({r.taskid, r.cached, r.package});
    return out;
  }
  std::vector<uint32_t> sends() { return Get(sends_); }
  void Clear() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    responses_.clear();
    recvs_.clear();
    sends_.clear();
    reports_.clear();
    statuses_.clear();
  }

 private:
  struct Recv {
    uint32_t taskid;
    size_t cached;
    size_t package;
  };

  template <typename T>
  std::vector<T> Get(const std::vector<T>& v) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return v;
  }
  // Callbacks arrive on more than one thread, so changes to the records go through here: f runs
  // under the lock, then waiting tests are woken to look again.
  void Add(const std::function<void()>& f) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    f();
    changed_.notify_all();
  }

  // Recursive: the conditions passed to WaitFor read through the getters.
  std::recursive_mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<Response> responses_;
  std::vector<Recv> recvs_;
  std::vector<uint32_t> sends_;
  std::vector<Report> reports_;
  std::vector<LongLink::TLongLinkStatus> statuses_;
};

// The packer hooks a test may replace; put back at the end of each test.
struct FixedNoopInterval {
  // Static because the hook is a plain function pointer, which cannot carry a value of its own.
  static uint32_t ms;
  static uint32_t Get() { return ms; }
};
uint32_t FixedNoopInterval::ms = 0;

class LongLinkThreads : public ::testing::Test {
 protected:
  // The fake protocol goes in first, so that it is in place before a link exists to use it.
  void SetUp() override {
    fake_.Install();
    queue_ = creater_.CreateMessageQueue();
    netsource_ = std::make_unique<NetSource>(NetSource::Environment());
  }

  // The link goes first: it was built on queue_ and netsource_, and its threads call the hooks and
  // the recorder. Undoing any of those earlier would pull them from under a running link.
  void TearDown() override {
    link_.reset();
    // Null unless UseFixedNoopInterval ran, in which case the hook was never touched and needs no
    // restoring.
    if (saved_interval_ != nullptr) longlink_fixed_noop_interval = saved_interval_;
    netsource_.reset();
    fake_.Uninstall();
  }

  // A link whose address book points at |port| on loopback.
  LongLink& MakeLink(uint16_t port) {
    // Set on the class rather than on netsource_, and before the link is built, so the first
    // attempt already finds this address.
    NetSource::SetLongLink({"longlink.test"}, {port}, "127.0.0.1");
    link_ = std::make_unique<LongLink>(queue_, *netsource_);
    // Attached before the caller gets the link, so nothing can be reported before someone listens.
    recorder_.Attach(*link_);
    return *link_;
  }

  // Call this before the link starts, and at most once in a test: a second call would save the
  // replacement as the original, and TearDown would then leave it installed.
  void UseFixedNoopInterval(uint32_t ms) {
    saved_interval_ = longlink_fixed_noop_interval;
    FixedNoopInterval::ms = ms;
    longlink_fixed_noop_interval = &FixedNoopInterval::Get;
  }

  static std::vector<uint8_t> Types(const std::vector<Server::Received>& packets) {
    std::vector<uint8_t> out;
    for (const auto& p : packets) out.push_back(p.type);
    return out;
  }

  qtest::FakeProtocol fake_;
  MessageQueue::MessageQueueCreater creater_{false, "core::stn"};
  MessageQueue::MessageQueue_t queue_ = 0;
  std::unique_ptr<NetSource> netsource_;
  std::unique_ptr<LongLink> link_;
  // Declared after link_ and therefore destroyed before it. This works because TearDown has
  // already reset link_, so no callback can reach a dead recorder.
  Recorder recorder_;
  uint32_t (*saved_interval_)() = nullptr;
};

TEST_F(LongLinkThreads, IdentifyGoesFirstAndItsAnswerNeverReachesTheTasks) {
  Server server;
  LongLink& link = MakeLink(server.port());
  // The first call only starts the connection on another thread, hence false; the same call at the
  // end of the test finds it up and returns true.
  EXPECT_FALSE(link.MakeSureConnected());
  ASSERT_TRUE(recorder_.WaitForStatus(LongLink::kConnected));
  ASSERT_TRUE(server.WaitForPackets(1));
  EXPECT_EQ(mqtt::kConnect, server.received()[0].type);

  ASSERT_TRUE(recorder_.WaitFor([&] { return !recorder_.reports().empty(); }));
  // The accepted identify answer is reported as a good connection...
  Recorder::Report report = recorder_.reports()[0];
  EXPECT_EQ(kEctOK, report.error_type);
  EXPECT_EQ(0, report.error_code);
  EXPECT_EQ("127.0.0.1", report.ip);
  EXPECT_EQ(server.port(), report.port);
  EXPECT_EQ(1, fake_.identify_responses());
  // ...and consumed: the task side sees neither it nor its id.
  EXPECT_TRUE(recorder_.responses().empty());
  EXPECT_TRUE(link.MakeSureConnected());
}

TEST_F(LongLinkThreads, ServerCloseEndsTheConnectionWithRemoteClose) {
  Server server;
  LongLink& link = MakeLink(server.port());
  link.MakeSureConnected();
  ASSERT_TRUE(server.WaitForPackets(1));
  // Waits until the identify answer has been taken in, because its good report is the first of the
  // two reports counted below.
  ASSERT_TRUE(recorder_.WaitFor([&] { return fake_.identify_responses() == 1; }));
  server.CloseConnection();

  ASSERT_TRUE(recorder_.WaitForStatus(LongLink::kDisconnected));
  ASSERT_TRUE(recorder_.WaitForResponses(1));
  Recorder::Response response = recorder_.responses()[0];
  EXPECT_EQ(kEctSocket, response.error_type);
  EXPECT_EQ(kEctLongLinkRemoteClose, response.error_code);
  // Zero cmdid and taskid: the failure belongs to the connection, not to one task.
  EXPECT_EQ(0, response.cmdid);
  EXPECT_EQ(0u, response.taskid);

  std::vector<LongLink::TLongLinkStatus> expected = {LongLink::kConnecting, LongLink::kConnected,
                                                     LongLink::kDisconnected};
  EXPECT_EQ(expected, recorder_.statuses());
  // The network core hears of it too.
  ASSERT_TRUE(recorder_.WaitFor([&] { return recorder_.reports().size() >= 2; }));
  // The first report is the accepted identify, so the close is the last one.
  EXPECT_EQ(kEctLongLinkRemoteClose, recorder_.reports().back().error_code);
  EXPECT_EQ(LongLink::kDisconnected, link.ConnectStatus());
}

TEST_F(LongLinkThreads, HeartbeatAnswerTooLateDropsTheConnection) {
  Server server;
  // Never identify: the first heartbeat step sends a plain noop.
  fake_.SetIdentifyCheck(kIdentifyCheckNever);
  // The server does answer, but only after three times the timeout, so the link has to give up
  // before the answer comes. The wait below allows four times the timeout for that.
  server.SetPingResp({true, 3 * kNoopTimeout});
  LongLink& link = MakeLink(server.port());
  link.MakeSureConnected();

  ASSERT_TRUE(server.WaitForPackets(1));
  EXPECT_EQ(mqtt::kPingReq, server.received()[0].type);
  ASSERT_TRUE(recorder_.WaitForResponses(1, 4 * kNoopTimeout));
  Recorder::Response response = recorder_.responses()[0];
  EXPECT_EQ(kEctSocket, response.error_type);
  EXPECT_EQ(kEctLongLinkNoopTimeout, response.error_code);
  EXPECT_TRUE(recorder_.WaitForStatus(LongLink::kDisconnected));
}

TEST_F(LongLinkThreads, UnansweredIdentifyCountsAsHeartbeatTimeout) {
  Server server;
  // The login would be accepted, but the answer is never sent. The identify takes the place of the
  // first heartbeat, so its silence has to end in the same error.
  server.SetConnAck(0, "", {false, 0});
  LongLink& link = MakeLink(server.port());
  link.MakeSureConnected();
  ASSERT_TRUE(recorder_.WaitForResponses(1, 4 * kNoopTimeout));
  EXPECT_EQ(kEctLongLinkNoopTimeout, recorder_.responses()[0].error_code);
  EXPECT_EQ(0, fake_.identify_responses());
}

TEST_F(LongLinkThreads, ProfileDescribesTheAttemptAndTheNextOneKnowsWhyItStarted) {
  Server server;
  LongLink& link = MakeLink(server.port());
  // Filled by the signal on another thread, so the vector has its own mutex, also for reading its
  // size.
  std::vector<ConnectProfile> ended;
  std::mutex ended_mutex;
  link.SignalProfile.connect(0, [&](const ConnectProfile& profile) {
    std::lock_guard<std::mutex> lock(ended_mutex);
    ended.push_back(profile);
  });
  auto ended_count = [&] {
    std::lock_guard<std::mutex> lock(ended_mutex);
    return ended.size();
  };

  link.MakeSureConnected();
  // The address book has a single entry, so index 0 is the address that was connected.
  ASSERT_TRUE(recorder_.WaitFor([&] { return link.Profile().ip_index == 0; }));
  ConnectProfile live = link.Profile();
  EXPECT_EQ("127.0.0.1", live.ip);
  EXPECT_EQ(server.port(), live.port);
  EXPECT_EQ(kIPSourceDebug, live.ip_source);
  EXPECT_NE(0, live.local_port);
  // The connection is still up, so there is no end time; it is also the first attempt, so there is
  // no earlier error to give as its reason.
  EXPECT_EQ(0u, live.disconnect_tick);
  EXPECT_EQ(0, live.connect_reason);

  ASSERT_TRUE(server.WaitForPackets(1));
  server.CloseConnection();
  ASSERT_TRUE(recorder_.WaitFor([&] { return ended_count() == 1; }));
  {
    std::lock_guard<std::mutex> lock(ended_mutex);
    EXPECT_EQ(kEctSocket, ended[0].disconnect_error_type);
    EXPECT_EQ(kEctLongLinkRemoteClose, ended[0].disconnect_error_code);
    EXPECT_NE(0u, ended[0].disconnect_tick);
  }

  ASSERT_TRUE(recorder_.WaitForStatus(LongLink::kDisconnected));
  // The old attempt may still be winding down when its status arrives, so the call is repeated
  // until one says that it began a new attempt.
  ASSERT_TRUE(recorder_.WaitFor([&] {
    bool newone = false;
    link.MakeSureConnected(&newone);
    return newone;
  }));
  ASSERT_TRUE(server.WaitForConnections(2));
  ASSERT_TRUE(recorder_.WaitFor([&] { return link.Profile().ip_index == 0; }));
  // The error code that ended the first connection becomes the reason of the second.
  EXPECT_EQ(kEctLongLinkRemoteClose, link.Profile().connect_reason);
  link_.reset();  // no profile signal may outlive |ended|
}

TEST_F(LongLinkThreads, DisconnectFromAnotherThreadEndsTheLinkThreadPromptly) {
  Server server;
  LongLink& link = MakeLink(server.port());
  link.MakeSureConnected();
  ASSERT_TRUE(recorder_.WaitForStatus(LongLink::kConnected));

  auto start = std::chrono::steady_clock::now();
  // The join returns once Disconnect has returned. ConnectStatus is then read without waiting, so
  // Disconnect must not return before the link has left its connected state.
  std::thread other([&] { link.Disconnect(LongLink::kDisconnectNetworkChange); });
  other.join();
  // The loop waits up to ten minutes for data; only the breaker can end it this
  // soon.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

  EXPECT_EQ(LongLink::kDisconnected, link.ConnectStatus());
  // Index 0 is the first connection the server accepted; the server has to see the close as well,
  // not just the link's owner.
  ASSERT_TRUE(server.WaitForClosed(0));
  ASSERT_TRUE(recorder_.WaitForStatus(LongLink::kDisconnected));
  // A requested disconnect is not an error of the connection.
  EXPECT_TRUE(recorder_.responses().empty());
  EXPECT_FALSE(link.Send(AutoBuffer(), AutoBuffer(), Task(7)));
}

TEST_F(LongLinkThreads, DisconnectWithoutThreadKeepsNoSceneCode) {
  Server server;
  LongLink& link = MakeLink(server.port());
  // There is no link thread yet, so there is nothing to end. The request must not linger and stop
  // the connection started next.
  link.Disconnect(LongLink::kDisconnectNetworkChange);
  bool newone = false;
  link.MakeSureConnected(&newone);
  EXPECT_TRUE(newone);
  EXPECT_TRUE(recorder_.WaitForStatus(LongLink::kConnected));
}

TEST_F(LongLinkThreads, RefusedBytesEndTheConnectionWithUnpackError) {
  // Created before the link, so that it sees whatever the link logs.
  LogCapture log(kLevelInfo);
  Server server;
  LongLink& link = MakeLink(server.port());
  link.MakeSureConnected();
  ASSERT_TRUE(recorder_.WaitFor([&] { return fake_.identify_responses() == 1; }));
  // A remaining length far above the framing's limit.
  server.SendRaw(std::string("\x30\xFF\xFF\xFF\x7F", 5));

  ASSERT_TRUE(recorder_.WaitForResponses(1));
  Recorder::Response response = recorder_.responses()[0];
  // A transfer error, not a socket error: the bytes arrived in order but could not be taken apart
  // into packets.
  EXPECT_EQ(kEctTransfer, response.error_type);
  EXPECT_EQ(kEctLongLinkUnpackError, response.error_code);
  ASSERT_TRUE(recorder_.WaitForStatus(LongLink::kDisconnected));
  EXPECT_TRUE(log.Contains("unpack error dump"));
  EXPECT_FALSE(log.Contains("info nread"));
}

TEST_F(LongLinkThreads, AnswersAndPushesReachTheOwnerInArrivalOrder) {
  Server server;
  LongLink& link = MakeLink(server.port());
  link.MakeSureConnected();
  ASSERT_TRUE(recorder_.WaitFor([&] { return fake_.identify_responses() == 1; }));

  Task task(42);
  task.cmdid = qtest::kCmdPublish;
  AutoBuffer body;
  AutoBuffer extension;
  qtest::Assign(body, "im/topic");
  qtest::Assign(extension, "payload");
  ASSERT_TRUE(link.Send(body, extension, task));
  ASSERT_TRUE(recorder_.WaitForResponses(1));
  Recorder::Response answer = recorder_.responses()[0];
  EXPECT_EQ(kEctOK, answer.error_type);
  EXPECT_EQ(static_cast<int>(qtest::kCmdPublish), answer.cmdid);
  EXPECT_EQ(42u, answer.taskid);
  // The zero byte is built with a count because a string literal starting with '\0' would be taken
  // as empty. It must survive into the body the owner sees.
  EXPECT_EQ(std::string(1, '\0') + "ack:im/topic", answer.body);
  // The identify packet went out first.
  ASSERT_TRUE(recorder_.WaitForSends(2));
  EXPECT_EQ((std::vector<uint32_t>{kIdentifyTaskId, 42}), recorder_.sends());

  // Three packets in one write: three answers, in order.
  server.SendRaw(mqtt::MakeServerPublish("push/a", "1", 0) + mqtt::MakeServerPubAck(7, 0, "x") +
                 mqtt::MakeServerPublish("push/b", "2", 0));
  // One answer is already recorded, so three more make four, and the new ones sit at indexes 1 to
  // 3.
  ASSERT_TRUE(recorder_.WaitForResponses(4));
  std::vector<Recorder::Response> all = recorder_.responses();
  // A push carries no task id and comes up as 0. The acknowledgement between the two pushes keeps
  // its id 7, although this test sent no such task: the link passes on what the packer read.
  EXPECT_EQ(0u, all[1].taskid);
  EXPECT_EQ("push/a", all[1].body);
  EXPECT_EQ(7u, all[2].taskid);
  EXPECT_EQ("push/b", all[3].body);
}

// Packages go out on the caller's thread when the socket takes them, alone
// or gathered behind a Wake; each is still reported once, in order, on the
// connection thread, and answered.
TEST_F(LongLinkThreads, PackagesWrittenByCallersAreReportedSentOnce) {
  Server server;
  LongLink& link = MakeLink(server.port());
  std::vector<intptr_t> send_threads;
  std::mutex threads_mutex;
  // Wraps the recorder's callback, which the init-capture copies before the assignment replaces
  // it. This has to happen before MakeSureConnected, since the link's threads call OnSend.
  link.OnSend = [&, report = link.OnSend](uint32_t taskid) {
    {
      std::lock_guard<std::mutex> lock(threads_mutex);
      // The thread id is stored before the recorder is told, so once WaitForSends(5) succeeds the
      // five ids are in send_threads too. The kernel's thread id is used because it is compared
      // with the profile's thread_id.
      send_threads.push_back(static_cast<intptr_t>(syscall(SYS_gettid)));
    }
    report(taskid);
  };
  link.MakeSureConnected();
  ASSERT_TRUE(recorder_.WaitFor([&] { return fake_.identify_responses() == 1; }));

  // Each task gets its own topic. With wake false the package is only queued, and the caller owes
  // a later Wake.
  auto send = [&](uint32_t taskid, bool wake) {
    Task task(taskid);
    task.cmdid = qtest::kCmdPublish;
    AutoBuffer body;
    AutoBuffer extension;
    qtest::Assign(body, "im/topic/" + std::to_string(taskid));
    qtest::Assign(extension, "payload");
    return link.Send(body, extension, task, nullptr, wake);
  };
  // Callers write once the connection thread has taken up the identified
  // socket, which it has by the time it reads the first answer after it.
  ASSERT_TRUE(send(50, true));
  // Waiting for each answer before the next send leaves the queue empty, so that 51 can be written
  // whole by its caller.
  ASSERT_TRUE(recorder_.WaitForResponses(1));
  ASSERT_TRUE(send(51, true));
  ASSERT_TRUE(recorder_.WaitForResponses(2));
  // Gathered: nothing is woken for them until the Wake.
  ASSERT_TRUE(send(52, false));
  ASSERT_TRUE(send(53, false));
  link.Wake();
  ASSERT_TRUE(recorder_.WaitForResponses(4));
  // Five reports: the identify and the four tasks.
  ASSERT_TRUE(recorder_.WaitForSends(5));

  std::vector<uint32_t> answered;
  for (const Recorder::Response& response : recorder_.responses()) {
    answered.push_back(response.taskid);
  }
  EXPECT_EQ((std::vector<uint32_t>{50, 51, 52, 53}), answered);
  EXPECT_EQ((std::vector<uint32_t>{kIdentifyTaskId, 50, 51, 52, 53}), recorder_.sends());
  // The connection's profile reaches the link through its queue's thread,
  // which may not have run yet.
  ASSERT_TRUE(recorder_.WaitFor([&] { return link.Profile().thread_id != 0; }));
  const intptr_t link_thread = link.Profile().thread_id;
  const auto caller = static_cast<intptr_t>(syscall(SYS_gettid));
  // A caller whose write took all that was queued reports it itself; the
  // gathered ones, written at the Wake, and the identify leave from the
  // connection thread.
  std::lock_guard<std::mutex> lock(threads_mutex);
  ASSERT_EQ(5u, send_threads.size());
  // Which thread reports 50 depends on timing, so it is left out. The remaining entries are the
  // identify, 51, 52 and 53, in that order.
  send_threads.erase(send_threads.begin() + 1);  // 50's, either thread's
  EXPECT_EQ((std::vector<intptr_t>{link_thread, caller, link_thread, link_thread}), send_threads);
}

TEST_F(LongLinkThreads, PacketSplitOverTwoReadsIsDeliveredOnce) {
  Server server;
  LongLink& link = MakeLink(server.port());
  link.MakeSureConnected();
  ASSERT_TRUE(recorder_.WaitFor([&] { return fake_.identify_responses() == 1; }));

  // The 300-byte payload makes the packet far longer than the 10 bytes sent first, so the first
  // read cannot complete it.
  std::string packet = mqtt::MakeServerPublish("split/topic", std::string(300, 'p'), 0);
  server.SendRaw(packet.substr(0, 10));
  ASSERT_TRUE(recorder_.WaitFor([&] { return !recorder_.recvs().empty(); }));
  // The packer names no task and no length for an incomplete packet.
  EXPECT_EQ((std::vector<size_t>{0, 10, 0}), recorder_.recvs()[0]);
  EXPECT_TRUE(recorder_.responses().empty());

  // Sent only after the first part was reported, which keeps the two parts from being merged into
  // one read. The link has to keep the first 10 bytes and join the rest to them.
  server.SendRaw(packet.substr(10));
  ASSERT_TRUE(recorder_.WaitForResponses(1));
  EXPECT_EQ("split/topic", recorder_.responses()[0].body);
  EXPECT_EQ(1u, recorder_.responses().size());
}

TEST_F(LongLinkThreads, TaskPackedIntoNothingIsNotQueued) {
  Server server;
  LongLink& link = MakeLink(server.port());
  link.MakeSureConnected();
  ASSERT_TRUE(recorder_.WaitFor([&] { return fake_.identify_responses() == 1; }));

  Task unpackable(41);
  unpackable.cmdid = 99;  // the packer writes nothing for it
  bool packed_nothing = false;
  // Send also returns false when there is no connection; packed_nothing is what tells the two
  // cases apart.
  EXPECT_FALSE(link.Send(AutoBuffer(), AutoBuffer(), unpackable, &packed_nothing));
  EXPECT_TRUE(packed_nothing);
  EXPECT_FALSE(link.SendWhenNoData(AutoBuffer(), AutoBuffer(), 99, 0));

  // The connection carries on with the next task.
  Task task(42);
  task.cmdid = qtest::kCmdPublish;
  AutoBuffer body;
  qtest::Assign(body, "im/topic");
  // The flag is still true from the refused task, so this also checks that a successful Send sets
  // it back to false.
  ASSERT_TRUE(link.Send(body, AutoBuffer(), task, &packed_nothing));
  EXPECT_FALSE(packed_nothing);
  ASSERT_TRUE(recorder_.WaitForResponses(1));
  EXPECT_EQ(kEctOK, recorder_.responses()[0].error_type);
  EXPECT_EQ(42u, recorder_.responses()[0].taskid);
  EXPECT_EQ(LongLink::kConnected, link.ConnectStatus());
}

TEST_F(LongLinkThreads, SendIsRefusedUntilConnected) {
  Server server;
  server.SetConnAck(0, "", {true, 0});
  LongLink& link = MakeLink(server.port());
  Task task(9);
  task.cmdid = qtest::kCmdPublish;
  // MakeSureConnected is never called here, so the link has no connection to write to and refuses
  // both kinds of send. Stop finds no task 9 either, because the refused Send did not queue it.
  EXPECT_FALSE(link.Send(AutoBuffer(), AutoBuffer(), task));
  EXPECT_FALSE(link.SendWhenNoData(AutoBuffer(), AutoBuffer(), qtest::kCmdNoop, kNoopTaskId));
  EXPECT_FALSE(link.Stop(9));
}

TEST_F(LongLinkThreads, RejectedIdentifyIsSentAgainAtTheNextInterval) {
  // A short interval of 300 ms, so that the second login comes soon after the refused one.
  UseFixedNoopInterval(300);
  Server server;
  // A non-zero code refuses the login, while the connection itself stays open.
  server.SetConnAck(5);
  LongLink& link = MakeLink(server.port());
  link.MakeSureConnected();

  ASSERT_TRUE(server.WaitForPackets(2));
  std::vector<Server::Received> packets = server.received();
  EXPECT_EQ(mqtt::kConnect, packets[0].type);
  EXPECT_EQ(mqtt::kConnect, packets[1].type);
  // Still connection 0: the login is repeated on the same socket, with no reconnect between.
  EXPECT_EQ(0, packets[1].connection);
  // A refused login is no good connection and no error either.
  EXPECT_TRUE(recorder_.reports().empty());
  EXPECT_TRUE(recorder_.responses().empty());
}

TEST_F(LongLinkThreads, AcceptedIdentifyIsFollowedByPlainHeartbeats) {
  UseFixedNoopInterval(300);
  Server server;
  LongLink& link = MakeLink(server.port());
  link.MakeSureConnected();

  ASSERT_TRUE(server.WaitForPackets(3));
  std::vector<uint8_t> expected = {mqtt::kConnect, mqtt::kPingReq, mqtt::kPingReq};
  std::vector<Server::Received> packets = server.received();
  // More heartbeats may have arrived between the wait and the read, so only the first three are
  // compared.
  packets.resize(3);
  EXPECT_EQ(expected, Types(packets));
  // Heartbeat answers are consumed by the link.
  EXPECT_TRUE(recorder_.responses().empty());
  // Once the login is accepted, later intervals send a noop without asking again whether to
  // identify.
  EXPECT_EQ(1, fake_.identify_checks());
}

TEST_F(LongLinkThreads, SecondIdentifyAnswerIsReadOnItsOwn) {
  UseFixedNoopInterval(300);
  Server server;
  server.SetConnAck(5);
  LongLink& link = MakeLink(server.port());
  link.MakeSureConnected();
  ASSERT_TRUE(recorder_.WaitFor([&] { return fake_.identify_responses() >= 1; }));
  // Changed only after at least one refusal was read, so the accepted answer is certain to be a
  // later one.
  server.SetConnAck(0);

  // The retried login is accepted: the first answer left nothing behind.
  ASSERT_TRUE(recorder_.WaitFor([&] { return !recorder_.reports().empty(); }));
  EXPECT_EQ(kEctOK, recorder_.reports()[0].error_type);
  // Several refusals may fit in before the server's new setting takes hold, so 2 is a lower bound.
  EXPECT_GE(fake_.identify_responses(), 2);
}

// Publishes whose topic starts with "stream/" are parts of one longer answer,
// which "stream/end" completes.
int StreamingUnpack(const AutoBuffer& packed, uint32_t& cmdid, uint32_t& taskid,
                    size_t& package_len, AutoBuffer& body, AutoBuffer& extension,
                    longlink_tracker* tracker);
// The unpacker that was installed before StreamingUnpack, which calls it for the real work. It
// must be set before the hook is replaced.
decltype(longlink_unpack) g_plain_unpack = nullptr;

int StreamingUnpack(const AutoBuffer& packed, uint32_t& cmdid, uint32_t& taskid,
                    size_t& package_len, AutoBuffer& body, AutoBuffer& extension,
                    longlink_tracker* tracker) {
  int ret = g_plain_unpack(packed, cmdid, taskid, package_len, body, extension, tracker);
  std::string topic = qtest::ToString(body);
  // rfind with position 0 tests for a prefix only. "stream/1" becomes a stream package, while
  // "stream/end" and "push/a" keep the plain result; failed or incomplete packets are never
  // relabelled.
  if (ret == LONGLINK_UNPACK_OK && topic.rfind("stream/", 0) == 0 && topic != "stream/end") {
    return LONGLINK_UNPACK_STREAM_PACKAGE;
  }
  return ret;
}

TEST_F(LongLinkThreads, StreamPackagesAreJoinedIntoOneAnswer) {
  // Saved before the hook is replaced, since StreamingUnpack would otherwise call through a null
  // pointer.
  g_plain_unpack = longlink_unpack;
  longlink_unpack = &StreamingUnpack;
  Server server;
  LongLink& link = MakeLink(server.port());
  link.MakeSureConnected();
  ASSERT_TRUE(recorder_.WaitFor([&] { return fake_.identify_responses() == 1; }));

  server.SendRaw(mqtt::MakeServerPublish("stream/1", "", 0) +
                 mqtt::MakeServerPublish("stream/2", "", 0) +
                 mqtt::MakeServerPublish("stream/end", "", 0));
  ASSERT_TRUE(recorder_.WaitForResponses(1));
  EXPECT_EQ("stream/1stream/2stream/end", recorder_.responses()[0].body);
  // The two unfinished parts are reported as received data; the third completes the answer and
  // goes to OnResponse instead.
  EXPECT_EQ(2u, recorder_.recvs().size());
  // The link's thread calls longlink_unpack, so the link has to end before the hook is put back.
  // The same order is kept for the verify hook in the next test.
  link_.reset();
  longlink_unpack = g_plain_unpack;
}

bool NeedsVerify() { return true; }

TEST_F(LongLinkThreads, VerifiedConnectWinsOnlyWithAHeartbeatAnswer) {
  struct Case {
    bool answer_with_heartbeat;
    LongLink::TLongLinkStatus outcome;
  };
  const Case cases[] = {{true, LongLink::kConnected}, {false, LongLink::kConnectFailed}};
  auto saved = longlink_connect_needs_verify;
  longlink_connect_needs_verify = &NeedsVerify;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer_with_heartbeat);
    Server server;
    server.SetPingResp({c.answer_with_heartbeat, 0});
    LongLink& link = MakeLink(server.port());
    link.MakeSureConnected();
    ASSERT_TRUE(server.WaitForPackets(1));
    // With verification on, a heartbeat comes before the login: the connect only counts once that
    // is answered.
    EXPECT_EQ(mqtt::kPingReq, server.received()[0].type);
    // Something that is not a heartbeat answer.
    if (!c.answer_with_heartbeat) server.SendRaw(mqtt::MakeConnAck(0));
    EXPECT_TRUE(recorder_.WaitForStatus(c.outcome));
    link_.reset();
    // Cleared after the link is gone, so no late event slips in. Otherwise the next round could be
    // satisfied by a status left over from this one.
    recorder_.Clear();
  }
  longlink_connect_needs_verify = saved;
}

// A loopback port nobody listens on.
uint16_t LonglinkClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr = {};
  // sin_port stays 0, so the kernel picks a free port and getsockname reads back which. The socket
  // never listens, so a connect to that port is refused.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST_F(LongLinkThreads, RefusedConnectFailsTheAttemptAndMarksTheServerUnreachable) {
  LongLink& link = MakeLink(LonglinkClosedPort());
  link.MakeSureConnected();

  ASSERT_TRUE(recorder_.WaitForStatus(LongLink::kConnectFailed));
  ASSERT_TRUE(recorder_.WaitForResponses(1));
  Recorder::Response response = recorder_.responses()[0];
  EXPECT_EQ(kEctSocket, response.error_type);
  // The owner gets the link-level code, while the network report further down carries the errno,
  // ECONNREFUSED.
  EXPECT_EQ(kEctLongLinkConnectFail, response.error_code);
  EXPECT_TRUE(link.ServerUnreachable());

  std::vector<LongLink::TLongLinkStatus> expected = {LongLink::kConnecting,
                                                     LongLink::kConnectFailed};
  EXPECT_EQ(expected, recorder_.statuses());
  // Only the refused attempt itself reaches the network core.
  std::vector<Recorder::Report> reports = recorder_.reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(ECONNREFUSED, reports[0].error_code);
}

// A loopback listener whose accept queue is full, so that a further connect
// stays unanswered until its time-out.
class HangingListener {
 public:
  HangingListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    // The smallest backlog, so that a few pending connections are enough to fill the queue.
    listen(fd_, 0);
    socklen_t len = sizeof(addr);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Nothing ever accepts these. They are non-blocking because a connect that finds the queue
    // full would hang the constructor, and they stay open so that they keep their places until the
    // listener is destroyed.
    for (int i = 0; i < 4; ++i) {
      int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
      fillers_.push_back(c);
    }
  }
  ~HangingListener() {
    for (int c : fillers_) close(c);
    close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<int> fillers_;
};

TEST_F(LongLinkThreads, DisconnectDuringConnectEndsTheRaceWithoutError) {
  HangingListener listener;
  LongLink& link = MakeLink(listener.port());
  link.MakeSureConnected();
  // Makes sure that the attempt is under way, so the disconnect hits a running connect and not a
  // link that has yet to start.
  ASSERT_TRUE(recorder_.WaitForStatus(LongLink::kConnecting));

  auto start = std::chrono::steady_clock::now();
  link.Disconnect(LongLink::kDisconnectNetworkChange);
  // Well inside the race's ten-second connect time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));

  // Read without waiting: Disconnect has to have ended the attempt by the time it returns. As no
  // connection came up, the end state is kConnectFailed rather than kDisconnected.
  EXPECT_EQ(LongLink::kConnectFailed, link.ConnectStatus());
  ASSERT_TRUE(recorder_.WaitForStatus(LongLink::kConnectFailed));
  std::vector<LongLink::TLongLinkStatus> expected = {LongLink::kConnecting,
                                                     LongLink::kConnectFailed};
  EXPECT_EQ(expected, recorder_.statuses());
  // As with an established connection, an end that was asked for is not passed to the owner as an
  // error.
  EXPECT_TRUE(recorder_.responses().empty());
}

}  // namespace
}  // namespace core::stn
