/*
 * Builds the ordered list of address and port candidates for long and short links. Setters store
 * hosts, ports, debug IPs and backup IPs in one process-wide book under its mutex. The two
 * Get...Items() calls try debug IPs first and otherwise go through __CollectItems(), which sets
 * the size limits, and __MakeIPPorts(), which resolves one host and appends its candidates.
 * Connection results reported afterwards go to ipportstrategy_, which also filters and sorts the
 * DNS candidates of later calls.
 */
#include "core/stn/src/net_source.h"

#include <algorithm>
#include <map>
#include <optional>
#include <random>

#include "core/baseevent/active_logic.h"
#include "core/comm/network/netinfo_util.h"
#include "core/comm/thread/lock.h"
#include "core/comm/thread/mutex.h"
#include "core/comm/time_utils.h"
#include "core/log/qlogger.h"
#include "core/stn/stn_callback.h"

namespace core::stn {

namespace {

constexpr char kNetSourceTag[] = "core::stn";

// These limits count the whole candidate list, not the share of a single host.
constexpr size_t kActiveLimit = 5;
constexpr size_t kActiveLimitAfterOneHost = 6;
constexpr size_t kInactiveBudget = 4;
constexpr size_t kInactiveBackupTarget = 5;

// The servers, shared by every NetSource and kept from program load to exit.
struct AddressBook {
  Mutex mutex;
  std::vector<std::string> longlink_hosts;
  std::vector<uint16_t> longlink_ports;
  std::string longlink_debugip;
  uint16_t shortlink_port = 0;
  std::string shortlink_debugip;
  std::map<std::string, std::string> debug_ips;
  std::map<std::string, std::vector<std::string>> backup_ips;
};

AddressBook& Book() {
  static AddressBook* book = new AddressBook;  // never destroyed: used until exit
  return *book;
}
// Calling Book() from a namespace-scope initializer builds the book during static initialization
// instead of at the first use.
[[maybe_unused]] AddressBook& kBookAtLoad = Book();

// A log statement that is filled in several steps and written once.
#define NET_SOURCE_STATEMENT(name, level) \
  std::optional<QLogger> name;            \
  if (qlogger_IsLevelEnabled(level))      \
  name.emplace(level, kNetSourceTag, __FILE__, __PRETTY_FUNCTION__, __LINE__)

// Fills in each callback left unset, so the members can call them without a check. A caller that
// sets only some of them keeps those.
NetSource::Environment WithDefaults(NetSource::Environment env) {
  if (!env.is_active) env.is_active = [] { return true; };
  if (!env.net_info) env.net_info = getNetInfo;
  if (!env.report_dns_profile) {
    env.report_dns_profile = [](const DnsProfile& profile) { ReportDnsProfile(profile); };
  }
  return env;
}

IPPortItem MakeItem(const std::string& ip, uint16_t port, IPSource source,
                    const std::string& host) {
  IPPortItem item;
  item.str_ip = ip;
  item.port = port;
  item.source_type = source;
  item.str_host = host;
  return item;
}

}  // namespace

// The lambda keeps a reference to active_logic, which must therefore outlive this object.
NetSource::NetSource(ActiveLogic& active_logic)
    : NetSource([&active_logic] {
        Environment env;
        env.is_active = [&active_logic] { return active_logic.IsActive(); };
        env.history.folder = SimpleIPPortSort::DefaultFolder();
        return env;
      }()) {}

// Members are initialized in declaration order, and ipportstrategy_ reads env_.history, so env_
// has to stay declared ahead of it.
NetSource::NetSource(Environment environment)
    : env_(WithDefaults(std::move(environment))), ipportstrategy_(env_.history) {
  QSCOPE_TRACE(kLevelInfo, kNetSourceTag, "NetSource");
}

NetSource::~NetSource() { QSCOPE_TRACE(kLevelInfo, kNetSourceTag, "~NetSource"); }

// Replaces ports and debug IP on every call, but an empty host list leaves the stored hosts in
// place. Calling it with no hosts and port 80 thus keeps the old hosts and makes 80 their only
// port.
void NetSource::SetLongLink(const std::vector<std::string>& hosts,
                            const std::vector<uint16_t>& ports, const std::string& debugip) {
  AddressBook& book = Book();
  ScopedLock lock(book.mutex);
  NET_SOURCE_STATEMENT(log, kLevelInfo);
  if (log) *log << "task set longlink server addr, ";
  for (const std::string& host : hosts) {
    if (log) log->TSF("host:%_ ", host);
  }
  for (uint16_t port : ports) {
    if (log) log->TSF("port:%_ ", port);
  }
  if (log) log->TSF("debugip:%_", debugip);

  book.longlink_debugip = debugip;
  if (hosts.empty()) {
    qerror(kNetSourceTag) << "host list should not be empty";
  } else {
    book.longlink_hosts = hosts;
  }
  book.longlink_ports = ports;
}

void NetSource::SetShortlink(uint16_t port, const std::string& debugip) {
  AddressBook& book = Book();
  ScopedLock lock(book.mutex);
  qinfo(kNetSourceTag).TSF("task set shortlink server addr, port:%_, debugip:%_", port, debugip);
  book.shortlink_port = port;
  book.shortlink_debugip = debugip;
}

// Replaces the host's earlier list. An empty list acts like none at all: the next backup pass
// finds no address and does a system lookup.
void NetSource::SetBackupIPs(const std::string& host, const std::vector<std::string>& iplist) {
  AddressBook& book = Book();
  ScopedLock lock(book.mutex);
  NET_SOURCE_STATEMENT(log, kLevelInfo);
  if (log) log->TSF("task set backup server addr, host:%_", host);
  for (const std::string& ip : iplist) {
    if (log) log->TSF("ip:%_ ", ip);
  }
  book.backup_ips[host] = iplist;
}

void NetSource::SetDebugIP(const std::string& host, const std::string& ip) {
  AddressBook& book = Book();
  ScopedLock lock(book.mutex);
  qinfo(kNetSourceTag).TSF("task set debugip:%_ for host:%_", ip, host);
  // Removing the entry matters because the candidate builders test only whether the host is
  // present; a stored empty text would still replace DNS.
  if (ip.empty()) {
    book.debug_ips.erase(host);
  } else {
    book.debug_ips[host] = ip;
  }
}

// Returns a copy, so the caller can walk the hosts without the mutex while a setter changes the
// book.
std::vector<std::string> NetSource::LongLinkHosts() {
  AddressBook& book = Book();
  ScopedLock lock(book.mutex);
  return book.longlink_hosts;
}

void NetSource::LongLinkPorts(std::vector<uint16_t>& ports) {
  AddressBook& book = Book();
  ScopedLock lock(book.mutex);
  ports = book.longlink_ports;
}

uint16_t NetSource::ShortLinkPort() {
  AddressBook& book = Book();
  ScopedLock lock(book.mutex);
  return book.shortlink_port;
}

std::string NetSource::LongLinkDebugIP() {
  AddressBook& book = Book();
  ScopedLock lock(book.mutex);
  return book.longlink_debugip;
}

std::string NetSource::ShortLinkDebugIP() {
  AddressBook& book = Book();
  ScopedLock lock(book.mutex);
  return book.shortlink_debugip;
}

// Leaves iplist untouched when the host has no entry, so callers should pass an empty one.
void NetSource::BackupIPs(const std::string& host, std::vector<std::string>& iplist) {
  AddressBook& book = Book();
  ScopedLock lock(book.mutex);
  auto it = book.backup_ips.find(host);
  if (it != book.backup_ips.end()) iplist = it->second;
}

bool NetSource::GetLongLinkItems(std::vector<IPPortItem>& ipitems, DnsUtil& dns_util) {
  {
    // The block ends the lock before LongLinkHosts() locks the same mutex and before any DNS
    // lookup, which would otherwise hold up every setter and getter.
    ScopedLock lock(Book().mutex);
    // A debug IP replaces DNS; without ports it gives no candidate at all.
    if (__LongLinkDebugItems(ipitems)) return !ipitems.empty();
  }
  std::vector<std::string> hosts = LongLinkHosts();
  if (hosts.empty()) {
    qerror(kNetSourceTag) << "longlink host empty.";
    return false;
  }
  __CollectItems(ipitems, hosts, dns_util, kLongLink, 0);
  return !ipitems.empty();
}

// Needs the book's mutex held by the caller. The result says whether a debug IP applies, not
// whether items were added. The first host with its own debug IP wins and later hosts are ignored;
// the general debug IP counts only when no host has one.
bool NetSource::__LongLinkDebugItems(std::vector<IPPortItem>& ipitems) {
  const AddressBook& book = Book();
  for (const std::string& host : book.longlink_hosts) {
    auto it = book.debug_ips.find(host);
    if (it == book.debug_ips.end()) continue;
    for (uint16_t port : book.longlink_ports) {
      ipitems.push_back(MakeItem(it->second, port, kIPSourceDebug, host));
    }
    return true;
  }
  if (book.longlink_debugip.empty()) return false;
  // The general debug IP belongs to no particular host, so its items carry the first one, or an
  // empty text when none is set.
  const std::string first_host = book.longlink_hosts.empty() ? "" : book.longlink_hosts.front();
  for (uint16_t port : book.longlink_ports) {
    ipitems.push_back(MakeItem(book.longlink_debugip, port, kIPSourceDebug, first_host));
  }
  return true;
}

bool NetSource::GetShortLinkItems(const std::vector<std::string>& hostlist,
                                  std::vector<IPPortItem>& ipitems, DnsUtil& dns_util,
                                  uint16_t port) {
  {
    ScopedLock lock(Book().mutex);
    if (__ShortLinkDebugItems(hostlist, ipitems, port)) return true;
  }
  // __CollectItems() divides by the number of hosts, so an empty list must not reach it.
  if (hostlist.empty()) return false;
  __CollectItems(ipitems, hostlist, dns_util, kShortLink, port);
  return !ipitems.empty();
}

// Needs the book's mutex held by the caller. Unlike the long link variant, every host with a debug
// IP adds an item, and the general one is added on top under the first host. The result looks at
// the whole list, so ipitems must come in empty, or older items would pass for debug hits and
// suppress DNS.
bool NetSource::__ShortLinkDebugItems(const std::vector<std::string>& hostlist,
                                      std::vector<IPPortItem>& ipitems, uint16_t port) {
  const AddressBook& book = Book();
  uint16_t p = port != 0 ? port : book.shortlink_port;
  for (const std::string& host : hostlist) {
    auto it = book.debug_ips.find(host);
    if (it != book.debug_ips.end())
      ipitems.push_back(MakeItem(it->second, p, kIPSourceDebug, host));
  }
  if (!book.shortlink_debugip.empty() && !hostlist.empty()) {
    ipitems.push_back(MakeItem(book.shortlink_debugip, p, kIPSourceDebug, hostlist.front()));
  }
  return !ipitems.empty();
}

// Expects at least one host and runs without the book's mutex, since the lookups below can block
// and __MakeIPPorts() takes the mutex itself.
void NetSource::__CollectItems(std::vector<IPPortItem>& ipitems,
                               const std::vector<std::string>& hostlist, DnsUtil& dns_util,
                               LinkKind kind, uint16_t port) {
  if (env_.is_active()) {
    size_t limit = kActiveLimit;
    size_t resolved = 0;
    // Every host gets its DNS pass before any backup is tried, so backups only fill the room left.
    // With a single host that gave five items, the backup pass runs with limit six and can add
    // one.
    for (bool isbackup : {false, true}) {
      for (const std::string& host : hostlist) {
        // One host that already filled the budget lets the next add one more.
        if (resolved == 1 && ipitems.size() == kActiveLimit) limit = kActiveLimitAfterOneHost;
        if (__MakeIPPorts(ipitems, host, limit, dns_util, isbackup, kind, port) != 0) ++resolved;
      }
    }
    return;
  }

  // Inactive: four candidates at most from DNS, spread over the first hosts.
  size_t n = hostlist.size();
  // Each host gets q places and the first r hosts one more. Three hosts give q = 1 and r = 1, so
  // the running totals are 2, 3 and 4; six hosts give q = 0 and r = 4, so the loop stops after the
  // fourth.
  size_t q = kInactiveBudget / n;
  size_t r = kInactiveBudget % n;
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) {
    total += q + (i < r ? 1 : 0);
    // The target is the running total, so places an earlier host left empty pass on to the next
    // one.
    __MakeIPPorts(ipitems, hostlist[i], total, dns_util, false, kind, port);
    if (total > kInactiveBudget - 1) break;
  }
  if (total > kInactiveBudget) return;
  for (const std::string& host : hostlist) {
    // All hosts share the target of five; once it is reached, what a later host appends is cut off
    // again.
    __MakeIPPorts(ipitems, host, kInactiveBackupTarget, dns_util, true, kind, port);
  }
}

