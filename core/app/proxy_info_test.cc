#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/app/app.h"
#include "core/app/app_internal.h"
#include "core/baseevent/baseevent.h"
#include "tests/support/fake_app_callback.h"

namespace core::app {
namespace {

std::atomic<uint64_t> g_now{1000000};
uint64_t VirtualNow() { return g_now; }

ProxyInfo Socks5(const std::string& host, const std::string& ip) {
  return ProxyInfo(kProxySocks5, host, ip, 1080, "user", "secret");
}

// Asks until the cache holds a proxy; the query runs on its own thread.
ProxyInfo WaitForCachedProxy(const std::string& host) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  ProxyInfo info;
  while (std::chrono::steady_clock::now() < deadline) {
    info = GetProxyInfo(host);
    if (info.type != kProxyNone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return info;
}

class ProxyInfoThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    internal::SetProxyClockForTesting(&VirtualNow);
    app_.Install();
    NetworkChange();
  }
  void TearDown() override {
    app_.UnblockProxyQueries();
    internal::JoinProxyQueryForTesting();  // no query may outlive the application
    NetworkChange();
    internal::SetProxyClockForTesting(nullptr);
  }

  // A new network generation, begun at the virtual now.
  void NetworkChange() { core::baseevent::GetSignalOnNetworkChange()(); }

  // Calls from several threads, each call spaced so that finished queries are
  // seen, until |calls| calls per thread were made.
  std::vector<ProxyInfo> Hammer(int threads, int calls) {
    std::vector<ProxyInfo> results(static_cast<size_t>(threads * calls));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (int i = 0; i < calls; ++i) {
          results[static_cast<size_t>(t * calls + i)] = GetProxyInfo("im.example");
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    return results;
  }

  // One call at a time, each waiting for its query: reaches the budget
  // however slowly the threads ran.
  void SettleQueries() {
    for (int i = 0; i < 4; ++i) {
      GetProxyInfo("im.example");
      internal::JoinProxyQueryForTesting();
    }
  }

  qtest::FakeAppCallback app_{"/tmp/quorvel-docs"};
};

TEST_F(ProxyInfoThreads, NoProxyStopsAfterThreeQueriesOfAnOldGeneration) {
  g_now += 5000;  // the generation is 5 s old
  std::vector<ProxyInfo> results = Hammer(8, 60);
  for (const ProxyInfo& info : results) EXPECT_EQ(kProxyNone, info.type);
  SettleQueries();
  EXPECT_EQ(3, app_.proxy_queries());
  Hammer(8, 10);
  EXPECT_EQ(3, app_.proxy_queries());

  // A new network starts a new budget.
  NetworkChange();
  g_now += 5000;
  Hammer(4, 60);
  SettleQueries();
  EXPECT_EQ(6, app_.proxy_queries());
}

TEST_F(ProxyInfoThreads, YoungGenerationKeepsAsking) {
  g_now += 4999;
  for (int i = 0; i < 6; ++i) {
    GetProxyInfo("im.example");
    internal::JoinProxyQueryForTesting();
    ASSERT_EQ(i + 1, app_.proxy_queries());
  }
  EXPECT_EQ(6, app_.proxy_queries());
}

TEST_F(ProxyInfoThreads, ProxyWithAnIpIsCachedUntilTheNetworkChanges) {
  app_.SetProxyAnswer(Socks5("proxy.example", "127.0.0.2"));
  EXPECT_EQ(kProxyNone, GetProxyInfo("im.example").type);  // the first call only starts
  ProxyInfo cached = WaitForCachedProxy("im.example");
  EXPECT_EQ(kProxySocks5, cached.type);
  EXPECT_EQ("127.0.0.2", cached.ip);
  EXPECT_EQ(1080, cached.port);
  int queries = app_.proxy_queries();
  Hammer(4, 20);
  EXPECT_EQ(queries, app_.proxy_queries());

  app_.SetProxyAnswer(std::nullopt);
  NetworkChange();
  EXPECT_EQ(kProxyNone, GetProxyInfo("im.example").type);
}

TEST_F(ProxyInfoThreads, ProxyHostIsResolvedIntoTheCachedIp) {
  app_.SetProxyAnswer(Socks5("127.0.0.3", ""));
  ProxyInfo cached = WaitForCachedProxy("im.example");
  EXPECT_EQ("127.0.0.3", cached.host);
  EXPECT_EQ("127.0.0.3", cached.ip);
}

TEST_F(ProxyInfoThreads, ExplicitNoProxyIsCached) {
  app_.SetProxyAnswer(ProxyInfo());
  GetProxyInfo("im.example");
  internal::JoinProxyQueryForTesting();
  Hammer(4, 20);
  EXPECT_EQ(1, app_.proxy_queries());
}

// An answer that arrives after the network changed belongs to the old network.
TEST_F(ProxyInfoThreads, AnswerOfAnOlderGenerationIsDropped) {
  app_.SetProxyAnswer(Socks5("proxy.example", "127.0.0.2"));
  app_.BlockProxyQueries();
  GetProxyInfo("im.example");
  ASSERT_TRUE(app_.WaitForProxyQueries(1));
  NetworkChange();
  app_.SetProxyAnswer(std::nullopt);
  app_.UnblockProxyQueries();
  internal::JoinProxyQueryForTesting();
  g_now += 5000;
  for (const ProxyInfo& info : Hammer(4, 40)) EXPECT_EQ(kProxyNone, info.type);
}

}  // namespace
}  // namespace core::app
