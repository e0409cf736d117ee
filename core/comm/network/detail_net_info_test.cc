/*
 * Checks the wording of the first line for each network type, the sections of the full
 * description, and the length cap of AppendFormat. The full description is tested with a replaced
 * reachability source, so its first line does not depend on the machine's real network.
 */
#include "core/comm/network/detail_net_info.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/network/core_reachability.h"
#include "platform/network/reachability_flags.h"

namespace {

TEST(DetailNetInfo, NetworkLinePerType) {
  WiFiDetail wifi{"office", "00:11"};
  // The empty carrier name must still leave its "ispname:" label in the mobile line.
  CarrierDetail carrier{"", "46001"};
  RadioAccessDetail radio{"LTE"};
  EXPECT_EQ(NetworkLine(kWifi, wifi, carrier, radio, ELocalIPStack_Dual),
            "current network:wifi, ssid:office,ipstack:ELocalIPStack_Dual\n");
  EXPECT_EQ(NetworkLine(kMobile, wifi, carrier, radio, ELocalIPStack_IPv6),
            "current network:mobile, ispname:, info.isp_code46001, ran:LTE,"
            "ipstack:ELocalIPStack_IPv6\n");
  EXPECT_EQ(NetworkLine(kNoNet, wifi, carrier, radio, ELocalIPStack_None),
            "current network:no network, ipstack:ELocalIPStack_None\n");
}

TEST(DetailNetInfo, NoNetworkWhenCacheSaysNotReachable) {
  auto old =
      platform::network::SetReachabilityFlagsSource([](const sockaddr_storage&, uint32_t* flags) {
        *flags = 0;
        return true;
      });
  // getNetInfo reads only the cached status, so the cache has to be refreshed after the source is
  // swapped.
  CoreReachability::getCacheReachabilityStatus(true);
  EXPECT_EQ(getNetInfo(), kNoNet);
  const std::string text = GetDetailNetInfo();
  // rfind with position 0 can match only at the very start, which makes this a prefix check.
  EXPECT_EQ(text.rfind("current network:no network, ipstack:", 0), 0u) << text;
  EXPECT_NE(text.find("\n--------NetConfig Info----------\n"), std::string::npos);
  EXPECT_NE(text.find("----------NIC Info-----------\n"), std::string::npos);
  // The source goes back first and the cache is refreshed after it; otherwise later tests would
  // still see no network.
  platform::network::SetReachabilityFlagsSource(old);
  CoreReachability::getCacheReachabilityStatus(true);
}

TEST(DetailNetInfo, AppendFormatCapsEachCall) {
  std::string text = "x";
  AppendFormat(text, "%d-%s", 7, "y");
  EXPECT_EQ(text, "x7-y");
  std::string big(5000, 'a');
  std::string capped;
  AppendFormat(capped, "%s", big.c_str());
  // The 4096-byte buffer keeps one byte for the terminator, so 5000 characters are cut to 4095.
  EXPECT_EQ(capped.size(), 4095u);
}

}  // namespace
