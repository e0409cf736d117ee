// The kernel's routing table, read from rtnetlink (or /proc/net when netlink is
// unavailable), and the lookups the network facts need: the default route of a
// family and the route that would carry one destination.
#ifndef PLATFORM_NETWORK_ROUTE_TABLE_H_
#define PLATFORM_NETWORK_ROUTE_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::network {

struct RouteEntry {
  int family = 0;         // AF_INET or AF_INET6
  uint8_t dst[16] = {0};  // 4 bytes used for AF_INET
  int dst_len = 0;        // prefix length; 0 for a default route
  bool has_gateway = false;
  uint8_t gateway[16] = {0};
  int oif = 0;            // output interface index, 0 when unknown
  std::string ifname;     // output interface name, empty when unknown
  uint32_t table = 0;     // RT_TABLE_*; the main table is 254
  uint32_t priority = 0;  // metric; lower wins
  bool unicast = true;    // false for unreachable, blackhole, local and the like
};

// Every route of |family| (AF_INET or AF_INET6); false when neither rtnetlink
// nor /proc/net could be read.
bool ReadRouteTable(int family, std::vector<RouteEntry>* routes);

// Parsers of /proc/net/route and /proc/net/ipv6_route text (pure).
std::vector<RouteEntry> ParseProcNetRoute(std::string_view text);
std::vector<RouteEntry> ParseProcNetIpv6Route(std::string_view text);

// The main table's unicast default route of |family| with the lowest metric,
// or nullptr.
const RouteEntry* FindDefaultRoute(const std::vector<RouteEntry>& routes, int family);

// The main table's unicast route with the longest prefix covering |addr|
// (4 or 16 bytes by |family|), lowest metric among equals; or nullptr.
const RouteEntry* FindRouteFor(const std::vector<RouteEntry>& routes, int family,
                               const uint8_t* addr);

}  // namespace platform::network

#endif  // PLATFORM_NETWORK_ROUTE_TABLE_H_
