/*
 * Tests the short-link task manager from outside, first with links answered by hand and then with
 * real links against a loopback server. A harness gives the manager a queue of its own, makes the
 * calls that change tasks on that queue, and records the callbacks under a mutex for the test
 * thread to poll. In the first set, a factory replaces the functions that create and destroy
 * links, so a test waits for a link, answers for it and checks what the manager reported. The
 * manager's clock moves only when a test advances it, while its loop keeps running in real time,
 * so tests advance the clock and then wait for a pass to notice.
 */
#include "core/stn/src/shortlink_task_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/comm/messagequeue/message_queue.h"
#include "core/comm/messagequeue/message_queue_creater.h"
#include "core/stn/src/dynamic_timeout.h"
#include "core/stn/src/net_channel_factory.h"
#include "core/stn/src/net_source.h"
#include "core/stn/src/shortlink_destroyer.h"
#include "core/stn/src/shortlink_interface.h"
#include "core/stn/src/task_profile.h"
#include "tests/support/fake_payload_cipher.h"
#include "tests/support/fake_protocol.h"
#include "tests/support/http_test_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/running_threads.h"
#include "tests/support/wait_until.h"

namespace core::stn {
namespace {

using qtest::HttpTestServer;

// Real milliseconds, unlike the virtual clock below. It limits the waits for links and for the
// destroyer, so a wait that is never satisfied fails after 20 s instead of blocking the test run.
constexpr int kShortlinkTaskManagerWaitMs = 20000;
constexpr uint64_t kStartTime = 10000000;

using qtest::WaitUntil;


// A link the test drives by hand: it answers when told to.
class FakeLink : public ShortLinkInterface {
 public:
  FakeLink(const Task& task, bool use_proxy) : task_(task), use_proxy_(use_proxy) {}

  void SendRequest(AutoBuffer& buf_req, AutoBuffer&) override;
  // The values are fixed, and AttemptTimeouts expects this ip in its report although no response
  // ever carried a profile there.
  ConnectProfile Profile() const override {
    ConnectProfile profile;
    profile.ip = "10.1.2.3";
    profile.host = "fake.host";
    profile.port = 8080;
    return profile;
  }

  const Task& task() const { return task_; }
  bool use_proxy() const { return use_proxy_; }
  size_t request_size() const { return request_size_; }

  // Called from the test thread, as a worker thread would.
  void Send() { OnSend(this); }
  // Passes one number as both the cached and the total size. Repeated calls with a growing number
  // stand for data that keeps arriving.
  void Recv(unsigned int total) { OnRecv(this, total, total); }
  // Runs the response callback on the calling thread. The buffers and the profile are locals of
  // this function, so whatever uses them after the callback returns must have taken its own copy
  // or content. Without a connection, ip_index is -1 instead of 0.
  void Respond(ErrCmdType err_type, int status, const std::string& body, bool connected = true) {
    AutoBuffer answer, extension;
    qtest::Assign(answer, body);
    ConnectProfile profile = Profile();
    profile.ip_index = connected ? 0 : -1;
    OnResponse(this, err_type, status, answer, extension, connected, profile);
  }

 private:
  const Task task_;
  const bool use_proxy_;
  size_t request_size_ = 0;
};

// Stands in for the channel factory: keeps every link until the test ends,
// so the test may still hold one the manager dropped.
class FakeFactory {
 public:
  // Create and Destroy are static and receive no factory object, so they find the live one here.
  // This allows one FakeFactory at a time.
  static FakeFactory*& Current() {
    static FakeFactory* current = nullptr;
    return current;
  }

  // Current is set before the hooks are installed, so a call through them finds an object. The
  // destructor goes the other way round: hooks back first, then the pointer cleared.
  FakeFactory() {
    saved_create_ = NetChannelFactory::CreateShortLink;
    saved_destroy_ = NetChannelFactory::DestroyShortLink;
    Current() = this;
    NetChannelFactory::CreateShortLink = &Create;
    NetChannelFactory::DestroyShortLink = &Destroy;
  }
  ~FakeFactory() {
    NetChannelFactory::CreateShortLink = saved_create_;
    NetChannelFactory::DestroyShortLink = saved_destroy_;
    Current() = nullptr;
  }

  // The n-th link (from 0) once its request was handed over.
  FakeLink* WaitForLink(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits on the number of requests handed over, not on links created: index 0 needs one entry
    // in sent_, index 2 needs three. Gives null when the time limit passes, so callers check the
    // result before using it.
    if (!changed_.wait_for(lock, std::chrono::milliseconds(kShortlinkTaskManagerWaitMs),
                           [&] { return sent_.size() > index; })) {
      return nullptr;
    }
    return sent_[index];
  }
  size_t sent_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_.size();
  }
  size_t alive() {
    std::lock_guard<std::mutex> lock(mutex_);
    return alive_;
  }
  // The highest value alive_ has reached. A link counts from Create until Destroy gets past its
  // hold, so held links still count as alive.
  size_t max_alive() {
    std::lock_guard<std::mutex> lock(mutex_);
    return max_alive_;
  }
  // Looks the link up by address. An address stays in destroyed_ after ReuseNext hands it out
  // again, so for a reused link this is true from the start.
  bool destroyed(FakeLink* link) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(destroyed_.begin(), destroyed_.end(), link) != destroyed_.end();
  }
  size_t max_concurrent_destroys() {
    std::lock_guard<std::mutex> lock(mutex_);
    return max_destroying_;
  }

