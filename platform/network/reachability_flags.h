// Reachability flags of a network target, in the values the reachability
// status rules use, and where they come from: the Linux routing table by
// default, or a source a test installs.
#ifndef PLATFORM_NETWORK_REACHABILITY_FLAGS_H_
#define PLATFORM_NETWORK_REACHABILITY_FLAGS_H_

#include <sys/socket.h>

#include <cstdint>
#include <functional>

namespace platform::network {

enum ReachabilityFlag : uint32_t {
  kReachabilityFlagTransientConnection = 0x1,
  kReachabilityFlagReachable = 0x2,
  kReachabilityFlagConnectionRequired = 0x4,
  kReachabilityFlagConnectionOnTraffic = 0x8,
  kReachabilityFlagInterventionRequired = 0x10,
  kReachabilityFlagConnectionOnDemand = 0x20,
  kReachabilityFlagIsLocalAddress = 0x10000,
  kReachabilityFlagIsDirect = 0x20000,
  kReachabilityFlagIsWWAN = 0x40000,
};

// Answers the flags of |target|; false when they cannot be read.
using ReachabilityFlagsSource =
    std::function<bool(const sockaddr_storage& target, uint32_t* flags)>;

// The Linux answer: the zero address asks for the default route of its
// family, any other address for the route that covers it. A usable route
// gives Reachable, plus IsDirect without a gateway and IsWWAN over a modem.
bool LinuxReachabilityFlags(const sockaddr_storage& target, uint32_t* flags);

// Reads the flags through the installed source.
bool GetReachabilityFlags(const sockaddr_storage& target, uint32_t* flags);

// Installs |source| (an empty one restores the Linux answer); returns the old one.
ReachabilityFlagsSource SetReachabilityFlagsSource(ReachabilityFlagsSource source);

}  // namespace platform::network

#endif  // PLATFORM_NETWORK_REACHABILITY_FLAGS_H_
