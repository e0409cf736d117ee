#include "core/stn/src/longlink_connect_monitor.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/baseevent/active_logic.h"
#include "core/comm/messagequeue/message_queue_creater.h"
#include "core/comm/network/netinfo_util.h"
#include "core/comm/tickcount.h"
#include "core/sdt/src/checkimpl/dnsquery.h"
#include "core/stn/src/longlink.h"
#include "core/stn/src/net_source.h"
#include "tests/support/fake_protocol.h"
#include "tests/support/log_capture.h"
#include "tests/support/longlink_test_server.h"
#include "tests/support/wait_until.h"

namespace core::stn {

class LongLinkConnectMonitorTestPeer {
 public:
  static uint64_t AutoIntervalConnect(LongLinkConnectMonitor& monitor) {
    return monitor.__AutoIntervalConnect();
  }
  static void Probe(LongLinkConnectMonitor& monitor) { monitor.__Run(); }
  static bool ProbeRunning(LongLinkConnectMonitor& monitor) { return monitor.thread_.isruning(); }
  static void StopProbe(LongLinkConnectMonitor& monitor) { monitor.__StopTimer(); }
  // On the monitor's queue: whether it has heard that the link connected.
  static bool HeardConnected(LongLinkConnectMonitor& monitor) {
    return monitor.status_ == LongLink::kConnected;
  }
};

namespace {

TEST(LongLinkActivityState, ForegroundAgesAndBackgroundAndInactive) {
  struct Case {
    bool active;
    bool foreground;
    uint64_t since;
    int state;
  } cases[] = {
      {true, true, 0, kActivityForegroundFresh},
      {true, true, 180000, kActivityForegroundFresh},
      {true, true, 180001, kActivityForegroundMiddle},
      {true, true, 600000, kActivityForegroundMiddle},
      {true, true, 600001, kActivityForegroundLong},
      {true, false, 0, kActivityBackground},
      {true, false, 10000000, kActivityBackground},
      {false, true, 0, kActivityInactive},
      {false, false, 0, kActivityInactive},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.state, LongLinkActivityState(c.active, c.foreground, c.since))
        << c.active << " " << c.foreground << " " << c.since;
  }
}

LongLinkIntervalFacts Facts(bool active, int net, bool account, int draw = 0) {
  LongLinkIntervalFacts facts;
  facts.is_active = active;
  facts.net_type = net;
  facts.has_account = account;
  facts.random = [draw] { return draw; };
  return facts;
}

TEST(LongLinkConnectInterval, TableByKindAndActivity) {
  // Facts that change nothing: active, Wi-Fi, an account, a random draw of 0.
  LongLinkIntervalFacts plain = Facts(true, kWifi, true, 0);
  const uint64_t expected[3][5] = {
      {3, 10, 20, 30, 300},
      {5, 30, 240, 300, 600},
      {0, 0, 0, 0, 0},
  };
  for (int kind = 0; kind < 3; ++kind) {
    for (int state = 0; state < 5; ++state) {
      EXPECT_EQ(expected[kind][state], LongLinkConnectInterval(kind, state, plain))
          << "kind " << kind << " state " << state;
    }
  }
}

TEST(LongLinkConnectInterval, AutomaticReconnectSlowsDownInLongForegroundAndInactive) {
  LogCapture log;
  struct Case {
    int state;
    LongLinkIntervalFacts facts;
    uint64_t interval;
    const char* logged;
  } cases[] = {
      {kActivityInactive, Facts(false, kWifi, false), 604800, "no account info and inactive"},
      {kActivityInactive, Facts(false, kNoNet, true), 600 * 3 + 600, "no net, interval:2400"},
      {kActivityInactive, Facts(false, kMobile, false), 604800, "no account info and inactive"},
      {kActivityForegroundLong, Facts(true, kNoNet, false), 240 * 3 + 600, "no net, interval:1320"},
      {kActivityForegroundLong, Facts(true, kWifi, false), 240 * 2 + 300,
       "no account info, interval:780"},
      {kActivityForegroundLong, Facts(true, kMobile, true, 17), 247, nullptr},
      {kActivityForegroundLong, Facts(true, kMobile, true, 9), 249, nullptr},
      {kActivityInactive, Facts(false, kWifi, true, 23), 603, nullptr},
  };
  for (const Case& c : cases) {
    log.Clear();
    EXPECT_EQ(c.interval, LongLinkConnectInterval(kConnectAuto, c.state, c.facts))
        << "state " << c.state << " interval " << c.interval;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
  }

  // The other states and kinds ignore the facts.
  LongLinkIntervalFacts bleak = Facts(false, kNoNet, false, 7);
  EXPECT_EQ(5u, LongLinkConnectInterval(kConnectAuto, kActivityForegroundFresh, bleak));
  EXPECT_EQ(30u, LongLinkConnectInterval(kConnectAuto, kActivityForegroundMiddle, bleak));
  EXPECT_EQ(300u, LongLinkConnectInterval(kConnectAuto, kActivityBackground, bleak));
  EXPECT_EQ(300u, LongLinkConnectInterval(kConnectForTask, kActivityInactive, bleak));
  EXPECT_EQ(0u, LongLinkConnectInterval(kConnectNetworkChange, kActivityInactive, bleak));
}

using Peer = LongLinkConnectMonitorTestPeer;

using qtest::WaitUntil;

// A loopback port where nothing listens: connects are refused at once.
uint16_t ClosedPort() {
  qtest::LongLinkTestServer gone;
  return gone.port();
}

// A monitor over a real long link on its own queue thread, with a clock the
// test sets. The clock stands still unless a test moves it, so every wait the
// monitor computes is exact.
class LongLinkConnectMonitorThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.Install();
    queue_ = creater_.CreateMessageQueue();
    ASSERT_NE(0u, queue_);
    now_ = GetTickCountMs();
    netsource_ = std::make_unique<NetSource>(NetSource::Environment());
    saved_resolver_ = SetDnsQueryResolveFunction(
        [this](const std::string& host, int, const std::string&) -> std::vector<in_addr> {
          EXPECT_EQ("longlink.test", host);
          ++lookups_;
          if (!probe_resolves_) return {};
          in_addr addr{};
          inet_pton(AF_INET, "10.1.2.3", &addr);
          return {addr};
        });
  }

  void TearDown() override {
    if (monitor_) OnQueue([this] { monitor_.reset(); });
    link_.reset();
    netsource_.reset();
    SetDnsQueryResolveFunction(saved_resolver_);
    fake_.Uninstall();
  }

  void Make(uint16_t port) {
    NetSource::SetLongLink({"longlink.test"}, {port}, "127.0.0.1");
    link_ = std::make_unique<LongLink>(queue_, *netsource_);
    LongLinkConnectMonitor::Environment env;
    env.clock = [this] { return now_.load(); };
    env.ticks = [this] { return TickCount::Now() + ticks_ahead_.load(); };
    env.net_info = [this] { return net_type_.load(); };
    env.account_username = [] { return std::string("fake-user"); };
    env.random = [] { return 0; };
    monitor_ = std::make_unique<LongLinkConnectMonitor>(active_, *link_, queue_, env);
    monitor_->fun_longlink_reset_ = [this] { ++resets_; };
  }

  void Foreground() {
    active_.OnForeground(true);
    ASSERT_TRUE(WaitUntil([this] { return active_.IsForeground(); }));
  }

  void OnQueue(const std::function<void()>& step) {
    MessageQueue::WaitMessage(
        MessageQueue::AsyncInvoke(step, MessageQueue::QueueAsyncHandler(queue_)));
  }
  bool MakeSureConnected() {
    bool connected = false;
    OnQueue([&] { connected = monitor_->MakeSureConnected(); });
    return connected;
  }
  uint64_t AutoConnect() {
    uint64_t remain = 0;
    OnQueue([&] { remain = Peer::AutoIntervalConnect(*monitor_); });
    return remain;
  }
  bool NetworkChange() {
    bool dropped = false;
    OnQueue([&] { dropped = monitor_->NetworkChange(); });
    return dropped;
  }

  bool WaitForStatus(LongLink::TLongLinkStatus status) {
    return WaitUntil([&] { return link_->ConnectStatus() == status; });
  }
  // Start of the last attempt's candidate lookup, as the monitor reads it.
  uint64_t LastAttemptStart() {
    uint64_t start = 0;
    EXPECT_TRUE(WaitUntil([&] {
      OnQueue([&] { start = link_->Profile().dns_start_tick; });
      return start != 0;
    }));
    return start;
  }
  // A first attempt at a closed port, failed; returns its start.
  uint64_t FailOnce() {
    EXPECT_FALSE(MakeSureConnected());
    EXPECT_TRUE(WaitForStatus(LongLink::kConnectFailed));
    return LastAttemptStart();
  }

  qtest::FakeProtocol fake_;
  MessageQueue::MessageQueueCreater creater_{false, "core::stn"};
  MessageQueue::MessageQueue_t queue_ = 0;
  ActiveLogic active_;
  std::unique_ptr<NetSource> netsource_;
  std::unique_ptr<LongLink> link_;
  std::unique_ptr<LongLinkConnectMonitor> monitor_;
  std::atomic<uint64_t> now_{0};
  std::atomic<int64_t> ticks_ahead_{0};
  std::atomic<int> net_type_{kWifi};
  std::atomic<int> resets_{0};
  std::atomic<bool> probe_resolves_{true};
  std::atomic<int> lookups_{0};
  DnsQueryResolveFunction saved_resolver_;
};

