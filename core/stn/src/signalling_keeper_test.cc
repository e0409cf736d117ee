/*
 * Tests SignallingKeeper against real loopback sockets and, without UDP, against a send function
 * that records its calls. The fixture swaps the process-wide pack and command hooks for
 * recognisable ones, creates a message queue and a long link whose address the tests set, and
 * gives the keeper a clock they move by hand. Periods pass in real time while the keep time runs
 * on that clock, so expiry needs no long wait. Keep and Stop are posted to the queue and waited
 * for; then datagrams or recorded sends are counted, and silence is checked over a quiet interval.
 */
#include "core/stn/src/signalling_keeper.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/comm/messagequeue/message_queue_creater.h"
#include "core/stn/src/longlink.h"
#include "core/stn/src/longlink_packer.h"
#include "core/stn/src/net_source.h"
#include "tests/support/log_capture.h"
#include "tests/support/profile_longlink.h"

namespace core::stn {
namespace {

// The injected clock stands still between steps, so this period has to pass in real time.
constexpr uint32_t kSignallingKeeperPeriodMs = 10;
constexpr uint32_t kKeepTimeMs = 20000;  // on the injected clock
constexpr int kSignallingKeeperBoundMs = 10000;  // generous: only a broken test waits this long
constexpr int kSignallingKeeperQuietMs = 300;    // thirty periods without a datagram
// kSignalDatagram below spells this value out, so the two must change together.
constexpr uint32_t kSignalCmd = 243;

// Recognisable packets, so a datagram shows what it was built from.
void TestPack(uint32_t cmdid, uint32_t taskid, const AutoBuffer& body, const AutoBuffer& extension,
              AutoBuffer& packed, longlink_tracker* tracker) {
  // Holds the text at its widest: 30 fixed characters, 10 digits for each 32-bit number, 20 for
  // each length and 1 for the tracker make 91, plus the terminating zero.
  char text[96];
  snprintf(text, sizeof(text), "cmd:%u task:%u body:%zu ext:%zu tracker:%d", cmdid, taskid,
           body.Length(), extension.Length(), tracker != nullptr ? 1 : 0);
  packed.Write(text, strlen(text));
  // Puts the position on the first byte, so a reader that starts from the position gets the whole
  // text.
  packed.Seek(0, AutoBuffer::ESeekStart);
}
uint32_t TestSignalCmd() { return kSignalCmd; }
// The signal as TestPack renders it: no task, empty body and extension, no tracker.
constexpr char kSignalDatagram[] = "cmd:243 task:0 body:0 ext:0 tracker:0";

// A UDP socket the test reads datagrams from.
class UdpSink {
 public:
  explicit UdpSink(const std::string& ip, uint16_t port = 0) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    socklen_t length = sizeof(addr);
    // With port 0 the kernel picks a free port at bind, and getsockname reads it back into addr.
    // On failure port_ stays 0, which a test can check before using the sink.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      ADD_FAILURE() << "cannot bind " << ip << ":" << port;
      return;
    }
    port_ = ntohs(addr.sin_port);
  }
  ~UdpSink() {
    if (fd_ >= 0) close(fd_);
  }

  uint16_t port() const { return port_; }
  // Counts what has been read, not what still waits in the socket; the waiting methods below do
  // the reading.
  size_t count() const { return datagrams_.size(); }
  const std::vector<std::string>& datagrams() const { return datagrams_; }

