/*
 * Runs the check for real against a loopback server, with a 20 ms period so that ticks come fast.
 * The fixture sets up the address book, a link whose profile the tests choose, and a resolver they
 * can hold; Make creates the check last, because its schedule starts then. The check works on
 * other threads, so the tests wait for its traces: resolver calls, heartbeats at the server, log
 * lines, the IP's ban and successes_.
 */
#include "core/stn/src/netsource_timercheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/baseevent/active_logic.h"
#include "core/comm/messagequeue/message_queue_creater.h"
#include "core/comm/socket/testing/tcp_loopback_pair.h"
#include "core/stn/src/net_source.h"
#include "tests/support/fake_mqtt.h"
#include "tests/support/fake_protocol.h"
#include "tests/support/log_capture.h"
#include "tests/support/longlink_test_server.h"
#include "tests/support/profile_longlink.h"
#include "tests/support/wait_until.h"

namespace core::stn {
namespace {

constexpr char kHost[] = "longlink.test";
constexpr int64_t kPeriodMs = 20;
constexpr int kNetsourceTimercheckBoundMs = 20000;  // generous: only a broken test waits this long
constexpr int kQuietMs = 300;    // fifteen periods

using qtest::WaitUntil;

// The host resolver of the check; shared, since a cancelled lookup's thread may
// still run it after the test.
struct Resolver {
  std::mutex mutex;
  std::condition_variable released;
  std::vector<std::string> answer{"127.0.0.1"};
  bool hold = false;  // lookups wait until released
  int calls = 0;

  std::vector<std::string> Resolve(const std::string& host) {
    std::unique_lock<std::mutex> lock(mutex);
    // Counted before the wait, so a test can see that a held lookup has begun.
    ++calls;
    released.wait(lock, [this] { return !hold; });
    return host == kHost ? answer : std::vector<std::string>();
  }
  int Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    released.notify_all();
  }
};

class NetSourceTimerCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    protocol_.Install();
    queue_ = creater_.CreateMessageQueue();
    ASSERT_NE(0u, queue_);
    NetSource::SetLongLink({kHost}, {server_.port()}, "");
    NetSource::SetBackupIPs(kHost, {});
    NetSource::Environment env;
    env.is_active = [] { return true; };
    env.net_info = [] { return 1; };
    env.report_dns_profile = [](const DnsProfile&) {};
    env.history.network_key = [](std::string& key) {
      key = "wifi-a";
      return 1;
    };
    env.history.tick_ms = [this] { return tick_.load(); };
    env.history.now_seconds = [] { return int64_t{1700000000}; };
    netsource_ = std::make_unique<NetSource>(env);
    link_ = std::make_unique<qtest::ProfileLongLink>(queue_, *netsource_);
  }
  void TearDown() override {
    // The check goes first, joining its thread, because it points to netsource_ and link_. Release
    // then lets a held lookup return, and the queue stops only after the objects that use it are
    // gone.
    check_.reset();
    resolver_->Release();
    link_.reset();
    netsource_.reset();
    creater_.Stop();
    protocol_.Uninstall();
  }

  void Make() {
    NetSourceTimerCheck::Options options;
    options.period_ms = kPeriodMs;
    std::shared_ptr<Resolver> resolver = resolver_;
    options.host_resolve = [resolver](const std::string& host) { return resolver->Resolve(host); };
    // Keeps the real system resolver out, so an empty answer from Resolver stays empty.
    options.system_resolve = [](const std::string&) { return std::vector<std::string>(); };
    check_ =
        std::make_unique<NetSourceTimerCheck>(netsource_.get(), active_, *link_, queue_, options);
    check_->fun_time_check_suc_ = [this] { ++successes_; };
  }

  // Three failures far enough apart ban the IP on the long-link port.
  void Ban(const std::string& ip) {
    std::vector<uint16_t> ports;
    NetSource::LongLinkPorts(ports);
    ASSERT_EQ(1u, ports.size());
    for (int i = 0; i < 3; ++i) {
      netsource_->ReportLongIP(false, ip, ports[0]);
      // Moves the clock that the address book reads through env.history.tick_ms. In a test's first
      // Ban the three reports fall at 100000, 111000 and 122000 ms, without any real waiting.
      tick_ += 11000;
    }
    ASSERT_TRUE(Banned(ip));
  }
  bool Banned(const std::string& ip) {
    // Asks the address book for its candidates with a resolver that knows just this IP; a banned
    // one is left out of the list. An empty list therefore counts as banned as well.
    DnsUtil dns([ip](const std::string&) { return std::vector<std::string>{ip}; },
                [](const std::string&) { return std::vector<std::string>(); });
    std::vector<IPPortItem> items;
    netsource_->GetLongLinkItems(items, dns);
    for (const IPPortItem& item : items) {
      if (item.str_ip == ip) return false;
    }
    return true;
  }

  bool Heartbeats(size_t count) {
    return WaitUntil([&] {
      size_t n = 0;
      // Adds 0 or 1 per packet. The total runs over the whole test, so a caller waiting for a
      // second probe passes 2.
      for (const auto& packet : server_.received()) n += packet.type == qtest::mqtt::kPingReq;
      return n >= count;
    });
  }

  qtest::FakeProtocol protocol_;
  qtest::LongLinkTestServer server_;
  MessageQueue::MessageQueueCreater creater_{false, "core::stn"};
  MessageQueue::MessageQueue_t queue_ = 0;
  ActiveLogic active_;
  std::atomic<int64_t> tick_{100000};
  std::unique_ptr<NetSource> netsource_;
  std::unique_ptr<qtest::ProfileLongLink> link_;
  std::shared_ptr<Resolver> resolver_ = std::make_shared<Resolver>();
  std::atomic<int> successes_{0};
  std::unique_ptr<NetSourceTimerCheck> check_;
};

