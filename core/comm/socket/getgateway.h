// The default gateways of the routing table.
#ifndef CORE_COMM_SOCKET_GETGATEWAY_H_
#define CORE_COMM_SOCKET_GETGATEWAY_H_

#include <netinet/in.h>

// 0 with the gateway of the IPv4 default route, -1 when there is none.
int GetDefaultGateway(in_addr* addr);
// 0 with the gateway of the IPv6 default route, -1 when there is none.
int GetDefaultGatewayV6(in6_addr* addr);

#endif  // CORE_COMM_SOCKET_GETGATEWAY_H_
