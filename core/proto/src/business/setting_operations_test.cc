/*
 * Drives the profile, user-setting, device-token and thumbnail operations from the call to the
 * stored result, with a real store and a fake transport. A test starts an operation, decodes the
 * captured request with LastRequest, then ends the task with AnswerLast or FailLast and compares
 * what result_ heard with what the store holds. These helpers act on the latest started task, so a
 * request has to be checked and answered before the next one starts. Login state lives in the
 * BusinessState singleton, which SetUp and TearDown both reset.
 */
#include "core/proto/src/business/setting_operations.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/app_internal.h"
#include "core/proto/src/Proto/protocol_transport.h"
#include "core/proto/src/Proto/protocol_user.h"
#include "core/proto/src/business/business_route_callback.h"
#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/general_result_test_env.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "core/proto/src/stn_callback.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/fake_transport.h"

namespace core::stn {
namespace {

using qtest::FakeTransport;
using testing::GeneralResult;
using testing::Query;
using testing::Rows;
using testing::StoreTest;

// Fields not set here keep their defaults, which is why bob's avatar reads back as an empty string
// in the profile test.
TUserInfo StoredUser(const std::string& id, const std::string& nickname) {
  TUserInfo u;
  u.userId = id;
  u.nickname = nickname;
  u.updatedAt = 40;
  return u;
}

// An open store of account "alice", logged in (user id and long-link
// password known), with the transport faked.
class SettingOperationsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    // The singleton outlives a test, so whatever an earlier one left is cleared before logging in.
    BusinessState::Instance().Reset();
    LogIn();
    // Opens a new session generation before any task starts, so this test's tasks belong to the
    // current one.
    NextSessionGeneration();
    transport_ = std::make_unique<FakeTransport>(*StnCallBack::Instance());
  }
  void TearDown() override {
    // Undoes SetUp in reverse: transport, then login state, then store.
    transport_.reset();
    BusinessState::Instance().Reset();
    StoreTest::TearDown();
  }

