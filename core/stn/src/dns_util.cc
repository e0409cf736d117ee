#include "core/stn/src/dns_util.h"

#include "core/stn/stn_callback.h"

namespace core::stn {

namespace {
// Reads the entry at call time: the table may be filled after this resolver exists.
std::vector<std::string> AskHostIPs(const std::string& host) { return GetHostIPs(host); }
}  // namespace

DnsUtil::DnsUtil() : new_dns_(AskHostIPs), dns_() {}

DnsUtil::DnsUtil(const DNS::ResolveFunction& host_resolve,
                 const DNS::ResolveFunction& system_resolve)
    : new_dns_(host_resolve), dns_(system_resolve) {}

void DnsUtil::Cancel(const std::string& host) {
  new_dns_.Cancel(host);
  dns_.Cancel(host);
}

}  // namespace core::stn
