/*
 * Maps an IPv4 address to an IPv6 one for networks that offer IPv6 alone and reach IPv4 through
 * NAT64. Conversion first checks the local stack, then resolves a name and passes the answers to
 * the picker. Depending on the system version, the answer is used as it stands or serves as a
 * template whose embedded IPv4 bytes are replaced. The position of those bytes is derived from the
 * number of zero bytes at the end of the address.
 */
#include "core/comm/socket/nat64_prefix_util.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

#include "core/comm/network/netinfo_util.h"
#include "core/comm/socket/local_ipstack.h"
#include "core/log/qlogger.h"

namespace {

constexpr char kNat64PrefixUtilTag[] = "core::comm";

// Byte places of the embedded IPv4 by trailing zero count; byte 8 is never used.
struct EmbedPlace {
  int trailing_zeros;
  int bytes[4];
  // Set where the four IPv4 bytes lie on both sides of byte 8.
  bool clears_byte8;
};

constexpr EmbedPlace kPlaces[] = {
    {0, {12, 13, 14, 15}, false},  // /96
    {3, {9, 10, 11, 12}, false},   // /64
    {4, {7, 9, 10, 11}, true},     // /56
    {5, {6, 7, 9, 10}, true},      // /48
    {6, {5, 6, 7, 9}, true},       // /40
    {8, {4, 5, 6, 7}, false},      // /32
};

const EmbedPlace* PlaceOf(const in6_addr& addr) {
  int zeros = 0;
  // Counts zero bytes from the end. For 64:ff9b::c000:aa the last byte is 0xaa, so the count is 0
  // and the IPv4 sits in bytes 12 to 15. A count missing from the table, such as 7, gives null.
  for (int i = 15; i >= 0 && addr.s6_addr[i] == 0; --i) ++zeros;
  for (const EmbedPlace& place : kPlaces) {
    if (place.trailing_zeros == zeros) return &place;
  }
  qfatal(kNat64PrefixUtilTag).TSF("suffix_zero_count=%_", zeros);
  return nullptr;
}

}  // namespace

bool IsNat64AddrValid(const in6_addr& addr) {
  const EmbedPlace* place = PlaceOf(addr);
  if (place == nullptr) return false;
  const uint8_t* b = addr.s6_addr;
  return b[place->bytes[0]] == 192 && b[place->bytes[1]] == 0 && b[place->bytes[2]] == 0 &&
         (b[place->bytes[3]] == 170 || b[place->bytes[3]] == 171);
}

bool ReplaceNat64WithV4IP(in6_addr& addr, const in_addr& v4_addr) {
  // Must be looked up before the bytes are overwritten, because an IPv4 ending in 0 would change
  // the count.
  const EmbedPlace* place = PlaceOf(addr);
  if (place == nullptr) return false;
  const auto* v4 = reinterpret_cast<const uint8_t*>(&v4_addr.s_addr);
  for (int i = 0; i < 4; ++i) addr.s6_addr[place->bytes[i]] = v4[i];
  if (place->clears_byte8) addr.s6_addr[8] = 0;
  return true;
}

bool PickNat64Answer(const addrinfo* answers, const in_addr& v4_addr, bool system_synthesises,
                     in6_addr& v6_addr) {
  // The first usable answer wins; others are logged and passed over. v6_addr is written only when
  // true is returned.
  for (const addrinfo* answer = answers; answer != nullptr; answer = answer->ai_next) {
    if (answer->ai_family == AF_INET) {
      char text[INET_ADDRSTRLEN] = {0};
      if (answer->ai_addr != nullptr) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(answer->ai_addr)->sin_addr, text,
                  sizeof(text));
      }
      qinfo(kNat64PrefixUtilTag).TSF("AF_INET ip_str = %_", text);
      continue;
    }
    if (answer->ai_family != AF_INET6 || answer->ai_addr == nullptr) {
      qerror(kNat64PrefixUtilTag).TSF("invalid ai_family = %_", answer->ai_family);
      continue;
    }
    in6_addr candidate = reinterpret_cast<const sockaddr_in6*>(answer->ai_addr)->sin6_addr;
    // The answer already embeds the requested IPv4, so the check for the ipv4only.arpa addresses
    // would not apply.
    if (system_synthesises) {
      v6_addr = candidate;
      return true;
    }
    char candidate_text[INET6_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET6, &candidate, candidate_text, sizeof(candidate_text));
    if (!IsNat64AddrValid(candidate)) {
      qerror(kNat64PrefixUtilTag).TSF("Nat64 addr invalid, =%_", candidate_text);
      continue;
    }
    // Cannot fail here, as the validity check has just found a place for the same address.
    ReplaceNat64WithV4IP(candidate, v4_addr);
    v6_addr = candidate;
    char v4_text[INET_ADDRSTRLEN] = {0};
    char v6_text[INET6_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &v4_addr, v4_text, sizeof(v4_text));
    inet_ntop(AF_INET6, &v6_addr, v6_text, sizeof(v6_text));
    qinfo(kNat64PrefixUtilTag).TSF("AF_INET6 v4_ip=%_, nat64 ip_str = %_", v4_text, v6_text);
    return true;
  }
  return false;
}

bool ConvertV4toNat64V6(const in_addr& v4_addr, in6_addr& v6_addr) {
  // With IPv4 available, or no stack at all, there is nothing to translate and v6_addr stays
  // untouched.
  if (local_ipstack_detect() != ELocalIPStack_IPv6) {
    qinfo(kNat64PrefixUtilTag)
        << "Current Network is not ELocalIPStack_IPv6, no need GetNetworkNat64Prefix.";
    return false;
  }
  // From 9.2 on the system synthesises the answer for the dotted IPv4 itself;
  // earlier (or unknown, 0) the prefix is learnt from ipv4only.arpa.
  const bool system_synthesises = ReadSystemVersion() >= 9.2;
  char v4_text[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &v4_addr, v4_text, sizeof(v4_text));
  const char* name = system_synthesises ? v4_text : "ipv4only.arpa";
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  // Fixing the socket type avoids a repeated entry per type for the same address.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* answers = nullptr;
  const int error = getaddrinfo(name, nullptr, &hints, &answers);
  if (error != 0) {
    qerror(kNat64PrefixUtilTag).TSF("getaddrinfo error = %_", error);
    return false;
  }
  const bool ok = PickNat64Answer(answers, v4_addr, system_synthesises, v6_addr);
  // The picker copies the address out, so the list can go; the failure path above has no list to
  // free.
  freeaddrinfo(answers);
  return ok;
}
