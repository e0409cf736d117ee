// The text that names the current network: the Wi-Fi SSID, the carrier code
// of a mobile network, or empty without a network. The IP/port history, the
// smart heartbeat and the link profiles keep their records under it.
#ifndef CORE_STN_SRC_NETWORK_KEY_H_
#define CORE_STN_SRC_NETWORK_KEY_H_

#include <functional>
#include <string>

#include "core/comm/network/netinfo_util.h"

namespace core::stn {

// Sets |key| for the current network and returns its type (getNetInfo).
int GetNetworkKey(std::string& key);

// The same from given facts.
int NetworkKeyOf(int net_type, const std::function<bool(WiFiDetail&)>& wifi,
                 const std::function<bool(CarrierDetail&)>& sim, std::string& key);

}  // namespace core::stn

#endif  // CORE_STN_SRC_NETWORK_KEY_H_
