/*
 * Copies the system's interface list into the caller's vector, one entry per address, for a single
 * family. Both public functions share the same filter and differ only in the family.
 */
#include "core/comm/socket/getifaddrs.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>

namespace {

bool Collect(int family, std::vector<InterfaceAddress>& addrs, unsigned int flags) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool kept = false;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr, so that test must precede the family
    // check.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != family) continue;
    const unsigned int entry_flags = entry->ifa_flags;
    if (!(entry_flags & IFF_RUNNING) || (entry_flags & IFF_LOOPBACK)) continue;
    // All requested bits must be set, and 0 lets every entry through.
    if ((entry_flags & flags) != flags) continue;
    InterfaceAddress item;
    item.ifa_family = family;
    item.ifa_name = entry->ifa_name != nullptr ? entry->ifa_name : "";
    item.ifa_flags = entry_flags;
    if (family == AF_INET) {
      item.ifa_ip.v4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
      inet_ntop(AF_INET, &item.ifa_ip.v4, item.ip, sizeof(item.ip));
    } else {
      item.ifa_ip.v6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
      inet_ntop(AF_INET6, &item.ifa_ip.v6, item.ip, sizeof(item.ip));
    }
    // Appends a copy that owns its name, so it outlives freeifaddrs. The result tells whether this
    // call added something, not whether the vector is non-empty.
    addrs.push_back(item);
    kept = true;
  }
  freeifaddrs(list);
  return kept;
}

}  // namespace

bool GetInterfaceAddressesV4(std::vector<InterfaceAddress>& addrs, unsigned int flags) {
  return Collect(AF_INET, addrs, flags);
}

bool GetInterfaceAddressesV6(std::vector<InterfaceAddress>& addrs, unsigned int flags) {
  return Collect(AF_INET6, addrs, flags);
}