struct SourceCase {
  const char* name;
  IPSource source;
  bool probed;
};

class NetSourceTimerCheckSourceThreads : public NetSourceTimerCheckTest,
                                         public ::testing::WithParamInterface<SourceCase> {};

TEST_P(NetSourceTimerCheckSourceThreads, ProbesOnlySecondChoiceConnections) {
  Ban("127.0.0.1");
  link_->SetProfile("127.0.0.2", 9, GetParam().source, kHost);
  Make();

  if (!GetParam().probed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
    EXPECT_EQ(0, resolver_->Calls());
    EXPECT_EQ(0u, server_.connections());
    // The checks kept running: a fallback connection is probed at the next one.
    link_->SetProfile("127.0.0.2", 9, kIPSourceBackup, kHost);
  }

  ASSERT_TRUE(WaitUntil([&] { return successes_ > 0; }));
  EXPECT_TRUE(Heartbeats(1));
  // Needs no wait: the ban is lifted before the callback that raises successes_.
  EXPECT_FALSE(Banned("127.0.0.1"));
}

// Has sources on both sides of the kIPSourceProxy comparison in __Check, so reordering the enum
// across that border would show up here.
INSTANTIATE_TEST_SUITE_P(Sources, NetSourceTimerCheckSourceThreads,
                         ::testing::Values(SourceCase{"Null", kIPSourceNULL, false},
                                           SourceCase{"Debug", kIPSourceDebug, false},
                                           SourceCase{"Dns", kIPSourceDNS, false},
                                           SourceCase{"NewDns", kIPSourceNewDns, false},
                                           SourceCase{"Proxy", kIPSourceProxy, true},
                                           SourceCase{"Backup", kIPSourceBackup, true}),
                         [](const ::testing::TestParamInfo<SourceCase>& info) {
                           return std::string(info.param.name);
                         });

using NetSourceTimerCheckThreads = NetSourceTimerCheckTest;

TEST_F(NetSourceTimerCheckThreads, FailedProbesChangeNothing) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"nothing listens",
       [] { NetSource::SetLongLink({kHost}, {testing_support::ClosedLoopbackPort()}, ""); }},
      {"server hangs up on the heartbeat",
       [this] { server_.CloseOnPacket(qtest::mqtt::kPingReq); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have left a closed port here. Ban comes after arrange because it bans
    // the IP on whatever port is configured then.
    NetSource::SetLongLink({kHost}, {server_.port()}, "");
    c.arrange();
    Ban("127.0.0.1");
    link_->SetProfile("127.0.0.2", 9, kIPSourceBackup, kHost);
    int calls = resolver_->Calls();
    Make();
    // A later check only starts once the earlier probe has ended.
    ASSERT_TRUE(WaitUntil([&] { return resolver_->Calls() >= calls + 2; }));
    check_.reset();
    EXPECT_EQ(0, successes_);
    EXPECT_TRUE(Banned("127.0.0.1"));
  }
}