// Reports a profile for failed lookups as well as successful ones. The host written there is
// profile_host, which may differ from the host looked up.
bool NetSource::Lookup(DNS& dns, int dns_type, const std::string& profile_host,
                       const std::string& host, std::vector<std::string>& ips) {
  DnsProfile profile;
  profile.host = profile_host;
  profile.dns_type = dns_type;
  profile.start_time = GetTickCountMs();
  bool ok = dns.GetHostByName(host, ips, kDnsTimeoutMs);
  profile.end_time = GetTickCountMs();
  if (!ok) profile.OnFailed();
  env_.report_dns_profile(profile);
  return ok;
}

// Appends the candidates of one host. Both target and the returned size refer to the whole list,
// including items from earlier hosts; zero comes back when this host has no address or the list is
// still empty.
size_t NetSource::__MakeIPPorts(std::vector<IPPortItem>& ipitems, const std::string& host,
                                size_t target, DnsUtil& dns_util, bool isbackup, LinkKind kind,
                                uint16_t port) {
  const size_t len = ipitems.size();
  std::vector<std::string> iplist;
  IPSource source;

  if (!isbackup) {
    NET_SOURCE_STATEMENT(log, kLevelDebug);
    bool ret = Lookup(dns_util.GetNewDNS(), kType_NewDns, host, host, iplist);
    if (log) log->TSF("link host:%_, new dns ret:%_, size:%_ ", host, ret, iplist.size());
    // The list decides, not ret: a lookup that succeeds without an address also falls back to the
    // system DNS.
    if (iplist.empty()) {
      // The system lookup's record carries no host text.
      ret = Lookup(dns_util.GetDNS(), kType_Dns, "", host, iplist);
      if (log) log->TSF("dns ret:%_, size:%_,", ret, iplist.size());
      source = kIPSourceDNS;
    } else {
      source = kIPSourceNewDns;
    }
  } else {
    BackupIPs(host, iplist);
    qdebug(kNetSourceTag).TSF("link host:%_, backup ips size:%_", host, iplist.size());
    if (iplist.empty() && Lookup(dns_util.GetDNS(), kType_Dns, "", host, iplist) &&
        !iplist.empty()) {
      // Kept so that a later backup pass needs no lookup.
      AddressBook& book = Book();
      ScopedLock lock(book.mutex);
      book.backup_ips[host] = iplist;
    }
    source = kIPSourceBackup;
  }

  std::vector<uint16_t> ports;
  if (kind == kLongLink) {
    LongLinkPorts(ports);
  } else {
    ports.push_back(port != 0 ? port : ShortLinkPort());
  }

  if (iplist.empty()) return 0;

  std::vector<IPPortItem> candidates;
  for (const std::string& ip : iplist) {
    // Pairs every address with every port: two addresses and three ports make six candidates,
    // grouped by address.
    for (uint16_t p : ports) candidates.push_back(MakeItem(ip, p, source, host));
  }

  if (!isbackup) {
    // Only the places still free are asked for: target 5 with 3 items present gives 2. The
    // comparison comes first because the unsigned subtraction would wrap if the list were already
    // longer.
    int count = target > len ? static_cast<int>(target - len) : 0;
    ipportstrategy_.FilterAndSort(candidates, count);
    ipitems.insert(ipitems.end(), candidates.begin(), candidates.end());
  } else {
    ipitems.insert(ipitems.end(), candidates.begin(), candidates.end());
    std::mt19937 random(static_cast<uint32_t>(GetTickCountMs()));
    // Shuffles only the items just appended, so the earlier ones keep their order and their place
    // ahead of the backups. Shuffling before the cut makes the survivors a random pick instead of
    // always the first addresses.
    std::shuffle(ipitems.begin() + static_cast<std::ptrdiff_t>(len), ipitems.end(), random);
    ipitems.resize(std::min(ipitems.size(), target));
  }
  return ipitems.size();
}