  // The next link is the object given, as when an allocator hands out the
  // address of a freed link again.
  void ReuseNext(FakeLink* link) {
    // Holds for one creation. The manager must be done with the old link by now, because Create
    // ends that object's lifetime in place.
    std::lock_guard<std::mutex> lock(mutex_);
    reuse_ = link;
  }
  // Destroys wait until released.
  void HoldDestroys() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = true;
  }
  void ReleaseDestroys() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = false;
    // Several destroying threads may be waiting, and WaitForLink uses the same condition variable,
    // so all of them are woken and each checks its own condition again.
    changed_.notify_all();
  }
  // The number of threads inside Destroy right now, including those stopped by the hold.
  size_t destroying() {
    std::lock_guard<std::mutex> lock(mutex_);
    return destroying_;
  }

  void NoteSent(FakeLink* link) {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back(link);
    changed_.notify_all();
  }

 private:
  static ShortLinkInterface* Create(const MessageQueue::MessageQueue_t&, NetSource&,
                                    const Task& task, bool use_proxy) {
    FakeFactory* self = Current();
    std::lock_guard<std::mutex> lock(self->mutex_);
    FakeLink* link = nullptr;
    if (self->reuse_ != nullptr) {
      link = self->reuse_;
      self->reuse_ = nullptr;
      // Ending the old object and building a new one in the same storage gives a fresh link at the
      // old address. The entry in links_ still owns that storage, so nothing is added to the list.
      link->~FakeLink();
      new (link) FakeLink(task, use_proxy);
    } else {
      // Each link is allocated separately, so the pointers given to the manager and kept in sent_
      // stay valid when the vector grows.
      self->links_.push_back(std::make_unique<FakeLink>(task, use_proxy));
      link = self->links_.back().get();
    }
    ++self->alive_;
    self->max_alive_ = std::max(self->max_alive_, self->alive_);
    return link;
  }

  // Frees nothing: it only moves the counters and notes the link, which lets a test go on using a
  // link after the manager gave it up.
  static void Destroy(ShortLinkInterface* link) {
    FakeFactory* self = Current();
    std::unique_lock<std::mutex> lock(self->mutex_);
    ++self->destroying_;
    self->max_destroying_ = std::max(self->max_destroying_, self->destroying_);
    // The wait lets go of the mutex, so further threads can enter and be counted while destroys
    // are held. The link is added to destroyed_ after the wait, so destroyed() stays false for a
    // link whose destroy is held.
    self->changed_.wait(lock, [self] { return !self->hold_; });
    --self->destroying_;
    --self->alive_;
    self->destroyed_.push_back(static_cast<FakeLink*>(link));
  }

  decltype(NetChannelFactory::CreateShortLink) saved_create_;
  decltype(NetChannelFactory::DestroyShortLink) saved_destroy_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The owner of the links. sent_ and destroyed_ only point to them, and may contain one address
  // twice after a reuse.
  std::vector<std::unique_ptr<FakeLink>> links_;
  std::vector<FakeLink*> sent_;
  std::vector<FakeLink*> destroyed_;
  FakeLink* reuse_ = nullptr;
  size_t alive_ = 0;
  size_t max_alive_ = 0;
  bool hold_ = false;
  size_t destroying_ = 0;
  size_t max_destroying_ = 0;
};

// Defined down here because it needs the complete FakeFactory. The size is stored before NoteSent
// takes the factory's mutex, so a test that got the link from WaitForLink can read it without a
// lock of its own.
void FakeLink::SendRequest(AutoBuffer& buf_req, AutoBuffer&) {
  request_size_ = buf_req.Length();
  FakeFactory::Current()->NoteSent(this);
}

// Holds what fun_callback_ reports at the end of a task, and also what fun_notify_retry_all_tasks
// asks for, as both carry the same four values.
struct TaskEnd {
  ErrCmdType err_type;
  int err_code;
  int fail_handle;
  uint32_t taskid;
};

struct NetworkReport {
  ErrCmdType err_type;
  int err_code;
  std::string ip;
};

// A manager on a queue of its own with a virtual clock; its callbacks are
// recorded. Every manager call runs on the queue thread.
class ManagerHarness {
 public:
  ManagerHarness() {
    queue_ = creater_.CreateMessageQueue();
    handler_ = MessageQueue::InstallAsyncHandler(queue_);
    net_source_ = std::make_unique<NetSource>(NetSource::Environment{});
    // The manager is built and its callbacks are set within one piece of queue work, so nothing
    // else on the queue runs between the two and meets a callback that is still empty.
    OnQueue([this] {
      manager_ = std::make_unique<ShortLinkTaskManager>(*net_source_, dynamic_timeout_, queue_,
                                                        [this] { return now_.load(); });
      manager_->fun_callback_ = [this](ErrCmdType type, int code, int handle, const Task& task,
                                       unsigned int) {
        std::lock_guard<std::mutex> lock(mutex_);
        ends_.push_back({type, code, handle, task.taskid});
        return 0;
      };
      manager_->fun_notify_network_err_ = [this](int, ErrCmdType type, int code,
                                                 const std::string& ip, const std::string&,
                                                 uint16_t) {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back({type, code, ip});
      };
      manager_->fun_anti_avalanche_check_ = [this](const Task&, const void*, int) {
        return allow_.load();
      };
      // Calling an empty boost::function throws, so this callback gets a body although no test
      // looks at the status code.
      manager_->fun_shortlink_response_ = [](int) {};
      // Only records the request. Nothing answers it by itself: a test that wants the retry calls
      // RetryTasks, as the network core would.
      manager_->fun_notify_retry_all_tasks = [this](ErrCmdType type, int code, int handle,
                                                    uint32_t taskid) {
        std::lock_guard<std::mutex> lock(mutex_);
        retry_alls_.push_back({type, code, handle, taskid});
      };
    });
  }

  // The order matters. The manager goes first, on its own queue, while the handler still works.
  // Then the destroyer threads are waited for, since they may outlive the manager and still be
  // using links and the factory hooks. Only then are the handler and the queue taken down.
  ~ManagerHarness() {
    OnQueue([this] { manager_.reset(); });
    EXPECT_TRUE(ShortLinkDestroyer::Instance().WaitIdle(kShortlinkTaskManagerWaitMs));
    MessageQueue::UnInstallMessageHandler(handler_);
    creater_.Stop();
  }

  // Blocks until the work has run. That is why callers can capture locals by reference and read
  // the results afterwards without a lock.
  void OnQueue(const std::function<void()>& work) {
    MessageQueue::WaitMessage(MessageQueue::AsyncInvoke(work, handler_));
  }
  // Returns once everything posted to the queue before now has run.
  void Drain() {
    OnQueue([] {});
  }

