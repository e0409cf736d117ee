/*
 * Tests the device and network getters by feeding chosen answers into the platform layer.
 * Reachability is swapped by a scoped helper that restores it, while Wi-Fi and telephony values
 * are set directly and reset at the end of their tests. Because those values are shared by the
 * whole process, a test that skipped its reset would change what later tests see.
 */
#include "core/comm/network/netinfo_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/network/captive_network.h"
#include "platform/network/core_reachability.h"
#include "platform/network/reachability_flags.h"
#include "platform/network/telephony.h"

namespace {

using platform::network::kReachabilityFlagIsWWAN;
using platform::network::kReachabilityFlagReachable;

// Sets the reachability stand-in to |flags| and refreshes the cache.
class ReachabilityAs {
 public:
  explicit ReachabilityAs(uint32_t flags) {
    old_ = platform::network::SetReachabilityFlagsSource(
        [flags](const sockaddr_storage&, uint32_t* out) {
          *out = flags;
          return true;
        });
    // Forces a fresh read, since getNetInfo itself looks only at the cached status.
    CoreReachability::getCacheReachabilityStatus(true);
  }
  // Restores the source before refreshing; in the other order the cache would keep this object's
  // flags.
  ~ReachabilityAs() {
    platform::network::SetReachabilityFlagsSource(old_);
    CoreReachability::getCacheReachabilityStatus(true);
  }

 private:
  // The source that was active before, put back by the destructor.
  platform::network::ReachabilityFlagsSource old_;
};

TEST(NetInfo, NetworkTypeFollowsCachedStatus) {
  // Reachable alone means Wi-Fi, the WWAN flag added to it means mobile, and no flags mean no
  // network.
  struct Case {
    uint32_t flags;
    int want;
  } cases[] = {
      {kReachabilityFlagReachable, kWifi},
      {kReachabilityFlagReachable | kReachabilityFlagIsWWAN, kMobile},
      {0, kNoNet},
  };
  for (const Case& c : cases) {
    // Lives for one iteration, so each case restores the source before the next one replaces it.
    ReachabilityAs state(c.flags);
    EXPECT_EQ(getNetInfo(), c.want) << c.flags;
    EXPECT_EQ(getSignal(c.want == kWifi), 0u);
  }
}

TEST(NetInfo, WifiDetailFromFirstInterfaceWithSsid) {
  WiFiDetail detail;
  detail.ssid = "untouched";
  // Nothing has been set yet, so the lookup fails and must not overwrite the caller's value.
  EXPECT_FALSE(getCurWifiInfo(detail));
  EXPECT_EQ(detail.ssid, "untouched");

  platform::network::SetCurrentNetworkInfo("en0", {});
  platform::network::SetCurrentNetworkInfo("en1", {{"BSSID", "aa:bb"}});  // no SSID
  platform::network::SetCurrentNetworkInfo("en2", {{"SSID", "office"}, {"BSSID", "00:11"}});
  // Also has an SSID but comes after en2, so its name must not be the one reported.
  platform::network::SetCurrentNetworkInfo("en3", {{"SSID", "later"}});
  EXPECT_TRUE(getCurWifiInfo(detail));
  EXPECT_EQ(detail.ssid, "office");
  EXPECT_EQ(detail.bssid, "00:11");
  platform::network::ResetCaptiveNetwork();
  EXPECT_FALSE(getCurWifiInfo(detail));
}

TEST(NetInfo, CarrierCodesAppendCountryFirst) {
  CarrierDetail detail;
  // The seed shows that the codes are appended: "x", "460" and "01" become "x46001".
  detail.isp_code = "x";
  EXPECT_FALSE(getCurSIMInfo(detail));
  // A country code without a network code is not enough for a result.
  platform::network::SetSubscriberCellularProvider(platform::network::CarrierInfo{"460", ""});
  EXPECT_FALSE(getCurSIMInfo(detail));
  platform::network::SetSubscriberCellularProvider(platform::network::CarrierInfo{"460", "01"});
  EXPECT_TRUE(getCurSIMInfo(detail));
  EXPECT_EQ(detail.isp_code, "x46001");
  EXPECT_TRUE(detail.isp_name.empty());
  platform::network::ResetTelephony();
}

TEST(NetInfo, RadioNameLosesPlatformPrefix) {
  RadioAccessDetail detail;
  platform::network::SetCurrentRadioAccessTechnology(
      platform::network::RadioAccessTechnologyName("LTE"));
  EXPECT_FALSE(getCurRadioAccessNetworkInfo(detail));  // system version unknown (0)
  // 7.0 is the lowest version the getter accepts.
  platform::network::SetDeviceSystemVersion(7.0);
  EXPECT_TRUE(getCurRadioAccessNetworkInfo(detail));
  EXPECT_EQ(detail.radio_access_network, "LTE");
  // With no current radio technology the getter fails even though the version check passes.
  platform::network::SetCurrentRadioAccessTechnology(std::nullopt);
  EXPECT_FALSE(getCurRadioAccessNetworkInfo(detail));
  platform::network::ResetTelephony();
}

TEST(NetInfo, SystemVersionFromPlist) {
  EXPECT_EQ(ReadSystemVersion("/nonexistent/SystemVersion.plist"), 0);
  char path[] = "/tmp/sysversionXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // ProductName comes first with a <string> of its own, so the search must start behind the
  // ProductVersion key. The line break before the value checks that whitespace between the two
  // tags is tolerated.
  const std::string plist =
      "<plist><dict><key>ProductName</key><string>x</string>"
      "<key>ProductVersion</key>\n  <string>9.2.1</string></dict></plist>";
  ASSERT_EQ(write(fd, plist.data(), plist.size()), static_cast<ssize_t>(plist.size()));
  close(fd);
  EXPECT_DOUBLE_EQ(ReadSystemVersion(path), 9.2);
  unlink(path);
}

}  // namespace