// Writes ip:port:host:source for each item, joined by "|"; an empty list gives an empty text.
std::string NetSource::DescribeItems(const std::vector<IPPortItem>& ipitems) {
  std::string text;
  for (const IPPortItem& item : ipitems) {
    if (!text.empty()) text += "|";
    text += item.str_ip + ":" + std::to_string(item.port) + ":" + item.str_host + ":" +
            IPSourceTypeString(item.source_type);
  }
  return text;
}

void NetSource::ReportLongIP(bool is_success, const std::string& ip, uint16_t port) {
  qdebug(kNetSourceTag).TSF("_is_success=%0, ip=%1, port=%2", is_success, ip, port);
  // Without a network a failed connection says nothing about the address, so no result is
  // recorded.
  if (port == 0 || ip.empty() || env_.net_info() == kNoNet) return;
  ipportstrategy_.RecordResult(ip, port, is_success);
}

// The host is only logged; the result is recorded by address and port, whichever host was being
// reached.
void NetSource::ReportShortIP(bool is_success, const std::string& ip, const std::string& host,
                              uint16_t port) {
  qdebug(kNetSourceTag).TSF("_is_success=%0, ip=%1, port=%2 host=%3", is_success, ip, port, host);
  if (ip.empty() || env_.net_info() == kNoNet) return;
  ipportstrategy_.RecordResult(ip, port, is_success);
}

void NetSource::UnbanIP(const std::string& ip) { ipportstrategy_.RemoveRecords(ip); }

void NetSource::ClearCache() {
  QSCOPE_TRACE(kLevelInfo, kNetSourceTag, "ClearCache");
  ipportstrategy_.InitHistory2BannedList(true);
}

}  // namespace core::stn