  // Reads until |count| datagrams arrived in all, within the bound.
  bool WaitFor(size_t count, int timeout_ms = kSignallingKeeperBoundMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (datagrams_.size() < count) {
      // The remaining time is worked out anew for each read, so a trickle of datagrams cannot
      // stretch the wait past the deadline.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0 || !ReadOne(static_cast<int>(left))) return false;
    }
    return true;
  }
  // Reads whatever arrives until |quiet_ms| pass without a datagram; false
  // when datagrams keep coming for the whole bound.
  bool WaitQuiet(int quiet_ms = kSignallingKeeperQuietMs, int bound_ms = kSignallingKeeperBoundMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    // Each datagram starts the quiet time again. A keeper still sending every 10 ms leaves no 300
    // ms gap, so the loop then runs into the bound and the result is false.
    while (ReadOne(quiet_ms)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return true;
  }
  // How many arrive within |ms|.
  size_t CountWithin(int ms = kSignallingKeeperQuietMs) {
    size_t before = datagrams_.size();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0 || !ReadOne(static_cast<int>(left))) break;
    }
    return datagrams_.size() - before;
  }

 private:
  bool ReadOne(int timeout_ms) {
    pollfd p = {fd_, POLLIN, 0};
    // Zero means timeout and a negative value an error; callers see both as no datagram.
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[512];
    // One recv takes one datagram, and 512 bytes are more than TestPack can produce, so nothing is
    // cut off.
    ssize_t n = recv(fd_, buf, sizeof(buf), 0);
    if (n < 0) return false;
    datagrams_.emplace_back(buf, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<std::string> datagrams_;
};

class SignallingKeeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hooks are process-wide, so the old ones are kept for TearDown; otherwise later tests in
    // the same process would go on packing with TestPack.
    saved_pack_ = longlink_pack;
    saved_signal_cmd_ = longlink_signal_cmd;
    longlink_pack = &TestPack;
    longlink_signal_cmd = &TestSignalCmd;
    SignallingKeeper::SetStrategy(kSignallingKeeperPeriodMs, kKeepTimeMs);
    queue_ = creater_.CreateMessageQueue();
    ASSERT_NE(0u, queue_);
    netsource_ = std::make_unique<NetSource>(NetSource::Environment());
    link_ = std::make_unique<qtest::ProfileLongLink>(queue_, *netsource_);
  }
  void TearDown() override {
    // The keeper goes first, on the thread its Stop and delayed sends use and while the link it
    // refers to still exists. The queue stops after that, because this step posts to it.
    if (keeper_) OnQueue([this] { keeper_.reset(); });
    link_.reset();
    netsource_.reset();
    creater_.Stop();
    SignallingKeeper::SetStrategy(SignallingKeeper::kDefaultPeriodMs,
                                  SignallingKeeper::kDefaultKeepTimeMs);
    longlink_pack = saved_pack_;
    longlink_signal_cmd = saved_signal_cmd_;
  }

  void MakeKeeper(bool use_udp) {
    keeper_ =
        std::make_unique<SignallingKeeper>(*link_, queue_, use_udp, [this] { return now_.load(); });
  }

  // Runs |f| on the keeper's queue, as the network core does, and waits.
  void OnQueue(const std::function<void()>& f) {
    MessageQueue::MessagePost_t post =
        MessageQueue::AsyncInvoke(f, MessageQueue::QueueAsyncHandler(queue_));
    ASSERT_NE(MessageQueue::NullPost, post);
    // Returning only after f has run means that its effects are in place when the test goes on,
    // and that whatever f refers to is still alive while it runs.
    MessageQueue::WaitMessage(post);
  }
  void Keep() {
    OnQueue([this] { keeper_->Keep(); });
  }
  void Stop() {
    OnQueue([this] { keeper_->Stop(); });
  }

  MessageQueue::MessageQueueCreater creater_{false, "core::stn"};
  MessageQueue::MessageQueue_t queue_ = 0;
  std::unique_ptr<NetSource> netsource_;
  std::unique_ptr<qtest::ProfileLongLink> link_;
  // Atomic because the test moves it while the keeper reads it from other threads.
  std::atomic<uint64_t> now_{1000};
  std::unique_ptr<SignallingKeeper> keeper_;

 private:
  decltype(longlink_pack) saved_pack_ = nullptr;
  decltype(longlink_signal_cmd) saved_signal_cmd_ = nullptr;
};

using SignallingKeeperThreads = SignallingKeeperTest;

TEST_F(SignallingKeeperThreads, SendsEveryPeriodUntilTheKeepTimeRunsOut) {
  UdpSink sink("127.0.0.1");
  link_->SetProfile("127.0.0.1", sink.port());
  MakeKeeper(true);

  Keep();
  // The first one at once, every later one scheduled by the previous send.
  ASSERT_TRUE(sink.WaitFor(4));
  for (const std::string& datagram : sink.datagrams()) EXPECT_EQ(kSignalDatagram, datagram);

  // Only Keep moves the touch time, so it stays at 1000. At 20999 a report is 19999 ms past it and
  // still schedules a send; at 21001 it is 20001 ms past it, beyond the 20000 allowed.
  now_ += kKeepTimeMs - 1;
  size_t before = sink.count();
  ASSERT_TRUE(sink.WaitFor(before + 3)) << "still within the keep time";

  // The first traffic report past the keep time ends it (datagrams already on
  // their way still arrive).
  now_ += 2;
  EXPECT_TRUE(sink.WaitQuiet());
  EXPECT_EQ(0u, sink.CountWithin());
}

