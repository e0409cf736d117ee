/*
 * Holds an IPv4 or IPv6 endpoint as a socket address together with its rendered texts, and
 * converts IPv4 into v4-mapped or NAT64 IPv6 form. Constructors and conversions build a platform
 * address and hand it to init, which replaces the stored address and both texts together so that
 * they agree. The NAT64 path first writes the well-known prefix and then tries to swap it for the
 * synthesis of the current network. If that fails, the well-known form stays.
 */
#include "core/comm/socket/socket_address.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/comm/socket/local_ipstack.h"
#include "core/comm/socket/nat64_prefix_util.h"
#include "core/log/qlogger.h"

namespace {

constexpr char kSocketAddressTag[] = "core::comm";
constexpr char kMappedPrefix[] = "::FFFF:";
constexpr size_t kMappedPrefixLength = 7;
constexpr char kNat64Prefix[] = "64:ff9b::";
constexpr size_t kNat64PrefixLength = 9;
constexpr uint8_t kWellKnownNat64[4] = {0x00, 0x64, 0xff, 0x9b};

// The case is ignored because inet_ntop writes ::ffff: in lower case while the constant is in
// upper case.
bool HasMappedText(const char* ip) {
  return strncasecmp(ip, kMappedPrefix, kMappedPrefixLength) == 0;
}

// The IPv6 text, with the well-known NAT64 prefix written as 64:ff9b::a.b.c.d
// whatever the middle bits hold.
void RenderIpv6(const in6_addr& addr, char* out, size_t size) {
  // Four bytes decide the form, and the last four are printed as IPv4: 64:ff9b::102:304 becomes
  // 64:ff9b::1.2.3.4. The ip method relies on this fixed text prefix.
  if (memcmp(addr.s6_addr, kWellKnownNat64, 4) == 0) {
    char v4[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, addr.s6_addr + 12, v4, sizeof(v4));
    snprintf(out, size, "%s%s", kNat64Prefix, v4);
  } else {
    inet_ntop(AF_INET6, &addr, out, static_cast<socklen_t>(size));
  }
}

}  // namespace

// IPv4 is tried first, then IPv6. Host names are not resolved; they end in the invalid state, as
// do null and empty texts.
socket_address::socket_address(const char* ip, uint16_t port) {
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  if (ip != nullptr && inet_pton(AF_INET, ip, &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    init(reinterpret_cast<const sockaddr*>(&v4));
  } else if (ip != nullptr && inet_pton(AF_INET6, ip, &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    init(reinterpret_cast<const sockaddr*>(&v6));
  } else {
    init(nullptr);
  }
}

socket_address::socket_address(const sockaddr_in& addr) {
  init(reinterpret_cast<const sockaddr*>(&addr));
}

socket_address::socket_address(const sockaddr_in6& addr) {
  init(reinterpret_cast<const sockaddr*>(&addr));
}

socket_address::socket_address(const sockaddr* addr) { init(addr); }

// A bare address carries no port, so the port is 0 and the url ends in ":0".
socket_address::socket_address(const in_addr& addr) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  v4.sin_addr = addr;
  init(reinterpret_cast<const sockaddr*>(&v4));
}

socket_address::socket_address(const in6_addr& addr) {
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_addr = addr;
  init(reinterpret_cast<const sockaddr*>(&v6));
}

// Everything is cleared first, so a null pointer or another family leaves AF_UNSPEC and empty
// texts. The argument must not point into this object's own addr_, because the clearing would wipe
// it before the copy; the conversions therefore pass a local variable.
void socket_address::init(const sockaddr* addr) {
  memset(&addr_, 0, sizeof(addr_));
  memset(ip_, 0, sizeof(ip_));
  memset(url_, 0, sizeof(url_));
  addr_.sa.sa_family = AF_UNSPEC;
  if (addr == nullptr) return;
  if (addr->sa_family == AF_INET) {
    memcpy(&addr_.in, addr, sizeof(sockaddr_in));
    inet_ntop(AF_INET, &addr_.in.sin_addr, ip_, sizeof(ip_));
    snprintf(url_, sizeof(url_), "%s:%u", ip_, ntohs(addr_.in.sin_port));
  } else if (addr->sa_family == AF_INET6) {
    memcpy(&addr_.in6, addr, sizeof(sockaddr_in6));
    RenderIpv6(addr_.in6.sin6_addr, ip_, sizeof(ip_));
    // The brackets keep the colons of the address apart from the one before the port, as in
    // [::1]:80.
    snprintf(url_, sizeof(url_), "[%s]:%u", ip_, ntohs(addr_.in6.sin6_port));
  }
}

bool socket_address::valid() const {
  return addr_.sa.sa_family == AF_INET || addr_.sa.sa_family == AF_INET6;
}

uint16_t socket_address::port() const {
  if (addr_.sa.sa_family == AF_INET) return ntohs(addr_.in.sin_port);
  if (addr_.sa.sa_family == AF_INET6) return ntohs(addr_.in6.sin6_port);
  return 0;
}

const char* socket_address::ip() const {
  if (addr_.sa.sa_family == AF_INET) return ip_;
  if (addr_.sa.sa_family == AF_INET6) {
    if (HasMappedText(ip_)) return ip_ + kMappedPrefixLength;
    if (strncmp(ip_, kNat64Prefix, kNat64PrefixLength) == 0) return ip_ + kNat64PrefixLength;
    return ip_;
  }
  return "";
}

socklen_t socket_address::address_length() const {
  if (addr_.sa.sa_family == AF_INET) return sizeof(sockaddr_in);
  if (addr_.sa.sa_family == AF_INET6) return sizeof(sockaddr_in6);
  return 0;
}

// An IPv6 address that is not v4-mapped is accepted at once, even with port 0. A mapped one is
// judged by its embedded IPv4 address under the same rules as plain IPv4.
bool socket_address::is_server_address(bool allow_loopback, bool ignore_port) const {
  uint32_t v4 = 0;  // network order
  if (addr_.sa.sa_family == AF_INET) {
    v4 = addr_.in.sin_addr.s_addr;
  } else if (addr_.sa.sa_family == AF_INET6) {
    if (!IN6_IS_ADDR_V4MAPPED(&addr_.in6.sin6_addr)) return true;
    memcpy(&v4, addr_.in6.sin6_addr.s6_addr + 12, 4);
  } else {
    return false;
  }
  if (!ignore_port && port() == 0) return false;
  // v4 is in network order, so the constants are converted before comparing. These two addresses
  // are refused whatever the flags say.
  if (v4 == htonl(INADDR_ANY) || v4 == htonl(INADDR_BROADCAST)) return false;
  if (!allow_loopback && v4 == htonl(INADDR_LOOPBACK)) return false;
  return true;
}

socket_address& socket_address::v4_mapped() {
  if (addr_.sa.sa_family != AF_INET) return *this;
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  // Both port fields are in network order, so the value is copied without conversion.
  v6.sin6_port = addr_.in.sin_port;
  // Ten zero bytes, two of 0xff and then the IPv4 address make up the v4-mapped layout.
  v6.sin6_addr.s6_addr[10] = 0xff;
  v6.sin6_addr.s6_addr[11] = 0xff;
  memcpy(v6.sin6_addr.s6_addr + 12, &addr_.in.sin_addr, 4);
  init(reinterpret_cast<const sockaddr*>(&v6));
  return *this;
}

socket_address& socket_address::v4_to_nat64() {
  if (addr_.sa.sa_family == AF_INET) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = addr_.in.sin_port;
    memcpy(v6.sin6_addr.s6_addr, kWellKnownNat64, 4);
    memcpy(v6.sin6_addr.s6_addr + 12, &addr_.in.sin_addr, 4);
    init(reinterpret_cast<const sockaddr*>(&v6));
  }
  // This also runs for an address that was IPv6 from the start, so an existing 64:ff9b:: address
  // gets the current network's prefix too.
  address_fix(*this);
  return *this;
}

