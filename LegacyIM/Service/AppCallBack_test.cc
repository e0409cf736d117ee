/*
 * Checks the callback's answers on local instances rather than the shared one, so no account state
 * passes between tests. The bundle dictionary and the push type are shared by the process: the
 * first is set by the test that reads it, the second is fixed by the first call in the run.
 */
#include "LegacyIM/Service/AppCallBack.h"

#include <gtest/gtest.h>

#include "platform/foundation/device_facts.h"
#include "platform/foundation/main_bundle.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(AppCallBackTest, TheDeviceRecordCarriesTheFactsInItsFieldOrderAndTheFixedValues) {
  // Declared before env, so the folder outlives the variable that points to it.
  qtest::TempDir home("app_callback");
  qtest::ScopedEnv env("QUORVEL_HOME", home.path());
  platform::foundation::SetMainBundleInfoDictionary(
      {{"CFBundleIdentifier", "org.example.im"}, {"CFBundleShortVersionString", "2.5.1"}});
  core::app::AppCallBack callback;
  core::app::DeviceInfo info = callback.GetDeviceInfo();
  EXPECT_EQ(info.clientid, platform::foundation::IdentifierForVendor());
  EXPECT_EQ(info.platform, 1);
  EXPECT_EQ(info.appname, "org.example.im");
  EXPECT_EQ(info.devicemodel, platform::foundation::MachineName());
  EXPECT_EQ(info.systemversion, platform::foundation::SystemVersion());
  EXPECT_EQ(info.devicename, platform::foundation::DeviceName());
  EXPECT_EQ(info.language, platform::foundation::PreferredLanguages().at(0));
  EXPECT_EQ(info.carriername, "");
  EXPECT_EQ(info.appversion, "2.5.1");
  EXPECT_EQ(info.sdkversion, "0.1");

  // A bundle without a short version string.
  platform::foundation::SetMainBundleInfoDictionary({{"CFBundleIdentifier", "velmora.next"}});
  // The same callback gives the new values, so the record is built afresh on each call and a
  // missing key becomes an empty string.
  EXPECT_EQ(callback.GetDeviceInfo().appversion, "");
  EXPECT_EQ(callback.GetDeviceInfo().appname, "velmora.next");
}

TEST(AppCallBackTest, NoProxyNoVersionAndNoAccountBeforeTheFirstLogin) {
  core::app::AppCallBack callback;
  core::app::ProxyInfo proxy;
  // A marker value: it must survive the call, which shows that a refusal leaves the caller's
  // record untouched.
  proxy.port = 77;
  EXPECT_FALSE(callback.GetProxyInfo("im.example", proxy));
  EXPECT_EQ(proxy.port, 77);
  EXPECT_EQ(callback.GetClientVersion(), 0u);
  EXPECT_EQ(callback.GetAppFilePath(), "");
  EXPECT_EQ(callback.GetAccountInfo().username, "");
  // The flag does not depend on an account: it is set here with no user named.
  callback.setLoginFlag(true);
  EXPECT_TRUE(callback.GetAccountInfo().is_logoned);
}

TEST(AppCallBackTest, OnlyAProfileGrantingGetTaskAllowGivesPushTypeOne) {
  struct Case {
    const char* profile;
    int32_t type;
  };
  const Case cases[] = {
      {"<plist><dict><key>get-task-allow</key><true/></dict></plist>", 1},
      // White space and line breaks between the tags do not matter.
      {"<key>get-task-allow</key>\r\n\t  <true/>", 1},
      {"\x30\x82<key>get-task-allow</key>\xA0\x85<true/>\xff", 1},
      {"<key>get-task-allow</key><false/>", 0},
      {"<key>aps-environment</key><true/>", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    // Adds the profile text to a failure message, since the cases share one expectation.
    SCOPED_TRACE(c.profile);
    EXPECT_EQ(core::app::AppCallBack::PushProviderTypeOfProfile(c.profile), c.type);
  }
}

// Relies on the test program having no embedded profile; the missing path gives 0 before any file
// is read.
TEST(AppCallBackTest, AnExecutableWithoutAnEmbeddedProfileHasPushTypeZero) {
  EXPECT_EQ(core::app::AppCallBack::PushProviderType(), 0);
}

}  // namespace
