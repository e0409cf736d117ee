/*
 * Collects gateways, DNS servers and interface addresses into a NetConfig and turns such a
 * snapshot into log text. Reading and formatting are separate, so both text forms can be produced
 * from one snapshot without asking the system again. The two forms share the helpers for server
 * and interface lines but differ in labels, spaces and line breaks. The text is appended, so
 * whatever the caller's string already holds is kept.
 */
#include "core/comm/socket/net_config.h"

#include <sys/socket.h>

#include "core/comm/socket/getdnssvraddrs.h"
#include "core/comm/socket/getgateway.h"

namespace {

// IPv4 servers by their ip text, IPv6 ones by the raw text.
void AppendDnsServer(const socket_address& server, size_t index, std::string& text) {
  text += "dns server" + std::to_string(index);
  if (server.address().sa_family == AF_INET) {
    text += std::string(":AF_INET, ") + server.ip() + "\n";
  } else {
    text += std::string(":AF_INET6, ") + server.raw_ip() + "\n";
  }
}

void AppendInterfaces(const std::vector<InterfaceAddress>& addrs, int family,
                      const char* family_name, const char* empty_line, std::string& text) {
  if (addrs.empty()) {
    text += empty_line;
    return;
  }
  for (const InterfaceAddress& addr : addrs) {
    text += "interface name:" + addr.ifa_name + ", ";
    // An entry whose family is not that of its list is still printed, but marked XX_INET so that
    // the mismatch shows in the log.
    text += addr.ifa_family == family ? family_name : "XX_INET";
    text += std::string(", ip:") + addr.ip + "\n";
  }
}

}  // namespace

NetConfig ReadNetConfig() {
  NetConfig config;
  // Zero means success for both gateway calls. The flag must be tested before the address is used,
  // since an all-zero gateway alone does not tell a failed read.
  config.has_gateway6 = GetDefaultGatewayV6(&config.gateway6) == 0;
  config.has_gateway4 = GetDefaultGateway(&config.gateway4) == 0;
  GetDnsServerAddresses(config.dns_servers);
  GetInterfaceAddressesV4(config.ifaddrs_v4);
  GetInterfaceAddressesV6(config.ifaddrs_v6);
  return config;
}

void AppendDefaultGatewayText(const NetConfig& config, std::string& text) {
  if (config.has_gateway6) {
    // The temporary socket_address owns the text that raw_ip points to; it lives until the end of
    // the statement, by when the string has copied it.
    text += std::string("defaultgateway6:") + socket_address(config.gateway6).raw_ip() + "\n";
  } else {
    text += "defaultgateway6:failed \n";
  }
  if (config.has_gateway4) {
    text += std::string("defaultgateway:") + socket_address(config.gateway4).ip() + "\n";
  } else {
    text += "defaultgateway: failed \n";
  }
  if (config.dns_servers.empty()) text += "dns server: empty \n";
  for (size_t i = 0; i < config.dns_servers.size(); ++i) {
    AppendDnsServer(config.dns_servers[i], i, text);
  }
  AppendInterfaces(config.ifaddrs_v4, AF_INET, "AF_INET", "getifaddrs_ipv4_filter:false \n", text);
  AppendInterfaces(config.ifaddrs_v6, AF_INET6, "AF_INET6", "getifaddrs_ipv6_filter:false \n",
                   text);
}

void AppendNetConfigDetail(const NetConfig& config, std::string& text) {
  text += "--------NetConfig Info----------\n";
  text += "getdefaultgateway6:";
  if (config.has_gateway6) {
    text += std::string(socket_address(config.gateway6).raw_ip()) + "\n";
  } else {
    // No line break follows, so the next label continues the line. With no gateway and no server
    // the log reads "getdefaultgateway6:failed. getdefaultgateway:failed. dns server: empty."
    text += "failed. ";
  }
  text += "getdefaultgateway:";
  if (config.has_gateway4) {
    text += std::string(socket_address(config.gateway4).ip()) + "\n";
  } else {
    text += "failed. ";
  }
  if (config.dns_servers.empty()) text += "dns server: empty.\n";
  for (size_t i = 0; i < config.dns_servers.size(); ++i) {
    AppendDnsServer(config.dns_servers[i], i, text);
  }
  text += "----------NIC Info-----------\n";
  // The empty-list text has no space before the line break here, unlike in the gateway form, which
  // is why the caller passes it in.
  AppendInterfaces(config.ifaddrs_v4, AF_INET, "AF_INET", "getifaddrs_ipv4_filter:false\n", text);
  AppendInterfaces(config.ifaddrs_v6, AF_INET6, "AF_INET6", "getifaddrs_ipv6_filter:false\n", text);
}
