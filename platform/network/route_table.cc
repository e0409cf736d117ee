/*
 * Reads the routes of one address family and picks from them the default route or the one that
 * covers an address. A read asks the kernel over a netlink socket first and falls back to the text
 * under /proc/net; either way it appends to the caller's vector, and a failed read leaves that
 * vector as it was. The lookups work on the vector alone and return pointers into it, so a result
 * is good only until the vector changes or goes away.
 */
#include "platform/network/route_table.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform::network {
namespace {

constexpr uint32_t kMainTable = RT_TABLE_MAIN;

// Anything but AF_INET counts as 16 bytes; ReadRouteTable turns other families away before a dump
// gets here.
int AddressBytes(int family) { return family == AF_INET ? 4 : 16; }

// An interface that vanished since the dump has no name any more, and ifname then stays empty.
void FillIfname(RouteEntry* route) {
  if (route->oif <= 0 || !route->ifname.empty()) return;
  char name[IF_NAMESIZE] = {0};
  if (if_indextoname(static_cast<unsigned>(route->oif), name) != nullptr) route->ifname = name;
}

void ParseRouteMessage(const nlmsghdr* header, int family, std::vector<RouteEntry>* routes) {
  const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(header));
  // The address width below comes from the family asked for, so an entry of another family would
  // be misread.
  if (rt->rtm_family != family) return;
  RouteEntry entry;
  entry.family = family;
  // A default route comes without RTA_DST: its length is 0 and dst keeps its zero bytes.
  entry.dst_len = rt->rtm_dst_len;
  // This header field is one byte wide. RTA_TABLE below carries the full 32-bit number and
  // overrides it, as for table 1000, which does not fit here.
  entry.table = rt->rtm_table;
  entry.unicast = rt->rtm_type == RTN_UNICAST;
  const int width = AddressBytes(family);
  int length = static_cast<int>(RTM_PAYLOAD(header));
  for (const rtattr* attr = RTM_RTA(rt); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
    const size_t payload = RTA_PAYLOAD(attr);
    switch (attr->rta_type) {
      case RTA_DST:
        // An attribute too short for its value is ignored, here and below, so the copy stays
        // inside the message.
        if (payload >= static_cast<size_t>(width)) memcpy(entry.dst, RTA_DATA(attr), width);
        break;
      case RTA_GATEWAY:
        if (payload >= static_cast<size_t>(width)) {
          memcpy(entry.gateway, RTA_DATA(attr), width);
          entry.has_gateway = true;
        }
        break;
      case RTA_OIF:
        if (payload >= sizeof(int)) memcpy(&entry.oif, RTA_DATA(attr), sizeof(int));
        break;
      case RTA_TABLE:
        if (payload >= sizeof(uint32_t)) memcpy(&entry.table, RTA_DATA(attr), sizeof(uint32_t));
        break;
      case RTA_PRIORITY:
        if (payload >= sizeof(uint32_t)) memcpy(&entry.priority, RTA_DATA(attr), sizeof(uint32_t));
        break;
      case RTA_MULTIPATH:
        // Multipath routes: the first hop stands for the route.
        if (payload >= sizeof(rtnexthop)) {
          const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(attr));
          entry.oif = hop->rtnh_ifindex;
          // rtnh_len counts the 8-byte hop header as well as the hop's attributes. A hop with one
          // IPv4 gateway has length 16, which leaves 8: a 4-byte attribute header and the address.
          int hop_length = static_cast<int>(hop->rtnh_len) - static_cast<int>(RTNH_LENGTH(0));
          for (const rtattr* sub = RTNH_DATA(hop); RTA_OK(sub, hop_length);
               sub = RTA_NEXT(sub, hop_length)) {
            if (sub->rta_type == RTA_GATEWAY && RTA_PAYLOAD(sub) >= static_cast<size_t>(width)) {
              memcpy(entry.gateway, RTA_DATA(sub), width);
              entry.has_gateway = true;
            }
          }
        }
        break;
      default:
        break;
    }
  }
  routes->push_back(entry);
}