  // Calls that read or change the task list belong inside OnQueue. LiveLinks reads an atomic, so
  // tests call it directly from their own thread.
  ShortLinkTaskManager& manager() { return *manager_; }

  bool Start(const Task& task) {
    bool started = false;
    OnQueue([&] { started = manager_->StartTask(task); });
    return started;
  }

  // Moves the clock but wakes nobody. The manager sees the new time when it next reads the clock,
  // so a test has to wait for the effect instead of checking at once.
  void Advance(uint64_t ms) { now_ += ms; }
  uint64_t now() const { return now_.load(); }
  void SetAllow(bool allow) { allow_ = allow; }

  // Returns a copy made under the lock, so a test can index it while the queue thread adds more.
  // Two calls in a row may therefore give lists of different length.
  std::vector<TaskEnd> ends() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ends_;
  }
  std::vector<NetworkReport> reports() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reports_;
  }
  std::vector<TaskEnd> retry_alls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return retry_alls_;
  }
  // Also lets the queue finish what follows the end (its network report).
  bool WaitForEnds(size_t count) {
    // The count is the total since the harness was built, not the number of new ends, so tests
    // with several tasks pass a running total.
    bool ended = WaitUntil([&] { return ends().size() >= count; });
    Drain();
    return ended;
  }
  bool WaitForReports(size_t count) {
    return WaitUntil([&] { return reports().size() >= count; });
  }
  // GetTasksSize could be called from here directly. Going through the queue makes the number
  // include the work posted before this call.
  size_t TaskCount() {
    size_t count = 0;
    OnQueue([&] { count = manager_->GetTasksSize(); });
    return count;
  }

 private:
  MessageQueue::MessageQueueCreater creater_;
  MessageQueue::MessageQueue_t queue_ = 0;
  MessageQueue::MessageHandler_t handler_;
  // The manager keeps references to this object and to dynamic_timeout_, so both must live longer
  // than it does.
  std::unique_ptr<NetSource> net_source_;
  DynamicTimeout dynamic_timeout_;
  // Written by the test thread and read by the manager on the queue thread, hence atomic; the same
  // goes for allow_.
  std::atomic<uint64_t> now_{kStartTime};
  std::atomic<bool> allow_{true};
  std::unique_ptr<ShortLinkTaskManager> manager_;

  // Declared after manager_, so the mutex and the records would be destroyed before it. The reset
  // in the destructor body makes sure the manager, whose callbacks use them, is gone by then.
  std::mutex mutex_;
  std::vector<TaskEnd> ends_;
  std::vector<NetworkReport> reports_;
  std::vector<TaskEnd> retry_alls_;
};

// With the default retry_count of 0 a task has a single attempt, and its first failure ends it; 2
// allows up to three attempts. The id is the one Task sets itself, and tests tell their tasks
// apart by it.
Task ShortlinkTaskManagerMakeTask(const std::string& cgi = "/plain", int retry_count = 0) {
  Task task;
  task.cgi = cgi;
  task.retry_count = retry_count;
  task.shortlink_host_list = {"sl.test"};
  return task;
}

class ShortLinkTaskManagerThreads : public ::testing::Test {
 protected:
  void SetUp() override { protocol_.Install(); }
  void TearDown() override {
    // The harness goes first, because tasks still running may use the protocol. factory_ is a
    // member and lives on past this function, so the links destroyed during the reset still go
    // through its hooks.
    harness_.reset();
    protocol_.Uninstall();
  }

  ManagerHarness& harness() { return *harness_; }

  // Waits for a loop pass that saw the task still waiting for its retry.
  void WaitForDeclinedPass(uint32_t taskid) {
    // Takes the log as the sign that a pass has run: it counts the manager's line for this task
    // and waits for one more. The text must match the manager's message, or the wait runs out.
    const std::string line = "retry interval, taskid:" + std::to_string(taskid);
    size_t before = capture_.Count(line);
    ASSERT_TRUE(WaitUntil([&] { return capture_.Count(line) > before; }));
  }

  // Installed before any thread of the test runs.
  LogCapture capture_{kLevelDebug};
  qtest::FakeProtocol protocol_;
  FakeFactory factory_;
  // Built after factory_, so the hooks are in place before there is a manager that could create a
  // link.
  std::unique_ptr<ManagerHarness> harness_ = std::make_unique<ManagerHarness>();
};

TEST_F(ShortLinkTaskManagerThreads, SendOnlyTaskIsRefusedAndUnknownIdGivesTaskZero) {
  Task task = ShortlinkTaskManagerMakeTask();
  task.send_only = true;
  EXPECT_FALSE(harness().Start(task));
  EXPECT_EQ(0u, harness().TaskCount());
  // Starts at 1 so that the 0 checked below must have come from GetTask.
  uint32_t id = 1;
  harness().OnQueue([&] { id = harness().manager().GetTask(task.taskid).taskid; });
  EXPECT_EQ(0u, id);
  EXPECT_EQ(0u, factory_.sent_count());
}

TEST_F(ShortLinkTaskManagerThreads, AuthenticatedTasksWaitAndStartInPriorityOrder) {
  protocol_.SetAuthed(false);
  Task low = ShortlinkTaskManagerMakeTask();
  low.need_authed = true;
  low.priority = 3;
  Task high = ShortlinkTaskManagerMakeTask();
  high.need_authed = true;
  high.priority = 1;
  // Has the largest priority number and is started last, yet gets the first link, because the
  // other two are held back until authentication.
  Task free_task = ShortlinkTaskManagerMakeTask();
  free_task.priority = 5;
  ASSERT_TRUE(harness().Start(low));
  ASSERT_TRUE(harness().Start(high));
  ASSERT_TRUE(harness().Start(free_task));

  FakeLink* first = factory_.WaitForLink(0);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(free_task.taskid, first->task().taskid) << "other tasks still start";
  // WaitForLink may return while the pass that made the link is still running. After the drain
  // that pass is over, so a count of 1 means it skipped the two waiting tasks.
  harness().Drain();
  EXPECT_EQ(1u, factory_.sent_count()) << "no link while not authenticated";

  // Nothing tells the manager about the change; its periodic pass finds it. The smaller number
  // goes first, so high (1) comes before low (3) although low was started earlier.
  protocol_.SetAuthed(true);
  FakeLink* second = factory_.WaitForLink(1);
  FakeLink* third = factory_.WaitForLink(2);
  // sent_ only grows, so a third link implies a second one, and checking third covers both.
  ASSERT_NE(nullptr, third);
  EXPECT_EQ(high.taskid, second->task().taskid);
  EXPECT_EQ(low.taskid, third->task().taskid);
}

