#include "core/sdt/sdt_logic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/sdt/src/checkimpl/dnsquery.h"
#include "core/sdt/src/sdt_core.h"
#include "core/sdt/testing/fake_dns_server.h"
#include "core/sdt/testing/loopback_netns.h"
#include "tests/support/log_capture.h"

namespace core::sdt {
namespace {

using testing::FakeDnsServer;
using testing::RunInLoopbackNetns;

TEST(SdtLogicTest, WithoutDiagnosisCoreTheRequestIsOnlyLogged) {
  LogCapture capture;
  CheckTargetList longlink{{"im.example", {{"10.0.0.1", 80}}}};
  EXPECT_EQ(0u, StartActiveCheck(longlink, CheckTargetList(), 7, 0x7fffffff));

  auto lines = capture.lines();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("sdt uncreate", lines[0].text);
  EXPECT_EQ(kLevelWarn, lines[0].level);
  EXPECT_EQ("core::sdt", lines[0].tag);
}

TEST(SdtLogicTest, TheEngineHolderAnnouncesEachCreationAndRelease) {
  using Singleton = SdtCore::Singleton;
  std::vector<std::string> heard;
  std::shared_ptr<SdtCore> made;
  std::vector<boost::signals2::scoped_connection> connections;
  connections.emplace_back(
      Singleton::SignalBeforeCreation().connect([&] { heard.push_back("before creation"); }));
  connections.emplace_back(
      Singleton::SignalAfterCreation().connect([&](std::shared_ptr<SdtCore> engine) {
        heard.push_back("after creation");
        made = engine;
      }));
  connections.emplace_back(
      Singleton::SignalBeforeRelease().connect([&](std::shared_ptr<SdtCore> engine) {
        heard.push_back(engine == made ? "before release of it" : "before release of another");
      }));
  connections.emplace_back(
      Singleton::SignalAfterRelease().connect([&] { heard.push_back("after release"); }));

  onCreate();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Singleton::Current(), made);
  onCreate();  // an engine is there: nothing new is made
  onDestroy();
  onDestroy();  // none is left: nothing is announced
  EXPECT_EQ(Singleton::Current(), nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"before creation", "after creation",
                                             "before release of it", "after release"}));
}

// The engine made by the create event, with a hook that keeps every delivery
// and may hold the worker until the test lets it go.
class SdtEngineThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    onCreate();
    previous_ = SetDeliverCheckResults([this](uint64_t run_id, const CheckResultList& results) {
      std::unique_lock<std::mutex> lock(mutex_);
      deliveries_.push_back(results);
      runs_.push_back(run_id);
      changed_.notify_all();
      changed_.wait(lock, [this] { return !hold_; });
    });
  }
  void TearDown() override {
    Release();
    onDestroy();
    SetDeliverCheckResults(previous_);
  }

  // Waits (bounded, so a lost delivery fails instead of hanging) for |n| deliveries.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60),
                             [&] { return deliveries_.size() >= n; });
  }
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = false;
    changed_.notify_all();
  }
  // Requests during a run are dropped: retries until the last run has reset.
  static uint64_t StartWhenIdle(const CheckTargetList& longlink, const CheckTargetList& shortlink,
                                int mode, int budget) {
    uint64_t run = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (run == 0 && std::chrono::steady_clock::now() < deadline) {
      run = StartActiveCheck(longlink, shortlink, mode, budget);
    }
    return run;
  }
  std::vector<uint64_t> runs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return runs_;
  }
  std::vector<CheckResultList> deliveries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return deliveries_;
  }

  CheckResultsHook previous_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CheckResultList> deliveries_;
  std::vector<uint64_t> runs_;
  bool hold_ = false;
};

TEST_F(SdtEngineThreads, RunsWithoutChecksDeliverEmptyLists) {
  struct Case {
    const char* what;
    int mode;
    int budget;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"mode 0",
       0,
       10000,
       {"all checkers end! cancel_=false, check_request_.check_status_=0, check_list__size=0"}},
      {"no budget",
       1,
       0,
       {"req.total_timeout_=0, check finish!",
        "all checkers end! cancel_=false, check_request_.check_status_=1, check_list__size=2"}},
  };
  size_t delivered = 0;
  for (const Case& c : cases) {
    LogCapture capture;
    CheckTargetList longlink{{"a.test", {{"10.0.0.1", 80}}}};
    uint64_t run = StartWhenIdle(longlink, longlink, c.mode, c.budget);
    EXPECT_NE(0u, run) << c.what;
    ASSERT_TRUE(WaitFor(++delivered)) << c.what;
    EXPECT_TRUE(deliveries().back().empty()) << c.what;
    EXPECT_EQ(run, runs().back()) << c.what;
    for (const std::string& line : c.lines) {
      // The end line is written before the hook runs, the budget line before that.
      EXPECT_EQ(1u, capture.Count(line)) << c.what << ": " << line;
    }
  }
}

