// Which IP stacks the current network offers, learnt by asking the kernel for
// a route to a public IPv4 and a public IPv6 address (nothing is sent).
#ifndef CORE_COMM_SOCKET_LOCAL_IPSTACK_H_
#define CORE_COMM_SOCKET_LOCAL_IPSTACK_H_

#include <sys/socket.h>

#include <string>

enum ELocalIPStack {
  ELocalIPStack_None = 0,
  ELocalIPStack_IPv4 = 1,
  ELocalIPStack_IPv6 = 2,
  ELocalIPStack_Dual = 3,
};

// "ELocalIPStack_None" ... "ELocalIPStack_Dual".
const char* LocalIPStackName(ELocalIPStack stack);

// Probes again on every call.
ELocalIPStack local_ipstack_detect();

// Appends the gateways, DNS servers, interfaces and a fresh pair of probes
// to |text|; returns a further detection.
ELocalIPStack GetDefaultGatewayText(std::string& text);

namespace local_ipstack_internal {
// A UDP connect on a fresh socket of |pf|: true when the kernel has a route.
bool _test_connect(int pf, const sockaddr* addr, socklen_t addrlen);
bool have_ipv4();
bool have_ipv6();
}  // namespace local_ipstack_internal

#endif  // CORE_COMM_SOCKET_LOCAL_IPSTACK_H_