socket_address& socket_address::v4_to_v6(bool nat64) { return nat64 ? v4_to_nat64() : v4_mapped(); }

bool socket_address::fix_current_nat64_addr() {
  if (addr_.sa.sa_family != AF_INET6 || HasMappedText(ip_)) return false;
  // Only a synthesis under the well-known prefix carries an IPv4 to re-synthesise;
  // any other IPv6 address would lose its identity here.
  if (memcmp(addr_.in6.sin6_addr.s6_addr, kWellKnownNat64, 4) != 0) return false;
  in_addr v4{};
  // The IPv4 address is taken from the last four bytes, where v4_to_nat64 puts it.
  memcpy(&v4, addr_.in6.sin6_addr.s6_addr + 12, 4);
  in6_addr synthesized{};
  // On failure the function returns before init, so the address and its texts stay as they were.
  if (!ConvertV4toNat64V6(v4, synthesized)) {
    qerror(kSocketAddressTag)
        .TSF("ConvertV4toNat64V6() ret=%_, ipstack=%_", false,
             LocalIPStackName(local_ipstack_detect()));
    return false;
  }
  // Starting from a copy keeps the port, flow information and scope id; the address alone is
  // exchanged.
  sockaddr_in6 v6 = addr_.in6;
  v6.sin6_addr = synthesized;
  init(reinterpret_cast<const sockaddr*>(&v6));
  qinfo(kSocketAddressTag).TSF("after fix url_=%_", url_);
  return true;
}

// The result of the fix is not passed on, so a caller that needs to know whether the address
// changed has to call fix_current_nat64_addr itself.
void address_fix(socket_address& addr) {
  if (addr.address().sa_family != AF_INET6) return;
  qinfo(kSocketAddressTag).TSF("before fix current ipv6 = %_", addr.url());
  addr.fix_current_nat64_addr();
  qinfo(kSocketAddressTag).TSF("after fix current ipv6 = %_", addr.url());
}

socket_address GetLocalSocketAddress(int sock) {
  // A plain sockaddr is too small for an IPv6 address, so the union supplies 128 bytes for
  // getsockname to fill.
  union {
    sockaddr sa;
    char bytes[128];
  } local{};
  socklen_t length = sizeof(local);
  if (getsockname(sock, &local.sa, &length) != 0 ||
      (local.sa.sa_family != AF_INET && local.sa.sa_family != AF_INET6)) {
    return socket_address("0.0.0.0", 0);
  }
  return socket_address(&local.sa);
}