TEST_F(SdtEngineThreads, OneRunAtATimeAndNoAcceptedRunIsLost) {
  Hold();
  uint64_t first = StartActiveCheck(CheckTargetList(), CheckTargetList(), 0, 1000);
  ASSERT_NE(0u, first);
  ASSERT_TRUE(WaitFor(1));
  // The worker sits in the hook: the run is still under way.
  EXPECT_EQ(0u, StartActiveCheck(CheckTargetList(), CheckTargetList(), 0, 1000));
  Release();
  // Right after the hook the worker resets and ends; a request accepted in
  // that window must still be run.
  uint64_t second = StartWhenIdle(CheckTargetList(), CheckTargetList(), 0, 1000);
  ASSERT_NE(0u, second);
  EXPECT_NE(first, second);
  ASSERT_TRUE(WaitFor(2));
  EXPECT_EQ((std::vector<uint64_t>{first, second}), runs());
}

// Ping and DNS of one host inside a namespace of the test's own, with a fake
// DNS server as the configured one.
TEST_F(SdtEngineThreads, PingAndDnsRunTogether) {
  char path[] = "/tmp/resolvconfXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "nameserver 127.0.0.1\n";
  ASSERT_EQ(static_cast<ssize_t>(text.size()), write(fd, text.data(), text.size()));
  close(fd);
  SetDnsResolvConfPath(path);
  uint64_t run = 0;
  bool delivered = false;
  bool ran = RunInLoopbackNetns([&] {
    FakeDnsServer server([](const std::string& q) {
      return std::vector<std::string>{FakeDnsServer::Reply(q, 2) + FakeDnsServer::A(10, 0, 0, 7) +
                                      FakeDnsServer::A(10, 0, 0, 3)};
    });
    ASSERT_TRUE(server.ok());
    CheckTargetList longlink{{"a.test", {{"127.0.0.1", 443}}}};
    // Without the HTTP bit the short-link list is not looked at.
    CheckTargetList shortlink{{"b.test", {{"127.0.0.2", 80}}}};
    run = StartActiveCheck(longlink, shortlink, 1, 20000);
    delivered = WaitFor(1);
  });
  SetDnsResolvConfPath("/etc/resolv.conf");
  unlink(path);
  if (!ran) GTEST_SKIP() << "network namespaces cannot be made here";
  ASSERT_TRUE(delivered);
  ASSERT_NE(0u, run);
  CheckResultList results = deliveries().at(0);
  ASSERT_EQ(2u, results.size());
  const CheckResult& ping = results[0];
  EXPECT_EQ(run, ping.run_id);
  EXPECT_EQ(kTypePing, ping.type);
  EXPECT_EQ(0, ping.error_code);
  EXPECT_EQ("127.0.0.1", ping.ip);
  EXPECT_EQ(2u, ping.check_count);
  EXPECT_EQ("0.000000", ping.loss_rate);
  EXPECT_FALSE(ping.rtt.empty());
  const CheckResult& dns = results[1];
  EXPECT_EQ(run, dns.run_id);
  EXPECT_EQ(kTypeDns, dns.type);
  EXPECT_EQ(0, dns.error_code);
  EXPECT_EQ("a.test", dns.domain_name);
  EXPECT_EQ("10.0.0.7", dns.ip1);
  EXPECT_EQ("10.0.0.3", dns.ip2);
}

// Destroying the core during a run: the running checker completes, the rest
// are skipped, and what was gathered is still delivered.
TEST_F(SdtEngineThreads, DestroyDuringARunDeliversWhatWasGathered) {
  LogCapture capture;
  bool delivered = false;
  bool ran = RunInLoopbackNetns([&] {
    CheckTargetList longlink{{"a.test", {{"127.0.0.1", 1}}}};
    ASSERT_NE(0u, StartActiveCheck(longlink, CheckTargetList(), 3, kUnlimitedTimeout));
    // The echo series takes seconds: wait until it has begun.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!capture.Contains("dest=127.0.0.1") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    onDestroy();  // waits for the worker
    delivered = WaitFor(1);
  });
  if (!ran) GTEST_SKIP() << "network namespaces cannot be made here";
  ASSERT_TRUE(delivered);
  CheckResultList results = deliveries().front();
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(kTypePing, results[0].type);
  EXPECT_EQ(1u, capture.Count("all checkers end! cancel_=true"));
  EXPECT_EQ(0u, StartActiveCheck(CheckTargetList(), CheckTargetList(), 0, 1000));
}

}  // namespace
}  // namespace core::sdt
