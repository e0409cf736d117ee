/*
 * Tests which periods TimingSync asks for and when its alarm fires, re-arms or stays idle. The
 * injected alarm_wait hands each requested period to a Periods recorder, which answers with a wait
 * of the test's choice. With a ten-minute wait nothing fires, so the record shows just the starts
 * and restarts; with 20 ms the alarm fires for real and the fake protocol counts the sync
 * requests.
 */
#include "core/stn/src/timing_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/comm/network/netinfo_util.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/fake_protocol.h"

namespace core::stn {
namespace {

constexpr int kConnected = 2;
constexpr int kDisconnected = 3;
constexpr int kNeverMs = 10 * 60 * 1000;  // an injected wait no test sees pass

// Records every period the alarm asks for and answers with |wait_ms|.
class Periods {
 public:
  // The recorder is called from the test thread on a start and from the alarm's side on a firing,
  // so the list is locked and asked() returns a copy.
  explicit Periods(int wait_ms) : wait_ms_(wait_ms) {}
  int operator()(int period_ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    asked_.push_back(period_ms);
    return wait_ms_;
  }
  std::vector<int> asked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }

 private:
  int wait_ms_;
  std::mutex mutex_;
  std::vector<int> asked_;
};

class TimingSyncThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.Install();
    protocol_.Install();
  }
  void TearDown() override { protocol_.Uninstall(); }

  // Captures |periods| by reference, so a test declares its Periods before its TimingSync; locals
  // are destroyed in reverse order and the recorder outlives the alarm.
  TimingSync::Environment Env(Periods& periods) {
    TimingSync::Environment env;
    env.net_info = [this] { return net_.load(); };
    env.alarm_wait = [&periods](int ms) { return periods(ms); };
    return env;
  }

  // Waits, with a generous bound, until the protocol was asked |count| times.
  bool WaitForSyncs(int count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (protocol_.sync_requests() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  qtest::FakeAppCallback app_{"/tmp/quorvel-timing-sync"};
  qtest::FakeProtocol protocol_;
  ActiveLogic active_logic_;
  // Atomic because a firing reads it while the test thread goes on.
  std::atomic<int> net_{kWifi};
};

TEST_F(TimingSyncThreads, PeriodFollowsStateAndNetwork) {
  struct Case {
    bool signed_in;
    int net;
    int active_ms;    // at construction (the application is active)
    int inactive_ms;  // after the active signal turned to inactive
  };
  const std::vector<Case> cases = {
      {true, kWifi, 90000, 600000},
      {true, kNoNet, 270000, 1800000},
      {false, kMobile, 240000, 600000},
      {false, kNoNet, 720000, 1800000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.signed_in << c.net);
    net_ = c.net;
    app_.SetLoggedIn(c.signed_in);
    Periods periods(kNeverMs);
    // Each case expects the active period here even after the case before signalled inactive, so
    // the test relies on SignalActive leaving the state that the constructor reads unchanged.
    TimingSync sync(active_logic_, Env(periods));
    active_logic_.SignalActive(false);
    EXPECT_EQ((std::vector<int>{c.active_ms, c.inactive_ms}), periods.asked());
  }
}

TEST_F(TimingSyncThreads, ChangesRestartOnlyAWaitingAlarm) {
  app_.SetLoggedIn(true);
  Periods periods(kNeverMs);
  TimingSync sync(active_logic_, Env(periods));
  sync.OnActiveChanged(false);
  net_ = kNoNet;
  sync.OnNetworkChange();  // the application still counts as active
  // 90000 comes from the constructor, 600000 from the inactive change, and 270000 is the signed-in
  // period for an active application without network.
  EXPECT_EQ((std::vector<int>{90000, 600000, 270000}), periods.asked());

  // Connected: idle, and changes leave it idle.
  sync.OnLongLinkStatusChanged(kConnected);
  sync.OnActiveChanged(true);
  sync.OnNetworkChange();
  EXPECT_EQ(3u, periods.asked().size());

  // Disconnected twice: the second start is refused by the waiting alarm.
  sync.OnLongLinkStatusChanged(kDisconnected);
  sync.OnLongLinkStatusChanged(kDisconnected);
  // Both disconnects ask for a period, the refused one too, which makes 3 + 2 = 5.
  EXPECT_EQ(5u, periods.asked().size());
  EXPECT_EQ(0, protocol_.sync_requests());
}

TEST_F(TimingSyncThreads, FiringsRequestSyncUntilTheLongLinkConnects) {
  Periods periods(20);
  TimingSync sync(active_logic_, Env(periods));
  // Three syncs from one start show that a firing arms the alarm again.
  ASSERT_TRUE(WaitForSyncs(3));

  sync.OnLongLinkStatusChanged(kConnected);
  int after_connect = protocol_.sync_requests();
  // Ten times the 20 ms wait, so an alarm still running would show up in the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(after_connect, protocol_.sync_requests());

  sync.OnLongLinkStatusChanged(kDisconnected);
  EXPECT_TRUE(WaitForSyncs(after_connect + 2));
}

TEST_F(TimingSyncThreads, FiringWithoutNetworkOnlyRearms) {
  net_ = kNoNet;
  Periods periods(20);
  TimingSync sync(active_logic_, Env(periods));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (periods.asked().size() < 4 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(periods.asked().size(), 4u);
  // The constructor asks for the first period and firings for the rest, so the fourth entry proves
  // that firings re-arm. 720000 is the signed-out period without network.
  EXPECT_EQ(720000, periods.asked()[3]);
  EXPECT_EQ(0, protocol_.sync_requests());
}

}  // namespace
}  // namespace core::stn
