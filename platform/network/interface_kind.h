// What kind of link an interface is, as the network type needs it: Wi-Fi,
// mobile (cellular modem) or wired. Wired links count as Wi-Fi upstream.
#ifndef PLATFORM_NETWORK_INTERFACE_KIND_H_
#define PLATFORM_NETWORK_INTERFACE_KIND_H_

#include <string>
#include <string_view>

namespace platform::network {

enum class InterfaceKind { kWired, kWiFi, kMobile };

// Pure rule: |has_wireless| is true when sysfs shows a wireless or phy80211
// entry, |devtype| is the DEVTYPE of the interface's uevent ("" when none).
InterfaceKind ClassifyInterface(std::string_view name, bool has_wireless, std::string_view devtype);

// Reads /sys/class/net/<name> and applies the rule above.
InterfaceKind ClassifyInterface(const std::string& name);

// True when the interface exists, is up and running and is not a loopback.
bool InterfaceIsUsable(const std::string& name);

}  // namespace platform::network

#endif  // PLATFORM_NETWORK_INTERFACE_KIND_H_
