/*
 * Checks parsing, rendering, conversion and classification of socket_address through its public
 * methods. The tables give the expected text beside each input, including invalid text, which must
 * yield empty strings and zero lengths. The NAT64 conversions run in new network namespaces, so
 * the host's network does not affect them.
 */
#include "core/comm/socket/socket_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/network/testing/test_netns.h"

namespace {

TEST(SocketAddress, RendersFormsFromText) {
  struct Case {
    const char* text;
    uint16_t port;
    bool valid;
    const char* raw_ip;
    const char* ip;
    const char* url;
    socklen_t length;
  } cases[] = {
      {"1.2.3.4", 443, true, "1.2.3.4", "1.2.3.4", "1.2.3.4:443", 16},
      {"::1", 80, true, "::1", "::1", "[::1]:80", 28},
      {"2001:db8::1", 8080, true, "2001:db8::1", "2001:db8::1", "[2001:db8::1]:8080", 28},
      {"::ffff:1.2.3.4", 443, true, "::ffff:1.2.3.4", "1.2.3.4", "[::ffff:1.2.3.4]:443", 28},
      {"::FFFF:5.6.7.8", 1, true, "::ffff:5.6.7.8", "5.6.7.8", "[::ffff:5.6.7.8]:1", 28},
      {"64:ff9b::102:304", 443, true, "64:ff9b::1.2.3.4", "1.2.3.4", "[64:ff9b::1.2.3.4]:443", 28},
      // Only the first 32 bits decide the NAT64 form.
      {"64:ff9b:1::1:2:3:4", 5, true, "64:ff9b::0.3.0.4", "0.3.0.4", "[64:ff9b::0.3.0.4]:5", 28},
      {"abc", 80, false, "", "", "", 0},
      {"", 80, false, "", "", "", 0},
      {"1.2.3.4.5", 80, false, "", "", "", 0},
  };
  for (const Case& c : cases) {
    socket_address addr(c.text, c.port);
    EXPECT_EQ(addr.valid(), c.valid) << c.text;
    EXPECT_STREQ(addr.raw_ip(), c.raw_ip) << c.text;
    EXPECT_STREQ(addr.ip(), c.ip) << c.text;
    EXPECT_STREQ(addr.url(), c.url) << c.text;
    // An invalid address reports port 0 even though 80 was passed in, because the port is stored
    // only after the text has parsed.
    EXPECT_EQ(addr.port(), c.valid ? c.port : 0) << c.text;
    EXPECT_EQ(addr.address_length(), c.length) << c.text;
  }
}

// The same endpoint goes in through the typed, the generic and the bare-address constructor. The
// bare one has no port to take over, so its url ends in ":0".
TEST(SocketAddress, BuildsFromPlatformTypes) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_port = htons(8000);
  inet_pton(AF_INET, "10.0.0.1", &v4.sin_addr);
  EXPECT_STREQ(socket_address(v4).url(), "10.0.0.1:8000");
  EXPECT_STREQ(socket_address(reinterpret_cast<const sockaddr*>(&v4)).url(), "10.0.0.1:8000");
  EXPECT_STREQ(socket_address(v4.sin_addr).url(), "10.0.0.1:0");

  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(9);
  inet_pton(AF_INET6, "fe80::1", &v6.sin6_addr);
  EXPECT_STREQ(socket_address(v6).url(), "[fe80::1]:9");
  EXPECT_STREQ(socket_address(v6.sin6_addr).url(), "[fe80::1]:0");

  sockaddr other{};
  // AF_UNIX is a real family but not one that init copies, so the object must come out empty and
  // not half filled.
  other.sa_family = AF_UNIX;
  socket_address empty(&other);
  EXPECT_FALSE(empty.valid());
  EXPECT_STREQ(empty.url(), "");
  EXPECT_FALSE(socket_address(static_cast<const sockaddr*>(nullptr)).valid());
}