TEST_F(ShortLinkTaskManagerThreads, FailedAttemptsRetryAfterTheIntervalAndFlipTheProxyLast) {
  // Two retries on top of the first attempt give the three links of the loop below.
  Task task = ShortlinkTaskManagerMakeTask("/plain", 2);
  ASSERT_TRUE(harness().Start(task));

  std::vector<bool> proxies;
  for (size_t attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    FakeLink* link = factory_.WaitForLink(attempt);
    ASSERT_NE(nullptr, link);
    proxies.push_back(link->use_proxy());
    link->Respond(kEctSocket, -10087, "", false);
    // The third failure uses up the attempts and ends the task, so no pass will decline a retry
    // and waiting for one would fail.
    if (attempt == 2) break;
    // The failure is handled, and a pass declines the retry before 1000 ms.
    WaitForDeclinedPass(task.taskid);
    // The declined pass before this line shows that the failure was handled at the old time, so
    // the interval counts from there. At 999 ms a pass still declines and the link count stays the
    // same; 1 ms more makes 1000 and the next attempt starts.
    harness().Advance(999);
    WaitForDeclinedPass(task.taskid);
    EXPECT_EQ(attempt + 1, factory_.sent_count());
    harness().Advance(1);
  }
  ASSERT_TRUE(harness().WaitForEnds(1));
  TaskEnd end = harness().ends()[0];
  EXPECT_EQ(kEctSocket, end.err_type);
  EXPECT_EQ(-10087, end.err_code);
  EXPECT_EQ(kTaskFailHandleDefault, end.fail_handle);
  // The first two attempts use the proxy as by default, and only the last one is made without it.
  EXPECT_EQ((std::vector<bool>{true, true, false}), proxies);
  EXPECT_EQ(3u, factory_.sent_count());
}

// What Buf2Resp is given, by path and payload.
TEST_F(ShortLinkTaskManagerThreads, ProtocolAnswersAreDecryptedAndUndecryptableOnesFail) {
  // Built by length and character, because a plain "\0" literal would convert to an empty string.
  const std::string zero(1, '\0');
  // The taskid inside end is a filler of 0 and is not compared; the loop checks the real id
  // against the task it started.
  struct Case {
    const char* name;
    std::string cgi;
    std::string body;
    bool decoded;           // Buf2Resp was asked
    std::string handed_on;  // what it got
    TaskEnd end;
  };
  // On the "/route" and "/im" paths the payload after the first byte is decrypted while that byte
  // is handed on as it is; an answer of one byte has nothing to decrypt. "/plain" passes through
  // untouched. A payload that does not decrypt ends the task before Buf2Resp is asked.
  const std::vector<Case> cases = {
      {"route payload decrypts",
       "/route",
       zero + qtest::FakeEncryptPayload("result"),
       true,
       zero + "result",
       {kEctOK, 0, kTaskFailHandleNoError, 0}},
      {"im code only", "/im", "\x05", true, "\x05", {kEctOK, 0, kTaskFailHandleNoError, 0}},
      {"other path unchanged",
       "/plain",
       zero + "raw",
       true,
       zero + "raw",
       {kEctOK, 0, kTaskFailHandleNoError, 0}},
      // Byte 0 alone would read as success.
      {"route payload does not decrypt",
       "/route",
       zero + qtest::FakeUndecryptablePayload(),
       false,
       "",
       {kEctEnDecode, 0, kTaskFailHandleDefault, 0}},
      {"stale payload does not decrypt",
       "/im",
       zero + qtest::FakeEncryptPayload("old", -48),
       false,
       "",
       {kEctEnDecode, 0, kTaskFailHandleDefault, 0}},
  };
  size_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t answers = protocol_.answers().size();
    Task task = ShortlinkTaskManagerMakeTask(c.cgi);
    ASSERT_TRUE(harness().Start(task));
    // Each case makes exactly one link and one end in the shared harness. For the third case this
    // waits for link 2, and index, by then 3, is the total number of ends to wait for.
    FakeLink* link = factory_.WaitForLink(index++);
    ASSERT_NE(nullptr, link);
    link->Respond(kEctOK, 200, c.body);
    ASSERT_TRUE(harness().WaitForEnds(index));
    TaskEnd end = harness().ends().back();
    EXPECT_EQ(c.end.err_type, end.err_type);
    EXPECT_EQ(c.end.err_code, end.err_code);
    EXPECT_EQ(c.end.fail_handle, end.fail_handle);
    EXPECT_EQ(task.taskid, end.taskid);
    std::vector<qtest::FakeProtocol::Answer> seen = protocol_.answers();
    if (c.decoded) {
      ASSERT_EQ(answers + 1, seen.size());
      EXPECT_EQ(c.handed_on, seen.back().body);
      EXPECT_EQ(kChannelShort, seen.back().channel_select);
    } else {
      // The unchanged count shows that Buf2Resp was not asked about this payload.
      EXPECT_EQ(answers, seen.size());
      ASSERT_FALSE(harness().reports().empty());
      NetworkReport report = harness().reports().back();
      EXPECT_EQ(kEctEnDecode, report.err_type);
      // The network report carries the fail handle in its code field, whereas the end of the same
      // task has code 0.
      EXPECT_EQ(kTaskFailHandleDefault, report.err_code);
    }
  }
}

