// Profile, setting, read-time and device-token requests through the real
// transport against the IM test server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/app/app_internal.h"
#include "core/proto/src/business/setting_operations.h"
#include "core/proto/src/db/message_db.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/im_loopback/general_calls.h"
#include "tests/support/im_loopback/im_loopback_fixture.h"
#include "tests/support/im_server/im_settings_service.h"
#include "tests/support/wait_until.h"

namespace core::stn::testing {
namespace {

using qtest::GeneralCalls;
using qtest::im::ImDeviceToken;
using qtest::im::ImSetting;
using qtest::im::ImSettingsService;

// Alice logged in and connected with the server's address as her cached
// route, on a device of platform 5.
class SettingOperationsLoopbackThreads : public qtest::ImLoopbackFixture {
 protected:
  void SetUp() override {
    // A fatal assertion inside a helper returns only from that helper; this macro is what makes
    // SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(ImLoopbackFixture::SetUp());
    core::app::DeviceInfo device = qtest::FakeDeviceInfo("device-1");
    // Set before the login, with the cached device info dropped, so that later requests read it. 5
    // is the highest platform that SetDeviceToken sends unchanged.
    device.platform = 5;
    app_->SetDeviceInfo(device);
    core::app::internal::ResetDeviceCacheForTesting();
    ASSERT_NO_FATAL_FAILURE(LogInWithCachedRoute("alice"));
    ASSERT_TRUE(WaitForCaughtUp()) << Describe();
  }

  MessageDB* store() { return MessageDB::Instance(); }

  // Bound to the fixture's server_, which as a member of the base class is built before this one
  // and destroyed after it.
  ImSettingsService settings_{server_};
};

TEST_F(SettingOperationsLoopbackThreads, DeviceTokenForEachPushTypeReachesTheServer) {
  // token -> push type asked; the bridge's VoIP token is type 2.
  const std::map<std::string, int32_t> asked = {
      {"apns", 0}, {"xiaomi", 1}, {"voip", 2}, {"last-known", 15}, {"unknown", 16}};
  for (const auto& [token, type] : asked) SetDeviceToken("com.quorvel.app", token, type);
  // SetDeviceToken reports no outcome, so the test waits on the server's side until all five
  // tokens are in.
  ASSERT_TRUE(settings_.WaitForDeviceTokens("alice", asked.size()));

  // Either link may carry them, so their order is not fixed.
  std::map<std::string, ImDeviceToken> got;
  for (const ImDeviceToken& t : settings_.device_tokens("alice")) got[t.device_token] = t;
  const std::map<std::string, int64_t> sent = {
      {"apns", 0}, {"xiaomi", 1}, {"voip", 2}, {"last-known", 15}, {"unknown", 0}};
  // The sizes are compared first because got[token] below would quietly add an empty entry for a
  // token that did not arrive.
  ASSERT_EQ(got.size(), sent.size());
  for (const auto& [token, type] : sent) {
    SCOPED_TRACE(token);
    // 15 is the last push type to arrive unchanged; 16 arrives as 0.
    EXPECT_EQ(got[token].push_provider_type, type);
    EXPECT_EQ(got[token].client_platform, 5);
    EXPECT_EQ(got[token].application_name, "com.quorvel.app");
  }
}

TEST_F(SettingOperationsLoopbackThreads, ProfileAndSettingAreKeptByTheServerAndStored) {
  TUserInfo me;
  me.userId = "alice";
  me.nickname = "Alice";
  me.updatedAt = 40;
  // The row has to exist before the profile changes, since a success updates it and the nickname
  // is read back from it below.
  ASSERT_GT(store()->InsertUserInfo(me), 0);

  GeneralCalls profile;
  ModifyMyInfo({{MessageDB::kModifyNickname, "Al"}, {MessageDB::kModifyAvatar, "https://a"}},
               &profile);
  ASSERT_TRUE(profile.WaitFor(1));
  EXPECT_EQ(profile.Get(), (std::vector<std::string>{"success"}));
  // The server keeps the values by field type: the nickname under 0 and the avatar under 1.
  EXPECT_EQ(settings_.profile("alice"),
            (std::map<int64_t, std::string>{{0, "Al"}, {1, "https://a"}}));
  // Can be read without a further wait, because success is reported only after the store write.
  EXPECT_EQ(store()->getUserInfo("alice", "", false).nickname, "Al");

  GeneralCalls setting;
  // The 0 says only that the request was sent; the server's verdict comes through the callback.
  EXPECT_EQ(ModifyUserSettingEx(9, "theme", "dark", {"bob"}, &setting), 0);
  ASSERT_TRUE(setting.WaitFor(1));
  EXPECT_EQ(setting.Get(), (std::vector<std::string>{"success"}));
  std::vector<ImSetting> kept = settings_.settings("alice");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].scope, 9);
  EXPECT_EQ(kept[0].key, "theme");
  EXPECT_EQ(kept[0].value, "dark");
  EXPECT_EQ(kept[0].targets, (std::vector<std::string>{"bob"}));
  EXPECT_EQ(store()->GetUserSetting(9, "theme"), "dark");

  // The server's refusal comes back as its code; nothing is stored.
  settings_.SetStatus("UP", 37);
  GeneralCalls refused;
  // Returns 0 even though the server will refuse, since the refusal is known only once the answer
  // arrives.
  EXPECT_EQ(ModifyUserSetting(9, "theme", "light", &refused), 0);
  ASSERT_TRUE(refused.WaitFor(1));
  EXPECT_EQ(refused.Get(), (std::vector<std::string>{"failure 37"}));
  // Still the value of the accepted call above; "light" must not have replaced it.
  EXPECT_EQ(store()->GetUserSetting(9, "theme"), "dark");
}

TEST_F(SettingOperationsLoopbackThreads, ReadingAConversationTellsTheServerAndTheSenders) {
  store()->RegisterMessageFlag(1, 3);
  const std::pair<std::string, int64_t> received[] = {{"bob", 100}, {"carol", 300}};
  for (const auto& [from, time] : received) {
    TMessage m;
    m.conversationType = 1;
    m.target = "g1";
    m.from = from;
    m.direction = 1;
    m.status = 5;
    m.timestamp = time;
    m.content.type = 1;
    ASSERT_GT(store()->InsertMessage(m), 0);
  }
  // The test does not call SyncConversationReadDt itself: clearing the unread state in the store
  // has to bring about the setting request.
  ASSERT_TRUE(store()->ClearUnreadStatus(1, "g1", 0));

  // This waits only for the server to have the setting. The client may not have handled the
  // acceptance by then, so the stored value at the end is polled for.
  ASSERT_TRUE(settings_.WaitForSettings("alice", 1));
  ImSetting sent = settings_.settings("alice")[0];
  EXPECT_EQ(sent.scope, 7);
  EXPECT_EQ(sent.key, "1-0-g1");
  // The later of the two message times, 100 and 300.
  EXPECT_EQ(sent.value, "300");
  // Sorted so that the comparison does not depend on the order in which the senders were
  // collected.
  std::sort(sent.targets.begin(), sent.targets.end());
  EXPECT_EQ(sent.targets, (std::vector<std::string>{"bob", "carol"}));
  // The accepted read time is kept as the account's setting.
  EXPECT_TRUE(qtest::WaitUntil([&] { return store()->GetUserSetting(7, "1-0-g1") == "300"; }));
}

}  // namespace
}  // namespace core::stn::testing
