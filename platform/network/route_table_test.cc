/*
 * Checks the /proc/net parsers on fixed text and the lookups on tables built by hand, with no
 * network needed, then does one real read of the machine's routes. The parser tests pass their
 * result on to the default-route lookup, so they also cover the fields that lookup filters on.
 */
#include "platform/network/route_table.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

namespace platform::network {
namespace {

TEST(RouteTable, ParsesProcNetRoute) {
  const char* text =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
      "eth1\t0000000A\t00000000\t0000\t0\t0\t0\t000000FF\t0\t0\t0\n";  // not up
  auto routes = ParseProcNetRoute(text);
  // The third line has flags 0, so it lacks the up bit and is dropped.
  ASSERT_EQ(routes.size(), 2u);
  char gateway[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, routes[0].gateway, gateway, sizeof(gateway));
  // The expected text holds on a little-endian machine, where 010200C0 is stored as C0 00 02 01.
  EXPECT_STREQ(gateway, "192.0.2.1");
  EXPECT_TRUE(routes[0].has_gateway);
  EXPECT_EQ(routes[0].dst_len, 0);
  EXPECT_EQ(routes[0].priority, 100u);
  EXPECT_EQ(routes[0].ifname, "eth0");
  EXPECT_FALSE(routes[1].has_gateway);
  // The mask 00FFFFFF has 24 bits set.
  EXPECT_EQ(routes[1].dst_len, 24);
  ASSERT_NE(FindDefaultRoute(routes, AF_INET), nullptr);
  // The lookup returns a pointer into the vector, not a copy, so addresses can be compared.
  EXPECT_EQ(FindDefaultRoute(routes, AF_INET), &routes[0]);
}

TEST(RouteTable, ParsesProcNetIpv6Route) {
  const char* text =
      // default via fd00::1 dev eth0 metric 1024
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "fd000000000000000000000000000001 00000400 00000001 00000000 00000003     eth0\n"
      // the local table's ::1 entry must not count as a unicast route
      "00000000000000000000000000000001 80 00000000000000000000000000000000 00 "
      "00000000000000000000000000000000 00000000 00000002 00000000 80200001       lo\n"
      // the unreachable default on lo is not up
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
  auto routes = ParseProcNetIpv6Route(text);
  // Flags 00200200 lack the lowest bit, which means up, so the last line is dropped. Flags
  // 80200001 have it and the local bit too, so that entry stays but is not unicast.
  ASSERT_EQ(routes.size(), 2u);
  const RouteEntry* route = FindDefaultRoute(routes, AF_INET6);
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->ifname, "eth0");
  char gateway[INET6_ADDRSTRLEN];
  inet_ntop(AF_INET6, route->gateway, gateway, sizeof(gateway));
  EXPECT_STREQ(gateway, "fd00::1");
  EXPECT_EQ(route->priority, 0x400u);
  EXPECT_FALSE(routes[1].unicast);
}

// The default table, 254, is the main one the lookups search; the entry stays unicast and without
// a gateway.
RouteEntry V4Route(const char* dst, int len, uint32_t metric, uint32_t table = 254) {
  RouteEntry entry;
  entry.family = AF_INET;
  inet_pton(AF_INET, dst, entry.dst);
  entry.dst_len = len;
  entry.priority = metric;
  entry.table = table;
  return entry;
}

TEST(RouteTable, LookupPrefersLongestPrefixThenMetric) {
  std::vector<RouteEntry> routes = {V4Route("0.0.0.0", 0, 10), V4Route("10.0.0.0", 8, 5),
                                    V4Route("10.1.0.0", 16, 20), V4Route("10.1.0.0", 16, 3),
                                    V4Route("10.1.2.0", 24, 0, 255)};  // local table: ignored
  struct Case {
    const char* addr;
    int want_len;
    uint32_t want_metric;
  } cases[] = {{"10.1.2.3", 16, 3}, {"10.2.0.1", 8, 5}, {"192.0.2.9", 0, 10}};
  for (const Case& c : cases) {
    uint8_t addr[4];
    inet_pton(AF_INET, c.addr, addr);
    const RouteEntry* route = FindRouteFor(routes, AF_INET, addr);
    ASSERT_NE(route, nullptr) << c.addr;
    EXPECT_EQ(route->dst_len, c.want_len) << c.addr;
    EXPECT_EQ(route->priority, c.want_metric) << c.addr;
  }
  routes.erase(routes.begin());
  uint8_t outside[4];
  inet_pton(AF_INET, "192.0.2.9", outside);
  EXPECT_EQ(FindRouteFor(routes, AF_INET, outside), nullptr);
  EXPECT_EQ(FindDefaultRoute(routes, AF_INET), nullptr);
}

TEST(RouteTable, ReadsThisMachinesTable) {
  // Only reads; a machine may have no routes at all, but the read succeeds.
  std::vector<RouteEntry> routes;
  EXPECT_TRUE(ReadRouteTable(AF_INET, &routes));
  // A family other than the two IP ones is refused before anything is read.
  EXPECT_FALSE(ReadRouteTable(AF_UNIX, &routes));
}

}  // namespace
}  // namespace platform::network