TEST_F(SignallingKeeperThreads, StopEndsTheDatagrams) {
  UdpSink sink("127.0.0.1");
  link_->SetProfile("127.0.0.1", sink.port());
  MakeKeeper(true);

  Keep();
  ASSERT_TRUE(sink.WaitFor(2));
  Stop();
  // Swallows the datagrams sent before Stop took effect; only after that must the count be zero.
  EXPECT_TRUE(sink.WaitQuiet());
  EXPECT_EQ(0u, sink.CountWithin());

  // A later Keep starts afresh with one at once.
  size_t before = sink.count();
  Keep();
  EXPECT_TRUE(sink.WaitFor(before + 2));
}

TEST_F(SignallingKeeperThreads, WithoutAnAddressKeepsWaitingForOne) {
  UdpSink sink("127.0.0.1");
  MakeKeeper(true);

  Keep();
  // Without an address no datagram goes out, and without a datagram no report follows, so the
  // keeper idles until the report made by hand below.
  EXPECT_EQ(0u, sink.CountWithin());

  // Still keeping: the next traffic report looks at the long link again.
  link_->SetProfile("127.0.0.1", sink.port());
  keeper_->OnNetWorkDataChanged("test", 1, 0);
  EXPECT_TRUE(sink.WaitFor(3));
}

// One way for the server address to change. With new_port false the new sink binds the old sink's
// port number on new_ip, so the keeper has to notice a change of the IP alone.
struct ChangeCase {
  const char* name;
  const char* new_ip;
  bool new_port;
};

class SignallingKeeperFollowThreads : public SignallingKeeperTest,
                                      public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SignallingKeeperFollowThreads, FollowsTheLongLinkToItsNewAddress) {
  const ChangeCase& c = GetParam();
  UdpSink old_sink("127.0.0.1");
  // Port 0 asks for a free port. The old sink still holds its own, so on the same IP the new
  // number has to differ.
  UdpSink new_sink(c.new_ip, c.new_port ? 0 : old_sink.port());
  ASSERT_NE(0u, new_sink.port());
  link_->SetProfile("127.0.0.1", old_sink.port());
  MakeKeeper(true);

  Keep();
  ASSERT_TRUE(old_sink.WaitFor(2));

  // There is no new Keep here: the running keeper must pick up the address from the long link at a
  // later send.
  link_->SetProfile(c.new_ip, new_sink.port());
  ASSERT_TRUE(new_sink.WaitFor(2));
  // Some may have been on their way when the address changed; none after that.
  ASSERT_TRUE(old_sink.WaitQuiet());
  ASSERT_TRUE(new_sink.WaitFor(new_sink.count() + 3));
  EXPECT_EQ(0u, old_sink.CountWithin(50));
  EXPECT_EQ(kSignalDatagram, new_sink.datagrams().back());
}

// 127.0.0.2 is loopback too; it stands for a reconnect to another server IP.
INSTANTIATE_TEST_SUITE_P(Changes, SignallingKeeperFollowThreads,
                         ::testing::Values(ChangeCase{"IpOnly", "127.0.0.2", false},
                                           ChangeCase{"PortOnly", "127.0.0.1", true},
                                           ChangeCase{"Both", "127.0.0.2", true}),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) {
                           // Becomes the suffix of the test name, where gtest accepts only
                           // letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// Without UDP the send function carries the signal; nothing re-arms it but
// traffic reports, so every count is exact.
class SignallingKeeperSendFunctionThreads : public SignallingKeeperTest {
 protected:
  void SetUp() override {
    SignallingKeeperTest::SetUp();
    MakeKeeper(false);
    // Assigned before the first Keep, so no send can be using it yet. It runs on the queue's
    // thread while the test reads sends_ on its own, hence the lock.
    keeper_->fun_send_signalling_buffer_ = [this](const AutoBuffer& body,
                                                  const AutoBuffer& extension, uint32_t cmdid) {
      std::lock_guard<std::mutex> lock(mutex_);
      sends_.push_back({body.Length(), extension.Length(), cmdid});
      return true;
    };
  }

  struct Sent {
    size_t body;
    size_t extension;
    uint32_t cmdid;
  };

  size_t sends() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sends_.size();
  }
  bool WaitForSends(size_t count) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kSignallingKeeperBoundMs);
    while (sends() < count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Waits the quiet time and tells whether nothing more was sent.
  bool NothingMoreAfter(size_t count) {
    // Waiting for a count cannot prove that nothing comes, so this sleeps through thirty periods,
    // long enough for a send that is still scheduled to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSignallingKeeperQuietMs));
    return sends() == count;
  }

  std::mutex mutex_;
  std::vector<Sent> sends_;
};

