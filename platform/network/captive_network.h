// Wi-Fi facts of the current network (SSID, BSSID). Linux offers no common
// source for them, so this is a settable stand-in that knows nothing until a
// test or an embedding program tells it.
#ifndef PLATFORM_NETWORK_CAPTIVE_NETWORK_H_
#define PLATFORM_NETWORK_CAPTIVE_NETWORK_H_

#include <map>
#include <string>
#include <vector>

namespace platform::network {

// Entry names of a current-network record.
inline constexpr char kCaptiveNetworkSSID[] = "SSID";
inline constexpr char kCaptiveNetworkBSSID[] = "BSSID";

// Names of the Wi-Fi interfaces, in order.
std::vector<std::string> CopySupportedInterfaces();

// The current network of |interface_name| (entries "SSID", "BSSID"); empty when unknown.
std::map<std::string, std::string> CopyCurrentNetworkInfo(const std::string& interface_name);

// Sets what |interface_name| reports, appending it to the interface list when
// new; an empty record keeps the interface but reports no network.
void SetCurrentNetworkInfo(const std::string& interface_name,
                           std::map<std::string, std::string> info);

// Back to knowing nothing.
void ResetCaptiveNetwork();

}  // namespace platform::network

#endif  // PLATFORM_NETWORK_CAPTIVE_NETWORK_H_