TEST_F(LongLinkConnectMonitorThreads, WaitingTaskConnectsAgainThreeSecondsAfterTheLastAttempt) {
  LogCapture log;
  Make(ClosedPort());
  Foreground();
  uint64_t start = FailOnce();

  log.Clear();
  now_ = start + 2999;
  EXPECT_FALSE(MakeSureConnected());
  EXPECT_FALSE(log.Contains("made interval connect"));
  EXPECT_EQ(LongLink::kConnectFailed, link_->ConnectStatus());

  // The link's thread may still be winding down the failed attempt, and a
  // connect asked meanwhile starts nothing; the clock stands still, so every
  // ask sees the same 3000 ms.
  now_ = start + 3000;
  EXPECT_TRUE(WaitUntil([&] {
    MakeSureConnected();
    return log.Contains("made interval connect interval:3000, posttime:3000, newone:true");
  }));
  EXPECT_TRUE(WaitUntil([&] { return LastAttemptStart() != start; }));
}

TEST_F(LongLinkConnectMonitorThreads, LossArmsAnAutomaticReconnectAtTheKindOnePace) {
  LogCapture log;
  Make(ClosedPort());
  Foreground();
  uint64_t start = FailOnce();

  // Half a second after the loss the alarm asks; the clock has not moved past
  // the attempt's start, so the whole fresh-foreground interval remains.
  EXPECT_TRUE(WaitUntil([&] { return log.Contains("start auto connect after:5000"); }));

  now_ = start + 2000;
  EXPECT_EQ(3000u, AutoConnect());
  EXPECT_TRUE(log.Contains("start auto connect after:3000"));

  log.Clear();
  now_ = start + 5000;
  // Asked again while the link's thread still winds down the failed attempt.
  EXPECT_TRUE(WaitUntil([&] {
    EXPECT_EQ(0u, AutoConnect());
    return log.Contains("made interval connect interval:5000, posttime:5000, newone:true");
  }));
}

