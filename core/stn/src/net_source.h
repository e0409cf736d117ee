// The transport's address book. The servers (long-link hosts and ports, the
// short-link port, debug IPs, backup IP lists) are process-wide and survive
// every NetSource; each NetSource turns them into ordered IP/port candidates
// for one connection attempt (debug IPs, then the host resolver, the system
// resolver and backup lists) and feeds its own IP/port history with the
// result of every connection.
#ifndef CORE_STN_SRC_NET_SOURCE_H_
#define CORE_STN_SRC_NET_SOURCE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/stn/src/dns_profile.h"
#include "core/stn/src/dns_util.h"
#include "core/stn/src/ipport_item.h"
#include "core/stn/src/simple_ipport_sort.h"

class ActiveLogic;

namespace core::stn {

class NetSource {
 public:
  // What the address book reads of the world; an empty member takes the
  // process's own source.
  struct Environment {
    // Whether the application counts as active (ActiveLogic::IsActive).
    std::function<bool()> is_active;
    // getNetInfo.
    std::function<int()> net_info;
    // The entry table's ReportDnsProfile.
    std::function<void(const DnsProfile&)> report_dns_profile;
    // The history's folder, clocks and network key.
    SimpleIPPortSort::Environment history;
  };

  static constexpr int64_t kDnsTimeoutMs = 2000;

  // The process's address book: asks |active_logic| whether the application
  // is active; its history lives in the app file path's "host" folder.
  explicit NetSource(ActiveLogic& active_logic);
  explicit NetSource(Environment environment);
  ~NetSource();

  NetSource(const NetSource&) = delete;
  NetSource& operator=(const NetSource&) = delete;

  // Setters and getters of the process-wide servers; any thread.
  static void SetLongLink(const std::vector<std::string>& hosts, const std::vector<uint16_t>& ports,
                          const std::string& debugip);
  static void SetShortlink(uint16_t port, const std::string& debugip);
  static void SetBackupIPs(const std::string& host, const std::vector<std::string>& iplist);
  static void SetDebugIP(const std::string& host, const std::string& ip);

  static std::vector<std::string> LongLinkHosts();
  static void LongLinkPorts(std::vector<uint16_t>& ports);
  static uint16_t ShortLinkPort();
  static std::string LongLinkDebugIP();
  static std::string ShortLinkDebugIP();
  // Replaces |iplist| when |host| has a backup list; otherwise leaves it.
  static void BackupIPs(const std::string& host, std::vector<std::string>& iplist);

  // Candidates for one connection attempt; false when there are none.
  bool GetLongLinkItems(std::vector<IPPortItem>& ipitems, DnsUtil& dns_util);
  // |port| 0 takes the configured short-link port.
  bool GetShortLinkItems(const std::vector<std::string>& hostlist, std::vector<IPPortItem>& ipitems,
                         DnsUtil& dns_util, uint16_t port);

  // "ip:port:host:source" per item, joined by "|".
  static std::string DescribeItems(const std::vector<IPPortItem>& ipitems);

  void ReportLongIP(bool is_success, const std::string& ip, uint16_t port);
  void ReportShortIP(bool is_success, const std::string& ip, const std::string& host,
                     uint16_t port);
  // Forgets every history record of |ip|, whatever its port.
  void UnbanIP(const std::string& ip);
  // Writes the history and reloads it for the current network.
  void ClearCache();

 private:
  enum LinkKind { kLongLink, kShortLink };

  static bool __LongLinkDebugItems(std::vector<IPPortItem>& ipitems);
  static bool __ShortLinkDebugItems(const std::vector<std::string>& hostlist,
                                    std::vector<IPPortItem>& ipitems, uint16_t port);
  void __CollectItems(std::vector<IPPortItem>& ipitems, const std::vector<std::string>& hostlist,
                      DnsUtil& dns_util, LinkKind kind, uint16_t port);
  size_t __MakeIPPorts(std::vector<IPPortItem>& ipitems, const std::string& host, size_t target,
                       DnsUtil& dns_util, bool isbackup, LinkKind kind, uint16_t port);
  bool Lookup(DNS& dns, int dns_type, const std::string& profile_host, const std::string& host,
              std::vector<std::string>& ips);

  Environment env_;
  SimpleIPPortSort ipportstrategy_;
};

}  // namespace core::stn

#endif  // CORE_STN_SRC_NET_SOURCE_H_
