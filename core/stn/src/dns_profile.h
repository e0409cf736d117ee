// The record of one address lookup of the address book, handed to the entry
// table's ReportDnsProfile.
#ifndef CORE_STN_SRC_DNS_PROFILE_H_
#define CORE_STN_SRC_DNS_PROFILE_H_

#include <cstdint>
#include <string>

#include "core/stn/stn.h"

namespace core::stn {

enum DnsType {
  kType_NewDns = 1,  // the host resolver (the IM protocol's IP list)
  kType_Dns = 2,     // the system resolver
};

struct DnsProfile {
  void OnFailed() {
    err_type = kEctLocal;
    err_code = -1;
  }

  uint64_t start_time = 0;
  uint64_t end_time = 0;
  std::string host;
  int err_type = 0;
  int err_code = 0;
  int dns_type = 0;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_DNS_PROFILE_H_
