/*
 * Checks the application getters against a fake callback: the defaults without one, the refusal of
 * user names that cannot be folders, and the device cache. The callback pointer and the cache are
 * shared by the whole process, so the fixture empties the cache around each test and installs its
 * own fake before the body runs.
 */
#include "core/app/app.h"

#include <gtest/gtest.h>

#include "core/app/app_internal.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/log_capture.h"

namespace core::app {
namespace {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    internal::ResetDeviceCacheForTesting();
    app_.Install();
  }
  void TearDown() override { internal::ResetDeviceCacheForTesting(); }

  qtest::FakeAppCallback app_{"/tmp/quorvel-docs"};
};

TEST(App, GettersWithoutCallbackAnswerDefaults) {
  SetCallback(nullptr);
  // A client id cached earlier would be returned before the callback is looked up, leaving four
  // asserts instead of five.
  internal::ResetDeviceCacheForTesting();
  LogCapture log;
  EXPECT_EQ("", GetAppFilePath());
  EXPECT_EQ("", GetAccountUserName());
  AccountInfo account = GetAccountInfo();
  EXPECT_EQ(0, account.uin);
  EXPECT_FALSE(account.is_logoned);
  EXPECT_EQ(0u, GetClientVersion());
  EXPECT_EQ("", GetDeviceInfo().clientid);
  // One report for each getter called above; GetAccountUserName adds its own because it goes
  // through GetAccountInfo.
  EXPECT_EQ(5u, log.Count("[ASSERT(sg_callback != NULL)]"));
}

TEST_F(AppTest, AccountNamesTheFileFolder) {
  EXPECT_EQ("", GetAppFilePath());
  ASSERT_TRUE(app_.SetAccount("alice"));
  app_.SetLoggedIn(true);
  EXPECT_EQ("/tmp/quorvel-docs/alice", GetAppFilePath());
  EXPECT_EQ("alice", GetAccountUserName());
  AccountInfo account = GetAccountInfo();
  EXPECT_EQ(0, account.uin);
  EXPECT_EQ("alice", account.username);
  EXPECT_TRUE(account.is_logoned);
}

// The user name becomes a folder name: anything that would leave the
// Documents folder, or name no folder, is refused.
TEST_F(AppTest, UnsafeUserNamesAreRefused) {
  ASSERT_TRUE(app_.SetAccount("alice"));
  // The explicit length 3 carries the NUL into the name; without it the string would be just "a",
  // which is accepted.
  const std::string unsafe[] = {"",    ".", "..", "../x", "a/b", "a\\b", std::string("a\0b", 3),
                                "/abs"};
  for (const std::string& name : unsafe) {
    EXPECT_FALSE(IsSafeAccountUserName(name)) << name;
    EXPECT_FALSE(app_.SetAccount(name)) << name;
  }
  // The refused names have left the earlier account in place.
  EXPECT_EQ("/tmp/quorvel-docs/alice", GetAppFilePath());
  EXPECT_EQ("alice", GetAccountUserName());
  // Only exactly "." and ".." are refused, so "..." and a leading dot are ordinary names.
  for (const std::string name : {"bob", "...", ".hidden", "user@example.com", "a b"}) {
    EXPECT_TRUE(IsSafeAccountUserName(name)) << name;
  }
}

// An application that reports an unsafe name anyway gets no user name back.
class UnsafeNameApp : public qtest::FakeAppCallback {
 public:
  UnsafeNameApp() : FakeAppCallback("/tmp/docs") {}
  AccountInfo GetAccountInfo() override {
    AccountInfo info;
    info.username = "../../etc";
    return info;
  }
};

TEST(App, UnsafeUserNameFromTheApplicationIsNotPassedOn) {
  UnsafeNameApp app;
  app.Install();
  LogCapture log;
  EXPECT_EQ("", GetAccountUserName());
  EXPECT_EQ(1u, log.Count("account user name refused"));
  // GetAccountInfo hands on the raw name; the check sits in GetAccountUserName alone.
  EXPECT_EQ("../../etc", GetAccountInfo().username);
}

TEST_F(AppTest, DeviceInfoIsAskedOnceItHasAClientId) {
  app_.SetDeviceInfo(qtest::FakeDeviceInfo(""));
  EXPECT_EQ("", GetDeviceInfo().clientid);
  EXPECT_EQ("", GetDeviceInfo().clientid);
  // An answer without a client id does not satisfy the cache, so both calls reached the
  // application.
  EXPECT_EQ(2, app_.device_queries());

  app_.SetDeviceInfo(qtest::FakeDeviceInfo("uuid-1"));
  DeviceInfo first = GetDeviceInfo();
  EXPECT_EQ("uuid-1", first.clientid);
  EXPECT_EQ(1, first.platform);
  EXPECT_EQ("0.1", first.sdkversion);
  EXPECT_EQ(3, app_.device_queries());

  app_.SetDeviceInfo(qtest::FakeDeviceInfo("uuid-2"));
  // The cached id wins over the application's new one, and the query count stays at 3.
  EXPECT_EQ("uuid-1", GetDeviceInfo().clientid);
  EXPECT_EQ(3, app_.device_queries());
}

}  // namespace
}  // namespace core::app
