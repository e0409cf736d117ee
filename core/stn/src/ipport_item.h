// One connection candidate of the transport and where its IP came from.
#ifndef CORE_STN_SRC_IPPORT_ITEM_H_
#define CORE_STN_SRC_IPPORT_ITEM_H_

#include <cstdint>
#include <string>

namespace core::stn {

enum IPSource {
  kIPSourceNULL = 0,
  kIPSourceDebug = 1,
  kIPSourceDNS = 2,
  kIPSourceNewDns = 3,
  kIPSourceProxy = 4,
  kIPSourceBackup = 5,
};

// The log name of |source|.
inline const char* IPSourceTypeString(IPSource source) {
  switch (source) {
    case kIPSourceNULL:
      return "NullIP";
    case kIPSourceDebug:
      return "DebugIP";
    case kIPSourceDNS:
      return "DNSIP";
    case kIPSourceNewDns:
      return "NewDNSIP";
    case kIPSourceProxy:
      return "ProxyIP";
    case kIPSourceBackup:
      return "BackupIP";
  }
  return "UnknownIP";
}

struct IPPortItem {
  std::string str_ip;
  uint16_t port = 0;
  IPSource source_type = kIPSourceNULL;
  std::string str_host;

  bool operator==(const IPPortItem&) const = default;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_IPPORT_ITEM_H_
