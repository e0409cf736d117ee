/*
 * Checks the parser on literal text and the reader on a path that cannot be opened.
 */
#include "core/comm/socket/getdnssvraddrs.h"

#include <gtest/gtest.h>

namespace {

TEST(DnsServers, ParsesAtMostThreeNameservers) {
  auto servers = ParseResolvConfServers(
      "# comment\n"
      "search example.test\n"
      "nameserver 192.0.2.53\n"
      "nameserver   not-an-ip\n"
      "nameserver fe80::1%lo\n"
      "nameserver 2001:db8::53\n"
      "nameserver 192.0.2.54\n");
  // "not-an-ip" takes no slot, so 2001:db8::53 becomes the third server and the loop stops before
  // 192.0.2.54.
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_STREQ(servers[0].url(), "192.0.2.53:0");
  EXPECT_STREQ(servers[1].raw_ip(), "fe80::1");
  EXPECT_STREQ(servers[2].raw_ip(), "2001:db8::53");
  EXPECT_TRUE(ParseResolvConfServers("").empty());
}

TEST(DnsServers, MissingFileGivesNone) {
  std::vector<socket_address> servers;
  GetDnsServerAddresses(servers, "/nonexistent/resolv.conf");
  EXPECT_TRUE(servers.empty());
}

}  // namespace
