// The transport's pair of resolvers: the host resolver, which asks the IM
// protocol for a host's IPs (GetHostIPs), and the system resolver.
#ifndef CORE_STN_SRC_DNS_UTIL_H_
#define CORE_STN_SRC_DNS_UTIL_H_

#include <string>

#include "core/comm/dns/dns.h"

namespace core::stn {

class DnsUtil {
 public:
  DnsUtil();
  // Resolvers with the given resolve functions (a null one asks the system).
  DnsUtil(const DNS::ResolveFunction& host_resolve, const DNS::ResolveFunction& system_resolve);
  // Destroying the resolvers cancels everything pending on both.
  ~DnsUtil() = default;

  DnsUtil(const DnsUtil&) = delete;
  DnsUtil& operator=(const DnsUtil&) = delete;

  DNS& GetNewDNS() { return new_dns_; }
  DNS& GetDNS() { return dns_; }

  // Cancels the pending lookups of |host| on both resolvers; empty: all of them.
  void Cancel(const std::string& host = "");

 private:
  DNS new_dns_;
  DNS dns_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_DNS_UTIL_H_