TEST_F(ShortLinkTaskManagerThreads, ConnectedAnswerUsesUpARetryBeforeDecoding) {
  protocol_.SetBuf2RespHandler([](const qtest::FakeProtocol::Answer&, int&) {
    return static_cast<int>(kTaskFailHandleDefault);
  });
  // One retry would normally allow a second link. The connected answer takes that retry before it
  // is decoded, so when Buf2Resp then fails nothing is left and the task ends after one link.
  ASSERT_TRUE(harness().Start(ShortlinkTaskManagerMakeTask("/plain", 1)));
  FakeLink* link = factory_.WaitForLink(0);
  ASSERT_NE(nullptr, link);
  link->Respond(kEctOK, 200, "answer");
  ASSERT_TRUE(harness().WaitForEnds(1));
  EXPECT_EQ(kEctEnDecode, harness().ends()[0].err_type);
  EXPECT_EQ(kTaskFailHandleDefault, harness().ends()[0].fail_handle);
  EXPECT_EQ(1u, factory_.sent_count());
}

TEST_F(ShortLinkTaskManagerThreads, SessionTimeoutAsksToRetryAllTasks) {
  protocol_.SetBuf2RespHandler([](const qtest::FakeProtocol::Answer&, int& code) {
    // The code set through the reference has to reach the request to retry all tasks unchanged.
    code = 77;
    return static_cast<int>(kTaskFailHandleSessionTimeout);
  });
  // The connected answer uses up one retry; one is left for the session.
  Task task = ShortlinkTaskManagerMakeTask("/plain", 2);
  task.need_authed = true;
  ASSERT_TRUE(harness().Start(task));
  FakeLink* link = factory_.WaitForLink(0);
  ASSERT_NE(nullptr, link);
  link->Respond(kEctOK, 200, "answer");
  ASSERT_TRUE(WaitUntil([&] { return !harness().retry_alls().empty(); }));
  TaskEnd asked = harness().retry_alls()[0];
  EXPECT_EQ(kEctEnDecode, asked.err_type);
  EXPECT_EQ(77, asked.err_code);
  EXPECT_EQ(kTaskFailHandleSessionTimeout, asked.fail_handle);
  EXPECT_EQ(task.taskid, asked.taskid);

  // The network core's answer retries the task at once, without waiting
  // for the retry interval.
  protocol_.SetBuf2RespHandler(nullptr);
  harness().OnQueue([&] {
    harness().manager().RetryTasks(kEctEnDecode, 77, kTaskFailHandleSessionTimeout, task.taskid);
  });
  // The clock has not moved since the answer, so this link cannot come from the retry interval
  // running out.
  FakeLink* again = factory_.WaitForLink(1);
  ASSERT_NE(nullptr, again);
  EXPECT_TRUE(harness().ends().empty());
}

TEST_F(ShortLinkTaskManagerThreads, StoppedTaskMakesNoCallbackAndDropsLateAnswers) {
  Task task = ShortlinkTaskManagerMakeTask();
  ASSERT_TRUE(harness().Start(task));
  FakeLink* link = factory_.WaitForLink(0);
  ASSERT_NE(nullptr, link);
  // Copied while the attempt is running, so it is the callback the manager bound to that attempt.
  // The factory keeps the link object, so the pointer passed along later is still valid.
  auto late = link->OnResponse;

  bool stopped = false;
  harness().OnQueue([&] { stopped = harness().manager().StopTask(task.taskid); });
  EXPECT_TRUE(stopped);
  ASSERT_TRUE(WaitUntil([&] { return factory_.destroyed(link); }));

  AutoBuffer body, extension;
  qtest::Assign(body, "late");
  ConnectProfile profile;
  late(link, kEctOK, 200, body, extension, true, profile);
  // The late answer may have been posted to the queue. After the drain it has been handled or
  // dropped, so the empty lists below mean something.
  harness().Drain();
  EXPECT_TRUE(harness().ends().empty());
  EXPECT_TRUE(protocol_.answers().empty());
  EXPECT_EQ(0u, harness().TaskCount());
  // destroyed() turns true inside the Destroy hook, before the destroying thread is finished, so
  // the live count is read only after the destroyer is idle.
  ASSERT_TRUE(ShortLinkDestroyer::Instance().WaitIdle(kShortlinkTaskManagerWaitMs));
  EXPECT_EQ(0u, harness().manager().LiveLinks());
}

TEST_F(ShortLinkTaskManagerThreads, LateCallbackOfAReusedAddressReachesNoNewAttempt) {
  Task first_task = ShortlinkTaskManagerMakeTask();
  ASSERT_TRUE(harness().Start(first_task));
  FakeLink* link = factory_.WaitForLink(0);
  ASSERT_NE(nullptr, link);
  // Both callbacks belong to the first attempt. They have to be copied now, since reusing the
  // address replaces the link object that holds them.
  auto stale_response = link->OnResponse;
  auto stale_send = link->OnSend;

  harness().OnQueue([&] { harness().manager().StopTask(first_task.taskid); });
  ASSERT_TRUE(WaitUntil([&] { return factory_.destroyed(link); }));

  // The next attempt gets the same address.
  factory_.ReuseNext(link);
  Task second_task = ShortlinkTaskManagerMakeTask();
  ASSERT_TRUE(harness().Start(second_task));
  ASSERT_EQ(link, factory_.WaitForLink(1));

  AutoBuffer body, extension;
  ConnectProfile profile;
  // These calls carry the address of the link now running, so only the serial of the attempt tells
  // them apart from real ones. The second task has no retries, so a 404 that got through would end
  // it.
  stale_send(link);
  stale_response(link, kEctHttp, 404, body, extension, true, profile);
  harness().Drain();
  EXPECT_TRUE(harness().ends().empty()) << "the old attempt's answer ended the new task";

  // Goes through the callbacks of the rebuilt link, and shows that the stale calls left the new
  // attempt able to finish.
  link->Respond(kEctOK, 200, "fresh");
  ASSERT_TRUE(harness().WaitForEnds(1));
  EXPECT_EQ(second_task.taskid, harness().ends()[0].taskid);
  EXPECT_EQ(kEctOK, harness().ends()[0].err_type);
}

