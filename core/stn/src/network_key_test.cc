/*
 * Checks the type-to-key mapping of NetworkKeyOf with fake lookups, without asking the device for
 * its network.
 */
#include "core/stn/src/network_key.h"

#include "gtest/gtest.h"

namespace core::stn {
namespace {

TEST(NetworkKey, NamesTheNetworkByItsType) {
  struct Case {
    int type;
    bool facts_known;
    const char* key;
  };
  const Case cases[] = {
      {kWifi, true, "Office 5G"}, {kWifi, false, "no_ssid_wifi"},
      {kMobile, true, "46001"},   {kMobile, false, "no_ispCode_mobile"},
      {3, true, "other"},         {kNoNet, true, ""},
      {7, true, "defalut"},
  };
  for (const Case& c : cases) {
    auto wifi = [&](WiFiDetail& d) {
      // Filled in even when the lookup reports failure, so those cases show that the return value
      // decides, not the text.
      d.ssid = "Office 5G";
      return c.facts_known;
    };
    auto sim = [&](CarrierDetail& d) {
      d.isp_code += "46001";
      return c.facts_known;
    };
    // Shows that kNoNet clears an old key.
    std::string key = "stale";
    EXPECT_EQ(NetworkKeyOf(c.type, wifi, sim, key), c.type);
    EXPECT_EQ(key, c.key) << c.type << " " << c.facts_known;
  }
}

}  // namespace
}  // namespace core::stn