  static void LogIn() {
    BusinessState::Instance().setCurrentUserId("alice");
    BusinessState::Instance().setLongLinkPassword("alice-pw");
  }
  MessageDB* store() { return MessageDB::Instance(); }
  // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
  void Exec(const std::string& sql) { ASSERT_TRUE(db()->executeSql(sql)) << sql; }
  // The last started task's request, decoded as |T| after checking its topic.
  template <typename T>
  T LastRequest(const std::string& topic) {
    // ASSERT macros need a void function, so failures are recorded with EXPECT and a default T may
    // come back.
    T decoded;
    EXPECT_GT(transport_->started_count(), 0u);
    // With no task started, the index started_count() - 1 would wrap around to a huge number.
    if (transport_->started_count() == 0) return decoded;
    FakeTransport::Request sent = transport_->Req2Buf(transport_->started_count() - 1);
    EXPECT_TRUE(sent.ok);
    // The fake gives the topic in body and the serialized request in extend.
    EXPECT_EQ(sent.body, topic);
    EXPECT_TRUE(decoded.unserializeFromPBData(sent.extend.data(), sent.extend.size()));
    return decoded;
  }
  void AnswerLast() {
    // The answer is empty because the profile and setting callbacks ignore its bytes and act on
    // the success alone.
    transport_->Answer(transport_->started_count() - 1, FakeTransport::SuccessAnswer(""));
  }
  void FailLast(uint8_t code) {
    transport_->Answer(transport_->started_count() - 1, FakeTransport::FailureAnswer(code));
  }
  // Makes every |event| (INSERT or UPDATE) on |table| fail.
  void Refuse(const std::string& event, const std::string& table) {
    // RAISE(ABORT) makes the statement fail and undoes its changes. A TEMP trigger belongs to the
    // open connection, so it is gone once the store closes. Its name holds only the table, so a
    // test can refuse one event per table.
    Exec("CREATE TEMP TRIGGER refuse_" + table + " BEFORE " + event + " ON " + table +
         " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }

  // Declared before transport_ and so destroyed after it, as the operations are given a plain
  // pointer to it.
  GeneralResult result_;
  std::unique_ptr<FakeTransport> transport_;
};

// ---- profile ----

TEST_F(SettingOperationsTest, ProfileChangeIsSentInOrderAndStoredOnTheAccountsRow) {
  // Two rows are stored so that an update reaching more than the account's own row would show on
  // bob.
  ASSERT_GT(store()->InsertUserInfo(StoredUser("alice", "Alice")), 0);
  ASSERT_GT(store()->InsertUserInfo(StoredUser("bob", "Bob")), 0);
  // Avatar (type 1) is listed before nickname (type 0), so entries sorted by type would fail the
  // order checks below.
  ModifyMyInfo(
      {{MessageDB::kModifyAvatar, "https://img/a.png"}, {MessageDB::kModifyNickname, "Al"}},
      &result_);
  ModifyMyInfoRequest sent = LastRequest<ModifyMyInfoRequest>("MMI");
  ASSERT_EQ(sent.entries.size(), 2u);
  EXPECT_EQ(sent.entries[0].field_type, 1);
  EXPECT_EQ(sent.entries[0].field_value, "https://img/a.png");
  EXPECT_EQ(sent.entries[1].field_type, 0);
  EXPECT_EQ(sent.entries[1].field_value, "Al");
  // Either link once logged in.
  EXPECT_EQ(transport_->task(0).channel_select, 3);
  EXPECT_EQ(transport_->task(0).cgi, "/im");

  // Nothing changes before the server accepted it.
  EXPECT_EQ(Query("select _nickname from t_user where _uid='alice'"), (Rows{{"Alice"}}));
  AnswerLast();
  EXPECT_EQ(result_.calls, (std::vector<std::string>{"success"}));
  EXPECT_EQ(Query("select _uid, _nickname, _avatar from t_user order by _uid"),
            (Rows{{"alice", "Al", "https://img/a.png"}, {"bob", "Bob", ""}}));
}

// With no entries ApplyAnswer returns true before it reaches the store, so success is reported
// even while the database is closed.
TEST_F(SettingOperationsTest, EmptyProfileChangeIsSentAndSucceedsWithoutTheStore) {
  ModifyMyInfo({}, &result_);
  EXPECT_TRUE(LastRequest<ModifyMyInfoRequest>("MMI").entries.empty());
  // A closed store would refuse any write: none is made.
  db()->closeDB();
  AnswerLast();
  EXPECT_EQ(result_.calls, (std::vector<std::string>{"success"}));
}

// The three changes share result_, whose list grows with the rejection and with the refused
// update, but not with the change that has no callback.
TEST_F(SettingOperationsTest, ProfileChangeTheServerRejectsOrTheStoreRefuses) {
  ASSERT_GT(store()->InsertUserInfo(StoredUser("alice", "Alice")), 0);
  ModifyMyInfo({{MessageDB::kModifyNickname, "Al"}}, &result_);
  FailLast(37);
  EXPECT_EQ(result_.calls, (std::vector<std::string>{"failure 37"}));
  EXPECT_EQ(Query("select _nickname from t_user where _uid='alice'"), (Rows{{"Alice"}}));

  // The server accepts the next change, but UpdateMyInfo then returns a negative number,
  // ApplyAnswer gives false and -100001 is reported.
  Refuse("UPDATE", "t_user");
  ModifyMyInfo({{MessageDB::kModifyNickname, "Al"}}, &result_);
  AnswerLast();
  EXPECT_EQ(result_.calls, (std::vector<std::string>{"failure 37", "failure -100001"}));

  // No result interface: the answer is taken without a report.
  ModifyMyInfo({{MessageDB::kModifyNickname, "Al"}}, nullptr);
  // The trigger is still in place, so this update fails too; only the null callback keeps the
  // count at 2.
  AnswerLast();
  EXPECT_EQ(result_.calls.size(), 2u);
}

// ---- user settings ----

TEST_F(SettingOperationsTest, SettingIsSentWithItsTargetsAndStoredOnSuccess) {
  // The 0 says that the request went out, not that the server took it: the store still gives an
  // empty value until AnswerLast.
  EXPECT_EQ(ModifyUserSettingEx(9, "theme", "dark", {"bob", "carol"}, &result_), 0);
  ModifyUserSettingRequest sent = LastRequest<ModifyUserSettingRequest>("UP");
  EXPECT_EQ(sent.scope, 9);
  EXPECT_EQ(sent.key, "theme");
  EXPECT_EQ(sent.value, "dark");
  EXPECT_EQ(sent.target_user_ids, (std::vector<std::string>{"bob", "carol"}));
  EXPECT_EQ(store()->GetUserSetting(9, "theme"), "");
  AnswerLast();
  EXPECT_EQ(result_.calls, (std::vector<std::string>{"success"}));
  EXPECT_EQ(store()->GetUserSetting(9, "theme"), "dark");

  // The plain form names nobody; a conversation scope also marks the
  // conversation (pinned here).
  EXPECT_EQ(ModifyUserSetting(3, "1-0-g1", "1", &result_), 0);
  EXPECT_TRUE(LastRequest<ModifyUserSettingRequest>("UP").target_user_ids.empty());
  AnswerLast();
  EXPECT_EQ(result_.calls, (std::vector<std::string>{"success", "success"}));
  EXPECT_EQ(store()->GetUserSetting(3, "1-0-g1"), "1");
  EXPECT_TRUE(store()->GetConversation(1, "g1", 0).isTop);
}

// User id and password are both required, so each is also left out on its own. The refusal is
// reported inside the call: result holds "failure 6" with no answer given in between.
TEST_F(SettingOperationsTest, SettingBeforeLoginIsRefusedAtOnceWithSixAndNothingIsSent) {
  struct Case {
    const char* name;
    std::string userId;
    std::string password;
  };
  const Case cases[] = {
      {"nobody", "", ""},
      {"no password", "alice", ""},
      {"no user", "", "alice-pw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the login made in SetUp, then sets just what the case has.
    BusinessState::Instance().Reset();
    BusinessState::Instance().setCurrentUserId(c.userId);
    BusinessState::Instance().setLongLinkPassword(c.password);
    GeneralResult result;
    EXPECT_EQ(ModifyUserSettingEx(9, "theme", "dark", {"bob"}, &result), -1);
    EXPECT_EQ(result.calls, (std::vector<std::string>{"failure 6"}));
    EXPECT_EQ(ModifyUserSetting(9, "theme", "dark", nullptr), -1);
    // The read time has no one to tell: it is dropped.
    SyncConversationReadDt(0, "bob", 0, 100);
    // The count runs from SetUp, so it has to be 0 still after the last case.
    EXPECT_EQ(transport_->started_count(), 0u);
  }
}

// A setting can fail at the server, at the store's check of its key, or at the insert. The
// server's code is passed on as it is, while both store failures become -100001.
TEST_F(SettingOperationsTest, SettingTheStoreRefusesOrTheServerRejects) {
  ModifyUserSetting(9, "theme", "dark", &result_);
  FailLast(245);
  EXPECT_EQ(store()->GetUserSetting(9, "theme"), "");

  // A read time whose key names no conversation is no setting the store takes.
  ModifyUserSetting(7, "not-a-key", "5", &result_);
  AnswerLast();

  // Set up only after the bad key was answered, so that the earlier -100001 can't come from this
  // trigger.
  Refuse("INSERT", "t_user_setting");
  ModifyUserSetting(9, "theme", "dark", &result_);
  AnswerLast();
  EXPECT_EQ(result_.calls,
            (std::vector<std::string>{"failure 245", "failure -100001", "failure -100001"}));
  EXPECT_EQ(store()->GetUserSetting(9, "theme"), "");
}

// The key joins type, line and target with dashes, though the function takes the target before the
// line: (3, "ch-9", 2) gives "3-2-ch-9". The read time 1700000000123 doesn't fit in 32 bits, so a
// narrowed value would show in the decimal text.
TEST_F(SettingOperationsTest, ReadTimeGoesOutAsScopeSevenWithTheConversationKey) {
  struct Case {
    int32_t type;
    std::string target;
    int32_t line;
    int64_t readTime;
    std::string key;
    std::string value;
  };
  const Case cases[] = {
      {0, "u7", 0, 1, "0-0-u7", "1"},
      {1, "g1", 0, 1700000000123, "1-0-g1", "1700000000123"},
      {3, "ch-9", 2, 42, "3-2-ch-9", "42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ConversationReadTimeKey(c.type, c.target, c.line), c.key);
    // No result interface is passed, so the value in the store after the answer is the only sign
    // of success.
    SyncConversationReadDtEx(c.type, c.target, c.line, c.readTime, {"bob"});
    ModifyUserSettingRequest sent = LastRequest<ModifyUserSettingRequest>("UP");
    EXPECT_EQ(sent.scope, 7);
    EXPECT_EQ(sent.key, c.key);
    EXPECT_EQ(sent.value, c.value);
    EXPECT_EQ(sent.target_user_ids, (std::vector<std::string>{"bob"}));
    AnswerLast();
    EXPECT_EQ(store()->GetUserSetting(7, c.key), c.value);
  }
  // The plain form is checked for its empty target list only; its task is left unanswered.
  SyncConversationReadDt(0, "u7", 0, 9);
  EXPECT_TRUE(LastRequest<ModifyUserSettingRequest>("UP").target_user_ids.empty());
}

// ---- device token ----

TEST_F(SettingOperationsTest, DeviceTokenBodyForEachPushTypeAndPlatform) {
  struct Case {
    int32_t platform;
    int32_t pushType;
    int32_t sentPlatform;
    int32_t sentPushType;
  };
  const Case cases[] = {
      // Push types the server knows go as given; the bridge's VoIP token is 2.
      {1, 0, 1, 0},
      {1, 1, 1, 1},
      {1, 2, 1, 2},
      {5, 15, 5, 15},
      // Out of range: sent as 0.
      {1, 16, 1, 0},
      {1, 1000, 1, 0},
      {6, 2, 0, 2},
      {0, 2, 0, 2},
      {-1, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.platform) + "/" + std::to_string(c.pushType));
    core::app::DeviceInfo device = qtest::FakeDeviceInfo("device-1");
    device.platform = c.platform;
    app_->SetDeviceInfo(device);
    // The device info is cached, so without this the second case would still send the platform of
    // the first.
    core::app::internal::ResetDeviceCacheForTesting();
    // The token holds bytes that are not printable text and has to arrive byte for byte.
    SetDeviceToken("com.quorvel.app", "tok:\x01\xff", c.pushType);
    UploadDeviceTokenRequest sent = LastRequest<UploadDeviceTokenRequest>("UDT");
    EXPECT_EQ(sent.client_platform, c.sentPlatform);
    EXPECT_EQ(sent.application_name, "com.quorvel.app");
    EXPECT_EQ(sent.device_token, "tok:\x01\xff");
    EXPECT_EQ(sent.push_provider_type, c.sentPushType);
    // Its outcome goes nowhere, success or not.
    AnswerLast();
  }
  SetDeviceToken("com.quorvel.app", "tok", 0);
  FailLast(9);
  // A failed upload still closes its task, though no one is told.
  EXPECT_FALSE(transport_->is_open(transport_->started_count() - 1));
}

// ---- thumbnail parameters ----

TEST_F(SettingOperationsTest, ThumbnailParametersComeFromTheCachedRouteAndTheAnswerHasNone) {
  UserServerAddress cached;
  cached.host = "im.example";
  cached.thumbPara = "{\"w\":120}";
  BusinessState::Instance().setCachedRoute(cached);
  EXPECT_EQ(GetImageThumbPara(), "{\"w\":120}");

  RouteResponse answer;
  answer.server_host = "127.0.0.1";
  answer.long_port = 1883;
  answer.short_port = 8081;
  std::string bytes = answer.serializeToPBData();
  (new BusinessRouteCallback())
      ->onPublished(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  EXPECT_EQ(BusinessState::Instance().cachedRoute().host, "127.0.0.1");
  EXPECT_EQ(GetImageThumbPara(), "");
}

}  // namespace
}  // namespace core::stn
