/*
 * Checks the resolver pair from outside: the host resolver must return the installed protocol's
 * addresses, and Cancel must end a waiting lookup on either resolver, for the named host alone.
 * The cancel test parks a lookup inside a resolver that blocks on a condition variable, so the
 * caller is known to be waiting when Cancel runs.
 */
#include "core/stn/src/dns_util.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/fake_protocol.h"

namespace core::stn {
namespace {

TEST(DnsUtilThreads, HostResolverAsksTheProtocol) {
  qtest::FakeProtocol protocol;
  protocol.Install();
  protocol.SetHostIPs("im.example", {"10.1.2.3", "10.1.2.4"});
  DnsUtil dns;
  std::vector<std::string> ips;
  ASSERT_TRUE(dns.GetNewDNS().GetHostByName("im.example", ips, 2000));
  EXPECT_EQ(ips, (std::vector<std::string>{"10.1.2.3", "10.1.2.4"}));
}

// A resolver that stays in its lookup until released.
class StuckResolver {
 public:
  std::vector<std::string> Resolve(const std::string&) {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    // Both waits share one condition variable, so each wakes on either change and tells them apart
    // by its predicate.
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    return {"10.0.0.1"};
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

TEST(DnsUtilThreads, CancelEndsPendingLookupsOnBothResolvers) {
  for (bool on_host_resolver : {true, false}) {
    SCOPED_TRACE(on_host_resolver);
    // Shared with the resolve lambda, because a cancelled lookup can return while Resolve is still
    // blocked on this object.
    auto stuck = std::make_shared<StuckResolver>();
    auto resolve = [stuck](const std::string& host) { return stuck->Resolve(host); };
    auto nothing = [](const std::string&) { return std::vector<std::string>(); };
    DnsUtil dns(on_host_resolver ? DNS::ResolveFunction(resolve) : DNS::ResolveFunction(nothing),
                on_host_resolver ? DNS::ResolveFunction(nothing) : DNS::ResolveFunction(resolve));
    DNS& target = on_host_resolver ? dns.GetNewDNS() : dns.GetDNS();
    auto lookup = std::async(std::launch::async, [&] {
      std::vector<std::string> ips;
      // Ten minutes, far beyond the 60 s wait below, so a lookup that ends in time was ended by
      // Cancel and not by its own time-out.
      return target.GetHostByName("slow.example", ips, 600000);
    });
    stuck->WaitEntered();
    dns.Cancel("other.example");  // another host: still waiting
    EXPECT_EQ(lookup.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    dns.Cancel("slow.example");
    ASSERT_EQ(lookup.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(lookup.get());
    // Released only after the result is read, so the failed lookup cannot be the resolver's own
    // answer.
    stuck->Release();
  }
}

}  // namespace
}  // namespace core::stn
