// A snapshot of the network configuration written into the log on network
// changes: default gateways, DNS servers and interface addresses, with the
// two text forms the log uses.
#ifndef CORE_COMM_SOCKET_NET_CONFIG_H_
#define CORE_COMM_SOCKET_NET_CONFIG_H_

#include <netinet/in.h>

#include <string>
#include <vector>

#include "core/comm/socket/getifaddrs.h"
#include "core/comm/socket/socket_address.h"

struct NetConfig {
  bool has_gateway6 = false;
  in6_addr gateway6{};
  bool has_gateway4 = false;
  in_addr gateway4{};
  std::vector<socket_address> dns_servers;
  std::vector<InterfaceAddress> ifaddrs_v4;  // empty when they cannot be listed
  std::vector<InterfaceAddress> ifaddrs_v6;
};

NetConfig ReadNetConfig();

// "defaultgateway6:..." through the IPv6 interface lines (GetDefaultGatewayText form).
void AppendDefaultGatewayText(const NetConfig& config, std::string& text);

// "--------NetConfig Info----------" through the IPv6 interface lines
// (GetDetailNetInfo form).
void AppendNetConfigDetail(const NetConfig& config, std::string& text);

#endif  // CORE_COMM_SOCKET_NET_CONFIG_H_
