/*
 * Checks the status rules, the choice of target and the cache against scripted flags, so the
 * expected values do not depend on the machine's routes. FakeFlags replaces the process-wide flags
 * source for as long as it lives, and its destructor puts back both the source and a matching
 * cache. Tests therefore confine each fake to a block or a loop pass.
 */
#include "platform/network/core_reachability.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <vector>

#include "platform/network/reachability_flags.h"

namespace platform::network {
namespace {

// Answers fixed flags per family and records every target asked about.
class FakeFlags {
 public:
  // The installed lambda captures this, so the object must stay where it is until the destructor
  // removes the lambda. The previous source is kept for that moment.
  FakeFlags(uint32_t v4, uint32_t v6) : v4_(v4), v6_(v6) {
    old_ = SetReachabilityFlagsSource([this](const sockaddr_storage& target, uint32_t* flags) {
      asked_.push_back(target);
      *flags = target.ss_family == AF_INET ? v4_ : v6_;
      return true;
    });
  }
  // The source is restored before the refresh; the other way round, the refresh would store the
  // fake status in the shared cache again.
  ~FakeFlags() {
    SetReachabilityFlagsSource(old_);
    CoreReachability::getCacheReachabilityStatus(true);
  }
  const std::vector<sockaddr_storage>& asked() const { return asked_; }

 private:
  uint32_t v4_, v6_;
  std::vector<sockaddr_storage> asked_;
  ReachabilityFlagsSource old_;
};

// Expected values are the enum's numbers: 0 not reachable, 1 Wi-Fi, 2 WWAN. The rows change one
// condition at a time, so each early return in StatusForFlags() is reached, and the local Wi-Fi
// column is 1 only where Reachable and IsDirect meet.
TEST(CoreReachability, StatusFromFlags) {
  const uint32_t R = kReachabilityFlagReachable;
  struct Case {
    uint32_t flags;
    int internet;
    int local_wifi;
  } cases[] = {
      {0, 0, 0},
      {kReachabilityFlagIsWWAN, 0, 0},  // WWAN without reachable
      {R, 1, 0},
      {R | kReachabilityFlagIsDirect, 1, 1},
      {R | kReachabilityFlagIsWWAN, 2, 0},
      {R | kReachabilityFlagIsWWAN | kReachabilityFlagConnectionRequired, 2, 0},
      {R | kReachabilityFlagConnectionRequired, 0, 0},
      {R | kReachabilityFlagConnectionRequired | kReachabilityFlagConnectionOnDemand, 1, 0},
      {R | kReachabilityFlagConnectionRequired | kReachabilityFlagConnectionOnTraffic, 1, 0},
      {R | kReachabilityFlagConnectionRequired | kReachabilityFlagConnectionOnTraffic |
           kReachabilityFlagInterventionRequired,
       0, 0},
      {kReachabilityFlagIsDirect, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CoreReachability::StatusForFlags(c.flags), c.internet) << std::hex << c.flags;
    EXPECT_EQ(CoreReachability::LocalWiFiStatusForFlags(c.flags), c.local_wifi)
        << std::hex << c.flags;
  }
}

// With IPv4 flags 0 the first probe gives NotReachable and the object moves to the IPv6 address.
// In the second block IPv4 is reachable, so IPv6, which would answer 0, is not chosen.
TEST(CoreReachability, InternetObjectFallsBackToIpv6ZeroAddress) {
  {
    FakeFlags fake(0, kReachabilityFlagReachable);
    auto object = CoreReachability::reachabilityForInternetConnection();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->target().ss_family, AF_INET6);
    EXPECT_EQ(object->currentReachabilityStatus(), CoreReachability::ReachableViaWiFi);
  }
  {
    FakeFlags fake(kReachabilityFlagReachable | kReachabilityFlagIsWWAN, 0);
    auto object = CoreReachability::reachabilityForInternetConnection();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->target().ss_family, AF_INET);
    EXPECT_EQ(object->currentReachabilityStatus(), CoreReachability::ReachableViaWWAN);
  }
}

TEST(CoreReachability, RefreshStoresStatusInCache) {
  for (int want : {2, 1, 0}) {
    uint32_t flags = want == 0   ? 0
                     : want == 1 ? kReachabilityFlagReachable
                                 : kReachabilityFlagReachable | kReachabilityFlagIsWWAN;
    // Both families get the same flags; for 0 the IPv6 fallback must fail too, or the status would
    // not be 0.
    FakeFlags fake(flags, flags);
    EXPECT_EQ(CoreReachability::getCacheReachabilityStatus(true), want);
    EXPECT_EQ(CoreReachability::getCacheReachabilityStatus(false), want);
  }
}

// A source that returns false does not stop the object from being made, since creation depends
// only on the address family.
TEST(CoreReachability, UnreadableFlagsMeanNotReachable) {
  auto old = SetReachabilityFlagsSource([](const sockaddr_storage&, uint32_t*) { return false; });
  auto object = CoreReachability::reachabilityForInternetConnection();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->currentReachabilityStatus(), CoreReachability::NotReachable);
  EXPECT_FALSE(object->connectionRequired());
  SetReachabilityFlagsSource(old);
}

TEST(CoreReachability, ObjectsWatchTheirTargets) {
  auto wifi = CoreReachability::reachabilityForLocalWiFi();
  ASSERT_NE(wifi, nullptr);
  EXPECT_TRUE(wifi->localWiFiRef());
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(wifi->target());
  EXPECT_EQ(ntohl(v4.sin_addr.s_addr), 0xA9FE0000u);

  EXPECT_EQ(CoreReachability::reachabilityWithHostName(""), nullptr);
  auto literal = CoreReachability::reachabilityWithHostName("::1");
  ASSERT_NE(literal, nullptr);
  EXPECT_EQ(literal->target().ss_family, AF_INET6);
  EXPECT_FALSE(literal->localWiFiRef());

  sockaddr other{};
  // The unsupported family is refused before anything is copied, so a plain sockaddr is large
  // enough here.
  other.sa_family = AF_UNIX;
  EXPECT_EQ(CoreReachability::reachabilityWithAddress(&other), nullptr);
  EXPECT_EQ(CoreReachability::reachabilityWithAddress(nullptr), nullptr);
}

}  // namespace
}  // namespace platform::network
