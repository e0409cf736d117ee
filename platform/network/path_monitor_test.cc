/*
 * Reads the path inside a network namespace, first with only the loopback up and then with an
 * added link that has an address and a gateway.
 */
#include "platform/network/path_monitor.h"

#include <gtest/gtest.h>

#include "platform/network/testing/test_netns.h"

namespace platform::network {
namespace {

using testing::MakeLink;
using testing::RunInNewNetns;
using testing::RunIp;

// Results are stored in outer variables and checked after the namespace run, so a failed setup
// leads to a skip. The loopback alone sets uses_loopback but is not a usable interface, hence the
// unsatisfied status.
TEST(PathMonitorTest, PathOfTheNamespacesInterfaces) {
  NetworkPath loopback_only;
  NetworkPath wired;
  bool links = false;
  bool ran = RunInNewNetns([&] {
    if (!RunIp("link set lo up")) return;
    loopback_only = ReadCurrentPath();
    links = MakeLink("10.9.0.2/24", "10.9.0.1", nullptr, nullptr);
    if (links) wired = ReadCurrentPath();
  });
  if (!ran || !links) GTEST_SKIP() << "network namespaces cannot be made here";
  EXPECT_EQ(NetworkPath::Status::kUnsatisfied, loopback_only.status);
  EXPECT_TRUE(loopback_only.uses_loopback);
  EXPECT_FALSE(loopback_only.uses_wired);
  EXPECT_EQ(NetworkPath::Status::kSatisfied, wired.status);
  EXPECT_TRUE(wired.uses_wired);
  EXPECT_FALSE(wired.uses_wifi);
  EXPECT_FALSE(wired.is_expensive);
}

}  // namespace
}  // namespace platform::network
