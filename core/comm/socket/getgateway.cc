/*
 * Finds the default gateway of one address family by reading the route table afresh on each call.
 * The public functions differ only in the family and the address size they pass.
 */
#include "core/comm/socket/getgateway.h"

#include <sys/socket.h>

#include <cstring>
#include <vector>

#include "platform/network/route_table.h"

namespace {

int DefaultGateway(int family, void* out, size_t size) {
  std::vector<platform::network::RouteEntry> routes;
  if (out == nullptr || !platform::network::ReadRouteTable(family, &routes)) return -1;
  // The best default route that names a gateway (point-to-point links have none).
  const platform::network::RouteEntry* best = nullptr;
  for (const auto& route : routes) {
    // A destination length of 0 matches every address, which makes the route a default one.
    if (route.family != family || route.dst_len != 0 || !route.has_gateway || !route.unicast ||
        route.table != 254) {
      continue;
    }
    // The lowest priority value wins, and a tie keeps the earlier route.
    if (best == nullptr || route.priority < best->priority) best = &route;
  }
  if (best == nullptr) return -1;
  memcpy(out, best->gateway, size);
  return 0;
}

}  // namespace

int GetDefaultGateway(in_addr* addr) { return DefaultGateway(AF_INET, addr, sizeof(in_addr)); }

int GetDefaultGatewayV6(in6_addr* addr) { return DefaultGateway(AF_INET6, addr, sizeof(in6_addr)); }