TEST_F(SignallingKeeperSendFunctionThreads, TrafficKeepsItGoingAndKeepRestartsTheKeepTime) {
  Keep();
  // Needs no wait: the helper returns after the queue has run Keep, and the first send happens
  // inside that call.
  ASSERT_EQ(1u, sends());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(0u, sends_[0].body);
    EXPECT_EQ(0u, sends_[0].extension);
    EXPECT_EQ(kSignalCmd, sends_[0].cmdid);
  }

  // Keeping already: only the touch time moves.
  now_ += 15000;
  Keep();
  EXPECT_EQ(1u, sends());

  // Past the first Keep's keep time, within the second's: traffic still counts.
  now_ += 15000;
  // The clock reads 31000, which is 30000 past the first Keep at 1000 but only 15000 past the
  // second at 16000. Only the renewed touch time lets this report schedule a send.
  keeper_->OnNetWorkDataChanged("test", 10, 0);
  ASSERT_TRUE(WaitForSends(2));
  keeper_->OnNetWorkDataChanged("test", 0, 10);
  ASSERT_TRUE(WaitForSends(3));

  // 36001 is 20001 past the second Keep, one millisecond over the keep time.
  now_ += 5001;
  keeper_->OnNetWorkDataChanged("test", 10, 10);
  EXPECT_TRUE(NothingMoreAfter(3));
  // Ended for good: later traffic does not revive it.
  now_ -= 10000;
  // At 26001 only 10001 ms have passed since the last Keep, so the time alone would allow a send;
  // it is the ended keeping that refuses it.
  keeper_->OnNetWorkDataChanged("test", 10, 10);
  EXPECT_TRUE(NothingMoreAfter(3));
}

TEST_F(SignallingKeeperSendFunctionThreads, StopRightAfterKeepSchedulesNothing) {
  Keep();
  Stop();
  // Well within the keep time, so only the Stop before it can make the keeper ignore this report.
  keeper_->OnNetWorkDataChanged("test", 10, 0);
  EXPECT_TRUE(NothingMoreAfter(1));
}

TEST_F(SignallingKeeperSendFunctionThreads, StopCancelsTheScheduledSend) {
  Keep();
  // Both in one call on the queue, so the scheduled send cannot run between.
  OnQueue([this] {
    keeper_->OnNetWorkDataChanged("test", 10, 0);
    keeper_->Stop();
  });
  EXPECT_TRUE(NothingMoreAfter(1));
}

TEST(SignallingKeeperStrategyThreads, ZeroValuesAreRefusedAndTheOldOnesStay) {
  MessageQueue::MessageQueueCreater creater(false, "core::stn");
  MessageQueue::MessageQueue_t queue = creater.CreateMessageQueue();
  NetSource netsource{NetSource::Environment()};
  LongLink link(queue, netsource);
  // Differs from the defaults and from the refused pairs, so the log line checked at the end shows
  // which values survived.
  SignallingKeeper::SetStrategy(3000, 9000);

  for (auto [period, keep_time] : {std::pair<uint32_t, uint32_t>{0, 1000}, {1000, 0}, {0, 0}}) {
    LogCapture log;
    SignallingKeeper::SetStrategy(period, keep_time);
    EXPECT_TRUE(log.Contains("wrong strategy")) << period << "/" << keep_time;
    // The log has to name just the offending values: 0 and 1000 report the period alone, 0 and 0
    // report both.
    EXPECT_EQ(period == 0, log.Contains("_period > 0"));
    EXPECT_EQ(keep_time == 0, log.Contains("_keep_time > 0"));
  }

  {
    LogCapture log;
    SignallingKeeper keeper(link, queue, false);
    // Keep logs the values it works with, which makes the stored strategy visible. The wait lets
    // it finish while the keeper and the log capture are still alive.
    MessageQueue::WaitMessage(MessageQueue::AsyncInvoke([&keeper] { keeper.Keep(); },
                                                        MessageQueue::QueueAsyncHandler(queue)));
    EXPECT_TRUE(log.Contains("start signalling, period:3000, keepTime:9000"));
  }
  // The strategy outlives this test, so the defaults are put back for the others.
  SignallingKeeper::SetStrategy(SignallingKeeper::kDefaultPeriodMs,
                                SignallingKeeper::kDefaultKeepTimeMs);
}

}  // namespace
}  // namespace core::stn