TEST_F(LongLinkConnectMonitorThreads, BackgroundWaitsLongerForEachKind) {
  LogCapture log;
  Make(ClosedPort());
  // The application starts in the background.
  uint64_t start = FailOnce();
  log.Clear();

  now_ = start + 29999;
  MakeSureConnected();
  EXPECT_FALSE(log.Contains("made interval connect"));
  EXPECT_EQ(300000u - 29999u, AutoConnect());

  now_ = start + 299999;
  EXPECT_EQ(1u, AutoConnect());
  EXPECT_FALSE(log.Contains("made interval connect"));

  now_ = start + 300000;
  EXPECT_EQ(0u, AutoConnect());
  EXPECT_TRUE(log.Contains("made interval connect interval:300000, posttime:300000"));
}

TEST_F(LongLinkConnectMonitorThreads, NetworkChangeWhileNotConnectedReconnectsAtOnce) {
  LogCapture log;
  Make(ClosedPort());
  uint64_t start = FailOnce();

  // Kind 2 has no interval, whatever the state.
  now_ = start + 1;
  EXPECT_TRUE(NetworkChange());
  EXPECT_TRUE(log.Contains("made interval connect interval:0, posttime:1, newone:true"));
  EXPECT_EQ(0, resets_.load());
}

// Nothing arrives on the link (no identify answer): a foreground right after
// its connect keeps it, one 270 s after it resets it.
TEST_F(LongLinkConnectMonitorThreads, ALinkSilentSinceItsConnectIsResetOnForegroundOnlyWhenLong) {
  LogCapture log;
  qtest::LongLinkTestServer server;
  server.SetConnAck(0, "", {false, 0});
  Make(server.port());
  MakeSureConnected();
  ASSERT_TRUE(WaitForStatus(LongLink::kConnected));
  EXPECT_TRUE(WaitUntil([&] { return log.Contains("cancel auto connect"); }));

  Foreground();
  // The foreground work ran once the queue has passed a later step.
  OnQueue([] {});
  OnQueue([] {});
  EXPECT_EQ(0, resets_.load());
  EXPECT_FALSE(log.Contains("sock long time no send data, close it"));

  active_.OnForeground(false);
  ASSERT_TRUE(WaitUntil([this] { return !active_.IsForeground(); }));
  ticks_ahead_ = 270001;
  Foreground();
  EXPECT_TRUE(WaitUntil([&] { return resets_.load() == 1; }));
  EXPECT_TRUE(log.Contains("sock long time no send data, close it"));
}

