// Facts about the device and its network that the core asks the platform:
// the network type, Wi-Fi, carrier and radio details, signal and system version.
#ifndef CORE_COMM_NETWORK_NETINFO_UTIL_H_
#define CORE_COMM_NETWORK_NETINFO_UTIL_H_

#include <string>

struct WiFiDetail {
  std::string ssid;
  std::string bssid;
};

struct CarrierDetail {
  std::string isp_name;  // never filled: no carrier name is read
  std::string isp_code;  // mobile country code then network code
};

struct RadioAccessDetail {
  std::string radio_access_network;  // e.g. "LTE", "WCDMA"
};

// Network types of getNetInfo.
enum {
  kNoNet = -1,
  kWifi = 1,
  kMobile = 2,
};

// 1 Wi-Fi, 2 mobile, -1 no network, from the cached reachability status only.
int getNetInfo();
// No signal strength is read: always 0.
unsigned int getSignal(bool isWifi);
bool getCurWifiInfo(WiFiDetail& wifiInfo);
bool getCurSIMInfo(CarrierDetail& carrierInfo);
bool getCurRadioAccessNetworkInfo(RadioAccessDetail& raninfo);

inline constexpr char kSystemVersionPlistPath[] =
    "/System/Library/CoreServices/SystemVersion.plist";
// "ProductVersion" of the system version file as a number, 0 when missing.
double ReadSystemVersion(const char* path = kSystemVersionPlistPath);

#endif  // CORE_COMM_NETWORK_NETINFO_UTIL_H_
