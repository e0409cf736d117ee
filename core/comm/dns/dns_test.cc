/*
 * Tests DNS lookups with injected resolve functions, so the threaded tests need no name server,
 * and tests the getaddrinfo helpers on hand-built answers. ResolveGate holds a worker inside its
 * resolver until the test opens it, which makes time-outs and cancels happen at a known point.
 * LookupAsync moves the blocking call to another thread, so that a test can act while the lookup
 * waits. Waits expected to succeed allow 30 seconds and end early; waits expected to find nothing
 * last 200 ms.
 */
#include "core/comm/dns/dns.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/comm/socket/local_ipstack.h"
#include "core/comm/time_utils.h"

namespace {

using Ips = std::vector<std::string>;

// A resolve function that blocks until the test opens it; tells when entered.
class ResolveGate {
 public:
  // Lets every caller out before the gate goes away.
  ~ResolveGate() {
    Open();
    // A worker can still be inside the function after its lookup has timed out, using this mutex
    // and condition; they must outlive every call that has entered.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return left_ == entered_; });
  }

  // The returned function keeps a pointer to this gate but its own copy of |answer|. Once the gate
  // is open it stays open, so later calls pass straight through.
  DNS::ResolveFunction Function(Ips answer) {
    return [this, answer](const std::string&) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++entered_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      ++left_;
      changed_.notify_all();
      return answer;
    };
  }
  // |entered_| never goes down, so |count| means calls since the gate was made, not calls blocked
  // right now.
  bool WaitEntered(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return entered_ >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  int left_ = 0;
  bool open_ = false;
};

// Runs one lookup on a thread of its own.
std::future<std::pair<bool, Ips>> LookupAsync(DNS& dns, const std::string& host,
                                              int64_t timeout_ms) {
  // The host is copied because the argument may be a temporary, but |dns| is a reference and must
  // outlive the lookup.
  return std::async(std::launch::async, [&dns, host, timeout_ms] {
    Ips ips;
    bool ok = dns.GetHostByName(host, ips, timeout_ms);
    return std::make_pair(ok, ips);
  });
}

TEST(DNSThreads, NumericHostsNeedNoLookup) {
  std::atomic<int> calls{0};
  DNS dns([&calls](const std::string&) {
    ++calls;
    return Ips{"10.9.9.9"};
  });
  struct Case {
    const char* host;
    const char* ip;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1"},      {"10.1.2.3", "10.1.2.3"},       {"::1", "::1"},
      {"::ffff:10.1.2.3", "10.1.2.3"}, {"2001:db8::5", "2001:db8::5"},
  };
  for (const Case& c : cases) {
    Ips ips = {"kept"};
    EXPECT_TRUE(dns.GetHostByName(c.host, ips, 2000)) << c.host;
    EXPECT_EQ((Ips{"kept", c.ip}), ips) << c.host;
  }
  EXPECT_EQ(0, calls.load());

  // Not usable as a server address: looked up like a name.
  Ips ips;
  EXPECT_TRUE(dns.GetHostByName("0.0.0.0", ips, 2000));
  EXPECT_EQ(Ips{"10.9.9.9"}, ips);
  EXPECT_EQ(1, calls.load());

  EXPECT_FALSE(dns.GetHostByName("", ips, 2000));
}

TEST(DNSThreads, ResolveFunctionAnswersAsGiven) {
  DNS dns([](const std::string& host) {
    // Answers of an injected resolver do not pass through UsableAddresses, so the second text
    // comes back although it is no address.
    if (host == "two.test") return Ips{"127.0.0.1", "not-an-ip"};
    return Ips{};
  });
  Ips ips = {"old"};
  EXPECT_TRUE(dns.GetHostByName("two.test", ips, 5000));
  EXPECT_EQ((Ips{"127.0.0.1", "not-an-ip"}), ips);  // replaced, unchecked

  ips = {"old"};
  EXPECT_FALSE(dns.GetHostByName("none.test", ips, 5000));
  EXPECT_EQ(Ips{"old"}, ips);
}

TEST(DNSThreads, HangingResolverTimesOut) {
  ResolveGate gate;
  DNS dns(gate.Function({"10.0.0.1"}));
  Ips ips = {"old"};
  uint64_t start = GetTickCountMs();
  EXPECT_FALSE(dns.GetHostByName("hang.test", ips, 300));
  EXPECT_GE(GetTickCountMs() - start, 290u);  // tick rounding aside
  EXPECT_EQ(Ips{"old"}, ips);
  // Makes sure the timed-out worker is inside the gate before it opens, so that the gate's
  // destructor counts it and waits for it.
  ASSERT_TRUE(gate.WaitEntered(1));
  gate.Open();  // the late answer has nobody to go to

  // The object still works afterwards.
  EXPECT_TRUE(dns.GetHostByName("hang.test", ips, 10000));
  EXPECT_EQ(Ips{"10.0.0.1"}, ips);
}

TEST(DNSThreads, CancelEndsOnlyThisObjectsLookups) {
  // Two gates let b's answer through later while a's workers stay blocked; the 60-second limits
  // leave Cancel as what ends a's lookups.
  ResolveGate gate_a;
  ResolveGate gate_b;
  DNS a(gate_a.Function({"10.0.0.1"}));
  DNS b(gate_b.Function({"10.0.0.2"}));
  auto a1 = LookupAsync(a, "one.test", 60000);
  auto a2 = LookupAsync(a, "two.test", 60000);
  auto b1 = LookupAsync(b, "one.test", 60000);
  // A resolver is entered only after its lookup is in the table. Without this wait, Cancel could
  // run first, find no entry and have no effect.
  ASSERT_TRUE(gate_a.WaitEntered(2));
  ASSERT_TRUE(gate_b.WaitEntered(1));

  // Another host's name leaves the lookups alone.
  a.Cancel("three.test");
  EXPECT_EQ(std::future_status::timeout, a1.wait_for(std::chrono::milliseconds(200)));

  a.Cancel("one.test");
  ASSERT_EQ(std::future_status::ready, a1.wait_for(std::chrono::seconds(30)));
  EXPECT_FALSE(a1.get().first);
  EXPECT_EQ(std::future_status::timeout, a2.wait_for(std::chrono::milliseconds(200)));

  // With no name given, this ends whatever a still has pending, here "two.test".
  a.Cancel();
  ASSERT_EQ(std::future_status::ready, a2.wait_for(std::chrono::seconds(30)));
  EXPECT_FALSE(a2.get().first);

  // b was never cancelled: its answer still arrives.
  EXPECT_EQ(std::future_status::timeout, b1.wait_for(std::chrono::milliseconds(200)));
  gate_b.Open();
  auto b_result = b1.get();
  EXPECT_TRUE(b_result.first);
  EXPECT_EQ(Ips{"10.0.0.2"}, b_result.second);
  gate_a.Open();
}

TEST(DNSThreads, MonitorIsNotCalledForOrdinaryLookups) {
  std::atomic<int> monitor_calls{0};
  DNS dns([](const std::string&) { return Ips{"10.0.0.3"}; });
  dns.SetMonitorFunc([&monitor_calls](int) { ++monitor_calls; });
  std::vector<std::future<std::pair<bool, Ips>>> lookups;
  // The eight lookups share one table and one condition, so this also checks that each caller
  // picks out its own entry when all are woken.
  for (int i = 0; i < 8; ++i) lookups.push_back(LookupAsync(dns, "h" + std::to_string(i), 10000));
  for (auto& f : lookups) EXPECT_TRUE(f.get().first);
  EXPECT_EQ(0, monitor_calls.load());
}

// Builds one getaddrinfo-style answer.
struct Answer {
  // Chain() stores pointers to these elements, so add all addresses first: a later Add may move
  // them and leave the chain dangling.
  std::vector<struct sockaddr_storage> addrs;
  std::vector<struct addrinfo> infos;

