/*
 * Runs setAuthInfo and Disconnect against a real database in a temporary folder and a fake
 * transport that records cleared tasks, started tasks and long-link addresses. A test logs in with
 * a token from TokenOf, then reads what the login left in BusinessState, DB2, the hub and the
 * CONNECT settings. Those objects live as long as the process, so LoginTest resets them around
 * each test. The session generation is only compared with a value read just before the call under
 * test.
 */
#include "core/proto/src/business/login.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/proto/src/business/business_state.h"
#include "core/proto/src/business/login_test_env.h"
#include "core/proto/src/business/mqtt_disconnect_task.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"
#include "core/proto/src/mqtt/mqtt_connect_settings.h"
#include "tests/support/fake_transport.h"
#include "tests/support/log_capture.h"

namespace core::stn::testing {
namespace {

// The decrypted token is three fields parted by '|': the long-link password, the session key and
// the database key, in that order. TokenOf encrypts and encodes this text before setAuthInfo sees
// it.
const std::string kAliceToken = "alice-pw|alice-session-016|alice-db";
const std::string kBobToken = "bob-pw|bob-session-key-16|bob-db";

class SetAuthInfoTest : public LoginTest {
 protected:
  BusinessState& state() { return BusinessState::Instance(); }
  // A member, so it is built before SetUp and outlives TearDown, and its counts begin at zero in
  // each test.
  qtest::FakeTransport transport_{*StnCallBack::Instance()};
};

TEST_F(SetAuthInfoTest, AcceptedTokenOpensTheUsersDatabaseAndPreparesConnect) {
  // Other tests in the process move the generation too, so only the step of one is checked, not
  // the value.
  int64_t generation = CurrentSessionGeneration();
  ASSERT_TRUE(setAuthInfo("alice", TokenOf(kAliceToken)));
  EXPECT_EQ(generation + 1, CurrentSessionGeneration());
  EXPECT_EQ(1, transport_.clear_tasks_count());
  EXPECT_TRUE(DB2::Instance()->IsOpened());
  // SetUp cleared this flag, so it can only have been set by this login making the file.
  EXPECT_TRUE(DB2::Instance()->newDatabase());
  EXPECT_EQ("alice", state().currentUserId());
  EXPECT_EQ("alice-pw", state().longLinkPassword());
  EXPECT_EQ("alice-session-016", state().sessionKeyText());
  EXPECT_EQ("alice-db", state().databaseKey());

  // Nothing has called Connect: the login alone must have filled these. The client id is the
  // fixture's device id, and the strings are compared by content, not by pointer.
  core::proto::mqtt_connect_settings settings = core::proto::mqtt_get_connect_settings();
  EXPECT_STREQ("device-1", settings.client_id);
  EXPECT_STREQ("alice", settings.username);
  EXPECT_STREQ("alice-pw", settings.password);
  EXPECT_EQ(300, settings.keep_alive);
  // Nothing was said about the connection yet.
  EXPECT_TRUE(statuses_.statuses().empty());
}

// The refusal must come before any side effect, so every sign of a started login is checked: the
// generation, the cleared tasks, the database and the password.
TEST_F(SetAuthInfoTest, RefusedLoginsSetTokenInvalidAndChangeNothing) {
  struct Case {
    const char* name;
    std::string user, token;
  } cases[] = {
      {"empty user id", "", TokenOf(kAliceToken)},
      {"short session key", "alice", TokenOf("pw|fifteen-chars-|db")},
      {"not a token", "alice", "not a token"},
  };
  // The cases share one fixture with no reset between them, so a count of 0 in the last case also
  // covers the two before it.
  for (const Case& c : cases) {
    int64_t generation = CurrentSessionGeneration();
    EXPECT_FALSE(setAuthInfo(c.user, c.token)) << c.name;
    ASSERT_FALSE(statuses_.statuses().empty());
    EXPECT_EQ(kConnectionStatusTokenIncorrect, statuses_.statuses().back()) << c.name;
    EXPECT_EQ(generation, CurrentSessionGeneration()) << c.name;
    EXPECT_EQ(0, transport_.clear_tasks_count()) << c.name;
    EXPECT_FALSE(DB2::Instance()->IsOpened()) << c.name;
    EXPECT_FALSE(state().hasLongLinkPassword()) << c.name;
  }
}

// A second login for the same user takes the new password but leaves the open database alone. The
// message row serves as the probe: had the login treated the database as newly opened, its status
// would have gone from 0 to 2, as in NewLoginFailsMessagesLeftSending.
TEST_F(SetAuthInfoTest, SameUserAgainKeepsTheOpenDatabase) {
  ASSERT_TRUE(setAuthInfo("alice", TokenOf(kAliceToken)));
  TMessage message;
  message.target = "bob";
  message.from = "alice";
  message.direction = 0;
  message.status = 0;  // sending
  message.timestamp = 1000;
  int64_t id = MessageDB::Instance()->InsertMessage(message);
  ASSERT_GT(id, 0);

  // Only the password field differs from the first token; the session key and the database key are
  // the same.
  ASSERT_TRUE(setAuthInfo("alice", TokenOf("alice-pw2|alice-session-016|alice-db")));
  EXPECT_EQ("alice-pw2", state().longLinkPassword());
  EXPECT_STREQ("alice-pw2", core::proto::mqtt_get_connect_settings().password);
  // Not purged or failed again: the database stayed as it was.
  EXPECT_EQ(0, MessageDB::Instance()->GetMessageById(id).status);
  // One clear for each login: the tasks are dropped even when the database is kept.
  EXPECT_EQ(2, transport_.clear_tasks_count());
}

TEST_F(SetAuthInfoTest, NewLoginFailsMessagesLeftSending) {
  ASSERT_TRUE(setAuthInfo("alice", TokenOf(kAliceToken)));
  TMessage message;
  message.target = "bob";
  message.from = "alice";
  message.timestamp = 1000;
  int64_t id = MessageDB::Instance()->InsertMessage(message);
  ASSERT_GT(id, 0);
  // With the database closed, the next login has to open it again, and that is when rows left
  // sending are marked failed.
  DB2::Instance()->closeDB();

  ASSERT_TRUE(setAuthInfo("alice", TokenOf(kAliceToken)));
  EXPECT_EQ(2, MessageDB::Instance()->GetMessageById(id).status);
}

// Alice is logged in first, so the empty state at the end shows that bob's failed login also ended
// her session instead of falling back to it.
TEST_F(SetAuthInfoTest, DatabaseThatCannotBeOpenedLeavesTheCoreLoggedOut) {
  ASSERT_TRUE(setAuthInfo("alice", TokenOf(kAliceToken)));
  int status_reports = static_cast<int>(statuses_.statuses().size());
  // Bob's folder would lie below a plain file: no database can be made there.
  ASSERT_TRUE(qtest::WriteFileText(dir_->path() + "/bob", "not a folder"));
  ASSERT_TRUE(app_->SetAccount("bob"));

  // Capturing starts after alice's login, so both lines come from bob's: the first open fails, one
  // rebuild is tried, and that fails too.
  LogCapture log;
  EXPECT_FALSE(setAuthInfo("bob", TokenOf(kBobToken)));
  EXPECT_TRUE(log.Contains("auth db initialization failed, rebuilding local database"));
  EXPECT_TRUE(log.Contains("auth db initialization failed after rebuild"));
  EXPECT_FALSE(DB2::Instance()->IsOpened());
  EXPECT_EQ("", state().currentUserId());
  EXPECT_FALSE(state().hasLongLinkPassword());
  EXPECT_EQ("", state().sessionKeyText());
  EXPECT_EQ("", state().databaseKey());
  // Unlike a refused token, which reports kConnectionStatusTokenIncorrect, a database failure is
  // told by the return value alone.
  EXPECT_EQ(status_reports, static_cast<int>(statuses_.statuses().size()));
}

// A file this key still opens but that was cut short would take the login and
// fail every later write: the login sets it aside and goes on with a new
// database, which takes a send's row.
TEST_F(SetAuthInfoTest, CutShortDatabaseIsSetAsideAndTheLoginGoesOnWithANewOne) {
  ASSERT_TRUE(setAuthInfo("alice", TokenOf(kAliceToken)));
  const std::string path = DB2::DatabasePath();
  // Closed before the cut, so that the file is not changed under an open connection and the next
  // login has to open it.
  DB2::Instance()->closeDB();
  ASSERT_EQ(0, truncate(path.c_str(), std::filesystem::file_size(path) - 100));
  // The first login set this flag; clearing it makes the check below prove that the second login
  // made a new file.
  DB2::Instance()->setNewDatabase(false);

  ASSERT_TRUE(setAuthInfo("alice", TokenOf(kAliceToken)));
  EXPECT_TRUE(DB2::Instance()->newDatabase());
  TMessage message;
  message.target = "bob";
  message.from = "alice";
  message.timestamp = 1000;
  EXPECT_GT(MessageDB::Instance()->InsertMessage(message), 0);
  // SQLite answers quick_check with the single row "ok" when it finds no damage.
  EXPECT_EQ(QueryColumn("PRAGMA quick_check"), std::vector<std::string>{"ok"});
}

TEST_F(SetAuthInfoTest, DisconnectDoesItsLocalHalfAndTellsTheServerOnlyWhenConnected) {
  for (bool connected : {false, true}) {
    ASSERT_TRUE(setAuthInfo("alice", TokenOf(kAliceToken)));
    // Fills in what a connected session would hold, so that the empty values after Disconnect
    // prove a reset and were not empty all along.
    state().setImServerHost("127.0.0.1");
    state().setJoinedChatroomId("room");
    StnCallBack::Instance()->SetAuthed(true);
    StnCallBack::Instance()->SetConnectionStatus(connected ? kConnectionStatusConnected
                                                           : kConnectionStatusUnconnected);
    // The transport is shared by both rounds, so the counts are read anew and only their growth is
    // checked.
    size_t started = transport_.started_count();
    int clears = transport_.clear_tasks_count();
    int64_t generation = CurrentSessionGeneration();

    Disconnect(kDisconnectClearSession);
    EXPECT_EQ(generation + 1, CurrentSessionGeneration());
    EXPECT_EQ(clears + 1, transport_.clear_tasks_count());
    EXPECT_FALSE(DB2::Instance()->IsOpened());
    EXPECT_FALSE(StnCallBack::Instance()->IsAuthed());
    EXPECT_EQ("", state().imServerHost());
    EXPECT_EQ("", state().currentUserId());
    EXPECT_FALSE(state().hasLongLinkPassword());
    EXPECT_EQ("", state().sessionKeyText());
    EXPECT_EQ("", state().joinedChatroomId());
    ASSERT_FALSE(transport_.long_link_addresses().empty());
    // An empty host as the last address given to the transport means that the session's route is
    // forgotten there too.
    EXPECT_EQ("", transport_.long_link_addresses().back().host);
    if (!connected) {
      EXPECT_EQ(started, transport_.started_count());
      continue;
    }
    ASSERT_EQ(started + 1, transport_.started_count());
    // Tasks are indexed from zero, so the count before the call is the index of the one task it
    // started.
    core::stn::Task task = transport_.task(started);
    EXPECT_EQ(12u, task.cmdid);
    EXPECT_EQ(kChannelLong, task.channel_select);
    // Disconnect has also cleared the hub's authed flag, so its own task must not depend on it.
    EXPECT_FALSE(task.need_authed);
  }
}

}  // namespace
}  // namespace core::stn::testing