// Collects the dump in a list of its own and appends it to |routes| only once the kernel has
// reported the end, so the /proc fallback never adds to half a dump.
bool DumpNetlinkRoutes(int family, std::vector<RouteEntry>* routes) {
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return false;
  struct {
    nlmsghdr header;
    rtmsg body;
  } request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  request.header.nlmsg_type = RTM_GETROUTE;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = 1;
  request.body.rtm_family = static_cast<unsigned char>(family);
  // A zero port id in the netlink address means the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
             sizeof(kernel)) < 0) {
    close(fd);
    return false;
  }
  std::vector<RouteEntry> found;
  std::vector<char> buffer(32768);
  bool done = false;
  bool ok = true;
  // One datagram can hold several messages and a dump can span several datagrams, so reading goes
  // on until NLMSG_DONE, an error message or a failed read.
  while (!done && ok) {
    ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
    // A signal that interrupts the wait loses nothing; the read is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = false;
      break;
    }
    int length = static_cast<int>(got);
// The netlink macros compare the signed length with unsigned header fields.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
      if (header->nlmsg_type == NLMSG_DONE) {
        done = true;
        break;
      }
      if (header->nlmsg_type == NLMSG_ERROR) {
        ok = false;
        break;
      }
      if (header->nlmsg_type == RTM_NEWROUTE) ParseRouteMessage(header, family, &found);
    }
#pragma GCC diagnostic pop
  }
  close(fd);
  if (!ok) return false;
  for (RouteEntry& entry : found) FillIfname(&entry);
  routes->insert(routes->end(), found.begin(), found.end());
  return true;
}

// Streams to the end instead of asking for a size, because files under /proc report size 0. An
// empty file gives empty text and still counts as read.
bool ReadFile(const char* path, std::string* text) {
  std::ifstream in(path);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return true;
}

// The length check comes first so that two digits are there for each byte: "fd00" with a count of
// 2 gives 0xfd and 0x00.
bool ParseHexBytes(const std::string& hex, uint8_t* out, size_t count) {
  if (hex.size() != count * 2) return false;
  for (size_t i = 0; i < count; ++i) {
    unsigned value = 0;
    if (sscanf(hex.c_str() + 2 * i, "%2x", &value) != 1) return false;
    out[i] = static_cast<uint8_t>(value);
  }
  return true;
}

// Counting set bits works in either byte order: 0x00FFFFFF gives 24. It equals the prefix length
// because the ones of a route mask are contiguous.
int PrefixLengthOfMask(uint32_t mask_network_order) {
  return __builtin_popcount(mask_network_order);
}

}  // namespace

std::vector<RouteEntry> ParseProcNetRoute(std::string_view text) {
  std::vector<RouteEntry> routes;
  std::istringstream in{std::string(text)};
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string ifname;
    unsigned dst = 0, gateway = 0, flags = 0, refcnt = 0, use = 0, metric = 0, mask = 0;
    // Addresses, flags and mask are hexadecimal but the counters and the metric are decimal, hence
    // the switches of base. A line that does not fit is passed over.
    if (!(fields >> ifname >> std::hex >> dst >> gateway >> flags >> std::dec >> refcnt >> use >>
          metric >> std::hex >> mask)) {
      continue;
    }
    if (!(flags & RTF_UP)) continue;
    RouteEntry entry;
    entry.family = AF_INET;
    entry.ifname = ifname;
    // Becomes 0 when this machine has no interface of that name, as can happen with text from
    // elsewhere.
    entry.oif = static_cast<int>(if_nametoindex(ifname.c_str()));
    // The kernel prints the network-order words in host order: copying the
    // native value back gives the address bytes.
    uint32_t dst_word = dst;
    uint32_t gateway_word = gateway;
    // On a little-endian machine the text 010200C0 is stored as the bytes C0 00 02 01, which is
    // 192.0.2.1.
    memcpy(entry.dst, &dst_word, 4);
    memcpy(entry.gateway, &gateway_word, 4);
    entry.has_gateway = (flags & RTF_GATEWAY) != 0;
    entry.dst_len = PrefixLengthOfMask(mask);
    entry.priority = metric;
    // The text names no table; without this value the lookups would pass the route over.
    entry.table = kMainTable;
    entry.unicast = (flags & RTF_REJECT) == 0;
    routes.push_back(entry);
  }
  return routes;
}

