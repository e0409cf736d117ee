// The addresses of the running, non-loopback interfaces.
#ifndef CORE_COMM_SOCKET_GETIFADDRS_H_
#define CORE_COMM_SOCKET_GETIFADDRS_H_

#include <netinet/in.h>

#include <string>
#include <vector>

struct InterfaceAddress {
  int ifa_family = 0;  // AF_INET or AF_INET6
  std::string ifa_name;
  union {
    in_addr v4;
    in6_addr v6;
  } ifa_ip{};
  char ip[64] = {0};
  unsigned int ifa_flags = 0;
};

// Entries of the family whose flags have IFF_RUNNING, lack IFF_LOOPBACK and
// carry every bit of |flags|; true when at least one was kept.
bool GetInterfaceAddressesV4(std::vector<InterfaceAddress>& addrs, unsigned int flags = 0);
bool GetInterfaceAddressesV6(std::vector<InterfaceAddress>& addrs, unsigned int flags = 0);

#endif  // CORE_COMM_SOCKET_GETIFADDRS_H_
