/*
 * Turns a network type into the key for its records, asking the Wi-Fi or SIM callback only when
 * that type needs it; GetNetworkKey passes in the real lookups.
 */
#include "core/stn/src/network_key.h"

namespace core::stn {

int NetworkKeyOf(int net_type, const std::function<bool(WiFiDetail&)>& wifi,
                 const std::function<bool(CarrierDetail&)>& sim, std::string& key) {
  switch (net_type) {
    case kWifi: {
      WiFiDetail detail;
      // When the lookup fails, all unnamed Wi-Fi networks share one key.
      key = wifi(detail) ? detail.ssid : "no_ssid_wifi";
      break;
    }
    case kMobile: {
      CarrierDetail detail;
      key = sim(detail) ? detail.isp_code : "no_ispCode_mobile";
      break;
    }
    case 3:
      key = "other";
      break;
    case kNoNet:
      key.clear();
      break;
    default:
      key = "defalut";
      break;
  }
  return net_type;
}

int GetNetworkKey(std::string& key) {
  return NetworkKeyOf(getNetInfo(), getCurWifiInfo, getCurSIMInfo, key);
}

}  // namespace core::stn
