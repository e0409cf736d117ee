/*
 * Checks reachability flags and statuses against the real kernel. A test body runs on a thread of
 * its own in a fresh network namespace, builds links there with the ip tool and reads the result
 * back on that same thread, because a namespace belongs to the thread that entered it. Where no
 * namespace can be made, the test skips.
 */
#include "platform/network/reachability_flags.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <condition_variable>
#include <mutex>

#include "platform/network/core_reachability.h"
#include "platform/network/testing/test_netns.h"

namespace platform::network {
namespace {

using testing::MakeLink;
using testing::RunInNewNetns;
using testing::RunIp;

sockaddr_storage Target(const char* text) {
  sockaddr_storage target{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(target);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(target);
  if (inet_pton(AF_INET, text, &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
  } else {
    inet_pton(AF_INET6, text, &v6.sin6_addr);
    v6.sin6_family = AF_INET6;
  }
  return target;
}

uint32_t FlagsOf(const char* text) {
  // A nonzero start value makes a call that succeeds without writing the flags fail the
  // comparison.
  uint32_t flags = 0xdead;
  EXPECT_TRUE(LinuxReachabilityFlags(Target(text), &flags)) << text;
  return flags;
}

TEST(LinuxReachabilityThreads, FlagsFollowRoutesOfNamespace) {
  bool ran = RunInNewNetns([] {
    // Only a loopback: nothing is reachable.
    EXPECT_EQ(FlagsOf("0.0.0.0"), 0u);
    EXPECT_EQ(FlagsOf("::"), 0u);

    ASSERT_TRUE(MakeLink("10.9.0.2/24", "10.9.0.1", nullptr, nullptr));
    EXPECT_EQ(FlagsOf("0.0.0.0"), kReachabilityFlagReachable);  // via a gateway
    EXPECT_EQ(FlagsOf("10.9.0.7"), kReachabilityFlagReachable | kReachabilityFlagIsDirect);
    EXPECT_EQ(FlagsOf("::"), 0u);
    EXPECT_EQ(CoreReachability::getCacheReachabilityStatus(true),
              CoreReachability::ReachableViaWiFi);  // a wired link counts as Wi-Fi

    // Taking the link down makes the kernel drop its IPv4 routes, the default one included.
    ASSERT_TRUE(RunIp("link set v0 down"));
    EXPECT_EQ(FlagsOf("0.0.0.0"), 0u);
    EXPECT_EQ(CoreReachability::getCacheReachabilityStatus(true), CoreReachability::NotReachable);
  });
  if (!ran) GTEST_SKIP() << "network namespaces unavailable";
  CoreReachability::getCacheReachabilityStatus(true);
}

TEST(LinuxReachabilityThreads, InternetObjectUsesIpv6WhenOnlyIpv6IsRouted) {
  bool ran = RunInNewNetns([] {
    ASSERT_TRUE(MakeLink(nullptr, nullptr, "fd09::2/64", "fd09::1"));
    auto object = CoreReachability::reachabilityForInternetConnection();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->target().ss_family, AF_INET6);
    EXPECT_EQ(object->currentReachabilityStatus(), CoreReachability::ReachableViaWiFi);
  });
  if (!ran) GTEST_SKIP() << "network namespaces unavailable";
}

TEST(ReachabilityNotifierThreads, LinkChangeCallsObservers) {
  bool ran = RunInNewNetns([] {
    auto object = CoreReachability::reachabilityForInternetConnection();
    ASSERT_NE(object, nullptr);
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    const int id =
        CoreReachability::AddChangeObserver([&](const char* name, CoreReachability& source) {
          if (&source != object.get()) return;
          EXPECT_STREQ(name, kNetworkReachabilityChangedNotification);
          std::lock_guard<std::mutex> lock(mutex);
          ++calls;
          changed.notify_all();
        });
    // The notifier starts before the link is made, so that the change falls while it listens.
    ASSERT_TRUE(object->CorestartNotifier());
    ASSERT_TRUE(MakeLink("10.9.0.2/24", "10.9.0.1", nullptr, nullptr));
    {
      std::unique_lock<std::mutex> lock(mutex);
      // The predicate covers a call that came before the wait began.
      EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return calls > 0; }));
    }
    // The observer refers to locals of this body, so it is taken out before they go.
    object->CorestopNotifier();
    CoreReachability::RemoveChangeObserver(id);
  });
  if (!ran) GTEST_SKIP() << "network namespaces unavailable";
  CoreReachability::getCacheReachabilityStatus(true);
}

}  // namespace
}  // namespace platform::network