TEST_F(ShortLinkTaskManagerThreads, ClearEndsEveryTaskAndRedoRestartsRunningOnes) {
  Task a = ShortlinkTaskManagerMakeTask();
  Task b = ShortlinkTaskManagerMakeTask();
  ASSERT_TRUE(harness().Start(a));
  ASSERT_TRUE(harness().Start(b));
  FakeLink* link_a = factory_.WaitForLink(0);
  FakeLink* link_b = factory_.WaitForLink(1);
  ASSERT_NE(nullptr, link_b);

  harness().OnQueue([&] { harness().manager().RedoTasks(); });
  // Links 0 and 1 are the original attempts, so index 3 means that both tasks have been started
  // again.
  ASSERT_NE(nullptr, factory_.WaitForLink(3));
  EXPECT_TRUE(WaitUntil([&] { return factory_.destroyed(link_a) && factory_.destroyed(link_b); }));
  EXPECT_EQ(2u, harness().TaskCount());
  EXPECT_TRUE(harness().ends().empty());

  harness().OnQueue([&] { harness().manager().ClearTasks(); });
  // ClearTasks reports the ends while it runs, and OnQueue returns after it, so they can be read
  // without waiting.
  std::vector<TaskEnd> ends = harness().ends();
  ASSERT_EQ(2u, ends.size());
  for (const TaskEnd& end : ends) {
    EXPECT_EQ(kEctLocal, end.err_type);
    EXPECT_EQ(-8, end.err_code);
    EXPECT_EQ(kTaskFailHandleTaskEnd, end.fail_handle);
  }
  EXPECT_EQ(0u, harness().TaskCount());
}

TEST_F(ShortLinkTaskManagerThreads, RefusalsEndTheTaskAtOnce) {
  // The three retries show that a refusal ends the task at once instead of using them.
  Task refused_encode = ShortlinkTaskManagerMakeTask("/plain", 3);
  protocol_.FailReq2Buf(refused_encode.taskid, 42);
  ASSERT_TRUE(harness().Start(refused_encode));
  ASSERT_TRUE(harness().WaitForEnds(1));
  EXPECT_EQ(kEctEnDecode, harness().ends()[0].err_type);
  EXPECT_EQ(42, harness().ends()[0].err_code);
  EXPECT_EQ(kTaskFailHandleTaskEnd, harness().ends()[0].fail_handle);

  harness().SetAllow(false);
  ASSERT_TRUE(harness().Start(ShortlinkTaskManagerMakeTask("/plain", 3)));
  ASSERT_TRUE(harness().WaitForEnds(2));
  EXPECT_EQ(kEctLocal, harness().ends()[1].err_type);
  EXPECT_EQ(-4, harness().ends()[1].err_code);
  EXPECT_EQ(kTaskFailHandleTaskEnd, harness().ends()[1].fail_handle);
  EXPECT_EQ(0u, factory_.sent_count());
  // Both tasks were refused before a request was handed to a link, so there is nothing to report
  // about the network.
  EXPECT_TRUE(harness().reports().empty());
}

// The time-outs of an attempt, each on the virtual clock.
TEST_F(ShortLinkTaskManagerThreads, AttemptTimeouts) {
  struct Case {
    const char* name;
    // Each case brings its link to one stage and then advances the clock by the limit of that
    // stage. The limits are passed in because they depend on the size of the request.
    std::function<void(ManagerHarness&, FakeLink&, uint64_t first_pkg, uint64_t read_write)> drive;
    ErrCmdType err_type;
    int err_code;
  };
  const std::vector<Case> cases = {
      {"first package",
       [](ManagerHarness& h, FakeLink& link, uint64_t first_pkg, uint64_t) {
         link.Send();
         // The send report has to be handled at the current time. If the clock moved first, the
         // limit would be counted from the later time and would not have passed.
         h.Drain();
         h.Advance(first_pkg);
       },
       kEctHttp, -500},
      {"package to package",
       [](ManagerHarness& h, FakeLink& link, uint64_t, uint64_t) {
         link.Send();
         link.Recv(10);
         h.Drain();
         h.Advance(PkgPkgTimeout());
       },
       kEctHttp, -501},
      {"read-write",
       [](ManagerHarness& h, FakeLink& link, uint64_t, uint64_t read_write) {
         link.Send();
         h.Drain();
         // Data keeps coming, but the exchange as a whole takes too long.
         const uint64_t step = PkgPkgTimeout() / 2;
         uint64_t elapsed = 0;
         unsigned int total = 0;
         // Steps of half the package limit keep the gaps too short for that limit to fire. With a
         // step of 5 and a whole limit of 23, the loop advances to 20 and the last advance adds 3.
         // That last part is never 0, as the loop stops short of the limit.
         while (elapsed + step < read_write) {
           h.Advance(step);
           elapsed += step;
           link.Recv(total += 10);
           h.Drain();
         }
         h.Advance(read_write - elapsed);
       },
       kEctHttp, -502},
  };

  size_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Retries leave the task's own deadline far away; only the attempt ends.
    Task task = ShortlinkTaskManagerMakeTask("/plain", 5);
    ASSERT_TRUE(harness().Start(task));
    FakeLink* link = factory_.WaitForLink(index++);
    ASSERT_NE(nullptr, link);
    // Computed from the size this link was really given, so the clock can be moved by the exact
    // limit.
    const uint64_t first_pkg =
        __FirstPkgTimeout(task.server_process_cost, link->request_size(), 0, kDynTimeNormal);
    // The harness is shared by the cases, so the report of this attempt is the one at the index
    // equal to the old count.
    size_t reports = harness().reports().size();
    c.drive(harness(), *link, first_pkg, ReadWriteTimeout(first_pkg));
    ASSERT_TRUE(harness().WaitForReports(reports + 1));
    NetworkReport report = harness().reports()[reports];
    EXPECT_EQ(c.err_type, report.err_type);
    EXPECT_EQ(c.err_code, report.err_code);
    EXPECT_EQ("10.1.2.3", report.ip) << "the link's address is reported";
    EXPECT_TRUE(WaitUntil([&] { return factory_.destroyed(link); }));
    // The task still has retries. Stopping it before the clock moves again prevents a second
    // attempt, whose link would shift the index the next case waits for.
    harness().OnQueue([&] { harness().manager().StopTask(task.taskid); });
  }
  // Neither an attempt that timed out nor a stopped task makes the end callback run.
  EXPECT_TRUE(harness().ends().empty());
}