TEST(SocketAddress, V4MappedKeepsPortAndLeavesIpv6Alone) {
  socket_address addr("1.2.3.4", 443);
  addr.v4_mapped();
  EXPECT_STREQ(addr.raw_ip(), "::ffff:1.2.3.4");
  EXPECT_STREQ(addr.ip(), "1.2.3.4");
  EXPECT_STREQ(addr.url(), "[::ffff:1.2.3.4]:443");
  EXPECT_EQ(addr.address().sa_family, AF_INET6);

  socket_address v6("2001:db8::1", 80);
  v6.v4_mapped();
  EXPECT_STREQ(v6.url(), "[2001:db8::1]:80");
  socket_address bad("abc", 80);
  // With false the call goes to v4_mapped, which leaves an address without a family untouched.
  bad.v4_to_v6(false);
  EXPECT_FALSE(bad.valid());
}

TEST(SocketAddress, ServerAddressRules) {
  struct Case {
    const char* text;
    uint16_t port;
    bool allow_loopback;
    bool ignore_port;
    bool want;
  } cases[] = {
      {"1.2.3.4", 80, false, false, true},
      {"127.0.0.1", 80, false, false, false},
      {"127.0.0.1", 80, true, false, true},
      {"127.0.0.2", 80, false, false, true},  // only 127.0.0.1 is refused
      {"1.2.3.4", 0, false, false, false},
      {"1.2.3.4", 0, false, true, true},
      {"0.0.0.0", 80, true, true, false},
      {"255.255.255.255", 80, true, true, false},
      {"::ffff:127.0.0.1", 80, false, false, false},
      {"::ffff:0.0.0.0", 80, true, true, false},
      {"::ffff:1.2.3.4", 0, false, false, false},
      {"::1", 0, false, false, true},  // any other IPv6 address
      {"2001:db8::1", 0, false, false, true},
      {"abc", 80, true, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(socket_address(c.text, c.port).is_server_address(c.allow_loopback, c.ignore_port),
              c.want)
        << c.text << " port " << c.port;
  }
}

// Binding with port 0 lets the kernel choose a free port, so the test can only require that the
// reported port is not 0.
TEST(SocketAddress, LocalAddressOfSocket) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in bind_addr{};
  bind_addr.sin_family = AF_INET;
  bind_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&bind_addr), sizeof(bind_addr)), 0);
  socket_address local = GetLocalSocketAddress(s);
  EXPECT_STREQ(local.ip(), "127.0.0.1");
  EXPECT_NE(local.port(), 0);
  close(s);
  EXPECT_STREQ(GetLocalSocketAddress(-1).url(), "0.0.0.0:0");
}

TEST(SocketAddressThreads, Nat64FormStaysWhenNetworkIsNotIpv6Only) {
  // An empty namespace has no stack at all, so no name lookup is made.
  bool ran = platform::network::testing::RunInNewNetns([] {
    socket_address addr("1.2.3.4", 443);
    // The well-known prefix is written before the fix is tried, so a failed lookup still leaves an
    // IPv6 address with the port kept.
    addr.v4_to_v6(true);
    EXPECT_STREQ(addr.raw_ip(), "64:ff9b::1.2.3.4");
    EXPECT_STREQ(addr.ip(), "1.2.3.4");
    EXPECT_STREQ(addr.url(), "[64:ff9b::1.2.3.4]:443");
  });
  if (!ran) GTEST_SKIP() << "network namespaces unavailable";
}

TEST(SocketAddressThreads, Nat64FixLeavesNativeIpv6Alone) {
  using platform::network::testing::MakeLink;
  bool ran = platform::network::testing::RunInNewNetns([] {
    // A failed assertion here leaves the lambda only; RunInNewNetns still returns to the test.
    ASSERT_TRUE(MakeLink(nullptr, nullptr, "fd09::2/64", "fd09::1"));
    // The last four bytes, 00 03 00 04, would read as 0.3.0.4. Without the prefix check the fix
    // could take them for an embedded IPv4 address and replace a real server address.
    socket_address native("2001:db8::1:2:3:4", 443);
    EXPECT_FALSE(native.fix_current_nat64_addr());
    // For an IPv6 address v4_to_nat64 skips the rewrite but still runs address_fix, so this covers
    // the second way into the same check.
    native.v4_to_nat64();
    EXPECT_STREQ(native.url(), "[2001:db8::1:2:3:4]:443");
  });
  if (!ran) GTEST_SKIP() << "network namespaces unavailable";
}

}  // namespace