TEST_F(LongLinkConnectMonitorThreads, ConnectedLinkThatHeardTheServerStaysOnForeground) {
  qtest::LongLinkTestServer server;
  Make(server.port());
  MakeSureConnected();
  ASSERT_TRUE(WaitForStatus(LongLink::kConnected));
  ASSERT_TRUE(WaitUntil([&] { return fake_.identify_responses() == 1; }));

  Foreground();
  // The foreground work ran once the queue has passed a later step.
  OnQueue([] {});
  OnQueue([] {});
  EXPECT_EQ(0, resets_.load());
  EXPECT_EQ(LongLink::kConnected, link_->ConnectStatus());
}

// Connected over a mobile network more than 10 s ago, now on Wi-Fi.
class LongLinkConnectMonitorProbeThreads : public LongLinkConnectMonitorThreads {
 protected:
  void ConnectOverMobileThenChangeToWifi() {
    net_type_ = kMobile;
    Make(server_.port());
    MakeSureConnected();
    ASSERT_TRUE(WaitForStatus(LongLink::kConnected));
    // The link posts its status to the monitor's queue after it changed it,
    // so a step posted now may still run before that post.
    ASSERT_TRUE(WaitUntil([&] {
      bool heard = false;
      OnQueue([&] { heard = Peer::HeardConnected(*monitor_); });
      return heard;
    }));
    net_type_ = kWifi;
    now_ = now_ + 10001;
  }

  qtest::LongLinkTestServer server_;
};

TEST_F(LongLinkConnectMonitorProbeThreads, KeepsTheLinkAndResetsAfterThreeGoodLookups) {
  ConnectOverMobileThenChangeToWifi();
  EXPECT_FALSE(NetworkChange());
  EXPECT_EQ(LongLink::kConnected, link_->ConnectStatus());
  EXPECT_TRUE(Peer::ProbeRunning(*monitor_));
  // The probe thread waits 3 s before its first lookup; the test runs the
  // lookups itself instead.
  Peer::StopProbe(*monitor_);
  EXPECT_FALSE(Peer::ProbeRunning(*monitor_));

  // Within 12 s of the connect the probe does nothing.
  Peer::Probe(*monitor_);
  Peer::Probe(*monitor_);
  Peer::Probe(*monitor_);
  EXPECT_EQ(0, resets_.load());

  now_ = now_ + 2000;
  Peer::Probe(*monitor_);
  Peer::Probe(*monitor_);
  probe_resolves_ = false;
  Peer::Probe(*monitor_);  // a failed lookup starts the count again
  probe_resolves_ = true;
  Peer::Probe(*monitor_);
  Peer::Probe(*monitor_);
  EXPECT_EQ(0, resets_.load());
  Peer::Probe(*monitor_);
  EXPECT_EQ(1, resets_.load());
}

TEST_F(LongLinkConnectMonitorProbeThreads, ProbeStopsWhenBackOnMobile) {
  ConnectOverMobileThenChangeToWifi();
  EXPECT_FALSE(NetworkChange());
  Peer::StopProbe(*monitor_);

  now_ = now_ + 2000;
  net_type_ = kMobile;
  for (int i = 0; i < 4; ++i) Peer::Probe(*monitor_);
  EXPECT_EQ(0, resets_.load());
}

TEST_F(LongLinkConnectMonitorProbeThreads, ProbeThreadRunsItsFirstLookupAfterThreeSeconds) {
  ConnectOverMobileThenChangeToWifi();
  now_ = now_ + 2000;
  probe_resolves_ = false;
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(NetworkChange());
  ASSERT_TRUE(WaitUntil([&] { return lookups_.load() >= 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3000));
  EXPECT_EQ(0, resets_.load());
}

TEST_F(LongLinkConnectMonitorProbeThreads, ChangeFromWifiDropsTheLink) {
  net_type_ = kWifi;
  Make(server_.port());
  MakeSureConnected();
  ASSERT_TRUE(WaitForStatus(LongLink::kConnected));
  OnQueue([] {});
  now_ = now_ + 10001;

  EXPECT_TRUE(NetworkChange());
  EXPECT_FALSE(Peer::ProbeRunning(*monitor_));
  EXPECT_TRUE(server_.WaitForClosed(0));
  EXPECT_TRUE(server_.WaitForConnections(2));
}

}  // namespace
}  // namespace core::stn