TEST_F(NetSourceTimerCheckThreads, NoProbeWhenTheHostResolvesToTheCurrentIP) {
  link_->SetProfile("127.0.0.1", server_.port(), kIPSourceBackup, kHost);
  Make();
  // The third lookup can start only once two earlier checks have returned, so at least two have
  // passed the address comparison without connecting.
  ASSERT_TRUE(WaitUntil([&] { return resolver_->Calls() >= 3; }));
  EXPECT_EQ(0u, server_.connections());
  EXPECT_EQ(0, successes_);
}

TEST_F(NetSourceTimerCheckThreads, CancelConnectEndsAWaitingProbeAndKeepsTheSchedule) {
  // The server gives the heartbeat no answer, so the probe sits in its select for up to 10000 ms
  // and there is a wait to break.
  server_.SetPingResp({false, 0});
  link_->SetProfile("127.0.0.2", 9, kIPSourceBackup, kHost);
  LogCapture log;
  Make();
  ASSERT_TRUE(Heartbeats(1));

  check_->CancelConnect();
  // This text is logged by __TryConnnect when the breaker ends its select, which tells a cancel
  // from a timeout.
  EXPECT_TRUE(WaitUntil([&] { return log.Contains("FD_ISSET(pipe_[0], &readfd)"); }));
  // The next periodic check probes again.
  EXPECT_TRUE(Heartbeats(2));
  EXPECT_EQ(0, successes_);
}

TEST_F(NetSourceTimerCheckThreads, GoingInactiveDuringAProbeStopsItAndTheSchedule) {
  server_.SetPingResp({false, 0});
  link_->SetProfile("127.0.0.2", 9, kIPSourceBackup, kHost);
  Make();
  ASSERT_TRUE(Heartbeats(1));

  active_.SignalActive(false);
  ASSERT_TRUE(server_.WaitForClosed(0));
  // Taken once the probe's socket is closed; from then on no tick may cause another lookup.
  const int calls = resolver_->Calls();
  std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
  EXPECT_EQ(calls, resolver_->Calls());

  active_.SignalActive(true);
  // The count includes the heartbeat from before the stop, so two means that a new probe ran.
  EXPECT_TRUE(Heartbeats(2));
  EXPECT_EQ(0, successes_);
}

TEST_F(NetSourceTimerCheckThreads, DestructionEndsAndJoinsARunningCheck) {
  struct Case {
    const char* name;
    bool hold_lookup;  // else the probe waits for a heartbeat answer
  };
  for (const Case& c : {Case{"waiting for the answer", false}, Case{"resolving", true}}) {
    SCOPED_TRACE(c.name);
    // A fresh resolver starts with zero calls, so the wait below sees this case's lookup and not
    // an earlier one's.
    resolver_ = std::make_shared<Resolver>();
    resolver_->hold = c.hold_lookup;
    server_.SetPingResp({false, 0});
    link_->SetProfile("127.0.0.2", 9, kIPSourceBackup, kHost);
    size_t heartbeats = 0;
    // Packets of an earlier case are still in the list, so the wait asks for one more than there
    // are now.
    for (const auto& packet : server_.received())
      heartbeats += packet.type == qtest::mqtt::kPingReq;
    Make();
    if (c.hold_lookup) {
      ASSERT_TRUE(WaitUntil([&] { return resolver_->Calls() >= 1; }));
    } else {
      ASSERT_TRUE(Heartbeats(heartbeats + 1));
    }

    // Has to end two kinds of wait: the breaker ends the select, and the cancel on dns_util_ ends
    // the held lookup.
    check_.reset();
    // Released only now: the check must not have waited for it.
    resolver_->Release();
    EXPECT_EQ(0, successes_);
  }
}

}  // namespace
}  // namespace core::stn
