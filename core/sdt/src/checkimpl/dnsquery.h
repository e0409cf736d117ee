// The diagnosis module's own host lookup: IPv4 addresses of one host name.
#ifndef CORE_SDT_SRC_CHECKIMPL_DNSQUERY_H_
#define CORE_SDT_SRC_CHECKIMPL_DNSQUERY_H_

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kMaxIpListSize = 20;

struct socket_ip_list {
  int32_t size = 0;
  in_addr addresses[kMaxIpListSize] = {};  // network byte order, answer order
};

// Resolves |host| into |result|. A |timeout| below 1 means 3000 ms; |dnsserver|
// (IPv4 text) may be null. Returns 0 when at least one address was found,
// -1 otherwise.
int socket_gethostbyname(const char* host, socket_ip_list* result, int timeout = 0,
                         const char* dnsserver = nullptr);

// What socket_gethostbyname asks: host, time-out in ms, server (may be empty)
// -> IPv4 addresses. The default asks the system resolver; tests install their own.
using DnsQueryResolveFunction = std::function<std::vector<in_addr>(
    const std::string& host, int timeout_ms, const std::string& dnsserver)>;

// Installs |resolve| (an empty function restores the default); returns the previous one.
DnsQueryResolveFunction SetDnsQueryResolveFunction(DnsQueryResolveFunction resolve);

#endif  // CORE_SDT_SRC_CHECKIMPL_DNSQUERY_H_
