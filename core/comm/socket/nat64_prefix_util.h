// NAT64 synthesis: the IPv6 address that reaches an IPv4 server from an
// IPv6-only network, from the network's own prefix (RFC 6052 lengths).
#ifndef CORE_COMM_SOCKET_NAT64_PREFIX_UTIL_H_
#define CORE_COMM_SOCKET_NAT64_PREFIX_UTIL_H_

#include <netdb.h>
#include <netinet/in.h>

// Only on an IPv6-only network: asks the resolver for the synthesis and
// fills |v6_addr|; true on success.
bool ConvertV4toNat64V6(const in_addr& v4_addr, in6_addr& v6_addr);

// Walks resolver answers for the synthesis of |v4_addr|. With
// |system_synthesises| the first IPv6 answer is the result; otherwise the
// first answer that embeds 192.0.0.170/171 has |v4_addr| written in its place.
bool PickNat64Answer(const addrinfo* answers, const in_addr& v4_addr, bool system_synthesises,
                     in6_addr& v6_addr);

// True when |addr| embeds 192.0.0.170 or 192.0.0.171 at the place its
// trailing zero bytes give (RFC 6052 prefix lengths /32 .. /96).
bool IsNat64AddrValid(const in6_addr& addr);

// Writes |v4_addr| into the embedded IPv4 place of |addr| (byte 8 zeroed for
// /40, /48 and /56); false for a prefix length that is none of RFC 6052's.
bool ReplaceNat64WithV4IP(in6_addr& addr, const in_addr& v4_addr);

#endif  // CORE_COMM_SOCKET_NAT64_PREFIX_UTIL_H_
