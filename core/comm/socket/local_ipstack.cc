/*
 * Works out which IP stacks are usable by connecting a UDP socket to a public address of each
 * family and seeing whether the kernel accepts. The two probes fill in an address and share one
 * connect routine, and detection combines their answers as bits. Nothing is cached, so the result
 * follows the network at the time of the call. The text function adds the network configuration
 * and its own probe results to a caller's string.
 */
#include "core/comm/socket/local_ipstack.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/comm/socket/net_config.h"
#include "core/log/qlogger.h"

namespace {

constexpr char kLocalIpstackTag[] = "core::comm";
constexpr int kMaxRetries = 10;
// Any globally routed address serves: a UDP connect sends nothing.
constexpr char kProbeV4[] = "8.8.8.8";
// The first address of the global unicast range 2000::/3, so a default IPv6 route covers it.
constexpr char kProbeV6[] = "2000::";
constexpr uint16_t kProbePort = 0x5000;  // the bytes 0x50 0x00 in network order

}  // namespace

namespace local_ipstack_internal {

bool _test_connect(int pf, const sockaddr* addr, socklen_t addrlen) {
  int s = socket(pf, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (s < 0) return false;
  int ret;
  int loop_count = 0;
  do {
    ret = connect(s, addr, addrlen);
  } while (ret < 0 && errno == EINTR && loop_count++ < kMaxRetries);
  if (loop_count > kMaxRetries) {
    qerror(kLocalIpstackTag).TSF("connect error. loop_count = %_", loop_count);
  }
  // Saved now because ret is reused for the result of close.
  const bool success = ret == 0;
  if (success) {
    sockaddr_storage local{};
    socklen_t length = sizeof(local);
    getsockname(s, reinterpret_cast<sockaddr*>(&local), &length);
  }
  loop_count = 0;
  do {
    ret = close(s);
  } while (ret < 0 && errno == EINTR && loop_count++ < kMaxRetries);
  if (loop_count > kMaxRetries) {
    qerror(kLocalIpstackTag).TSF("close error. loop_count = %_", loop_count);
  }
  return success;
}

bool have_ipv4() {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kProbePort);
  inet_pton(AF_INET, kProbeV4, &addr.sin_addr);
  return _test_connect(PF_INET, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
}

bool have_ipv6() {
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_port = htons(kProbePort);
  inet_pton(AF_INET6, kProbeV6, &addr.sin6_addr);
  return _test_connect(PF_INET6, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
}

}  // namespace local_ipstack_internal

const char* LocalIPStackName(ELocalIPStack stack) {
  switch (stack) {
    case ELocalIPStack_IPv4:
      return "ELocalIPStack_IPv4";
    case ELocalIPStack_IPv6:
      return "ELocalIPStack_IPv6";
    case ELocalIPStack_Dual:
      return "ELocalIPStack_Dual";
    // Covers ELocalIPStack_None and values outside the enumeration.
    default:
      return "ELocalIPStack_None";
  }
}

ELocalIPStack local_ipstack_detect() {
  const bool v4 = local_ipstack_internal::have_ipv4();
  const bool v6 = local_ipstack_internal::have_ipv6();
  // The enumerators act as bits: 1 for IPv4 and 2 for IPv6 combine to 3, ELocalIPStack_Dual.
  // Renumbering them would break this.
  int stack = ELocalIPStack_None;
  if (v4) stack |= ELocalIPStack_IPv4;
  if (v6) stack |= ELocalIPStack_IPv6;
  return static_cast<ELocalIPStack>(stack);
}

ELocalIPStack GetDefaultGatewayText(std::string& text) {
  AppendDefaultGatewayText(ReadNetConfig(), text);
  char probes[64];
  snprintf(probes, sizeof(probes), "have_ipv4:%d have_ipv6:%d",
           local_ipstack_internal::have_ipv4() ? 1 : 0,
           local_ipstack_internal::have_ipv6() ? 1 : 0);
  text += probes;
  // Probes again, so the returned stack can differ from the printed flags if the network changes
  // in between.
  return local_ipstack_detect();
}
