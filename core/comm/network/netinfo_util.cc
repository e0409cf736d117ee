/*
 * Answers the core's questions about the network by asking the platform layer and reducing its
 * replies to small structs and numbers. The Wi-Fi, carrier and radio getters share one pattern:
 * they return false and leave the caller's struct untouched when the platform has no usable
 * answer. The network type comes from cached reachability, and the system version from a text
 * search in a property list.
 */
#include "core/comm/network/netinfo_util.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/log/qlogger.h"
#include "platform/network/captive_network.h"
#include "platform/network/core_reachability.h"
#include "platform/network/telephony.h"

namespace {

constexpr char kNetinfoUtilTag[] = "core::comm";
// Number of characters cut from the front of the platform's radio name: a 26-character name keeps
// its last 3.
constexpr size_t kRadioNamePrefixLength = 23;

}  // namespace

int getNetInfo() {
  switch (CoreReachability::getCacheReachabilityStatus(false)) {
    case CoreReachability::ReachableViaWiFi:
      return kWifi;
    case CoreReachability::ReachableViaWWAN:
      return kMobile;
    // Every status other than Wi-Fi or WWAN counts as no network.
    default:
      return kNoNet;
  }
}

unsigned int getSignal(bool /*isWifi*/) { return 0; }

bool getCurWifiInfo(WiFiDetail& wifiInfo) {
  static std::mutex interface_lock;
  std::lock_guard<std::mutex> lock(interface_lock);
  for (const std::string& name : platform::network::CopySupportedInterfaces()) {
    auto info = platform::network::CopyCurrentNetworkInfo(name);
    auto ssid = info.find(platform::network::kCaptiveNetworkSSID);
    // An interface without an SSID is passed over and the next one tried; the first that has one
    // ends the search.
    if (info.empty() || ssid == info.end()) continue;
    wifiInfo.ssid = ssid->second;
    auto bssid = info.find(platform::network::kCaptiveNetworkBSSID);
    // A missing BSSID clears the field, so no value from an earlier call stays beside the new
    // SSID.
    wifiInfo.bssid = bssid == info.end() ? std::string() : bssid->second;
    return true;
  }
  return false;
}

bool getCurSIMInfo(CarrierDetail& carrierInfo) {
  // Allocated and never freed, so the mutex remains usable while static objects are destroyed at
  // exit.
  static std::mutex* carrier_mutex = new std::mutex;
  std::lock_guard<std::mutex> lock(*carrier_mutex);
  auto carrier = platform::network::SubscriberCellularProvider();
  if (!carrier || carrier->mobile_country_code.empty() || carrier->mobile_network_code.empty()) {
    return false;
  }
  // The codes are appended, not assigned: "460" and "01" give "46001" only if isp_code starts out
  // empty.
  carrierInfo.isp_code.append(carrier->mobile_country_code);
  carrierInfo.isp_code.append(carrier->mobile_network_code);
  qverbose(kNetinfoUtilTag).TSF("isp_code:%0", carrierInfo.isp_code);
  return true;
}

bool getCurRadioAccessNetworkInfo(RadioAccessDetail& raninfo) {
  if (platform::network::DeviceSystemVersion() < 7) return false;
  auto name = platform::network::CurrentRadioAccessTechnology();
  if (!name) return false;
  raninfo.radio_access_network =
      name->size() > kRadioNamePrefixLength ? name->substr(kRadioNamePrefixLength) : std::string();
  // A name of 23 characters or fewer leaves nothing after the cut, so the assertion text carries
  // the raw name.
  if (raninfo.radio_access_network.empty()) {
    QASSERT_TEXT2("!_raninfo.radio_access_network.empty()", "%s", name->c_str());
  }
  return true;
}

double ReadSystemVersion(const char* path) {
  std::ifstream in(path);
  if (!in) return 0;
  std::ostringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  const std::string key = "<key>ProductVersion</key>";
  size_t at = text.find(key);
  if (at == std::string::npos) return 0;
  at = text.find("<string>", at + key.size());
  if (at == std::string::npos) return 0;
  // The 8 skips "<string>" itself. atof stops at the second dot, so "9.2.1" yields 9.2.
  return atof(text.c_str() + at + 8);
}
