// The system's DNS servers, as the resolver configuration lists them.
#ifndef CORE_COMM_SOCKET_GETDNSSVRADDRS_H_
#define CORE_COMM_SOCKET_GETDNSSVRADDRS_H_

#include <string_view>
#include <vector>

#include "core/comm/socket/socket_address.h"

inline constexpr char kResolvConfPath[] = "/etc/resolv.conf";
inline constexpr size_t kMaxDnsServers = 3;

// Appends at most 3 servers (IPv4 or IPv6; port 0).
void GetDnsServerAddresses(std::vector<socket_address>& dns_servers,
                           const char* resolv_conf = kResolvConfPath);

// The "nameserver" lines of resolver configuration text, at most 3, in order.
std::vector<socket_address> ParseResolvConfServers(std::string_view text);

#endif  // CORE_COMM_SOCKET_GETDNSSVRADDRS_H_
