/*
 * Runs stack detection, gateway lookup and interface listing inside fresh network namespaces, so
 * the host's own network does not affect the results. Each such test builds the links it needs and
 * then compares what the functions report. Where a namespace cannot be created, the test is
 * skipped instead of failing. The name test needs no namespace.
 */
#include "core/comm/socket/local_ipstack.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include <string>
#include <vector>

#include "core/comm/socket/getgateway.h"
#include "core/comm/socket/getifaddrs.h"
#include "platform/network/testing/test_netns.h"

namespace {

using platform::network::testing::MakeLink;
using platform::network::testing::RunInNewNetns;

TEST(LocalIpStackThreads, DetectsStackFromRoutes) {
  struct Case {
    const char* name;
    bool v4;
    bool v6;
    ELocalIPStack want;
  } cases[] = {
      {"none", false, false, ELocalIPStack_None},
      {"v4", true, false, ELocalIPStack_IPv4},
      {"v6", false, true, ELocalIPStack_IPv6},
      {"dual", true, true, ELocalIPStack_Dual},
  };
  for (const Case& c : cases) {
    // Each case gets its own namespace, so routes from one case cannot leak into the next. A
    // failed ASSERT leaves only the lambda, not the test.
    bool ran = RunInNewNetns([&] {
      // Null address and gateway leave that family unconfigured, which is what makes its probe
      // fail.
      ASSERT_TRUE(MakeLink(c.v4 ? "10.9.0.2/24" : nullptr, c.v4 ? "10.9.0.1" : nullptr,
                           c.v6 ? "fd09::2/64" : nullptr, c.v6 ? "fd09::1" : nullptr));
      EXPECT_EQ(local_ipstack_detect(), c.want) << c.name;
    });
    if (!ran) GTEST_SKIP() << "network namespaces unavailable";
  }
}

TEST(LocalIpStackThreads, EmptyNamespaceHasNoStack) {
  // No link is made here, so neither family has a route to its probe address.
  bool ran = RunInNewNetns([] { EXPECT_EQ(local_ipstack_detect(), ELocalIPStack_None); });
  if (!ran) GTEST_SKIP() << "network namespaces unavailable";
}

TEST(LocalIpStackThreads, StackNames) {
  EXPECT_STREQ(LocalIPStackName(ELocalIPStack_None), "ELocalIPStack_None");
  EXPECT_STREQ(LocalIPStackName(ELocalIPStack_IPv4), "ELocalIPStack_IPv4");
  EXPECT_STREQ(LocalIPStackName(ELocalIPStack_IPv6), "ELocalIPStack_IPv6");
  EXPECT_STREQ(LocalIPStackName(ELocalIPStack_Dual), "ELocalIPStack_Dual");
}

TEST(LocalIpStackThreads, GatewaysAndInterfacesOfNamespace) {
  bool ran = RunInNewNetns([] {
    in_addr gw4{};
    in6_addr gw6{};
    std::vector<InterfaceAddress> addrs;
    // These checks must come before MakeLink: they show the failure results while the namespace
    // has no default route and no running interface.
    EXPECT_EQ(GetDefaultGateway(&gw4), -1);
    EXPECT_EQ(GetDefaultGatewayV6(&gw6), -1);
    EXPECT_FALSE(GetInterfaceAddressesV4(addrs));

    ASSERT_TRUE(MakeLink("10.9.0.2/24", "10.9.0.1", "fd09::2/64", "fd09::1"));
    ASSERT_EQ(GetDefaultGateway(&gw4), 0);
    char text[INET6_ADDRSTRLEN];
    EXPECT_STREQ(inet_ntop(AF_INET, &gw4, text, sizeof(text)), "10.9.0.1");
    ASSERT_EQ(GetDefaultGatewayV6(&gw6), 0);
    EXPECT_STREQ(inet_ntop(AF_INET6, &gw6, text, sizeof(text)), "fd09::1");

    ASSERT_TRUE(GetInterfaceAddressesV4(addrs));
    ASSERT_EQ(addrs.size(), 1u);  // loopback is left out
    EXPECT_EQ(addrs[0].ifa_name, "v0");
    EXPECT_STREQ(addrs[0].ip, "10.9.0.2");
    EXPECT_EQ(addrs[0].ifa_family, AF_INET);
    std::vector<InterfaceAddress> v6;
    // IPv6 interfaces usually carry a link-local address too, so the expected one is searched for
    // rather than taken by index.
    ASSERT_TRUE(GetInterfaceAddressesV6(v6));
    bool found = false;
    for (const auto& a : v6) found |= std::string(a.ip) == "fd09::2";
    EXPECT_TRUE(found);
    // An extra flag no entry carries empties the list.
    std::vector<InterfaceAddress> none;
    EXPECT_FALSE(GetInterfaceAddressesV4(none, IFF_POINTOPOINT));
  });
  if (!ran) GTEST_SKIP() << "network namespaces unavailable";
}

TEST(LocalIpStackThreads, GatewayTextEndsWithProbes) {
  bool ran = RunInNewNetns([] {
    ASSERT_TRUE(MakeLink("10.9.0.2/24", "10.9.0.1", nullptr, nullptr));
    std::string text = "head\n";
    // With an IPv4 link alone, detection yields 1 | 0, ELocalIPStack_IPv4.
    EXPECT_EQ(GetDefaultGatewayText(text), ELocalIPStack_IPv4);
    // Searching backwards from position 0 makes this a prefix test; "head\n" surviving at the
    // front shows that the text is appended.
    EXPECT_EQ(text.rfind("head\ndefaultgateway6:failed \ndefaultgateway:10.9.0.1\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("interface name:v0, AF_INET, ip:10.9.0.2\n"), std::string::npos) << text;
    // The probe flags close the text with no line break after them.
    EXPECT_TRUE(text.ends_with("have_ipv4:1 have_ipv6:0")) << text;
  });
  if (!ran) GTEST_SKIP() << "network namespaces unavailable";
}

}  // namespace
