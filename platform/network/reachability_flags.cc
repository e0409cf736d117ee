/*
 * Derives reachability flags for an address from the route table and the state of the route's
 * interface. GetReachabilityFlags() is the entry point and prefers an installed source over the
 * Linux one.
 */
#include "platform/network/reachability_flags.h"

#include <netinet/in.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/network/interface_kind.h"
#include "platform/network/route_table.h"

namespace platform::network {
namespace {

std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}

// Built on first use, as flags are already read during static initialization. Access it only with
// SourceMutex() held.
ReachabilityFlagsSource& Source() {
  static ReachabilityFlagsSource source;
  return source;
}

}  // namespace

bool LinuxReachabilityFlags(const sockaddr_storage& target, uint32_t* flags) {
  uint8_t addr[16] = {0};
  const int family = target.ss_family;
  if (family == AF_INET) {
    memcpy(addr, &reinterpret_cast<const sockaddr_in&>(target).sin_addr, 4);
  } else if (family == AF_INET6) {
    memcpy(addr, &reinterpret_cast<const sockaddr_in6&>(target).sin6_addr, 16);
  } else {
    return false;
  }
  std::vector<RouteEntry> routes;
  if (!ReadRouteTable(family, &routes)) return false;
  static const uint8_t kZero[16] = {0};
  // Only the 4 or 16 bytes of the family are compared; an all-zero address stands for the default
  // route.
  const bool zero = memcmp(addr, kZero, family == AF_INET ? 4 : 16) == 0;
  const RouteEntry* route =
      zero ? FindDefaultRoute(routes, family) : FindRouteFor(routes, family, addr);
  *flags = 0;
  // No usable route is a valid answer, so this returns true with flags 0; false means the flags
  // could not be determined.
  if (route == nullptr || !InterfaceIsUsable(route->ifname)) return true;
  *flags = kReachabilityFlagReachable;
  if (!route->has_gateway) *flags |= kReachabilityFlagIsDirect;
  if (ClassifyInterface(route->ifname) == InterfaceKind::kMobile) *flags |= kReachabilityFlagIsWWAN;
  return true;
}

bool GetReachabilityFlags(const sockaddr_storage& target, uint32_t* flags) {
  ReachabilityFlagsSource source;
  {
    std::lock_guard<std::mutex> lock(SourceMutex());
    // The copy lets the source run without the lock, so it may itself replace the source.
    source = Source();
  }
  if (source) return source(target, flags);
  return LinuxReachabilityFlags(target, flags);
}

// Returns the previous source so that a caller can restore it; an empty one brings back the Linux
// rule.
ReachabilityFlagsSource SetReachabilityFlagsSource(ReachabilityFlagsSource source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  ReachabilityFlagsSource old = std::move(Source());
  Source() = std::move(source);
  return old;
}

}  // namespace platform::network
