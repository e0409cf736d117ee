/*
 * Checks that a store database reaches one expected schema, whether it is made new, upgraded from
 * an older version, or upgraded again after a failed attempt. The expected tables and indexes are
 * written out by hand, and small helpers read the real ones back from SQLite's catalog in the same
 * shape, so the two compare directly. The tests first bring the file into some state with raw SQL,
 * then call Upgrade() and look at its result, the rows of t_version and the data that was there
 * before. They share the one DB2 instance and its new-database marker, which several tests clear
 * before the upgrade they examine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/store_test_env.h"
#include "tests/support/log_capture.h"

namespace core::stn {
namespace {

using testing::Query;
using testing::QueryColumn;
using testing::Rows;
using testing::StoreTest;
using Columns = std::vector<std::string>;

// Every table of the current schema with its columns in a new database's order.
const std::map<std::string, Columns>& CurrentTables() {
  // Allocated once and never freed, so no destructor runs at exit while something might still use
  // it. The map iterates in byte order of the table names, the same order TableNames() asks SQLite
  // for, which lets the tests build their expected list by walking it.
  static const auto* tables = new std::map<std::string, Columns>{
      {"t_message",
       {"_id",
        "_conv_type",
        "_conv_target",
        "_conv_line",
        "_from",
        "_cont_type",
        "_cont_searchable",
        "_cont_push",
        "_cont_push_data",
        "_cont",
        "_cont_data",
        "_cont_local",
        "_cont_media_type",
        "_cont_remote_media_url",
        "_cont_local_media_path",
        "_direction",
        "_status",
        "_uid",
        "_timestamp",
        "_to",
        "_extra",
        "_cont_mentioned_type",
        "_cont_mentioned_targets",
        "_cont_expire_duration"}},
      {"t_conversation_unread",
       {"_conv_type", "_conv_line", "_conv_target", "_unread", "_mentioned", "_all_mentioned"}},
      {"t_conversation",
       {"_conv_type", "_conv_target", "_conv_line", "_draft", "_istop", "_issilent", "_timestamp",
        "_read_dt", "_update_dt"}},
      {"t_message_state", {"_id", "_message_uid", "_state_type", "_operator_id", "_update_dt"}},
      {"t_timeline", {"_head", "_chatroom_head"}},
      {"t_user_setting", {"_id", "_scope", "_key", "_value", "_update_dt"}},
      {"t_message_delivery", {"_from_user", "_receive_time"}},
      {"t_message_read",
       {"_id", "_conv_type", "_conv_target", "_conv_line", "_from_user", "_read_time"}},
      {"t_receipt_version", {"_type", "_head"}},
      {"t_user_server",
       {"_id", "_uid", "_host", "_long_port", "_short_port", "_update_dt", "_thumb_para"}},
      {"t_version", {"_version"}},
      {"t_user",
       {"_id", "_uid", "_username", "_nickname", "_avatar", "_gender", "_mobile", "_email",
        "_address", "_company", "_social", "_type", "_verified", "_extra", "_update_dt"}},
      {"t_friend", {"_id", "_friend_uid", "_state", "_update_dt", "_alias", "_extra"}},
      {"t_friend_request",
       {"_id", "_direction", "_target_user_id", "_reason", "_status", "_read_status",
        "_update_dt"}},
      {"t_group",
       {"_id", "_uid", "_name", "_avatar", "_owner", "_type", "_member_count", "_extra",
        "_update_dt", "_history_message_state", "_max_member_count", "_mute", "_join_type",
        "_private_chat", "_searchable"}},
      {"t_group_member",
       {"_id", "_gid", "_mid", "_alias", "_type", "_muted", "_update_dt", "_create_dt", "_extra",
        "_invited_by"}},
      {"t_channel",
       {"_id", "_uid", "_name", "_avatar", "_owner", "_status", "_desc", "_extra", "_secret",
        "_callback", "_update_dt", "_automatic"}},
      {"t_website", {"_id", "_uid", "_url", "_update_dt"}},
      {"t_my_robot",
       {"_id", "_uid", "_owner", "_secret", "_callback", "_extra", "_state", "_update_dt"}},
      {"t_my_thing", {"_id", "_uid", "_owner", "_token", "_extra", "_state", "_update_dt"}},
  };
  return *tables;
}

// Named indexes with their table and columns.
const std::map<std::string, std::string>& CurrentIndexes() {
  // Each value has the form NamedIndexes() builds: the table, then the columns in index order,
  // with commas and no spaces. Whether an index is unique or partial is not part of the text, so
  // message_index3 and message_uid_unique_index have the same value, and only the upgrade test's
  // inserts tell uniqueness apart.
  static const auto* indexes = new std::map<std::string, std::string>{
      {"user_uid_index", "t_user(_uid)"},
      {"user_username_index", "t_user(_username)"},
      {"group_uid_index", "t_group(_uid)"},
      {"group_member_index", "t_group_member(_gid,_mid)"},
      {"friend_index", "t_friend(_friend_uid)"},
      {"friend_request_index", "t_friend_request(_direction,_target_user_id)"},
      {"user_server_index", "t_user_server(_uid)"},
      {"conv_index", "t_conversation(_conv_type,_conv_target,_conv_line)"},
      {"robot_uid_index", "t_my_robot(_uid)"},
      {"thing_uid_index", "t_my_thing(_uid)"},
      {"user_setting_index", "t_user_setting(_scope,_key)"},
      {"channel_uid_index", "t_channel(_uid)"},
      {"message_index1", "t_message(_conv_type,_conv_line,_conv_target,_status)"},
      {"message_index2", "t_message(_status)"},
      {"message_index3", "t_message(_uid)"},
      {"message_index4", "t_message(_timestamp)"},
      {"website_uid_index", "t_website(_uid)"},
      {"message_read_conversation_user_index",
       "t_message_read(_conv_type,_conv_target,_conv_line,_from_user)"},
      {"message_uid_unique_index", "t_message(_uid)"},
      {"message_state_notice_index", "t_message_state(_message_uid,_state_type,_operator_id)"},
      {"message_conversation_time_index",
       "t_message(_conv_type,_conv_line,_conv_target,_timestamp)"},
      {"message_expiring_index", "t_message(_cont_expire_duration)"},
  };
  return *indexes;
}

// Field 1 of a table_info row is the column name, and the rows come in the table's column order. A
// table that does not exist gives no rows, so the caller sees an empty list and a failed
// comparison rather than an error.
Columns TableColumns(const std::string& table) {
  Columns names;
  for (const auto& row : Query("PRAGMA table_info(" + table + ")")) names.push_back(row[1]);
  return names;
}

// Reads the indexes back as text. SQLite's own sqlite_autoindex entries, made for UNIQUE and
// PRIMARY KEY constraints, are left out because they have no name given by the schema.
std::map<std::string, std::string> NamedIndexes() {
  std::map<std::string, std::string> out;
  for (const auto& row : Query("select name, tbl_name from sqlite_master where type='index' and "
                               "name not like 'sqlite_autoindex%'")) {
    std::string columns;
    for (const auto& info : Query("PRAGMA index_info(" + row[0] + ")")) {
      // Field 2 of an index_info row is the column name. For group_member_index the text grows
      // from "_gid" to "_gid,_mid". The parentheses matter: without them the empty case would
      // append nothing, and the text would stay empty for each further column too.
      columns += (columns.empty() ? "" : ",") + info[2];
    }
    out[row[0]] = row[1] + "(" + columns + ")";
  }
  return out;
}

// The filter drops SQLite's internal tables, such as the sqlite_sequence that AUTOINCREMENT
// columns bring with them.
Columns TableNames() {
  return QueryColumn(
      "select name from sqlite_master where type='table' and name not like 'sqlite_%' order by "
      "name");
}

// Takes a copy, so the shared lists of CurrentTables() can be passed in and keep their order.
Columns Sorted(Columns c) {
  std::sort(c.begin(), c.end());
  return c;
}

// The version table keeps one row for each version reached, not just the latest, so a complete
// upgrade leaves 1 up to kSchemaVersion. The numbers are text because query results are compared
// as text.
Columns AllVersions() {
  Columns versions;
  for (int v = 1; v <= DB2::kSchemaVersion; ++v) versions.push_back(std::to_string(v));
  return versions;
}

// The version column is an integer, so 10 sorts after 9 and the result lines up with
// AllVersions(), which counts upward. Sorted as text, 10 would come before 2.
const char kVersionsQuery[] = "select _version from t_version order by _version";

using SchemaTest = StoreTest;

// Here the column order counts as well, unlike in the upgrade test below, because a new database
// has one fixed order.
TEST_F(SchemaTest, NewDatabaseGetsEveryTableColumnAndIndex) {
  ASSERT_TRUE(OpenCurrent());
  Columns expected_tables;
  for (const auto& [name, columns] : CurrentTables()) {
    expected_tables.push_back(name);
    EXPECT_EQ(TableColumns(name), columns) << name;
  }
  // The loop only looks at tables it knows by name; this comparison also catches a table that
  // exists but is not listed.
  EXPECT_EQ(TableNames(), expected_tables);
  EXPECT_EQ(NamedIndexes(), CurrentIndexes());
  EXPECT_EQ(QueryColumn(kVersionsQuery), AllVersions());
  // Comparing whole rows also checks that the timeline has exactly one row, with both heads at
  // zero.
  EXPECT_EQ(Query("select _head, _chatroom_head from t_timeline"), (Rows{{"0", "0"}}));

  // Upgrading a current database changes nothing.
  EXPECT_EQ(db()->Upgrade(), 0);
  EXPECT_EQ(QueryColumn(kVersionsQuery), AllVersions());
  EXPECT_EQ(QueryColumn("select count(*) from t_timeline"), Columns{"1"});
}

// A database as a client at version 2 left it: the tables of that time, without
// the columns later steps add, and some rows.
void MakeVersion2Database() {
  DB2* db = DB2::Instance();
  // Run in order: a table has to exist before its indexes and rows. The statements have no IF NOT
  // EXISTS, so the database must be open and hold none of these tables yet.
  const char* const statements[] = {
      "CREATE TABLE t_message(_id INTEGER PRIMARY KEY AUTOINCREMENT,_conv_type INTEGER NOT "
      "NULL,_conv_target TEXT NOT NULL,_conv_line INTEGER NOT NULL,_from TEXT NOT NULL,_cont_type "
      "INTEGER NOT NULL,_cont_searchable TEXT DEFAULT NULL,_cont_push TEXT DEFAULT NULL,_cont "
      "TEXT DEFAULT NULL,_cont_data BLOB DEFAULT NULL,_cont_local TEXT DEFAULT "
      "NULL,_cont_media_type TEXT DEFAULT NULL,_cont_remote_media_url TEXT DEFAULT "
      "NULL,_cont_local_media_path TEXT DEFAULT NULL,_direction INTEGER DEFAULT 0,_status "
      "INTEGER DEFAULT 0,_uid INTEGER DEFAULT 0,_timestamp INTEGER DEFAULT 0)",
      "CREATE TABLE t_user(_id INTEGER PRIMARY KEY AUTOINCREMENT,_uid TEXT NOT NULL,_username "
      "TEXT,_nickname TEXT NOT NULL,_avatar TEXT,_gender INTEGER,_mobile TEXT,_email "
      "TEXT,_address TEXT,_company TEXT,_social TEXT,_type INTEGER DEFAULT 0,_extra "
      "TEXT,_update_dt INTEGER DEFAULT 0)",
      "CREATE UNIQUE INDEX user_uid_index ON t_user(_uid)",
      "CREATE UNIQUE INDEX user_username_index ON t_user(_username)",
      "CREATE TABLE t_group(_id INTEGER PRIMARY KEY AUTOINCREMENT,_uid TEXT NOT NULL,_name "
      "TEXT,_avatar TEXT,_owner TEXT,_type INTEGER,_member_count INTEGER,_extra TEXT,_update_dt "
      "INTEGER DEFAULT 0)",
      "CREATE UNIQUE INDEX group_uid_index ON t_group(_uid)",
      "CREATE TABLE t_group_member(_id INTEGER PRIMARY KEY AUTOINCREMENT,_gid TEXT NOT NULL,_mid "
      "TEXT NOT NULL,_alias TEXT,_type INTEGER,_update_dt INTEGER DEFAULT 0)",
      "CREATE UNIQUE INDEX group_member_index ON t_group_member(_gid,_mid)",
      "CREATE TABLE t_friend(_id INTEGER PRIMARY KEY AUTOINCREMENT,_friend_uid TEXT NOT "
      "NULL,_state INTEGER,_update_dt INTEGER DEFAULT 0)",
      "CREATE UNIQUE INDEX friend_index ON t_friend(_friend_uid)",
      "CREATE TABLE t_friend_request(_id INTEGER PRIMARY KEY AUTOINCREMENT,_direction "
      "INTEGER,_target_user_id TEXT NOT NULL,_reason TEXT,_status INTEGER,_read_status "
      "INTEGER,_update_dt INTEGER DEFAULT 0)",
      "CREATE UNIQUE INDEX friend_request_index ON t_friend_request(_direction,_target_user_id)",
      "CREATE TABLE t_timeline(_head INTEGER DEFAULT 0)",
      "CREATE TABLE t_user_server(_id INTEGER PRIMARY KEY AUTOINCREMENT,_uid TEXT NOT NULL,_host "
      "TEXT NOT NULL, _long_port INTEGER, _short_port INTEGER, _update_dt INTEGER)",
      "CREATE UNIQUE INDEX user_server_index ON t_user_server(_uid)",
      "CREATE TABLE t_conversation(_conv_type INTEGER NOT NULL,_conv_target TEXT NOT "
      "NULL,_conv_line INTEGER NOT NULL,_draft TEXT DEFAULT NULL,_istop INTEGER DEFAULT "
      "0,_issilent INTEGER DEFAULT 0,_timestamp INTEGER DEFAULT 0,_read_dt INTEGER DEFAULT 0)",
      "CREATE UNIQUE INDEX conv_index ON t_conversation(_conv_type,_conv_target,_conv_line)",
      "CREATE TABLE t_version(_version INTEGER PRIMARY KEY ON CONFLICT REPLACE)",
      "CREATE TABLE t_my_robot(_id INTEGER PRIMARY KEY AUTOINCREMENT,_uid TEXT NOT NULL,_owner "
      "TEXT NOT NULL,_secret TEXT,_callback TEXT,_extra TEXT,_state INTEGER,_update_dt INTEGER "
      "DEFAULT 0)",
      "CREATE UNIQUE INDEX robot_uid_index ON t_my_robot(_uid)",
      "CREATE TABLE t_my_thing(_id INTEGER PRIMARY KEY AUTOINCREMENT,_uid TEXT NOT NULL,_owner "
      "TEXT NOT NULL,_token TEXT,_extra TEXT,_state INTEGER,_update_dt INTEGER DEFAULT 0)",
      "CREATE UNIQUE INDEX thing_uid_index ON t_my_thing(_uid)",
      "CREATE TABLE t_user_setting(_id INTEGER PRIMARY KEY AUTOINCREMENT, _scope INTEGER NOT "
      "NULL, _key TEXT NOT NULL, _value TEXT NOT NULL, _update_dt INTEGER DEFAULT 0)",
      "CREATE UNIQUE INDEX user_setting_index ON t_user_setting(_scope, _key)",
      "INSERT INTO t_version(_version) VALUES(1)",
      "INSERT INTO t_version(_version) VALUES(2)",
      "INSERT INTO t_timeline(_head) VALUES(77)",
      // Two deliveries of uid 42 (rows 7 and 9), two local rows without a uid.
      "INSERT INTO t_message(_id,_conv_type,_conv_target,_conv_line,_from,_cont_type,_cont,_uid,"
      "_timestamp) VALUES(7,0,'bob',0,'bob',1,'first',42,1000)",
      "INSERT INTO t_message(_id,_conv_type,_conv_target,_conv_line,_from,_cont_type,_cont,_uid,"
      "_timestamp) VALUES(8,0,'bob',0,'alice',1,'local a',0,1001)",
      "INSERT INTO t_message(_id,_conv_type,_conv_target,_conv_line,_from,_cont_type,_cont,_uid,"
      "_timestamp) VALUES(9,0,'bob',0,'bob',1,'again',42,1002)",
      "INSERT INTO t_message(_id,_conv_type,_conv_target,_conv_line,_from,_cont_type,_cont,_uid,"
      "_timestamp) VALUES(10,0,'bob',0,'alice',1,'local b',0,1003)",
      "INSERT INTO t_conversation(_conv_type,_conv_target,_conv_line,_timestamp,_read_dt) "
      "VALUES(0,'bob',0,1003,555)",
      "INSERT INTO t_user(_uid,_nickname) VALUES('bob','Bob')",
      "INSERT INTO t_group_member(_gid,_mid,_type) VALUES('g1','bob',0)",
      "INSERT INTO t_user_server(_uid,_host,_long_port,_short_port,_update_dt) "
      "VALUES('alice','h.example.test',1883,80,99)",
  };
  // A failed assertion here returns from this helper only. The calling test is marked as failed
  // but carries on with its next line.
  for (const char* sql : statements) ASSERT_TRUE(db->executeSql(sql)) << sql;
}

TEST_F(SchemaTest, OldDatabaseUpgradesWithItsRowsKept) {
  // Opened without an upgrade, so the file has no tables yet. OpenCurrent() would already have
  // made the current ones, and the version 2 statements would fail on them.
  ASSERT_TRUE(db()->Open("key-one", false));
  MakeVersion2Database();
  ASSERT_EQ(db()->Upgrade(), 0);
  EXPECT_FALSE(db()->newDatabase());

  // Same tables, columns (in any order) and indexes as a new database.
  Columns expected_tables;
  // Columns are compared sorted because SQLite appends an added column at the end of its table. In
  // a new database _verified stands between _type and _extra of t_user, while version 2 has no
  // such column, so after the upgrade it may stand last.
  for (const auto& [name, columns] : CurrentTables()) {
    expected_tables.push_back(name);
    EXPECT_EQ(Sorted(TableColumns(name)), Sorted(columns)) << name;
  }
  EXPECT_EQ(TableNames(), expected_tables);
  EXPECT_EQ(NamedIndexes(), CurrentIndexes());
  EXPECT_EQ(QueryColumn(kVersionsQuery), AllVersions());

  // The later delivery of uid 42 is gone; rows without a uid are all kept.
  EXPECT_EQ(Query("select _id, _cont, _uid, _to, _cont_mentioned_type, _cont_expire_duration "
                  "from t_message order by _id"),
            (Rows{{"7", "first", "42", "", "0", "0"},
                  {"8", "local a", "0", "", "0", "0"},
                  {"10", "local b", "0", "", "0", "0"}}));
  // The unique index over uids now refuses another 42. The next insert uses uid 0, which rows 8
  // and 10 already share, and must succeed: messages without a uid stay outside that uniqueness.
  EXPECT_FALSE(db()->executeSql(
      "INSERT INTO t_message(_conv_type,_conv_target,_conv_line,_from,_cont_type,_uid) "
      "VALUES(0,'bob',0,'bob',1,42)"));
  EXPECT_TRUE(db()->executeSql(
      "INSERT INTO t_message(_conv_type,_conv_target,_conv_line,_from,_cont_type,_uid) "
      "VALUES(0,'bob',0,'bob',1,0)"));

  // Columns added by the upgrade read as their default in old rows, here 0 for _update_dt, while
  // the values stored before are unchanged.
  EXPECT_EQ(Query("select _timestamp, _read_dt, _update_dt from t_conversation"),
            (Rows{{"1003", "555", "0"}}));
  // The old head of 77 survives in a single row. A step that inserted a fresh timeline row instead
  // of extending the old one would show up here as a second row.
  EXPECT_EQ(Query("select _head, _chatroom_head from t_timeline"), (Rows{{"77", "0"}}));
  EXPECT_EQ(Query("select _nickname, _verified from t_user"), (Rows{{"Bob", "0"}}));
  EXPECT_EQ(Query("select _muted, _create_dt from t_group_member"), (Rows{{"0", "0"}}));
  // The old route row had no _thumb_para, which reads back as empty text. Its stored time of 99
  // shows that the upgrade did not write the row anew with the current time.
  UserServerAddress route = db()->GetUserServerAddress("alice");
  EXPECT_EQ(route.host, "h.example.test");
  EXPECT_EQ(route.updateDt, 99);
  EXPECT_EQ(route.thumbPara, "");
}

// A version the code does not know must stop the upgrade before it touches the schema. The case 28
// holds only while kSchemaVersion is below 28; once the schema reaches that number, the case has
// to move higher.
TEST_F(SchemaTest, VersionTableOutsideTheKnownRangeIsLeftAlone) {
  struct Case {
    const char* versions;  // rows written over a version-1 database
    const char* log;
  };
  const Case cases[] = {
      {"28", "upgrade db failed: unsupported version:28"},
      {"0", "upgrade db failed: unsupported version:0"},
      {"-3", "upgrade db failed: unsupported version:-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.versions);
    ASSERT_TRUE(db()->Open("key-one", true));
    ASSERT_TRUE(db()->CreateSchemaVersion1());
    ASSERT_TRUE(db()->executeSql("delete from t_version"));
    // The version is pasted into the SQL as a literal, so "-3" is stored as a negative number.
    ASSERT_TRUE(db()->executeSql(std::string("insert into t_version values(") + c.versions + ")"));
    LogCapture log;
    EXPECT_EQ(db()->Upgrade(), -1);
    EXPECT_TRUE(log.Contains(c.log));
    // Version 1 has no t_user_setting, so its absence shows that no later step ran. The expected 0
    // means the table is missing; a failed lookup would give -1.
    EXPECT_EQ(db()->TableExists("t_user_setting"), 0);
    EXPECT_EQ(QueryColumn("select _version from t_version"), Columns{c.versions});
    // Asking for a rebuild keeps a file that its key can read, so the rounds work on the same
    // file. Dropping the version table lets the next round create it afresh.
    ASSERT_TRUE(db()->executeSql("drop table t_version"));
  }
}

// A database as version 24 left it: the waiting notices kept one per message
// uid, no index over a conversation's message times nor over the messages
// that expire.
TEST_F(SchemaTest, WaitingNoticesAreKeptPerNoticeFromTheUpgradeOn) {
  ASSERT_TRUE(OpenCurrent());
  // Turns a current database back into version 24. Dropping t_message_state takes its notice index
  // along, so only the two indexes on t_message need dropping by name. With the version rows from
  // 25 on deleted, the highest one left is 24, and the upgrade starts after it.
  for (const char* sql : {
           "DROP TABLE t_message_state",
           "CREATE TABLE t_message_state(_message_uid INTEGER PRIMARY KEY,_state_type INTEGER NOT "
           "NULL,_operator_id TEXT NOT NULL DEFAULT '',_update_dt INTEGER NOT NULL DEFAULT 0)",
           "INSERT INTO t_message_state VALUES(42, 80, 'bob', 2000)",
           "INSERT INTO t_message_state VALUES(43, 81, 'olga', 2100)",
           "DROP INDEX message_conversation_time_index",
           "DROP INDEX message_expiring_index",
           "DELETE FROM t_version WHERE _version>=25",
       }) {
    ASSERT_TRUE(db()->executeSql(sql)) << sql;
  }
  // Making the file set the marker, and nothing later clears it by itself. Without this reset, the
  // check after the upgrade could not tell whether that upgrade had set it again.
  db()->setNewDatabase(false);
  ASSERT_EQ(db()->Upgrade(), 0);
  EXPECT_FALSE(db()->newDatabase());
  EXPECT_EQ(QueryColumn(kVersionsQuery), AllVersions());
  // Compared in exact order: _id leads the new table, which an appended column could not do, so
  // the table has to be made anew and its rows carried over.
  EXPECT_EQ(TableColumns("t_message_state"), CurrentTables().at("t_message_state"));
  EXPECT_EQ(NamedIndexes(), CurrentIndexes());
  EXPECT_EQ(Query("select _message_uid, _state_type, _operator_id, _update_dt from "
                  "t_message_state order by _message_uid"),
            (Rows{{"42", "80", "bob", "2000"}, {"43", "81", "olga", "2100"}}));
  // A second notice for uid 42 now sits beside the first.
  EXPECT_TRUE(db()->executeSql(
      "INSERT INTO t_message_state(_message_uid,_state_type,_operator_id,_update_dt) "
      "VALUES(42, 80, 'carol', 2200)"));
  // Under the old table the uid was the primary key, and the second insert would have been
  // refused. The new unique index covers uid, state type and operator, so 42, 80, 'carol' does not
  // clash with 42, 80, 'bob'.
  EXPECT_EQ(QueryColumn("select count(*) from t_message_state where _message_uid=42"),
            Columns{"2"});
}

// Killed while the first login made the schema: nothing of it stays, so the
// next login makes it whole instead of failing on a version table without
// its row.
TEST_F(SchemaTest, SchemaIsMadeWithItsVersionRowOrNotAtAll) {
  ASSERT_TRUE(db()->Open("key-one", false));
  // Stands for the kill: the last statement before the version row fails.
  ASSERT_TRUE(db()->executeSql("CREATE TABLE t_my_thing(x)"));
  EXPECT_EQ(db()->Upgrade(), -1);
  // Tables created before the failing statement are gone too, which shows that the whole first
  // version is made in one transaction. Only the table planted above remains.
  EXPECT_EQ(db()->TableExists("t_version"), 0);
  EXPECT_EQ(db()->TableExists("t_message"), 0);
  EXPECT_EQ(TableNames(), Columns{"t_my_thing"});

  ASSERT_TRUE(db()->executeSql("DROP TABLE t_my_thing"));
  // Cleared so that the marker found afterwards can only come from this second upgrade, which
  // counts as the one that made the database.
  db()->setNewDatabase(false);
  ASSERT_EQ(db()->Upgrade(), 0);
  EXPECT_TRUE(db()->newDatabase());
  EXPECT_EQ(QueryColumn(kVersionsQuery), AllVersions());
}

// An older build made the schema outside a transaction and could leave the
// version table empty: such a file is read as new, and keeps what it holds.
TEST_F(SchemaTest, VersionTableWithoutItsRowIsReadAsANewDatabase) {
  ASSERT_TRUE(OpenCurrent());
  ASSERT_TRUE(db()->executeSql(
      "INSERT INTO t_message(_conv_type,_conv_target,_conv_line,_from,_cont_type,_uid) "
      "VALUES(0,'bob',0,'bob',1,42)"));
  // A head other than the default tells the old timeline row from a newly inserted one: the check
  // below expects exactly one row, holding 7.
  ASSERT_TRUE(db()->executeSql("UPDATE t_timeline SET _head=7"));
  ASSERT_TRUE(db()->executeSql("DELETE FROM t_version"));
  db()->setNewDatabase(false);
  LogCapture log;
  // The upgrade starts over from version 1 on tables that already have the current columns and
  // indexes. Each step therefore has to cope with finding its work already done, and a new step
  // must keep to this as well.
  ASSERT_EQ(db()->Upgrade(), 0);
  EXPECT_TRUE(log.Contains("upgrade db: version row is missing, creating schema version 1"));
  EXPECT_TRUE(db()->newDatabase());
  EXPECT_EQ(QueryColumn(kVersionsQuery), AllVersions());
  EXPECT_EQ(Query("select _head from t_timeline"), (Rows{{"7"}}));
  EXPECT_EQ(QueryColumn("select _uid from t_message"), Columns{"42"});
}

// Each version is recorded as its step completes, so a failure costs only the step it happens in.
// This differs from a failure within version 1, which leaves nothing behind.
TEST_F(SchemaTest, FailedStepKeepsEarlierVersionsAndTheNextUpgradeResumes) {
  ASSERT_TRUE(db()->Open("key-one", false));
  // A t_channel from elsewhere, without the column step 5 indexes.
  ASSERT_TRUE(db()->executeSql("CREATE TABLE t_channel(_id INTEGER)"));
  LogCapture log;
  EXPECT_EQ(db()->Upgrade(), -1);
  EXPECT_TRUE(
      log.Contains("execute db sql failed: prepare:1 info:no such column: _uid sql:CREATE "
                   "UNIQUE INDEX IF NOT EXISTS channel_uid_index ON t_channel(_uid)"));
  // Step 5 failed on the index, so versions 1 to 4 stay recorded and 5 is not.
  EXPECT_EQ(QueryColumn(kVersionsQuery), (Columns{"1", "2", "3", "4"}));
  EXPECT_EQ(db()->TableExists("t_website"), 0);

  ASSERT_TRUE(db()->executeSql("DROP TABLE t_channel"));
  // Resumes on the same connection, without a reopen, from step 5. This works only if the failed
  // step left no transaction open, since transactions do not nest.
  ASSERT_EQ(db()->Upgrade(), 0);
  EXPECT_EQ(QueryColumn(kVersionsQuery), AllVersions());
  EXPECT_EQ(NamedIndexes(), CurrentIndexes());
}

}  // namespace
}  // namespace core::stn
