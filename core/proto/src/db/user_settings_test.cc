#include <gtest/gtest.h>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_test_env.h"

namespace core::stn {
namespace {

using testing::Query;
using testing::QueryColumn;
using testing::Rows;
using testing::StoreTest;

TUserSettingEntry Entry(int32_t scope, const std::string& key, const std::string& value,
                        int64_t updateDt) {
  TUserSettingEntry e;
  e.scope = scope;
  e.key = key;
  e.value = value;
  e.updateDt = updateDt;
  return e;
}

class UserSettingsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(OpenCurrent());
    store()->RegisterMessageFlag(1, 3);
  }
  MessageDB* store() { return MessageDB::Instance(); }
  void AddReceived(const std::string& target, int64_t time, int32_t status) {
    TMessage m;
    m.target = target;
    m.from = target;
    m.direction = 1;
    m.status = status;
    m.timestamp = time;
    m.content.type = 1;
    ASSERT_GT(store()->InsertMessage(m), 0);
  }
};

TEST_F(UserSettingsTest, ABatchWithABadEntryChangesNothing) {
  ASSERT_TRUE(store()->UpdateUserSettings({Entry(9, "k", "old", 10)}));
  const TUserSettingEntry bad[] = {
      Entry(3, "1-0", "1", 20),               // no target
      Entry(3, "-0-g1", "1", 20),             // no type
      Entry(1, "1-x-g1", "1", 20),            // line not a number
      Entry(1, "1- 0-g1", "1", 20),           // blank
      Entry(1, "99999999999-0-g1", "1", 20),  // type beyond 32 bits
      Entry(7, "0-0-bob", "soon", 20),        // value not a number
      Entry(9, "k", "new", -1),               // negative time
  };
  for (const TUserSettingEntry& b : bad) {
    SCOPED_TRACE(b.key + " " + b.value);
    EXPECT_FALSE(store()->UpdateUserSettings(
        {Entry(9, "k", "new", 30), Entry(3, "1-0-g2", "1", 30), b, Entry(9, "later", "x", 30)}));
    EXPECT_EQ(Query("select _scope, _key, _value, _update_dt from t_user_setting"),
              (Rows{{"9", "k", "old", "10"}}));
    EXPECT_TRUE(Query("select * from t_conversation").empty());
  }
  // Inside a caller's transaction a batch cannot begin its own.
  ASSERT_TRUE(db()->BeginTransaction());
  EXPECT_FALSE(store()->UpdateUserSettings({Entry(9, "k", "new", 30)}));
  db()->RollbackTransaction();
  EXPECT_TRUE(store()->UpdateUserSettings({}));
}

TEST_F(UserSettingsTest, ConversationScopesChangeTheirConversation) {
  AddReceived("bob", 100, 5);
  AddReceived("bob", 200, 3);
  AddReceived("bob", 300, 5);
  ASSERT_TRUE(store()->UpdateUserSettings({
      Entry(1, "1-0-g1", "1", 10),     // silent, creating the row
      Entry(3, "0-2-a-b", "5", 11),    // pinned; the target holds "-"
      Entry(7, "0-0-bob", "200", 12),  // read up to 200
      Entry(3, "1-0-g1", "", 13),      // empty reads as 0
  }));
  EXPECT_EQ(Query("select _conv_type, _conv_target, _conv_line, _issilent, _istop from "
                  "t_conversation order by _conv_target"),
            (Rows{{"0", "a-b", "2", "0", "1"}, {"1", "g1", "0", "1", "0"}}));
  EXPECT_EQ(QueryColumn("select _status from t_message order by _id"),
            (std::vector<std::string>{"6", "6", "5"}));
  EXPECT_TRUE(store()->IsConversationSilent(1, "g1", 0));
  EXPECT_EQ(store()->GetUserSettingHead(), 13);

  ASSERT_TRUE(store()->UpdateUserSettings({Entry(1, "1-0-g1", "0", 14)}));
  EXPECT_FALSE(store()->IsConversationSilent(1, "g1", 0));
  EXPECT_EQ(QueryColumn("select _issilent from t_conversation where _conv_target='g1'"),
            std::vector<std::string>{"0"});
}

TEST_F(UserSettingsTest, OlderEntriesAreSkippedAndUndatedOnesKeepTheStoredTime) {
  ASSERT_TRUE(store()->UpdateUserSettings({Entry(9, "a", "1", 100), Entry(9, "b", "1", 100)}));
  ASSERT_TRUE(store()->UpdateUserSettings({
      Entry(9, "a", "older", 50),   // skipped
      Entry(9, "b", "undated", 0),  // stored with b's time
      Entry(9, "c", "new", 0),      // a new key without time: 0
      Entry(9, "d-e", "free form", 7),
  }));
  EXPECT_EQ(Query("select _key, _value, _update_dt from t_user_setting order by _key"),
            (Rows{{"a", "1", "100"},
                  {"b", "undated", "100"},
                  {"c", "new", "0"},
                  {"d-e", "free form", "7"}}));
  EXPECT_EQ(store()->GetUserSetting(9, "b"), "undated");
  EXPECT_EQ(store()->GetUserSetting(9, "zzz"), "");
  EXPECT_EQ(store()->GetUserSettings(9).size(), 4u);
  EXPECT_TRUE(store()->GetUserSettings(8).empty());

  db()->closeDB();
  EXPECT_FALSE(store()->UpdateUserSettings({Entry(9, "a", "1", 100)}));
  EXPECT_EQ(store()->GetUserSetting(9, "a"), "");
}

}  // namespace
}  // namespace core::stn