std::vector<RouteEntry> ParseProcNetIpv6Route(std::string_view text) {
  std::vector<RouteEntry> routes;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string dst, src, nexthop, ifname;
    unsigned dst_len = 0, src_len = 0, metric = 0, refcnt = 0, use = 0, flags = 0;
    // Every number in this file is hexadecimal, so the base is set once: a prefix length of 80
    // means 128. There is no header line to skip.
    if (!(fields >> dst >> std::hex >> dst_len >> src >> src_len >> nexthop >> metric >> refcnt >>
          use >> flags >> ifname)) {
      continue;
    }
    if (!(flags & RTF_UP)) continue;
    RouteEntry entry;
    entry.family = AF_INET6;
    // Unlike the IPv4 file, this one prints addresses in byte order, so the digits are taken pair
    // by pair. A field that is not 32 digits long drops the line.
    if (!ParseHexBytes(dst, entry.dst, 16) || !ParseHexBytes(nexthop, entry.gateway, 16)) continue;
    entry.dst_len = static_cast<int>(dst_len);
    entry.has_gateway = (flags & RTF_GATEWAY) != 0;
    entry.ifname = ifname;
    entry.oif = static_cast<int>(if_nametoindex(ifname.c_str()));
    entry.priority = metric;
    entry.table = kMainTable;
    // The file lists the local table too (RTF_LOCAL 0x80000000 in the kernel's flags).
    entry.unicast = (flags & RTF_REJECT) == 0 && (flags & 0x80000000u) == 0;
    routes.push_back(entry);
  }
  return routes;
}

bool ReadRouteTable(int family, std::vector<RouteEntry>* routes) {
  if (family != AF_INET && family != AF_INET6) return false;
  if (DumpNetlinkRoutes(family, routes)) return true;
  std::string text;
  if (!ReadFile(family == AF_INET ? "/proc/net/route" : "/proc/net/ipv6_route", &text)) {
    return false;
  }
  std::vector<RouteEntry> parsed =
      family == AF_INET ? ParseProcNetRoute(text) : ParseProcNetIpv6Route(text);
  routes->insert(routes->end(), parsed.begin(), parsed.end());
  return true;
}

const RouteEntry* FindDefaultRoute(const std::vector<RouteEntry>& routes, int family) {
  const RouteEntry* best = nullptr;
  for (const RouteEntry& route : routes) {
    if (route.family != family || route.dst_len != 0 || route.table != kMainTable ||
        !route.unicast) {
      continue;
    }
    // The strict comparison keeps the earlier of two routes with equal metrics.
    if (best == nullptr || route.priority < best->priority) best = &route;
  }
  return best;
}

const RouteEntry* FindRouteFor(const std::vector<RouteEntry>& routes, int family,
                               const uint8_t* addr) {
  const RouteEntry* best = nullptr;
  const int width = AddressBytes(family);
  for (const RouteEntry& route : routes) {
    if (route.family != family || route.table != kMainTable || !route.unicast) continue;
    // A negative length would cover every address, and one beyond the address width would beat
    // real host routes as the longest prefix.
    if (route.dst_len < 0 || route.dst_len > width * 8) continue;
    bool covers = true;
    int bits = route.dst_len;
    for (int i = 0; i < width && bits > 0; ++i, bits -= 8) {
      // Compares byte by byte with a partial mask at the end. A /20 leaves 20, 12 and 4 bits in
      // turn, giving masks 0xff, 0xff and 0xf0, and the fourth byte is not looked at. A length of
      // 0 skips the loop, so a default route covers any address.
      const uint8_t mask = bits >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - bits));
      if ((route.dst[i] & mask) != (addr[i] & mask)) {
        covers = false;
        break;
      }
    }
    if (!covers) continue;
    if (best == nullptr || route.dst_len > best->dst_len ||
        (route.dst_len == best->dst_len && route.priority < best->priority)) {
      best = &route;
    }
  }
  return best;
}

}  // namespace platform::network
