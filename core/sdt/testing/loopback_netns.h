// Test helper: runs a body in a fresh network namespace whose loopback is up,
// so checks can send to 127.0.0.1 (port 53, ICMP) without touching the
// machine's network. Header-only; for tests.
#ifndef CORE_SDT_TESTING_LOOPBACK_NETNS_H_
#define CORE_SDT_TESTING_LOOPBACK_NETNS_H_

#include <fstream>
#include <functional>
#include <string>

#include "platform/network/testing/test_netns.h"

namespace core::sdt::testing {

// False without running |body| when the namespace or its loopback cannot be
// made. Threads started by |body| share the namespace.
inline bool RunInLoopbackNetns(const std::function<void()>& body) {
  bool up = false;
  bool made = platform::network::testing::RunInNewNetns([&] {
    up = platform::network::testing::RunIp("link set lo up");
    if (up) body();
  });
  return made && up;
}

// Lets every group open unprivileged ICMP datagram sockets in the calling
// thread's namespace; false when the setting cannot be written.
inline bool AllowDatagramPing() {
  std::ofstream out("/proc/sys/net/ipv4/ping_group_range");
  out << "0 2147483647\n";
  out.close();
  return static_cast<bool>(out);
}

}  // namespace core::sdt::testing

#endif  // CORE_SDT_TESTING_LOOPBACK_NETNS_H_