TEST_F(ShortLinkTaskManagerThreads, TaskTimeoutEndsTheTask) {
  Task task = ShortlinkTaskManagerMakeTask();
  ASSERT_TRUE(harness().Start(task));
  ASSERT_NE(nullptr, factory_.WaitForLink(0));
  // Jumps over the task's whole limit in one step. The task's own time-out decides the result, and
  // a single network report carries the same type and code.
  harness().Advance(TaskProfile::ComputeTaskTimeout(task));
  ASSERT_TRUE(harness().WaitForEnds(1));
  TaskEnd end = harness().ends()[0];
  EXPECT_EQ(kEctLocal, end.err_type);
  EXPECT_EQ(-1, end.err_code);
  EXPECT_EQ(kTaskFailHandleTaskTimeout, end.fail_handle);
  ASSERT_EQ(1u, harness().reports().size());
  EXPECT_EQ(kEctLocal, harness().reports()[0].err_type);
  EXPECT_EQ(-1, harness().reports()[0].err_code);
}

TEST_F(ShortLinkTaskManagerThreads, BurstOfTasksKeepsLinksAndDestroyersBounded) {
  // With a limit of 8 this makes 24 tasks: 8 get a link and 16 wait.
  const size_t kTasks = 3 * ShortLinkTaskManager::kMaxLiveLinks;
  std::vector<Task> tasks;
  for (size_t i = 0; i < kTasks; ++i) {
    tasks.push_back(ShortlinkTaskManagerMakeTask());
    ASSERT_TRUE(harness().Start(tasks.back()));
  }
  ASSERT_NE(nullptr, factory_.WaitForLink(ShortLinkTaskManager::kMaxLiveLinks - 1));
  harness().Drain();
  EXPECT_EQ(ShortLinkTaskManager::kMaxLiveLinks, factory_.sent_count());
  EXPECT_EQ(ShortLinkTaskManager::kMaxLiveLinks, harness().manager().LiveLinks());

  // Destroys pile up while they are held; few threads take them.
  const size_t threads_before = qtest::RunningThreads();
  factory_.HoldDestroys();
  harness().OnQueue([&] {
    // The stops run as one piece of queue work, so no pass comes between them that could give a
    // waiting task a link.
    for (const Task& task : tasks) harness().manager().StopTask(task.taskid);
  });
  ASSERT_TRUE(WaitUntil([&] {
    // Each held destroy keeps its thread, so the number settles at the thread limit, or at the
    // number of links if that is smaller.
    return factory_.destroying() ==
           std::min(ShortLinkDestroyer::kMaxThreads, ShortLinkTaskManager::kMaxLiveLinks);
  }));
  EXPECT_LE(ShortLinkDestroyer::Instance().running_threads(), ShortLinkDestroyer::kMaxThreads);
  factory_.ReleaseDestroys();
  ASSERT_TRUE(ShortLinkDestroyer::Instance().WaitIdle(kShortlinkTaskManagerWaitMs));
  // Idle means the destroying threads are gone too, not merely done.
  EXPECT_EQ(threads_before, qtest::RunningThreads());
  EXPECT_LE(factory_.max_concurrent_destroys(), ShortLinkDestroyer::kMaxThreads);
  EXPECT_EQ(0u, factory_.alive());
  EXPECT_EQ(0u, harness().manager().LiveLinks());

  // Waiting tasks start once links are gone.
  ASSERT_TRUE(harness().Start(ShortlinkTaskManagerMakeTask()));
  // The 16 waiting tasks were stopped without ever having a link, so index 8 is the link of the
  // task just started.
  EXPECT_NE(nullptr, factory_.WaitForLink(ShortLinkTaskManager::kMaxLiveLinks));
  EXPECT_LE(factory_.max_alive(), ShortLinkTaskManager::kMaxLiveLinks);
}

// The same manager with the real short link against a loopback server.
class ShortLinkTaskManagerLoopbackThreads : public ::testing::Test {
 protected:
  // The server address is set before the harness exists, so a link made by its manager finds it.
  // There is no FakeFactory here, so the factory's own create and destroy functions are used.
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    protocol_.Install();
    NetSource::SetShortlink(server_.port(), "127.0.0.1");
    harness_ = std::make_unique<ManagerHarness>();
  }
  void TearDown() override {
    // Resetting the harness waits for the links to be destroyed, so none is still using the server
    // when it stops.
    harness_.reset();
    server_.Stop();
    NetSource::SetShortlink(0, "");
    protocol_.Uninstall();
  }

  ManagerHarness& harness() { return *harness_; }

  LogCapture capture_{kLevelDebug};
  HttpTestServer server_;
  qtest::FakeProtocol protocol_;
  std::unique_ptr<ManagerHarness> harness_;
};

