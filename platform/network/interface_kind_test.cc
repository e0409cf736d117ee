/*
 * Checks the file-free classification rule with made-up facts, and the usability test against the
 * running system's interfaces.
 */
#include "platform/network/interface_kind.h"

#include <gtest/gtest.h>

namespace platform::network {
namespace {

TEST(InterfaceKind, ClassifiesByWirelessEntryDevtypeAndModemNames) {
  struct Case {
    const char* name;
    bool wireless;
    const char* devtype;
    InterfaceKind want;
  } cases[] = {
      {"wlan0", true, "", InterfaceKind::kWiFi},
      {"wlp2s0", false, "wlan", InterfaceKind::kWiFi},
      {"wwan0", false, "", InterfaceKind::kMobile},
      {"usb0", false, "wwan", InterfaceKind::kMobile},
      {"rmnet_data0", false, "", InterfaceKind::kMobile},
      {"eth0", false, "", InterfaceKind::kWired},
      {"enp3s0", false, "", InterfaceKind::kWired},
  };
  // Passing three arguments selects the overload that does not read sysfs, so these interfaces
  // need not exist.
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyInterface(c.name, c.wireless, c.devtype), c.want) << c.name;
  }
}

TEST(InterfaceKind, LoopbackAndMissingInterfacesAreNotUsable) {
  // Each name fails at a different step: the loopback flag, the ioctl, and the length check.
  EXPECT_FALSE(InterfaceIsUsable("lo"));
  EXPECT_FALSE(InterfaceIsUsable("no-such-if0"));
  EXPECT_FALSE(InterfaceIsUsable(""));
}

}  // namespace
}  // namespace platform::network