  void Add(const char* ip) {
    struct sockaddr_storage storage = {};
    // inet_pton returns 1 only for text valid in the given family, so text that is not IPv4 is
    // parsed as IPv6.
    if (inet_pton(AF_INET, ip, &reinterpret_cast<sockaddr_in*>(&storage)->sin_addr) == 1) {
      storage.ss_family = AF_INET;
    } else {
      inet_pton(AF_INET6, ip, &reinterpret_cast<sockaddr_in6*>(&storage)->sin6_addr);
      storage.ss_family = AF_INET6;
    }
    addrs.push_back(storage);
  }
  const struct addrinfo* Chain() {
    // Sized in full before linking, so that the pointers to following elements stay valid.
    infos.assign(addrs.size(), addrinfo{});
    for (size_t i = 0; i < addrs.size(); ++i) {
      infos[i].ai_family = addrs[i].ss_family;
      infos[i].ai_socktype = SOCK_STREAM;
      infos[i].ai_addr = reinterpret_cast<sockaddr*>(&addrs[i]);
      infos[i].ai_addrlen =
          addrs[i].ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
      infos[i].ai_next = i + 1 < addrs.size() ? &infos[i + 1] : nullptr;
    }
    return infos.empty() ? nullptr : infos.data();
  }
};

TEST(DNSAnswer, KeepsServerAddressesOnly) {
  Answer answer;
  for (const char* ip : {"0.0.0.0", "10.1.2.3", "255.255.255.255", "127.0.0.1", "127.0.0.2",
                         "::ffff:127.0.0.1", "::1", "2001:db8::1", "::ffff:10.4.5.6"}) {
    answer.Add(ip);
  }
  EXPECT_EQ((Ips{"10.1.2.3", "127.0.0.2", "::1", "2001:db8::1", "10.4.5.6"}),
            dns_detail::UsableAddresses(answer.Chain()));
  EXPECT_TRUE(dns_detail::UsableAddresses(nullptr).empty());
}

TEST(DNSAnswer, HintsFollowTheIPStack) {
  const struct addrinfo* v4 = dns_detail::ResolveHints(ELocalIPStack_IPv4);
  ASSERT_NE(nullptr, v4);
  EXPECT_EQ(AF_INET, v4->ai_family);
  EXPECT_EQ(SOCK_STREAM, v4->ai_socktype);
  // Without hints getaddrinfo may return either family, which is also what happens when no stack
  // was detected.
  EXPECT_EQ(nullptr, dns_detail::ResolveHints(ELocalIPStack_IPv6));
  EXPECT_EQ(nullptr, dns_detail::ResolveHints(ELocalIPStack_Dual));
  EXPECT_EQ(nullptr, dns_detail::ResolveHints(ELocalIPStack_None));
}

}  // namespace