TEST_F(ShortLinkTaskManagerLoopbackThreads, OkAnswerEndsTheTaskWithSuccess) {
  HttpTestServer::Reply reply;
  reply.body = "answer";
  server_.SetReply(reply);
  Task task = ShortlinkTaskManagerMakeTask();
  ASSERT_TRUE(harness().Start(task));
  ASSERT_TRUE(harness().WaitForEnds(1));
  TaskEnd end = harness().ends()[0];
  EXPECT_EQ(kEctOK, end.err_type);
  EXPECT_EQ(0, end.err_code);
  EXPECT_EQ(kTaskFailHandleNoError, end.fail_handle);
  ASSERT_EQ(1u, protocol_.answers().size());
  EXPECT_EQ("answer", protocol_.answers()[0].body);
  // WaitForEnds has drained the queue, so the report that follows the end is already here. A
  // success is reported too, with the address that was really used.
  ASSERT_EQ(1u, harness().reports().size());
  EXPECT_EQ(kEctOK, harness().reports()[0].err_type);
  EXPECT_EQ("127.0.0.1", harness().reports()[0].ip);
}

TEST_F(ShortLinkTaskManagerLoopbackThreads, NotFoundIsRetriedAfterTheIntervalThenEnds) {
  LogCapture& capture = capture_;
  HttpTestServer::Reply reply;
  reply.status = 404;
  server_.SetReply(reply);
  Task task = ShortlinkTaskManagerMakeTask("/plain", 1);
  ASSERT_TRUE(harness().Start(task));

  ASSERT_TRUE(harness().WaitForReports(1));
  EXPECT_EQ(kEctHttp, harness().reports()[0].err_type);
  EXPECT_EQ(404, harness().reports()[0].err_code);
  const std::string declined = "retry interval, taskid:" + std::to_string(task.taskid);
  ASSERT_TRUE(WaitUntil([&] { return capture.Count(declined) > 0; }));
  harness().Advance(999);
  // Counted after the clock moved, so lines logged earlier do not satisfy the wait below.
  size_t seen = capture.Count(declined);
  ASSERT_TRUE(WaitUntil([&] { return capture.Count(declined) > seen; }));
  EXPECT_EQ(1u, server_.requests().size()) << "retried before 1000 ms";

  harness().Advance(1);
  ASSERT_TRUE(harness().WaitForEnds(1));
  // The first request and the one retry made at 1000 ms.
  EXPECT_EQ(2u, server_.requests().size());
  TaskEnd end = harness().ends()[0];
  EXPECT_EQ(kEctHttp, end.err_type);
  EXPECT_EQ(404, end.err_code);
  EXPECT_EQ(kTaskFailHandleDefault, end.fail_handle);
}

TEST_F(ShortLinkTaskManagerLoopbackThreads, SilentServerEndsByTheFirstPackageTimeout) {
  HttpTestServer::Reply silent;
  silent.silent = true;
  server_.SetReply(silent);
  Task task = ShortlinkTaskManagerMakeTask();
  ASSERT_TRUE(harness().Start(task));
  ASSERT_TRUE(server_.WaitForRequests(1));
  harness().Drain();  // the link's send report was posted before it sent
  // Works out the limit from the body the server received and adds 2000 ms, so the check does not
  // depend on hitting the limit exactly.
  harness().Advance(__FirstPkgTimeout(task.server_process_cost, server_.requests()[0].body.size(),
                                      0, kDynTimeNormal) +
                    2000);
  ASSERT_TRUE(harness().WaitForEnds(1));
  TaskEnd end = harness().ends()[0];
  EXPECT_EQ(kEctHttp, end.err_type);
  EXPECT_EQ(-500, end.err_code);
  EXPECT_EQ(kTaskFailHandleDefault, end.fail_handle);
  // The link was destroyed, which closed its connection.
  EXPECT_TRUE(server_.WaitForPeerClosed(1));
}

TEST_F(ShortLinkTaskManagerLoopbackThreads, StopDuringReadAndDuringConnect) {
  HttpTestServer::Reply silent;
  silent.silent = true;
  server_.SetReply(silent);
  Task reading = ShortlinkTaskManagerMakeTask();
  ASSERT_TRUE(harness().Start(reading));
  // Once the server has the request, the link is waiting for an answer, so the stop meets it while
  // reading.
  ASSERT_TRUE(server_.WaitForRequests(1));
  harness().OnQueue([&] { harness().manager().StopTask(reading.taskid); });
  EXPECT_TRUE(server_.WaitForPeerClosed(1));

  // Lives only in this test and is gone before TearDown runs. Waiting for the destroyer below
  // makes sure no link still uses it by then.
  qtest::HangingListener hanging;
  ASSERT_TRUE(hanging.ok());
  NetSource::SetShortlink(hanging.port(), "127.0.0.1");
  Task connecting = ShortlinkTaskManagerMakeTask();
  ASSERT_TRUE(harness().Start(connecting));
  harness().OnQueue([&] { harness().manager().StopTask(connecting.taskid); });

  // Both links end through their breakers, well before the connect time-out.
  ASSERT_TRUE(ShortLinkDestroyer::Instance().WaitIdle(kShortlinkTaskManagerWaitMs));
  EXPECT_EQ(0u, harness().manager().LiveLinks());
  harness().Drain();
  EXPECT_TRUE(harness().ends().empty());
}

TEST_F(ShortLinkTaskManagerLoopbackThreads, BurstOfTasksOpensBoundedConnections) {
  HttpTestServer::Reply silent;
  silent.silent = true;
  server_.SetReply(silent);
  for (size_t i = 0; i < 3 * ShortLinkTaskManager::kMaxLiveLinks; ++i) {
    ASSERT_TRUE(harness().Start(ShortlinkTaskManagerMakeTask()));
  }
  ASSERT_TRUE(server_.WaitForRequests(ShortLinkTaskManager::kMaxLiveLinks));
  // Later passes start nothing more while every link is busy.
  const size_t waits = capture_.Count("live short links:");
  // One more line means that a later pass found the limit still reached, so the accepted count is
  // checked after the manager had another chance to open a connection.
  ASSERT_TRUE(WaitUntil([&] { return capture_.Count("live short links:") > waits; }));
  EXPECT_EQ(static_cast<int>(ShortLinkTaskManager::kMaxLiveLinks), server_.accepted());
  EXPECT_EQ(ShortLinkTaskManager::kMaxLiveLinks, harness().manager().LiveLinks());
}

}  // namespace
}  // namespace core::stn
