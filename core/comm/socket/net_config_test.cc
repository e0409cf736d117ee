/*
 * Compares both log forms of NetConfig, character for character, with expected text. The snapshots
 * are built by hand, so the results do not depend on the machine's own network. FullConfig
 * supplies one with all parts present, and default-constructed snapshots cover the failure and
 * empty wording.
 */
#include "core/comm/socket/net_config.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include <cstring>

namespace {

InterfaceAddress Iface(int family, const char* name, const char* ip) {
  InterfaceAddress a;
  a.ifa_family = family;
  a.ifa_name = name;
  // The copy stops one byte short of the array, which keeps the last byte out of reach of a long
  // text; a shorter text is padded with zeros.
  strncpy(a.ip, ip, sizeof(a.ip) - 1);
  a.ifa_flags = IFF_UP | IFF_RUNNING;
  return a;
}

NetConfig FullConfig() {
  NetConfig config;
  config.has_gateway6 = true;
  inet_pton(AF_INET6, "fd00::1", &config.gateway6);
  config.has_gateway4 = true;
  inet_pton(AF_INET, "192.0.2.1", &config.gateway4);
  // Port 0 is enough because the server lines print the address without its port.
  config.dns_servers.emplace_back("192.0.2.53", 0);
  config.dns_servers.emplace_back("fd00::53", 0);
  config.ifaddrs_v4.push_back(Iface(AF_INET, "eth0", "192.0.2.2"));
  config.ifaddrs_v6.push_back(Iface(AF_INET6, "eth0", "fd00::2"));
  // An IPv4 entry is put into the IPv6 list on purpose, to reach the XX_INET label.
  config.ifaddrs_v6.push_back(Iface(AF_INET, "odd0", "1.1.1.1"));
  return config;
}

// Servers are numbered from 0 in list order, and the IPv4 interfaces come before the IPv6 ones.
TEST(NetConfig, GatewayTextForms) {
  std::string text;
  AppendDefaultGatewayText(FullConfig(), text);
  EXPECT_EQ(text,
            "defaultgateway6:fd00::1\n"
            "defaultgateway:192.0.2.1\n"
            "dns server0:AF_INET, 192.0.2.53\n"
            "dns server1:AF_INET6, fd00::53\n"
            "interface name:eth0, AF_INET, ip:192.0.2.2\n"
            "interface name:eth0, AF_INET6, ip:fd00::2\n"
            "interface name:odd0, XX_INET, ip:1.1.1.1\n");

  // A default NetConfig has both gateway flags false and all lists empty, so each section falls
  // back to its own wording. The space before the line break is part of the expected text.
  std::string empty;
  AppendDefaultGatewayText(NetConfig{}, empty);
  EXPECT_EQ(empty,
            "defaultgateway6:failed \n"
            "defaultgateway: failed \n"
            "dns server: empty \n"
            "getifaddrs_ipv4_filter:false \n"
            "getifaddrs_ipv6_filter:false \n");
}

// This form uses other gateway labels and adds a NIC heading, while the server and interface lines
// equal those of the gateway form.
TEST(NetConfig, DetailForms) {
  std::string text;
  AppendNetConfigDetail(FullConfig(), text);
  EXPECT_EQ(text,
            "--------NetConfig Info----------\n"
            "getdefaultgateway6:fd00::1\n"
            "getdefaultgateway:192.0.2.1\n"
            "dns server0:AF_INET, 192.0.2.53\n"
            "dns server1:AF_INET6, fd00::53\n"
            "----------NIC Info-----------\n"
            "interface name:eth0, AF_INET, ip:192.0.2.2\n"
            "interface name:eth0, AF_INET6, ip:fd00::2\n"
            "interface name:odd0, XX_INET, ip:1.1.1.1\n");

  // A failed IPv6 gateway read runs into the IPv4 one on the same line.
  NetConfig partial;
  // The IPv6 flag stays false, so one snapshot shows a failed and a successful gateway together
  // with empty lists.
  partial.has_gateway4 = true;
  inet_pton(AF_INET, "192.0.2.1", &partial.gateway4);
  std::string detail;
  AppendNetConfigDetail(partial, detail);
  EXPECT_EQ(detail,
            "--------NetConfig Info----------\n"
            "getdefaultgateway6:failed. getdefaultgateway:192.0.2.1\n"
            "dns server: empty.\n"
            "----------NIC Info-----------\n"
            "getifaddrs_ipv4_filter:false\n"
            "getifaddrs_ipv6_filter:false\n");
}

}  // namespace
