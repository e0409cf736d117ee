// The stored format: schema version 1 and the steps up to the current version.
// Version 1 and each step run in a transaction of their own with their version
// row, so a kill leaves a file at the last version it reached and never a
// schema without its version; every statement is also safe to run twice.
#include <functional>
#include <vector>

#include "core/log/qlogger.h"
#include "core/proto/src/db/db2.h"

namespace core::stn {

namespace {

const char kDb2SchemaTag[] = "";

// One statement of a step; with a guard it runs only while the table lacks
// that column.
struct SchemaStatement {
  const char* guard_table;
  const char* guard_column;
  const char* sql;
};

constexpr SchemaStatement Sql(const char* sql) { return {nullptr, nullptr, sql}; }
constexpr SchemaStatement AddColumn(const char* table, const char* column, const char* sql) {
  return {table, column, sql};
}

const char* const kVersion1Before[] = {
    "CREATE TABLE IF NOT EXISTS t_message(_id INTEGER PRIMARY KEY AUTOINCREMENT,_conv_type "
    "INTEGER NOT NULL,_conv_target TEXT NOT NULL,_conv_line INTEGER NOT NULL,_from TEXT NOT "
    "NULL,_cont_type INTEGER NOT NULL,_cont_searchable TEXT DEFAULT NULL,_cont_push TEXT DEFAULT "
    "NULL,_cont_push_data TEXT DEFAULT NULL,_cont TEXT DEFAULT NULL,_cont_data BLOB DEFAULT "
    "NULL,_cont_local TEXT DEFAULT NULL,_cont_media_type TEXT DEFAULT "
    "NULL,_cont_remote_media_url TEXT DEFAULT NULL,_cont_local_media_path TEXT DEFAULT "
    "NULL,_direction INTEGER DEFAULT 0,_status INTEGER DEFAULT 0,_uid INTEGER DEFAULT "
    "0,_timestamp INTEGER DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS t_user(_id INTEGER PRIMARY KEY AUTOINCREMENT,_uid TEXT NOT "
    "NULL,_username TEXT,_nickname TEXT NOT NULL,_avatar TEXT,_gender INTEGER,_mobile "
    "TEXT,_email TEXT,_address TEXT,_company TEXT,_social TEXT,_type INTEGER DEFAULT "
    "0,_verified INTEGER NOT NULL DEFAULT 0,_extra TEXT,_update_dt INTEGER DEFAULT 0)",
    "CREATE UNIQUE INDEX IF NOT EXISTS user_uid_index ON t_user(_uid)",
    "CREATE UNIQUE INDEX IF NOT EXISTS user_username_index ON t_user(_username)",
    "CREATE TABLE IF NOT EXISTS t_group(_id INTEGER PRIMARY KEY AUTOINCREMENT,_uid TEXT NOT "
    "NULL,_name TEXT,_avatar TEXT,_owner TEXT,_type INTEGER,_member_count INTEGER,_extra "
    "TEXT,_update_dt INTEGER DEFAULT 0,_history_message_state INTEGER DEFAULT "
    "0,_max_member_count INTEGER DEFAULT 0,_mute INTEGER DEFAULT 0,_join_type INTEGER DEFAULT "
    "0,_private_chat INTEGER DEFAULT 0,_searchable INTEGER DEFAULT 0)",
    "CREATE UNIQUE INDEX IF NOT EXISTS group_uid_index ON t_group(_uid)",
    "CREATE TABLE IF NOT EXISTS t_group_member(_id INTEGER PRIMARY KEY AUTOINCREMENT,_gid TEXT "
    "NOT NULL,_mid TEXT NOT NULL,_alias TEXT,_type INTEGER,_muted INTEGER NOT NULL DEFAULT "
    "0,_update_dt INTEGER DEFAULT 0,_create_dt INTEGER DEFAULT 0,_extra TEXT DEFAULT "
    "NULL,_invited_by TEXT DEFAULT NULL)",
    "CREATE UNIQUE INDEX IF NOT EXISTS group_member_index ON t_group_member(_gid,_mid)",
    "CREATE TABLE IF NOT EXISTS t_friend(_id INTEGER PRIMARY KEY AUTOINCREMENT,_friend_uid TEXT "
    "NOT NULL,_state INTEGER,_update_dt INTEGER DEFAULT 0,_alias TEXT,_extra TEXT DEFAULT NULL)",
    "CREATE UNIQUE INDEX IF NOT EXISTS friend_index ON t_friend(_friend_uid)",
    "CREATE TABLE IF NOT EXISTS t_friend_request(_id INTEGER PRIMARY KEY "
    "AUTOINCREMENT,_direction INTEGER,_target_user_id TEXT NOT NULL,_reason TEXT,_status "
    "INTEGER,_read_status INTEGER,_update_dt INTEGER DEFAULT 0)",
    "CREATE UNIQUE INDEX IF NOT EXISTS friend_request_index ON "
    "t_friend_request(_direction,_target_user_id)",
    "CREATE TABLE IF NOT EXISTS t_timeline(_head INTEGER DEFAULT 0,_chatroom_head INTEGER "
    "DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS t_user_server(_id INTEGER PRIMARY KEY AUTOINCREMENT,_uid TEXT "
    "NOT NULL,_host TEXT  NOT NULL, _long_port INTEGER, _short_port INTEGER, _update_dt "
    "INTEGER)",
    "CREATE UNIQUE INDEX IF NOT EXISTS user_server_index ON t_user_server(_uid)",
};

// After the first t_timeline row is inserted.
const char* const kVersion1After[] = {
    "CREATE TABLE IF NOT EXISTS t_conversation(_conv_type INTEGER NOT NULL,_conv_target TEXT "
    "NOT NULL,_conv_line INTEGER NOT NULL,_draft TEXT DEFAULT NULL,_istop INTEGER DEFAULT "
    "0,_issilent INTEGER DEFAULT 0,_timestamp INTEGER DEFAULT 0)",
    "CREATE UNIQUE INDEX IF NOT EXISTS conv_index ON "
    "t_conversation(_conv_type,_conv_target,_conv_line)",
    "CREATE TABLE IF NOT EXISTS t_version(_version INTEGER PRIMARY KEY ON CONFLICT REPLACE)",
    "CREATE TABLE IF NOT EXISTS t_my_robot(_id INTEGER PRIMARY KEY AUTOINCREMENT,_uid TEXT NOT "
    "NULL,_owner TEXT NOT NULL,_secret TEXT,_callback TEXT,_extra TEXT,_state "
    "INTEGER,_update_dt INTEGER DEFAULT 0)",
    "CREATE UNIQUE INDEX IF NOT EXISTS robot_uid_index ON t_my_robot(_uid)",
    "CREATE TABLE IF NOT EXISTS t_my_thing(_id INTEGER PRIMARY KEY AUTOINCREMENT,_uid TEXT NOT "
    "NULL,_owner TEXT NOT NULL,_token TEXT,_extra TEXT,_state INTEGER,_update_dt INTEGER "
    "DEFAULT 0)",
    "CREATE UNIQUE INDEX IF NOT EXISTS thing_uid_index ON t_my_thing(_uid)",
};

const std::vector<SchemaStatement> kMessageIndexes = {
    Sql("CREATE INDEX IF NOT EXISTS message_index1 ON t_message(_conv_type, _conv_line, "
        "_conv_target, _status)"),
    Sql("CREATE INDEX IF NOT EXISTS message_index2 ON t_message(_status)"),
    Sql("CREATE INDEX IF NOT EXISTS message_index3 ON t_message(_uid)"),
    Sql("CREATE INDEX IF NOT EXISTS message_index4 ON t_message(_timestamp)"),
};

// The statements of each step; index 0 is the step that reaches version 2.
const std::vector<std::vector<SchemaStatement>>& Steps() {
  static const auto* steps = new std::vector<std::vector<SchemaStatement>>{
      // 2
      {Sql("CREATE TABLE IF NOT EXISTS t_user_setting(_id INTEGER PRIMARY KEY AUTOINCREMENT, "
           "_scope INTEGER NOT NULL, _key TEXT NOT NULL, _value TEXT NOT NULL, _update_dt "
           "INTEGER DEFAULT 0)"),
       Sql("CREATE UNIQUE INDEX IF NOT EXISTS user_setting_index ON t_user_setting(_scope, "
           "_key)")},
      // 3
      {AddColumn("t_conversation", "_read_dt",
                 "ALTER TABLE t_conversation ADD COLUMN _read_dt INTEGER DEFAULT 0"),
       AddColumn("t_conversation", "_update_dt",
                 "ALTER TABLE t_conversation ADD COLUMN _update_dt INTEGER DEFAULT 0")},
      // 4
      {AddColumn("t_message", "_to", "ALTER TABLE t_message ADD COLUMN _to TEXT DEFAULT ''")},
      // 5
      {Sql("CREATE TABLE IF NOT EXISTS t_channel(_id INTEGER PRIMARY KEY AUTOINCREMENT,_uid TEXT "
           "NOT NULL,_name TEXT,_avatar TEXT,_owner TEXT,_status INTEGER,_desc TEXT,_extra "
           "TEXT,_secret TEXT, _callback TEXT, _update_dt INTEGER DEFAULT 0,_automatic INTEGER "
           "DEFAULT 0)"),
       Sql("CREATE UNIQUE INDEX IF NOT EXISTS channel_uid_index ON t_channel(_uid)")},
      // 6
      {AddColumn("t_friend", "_alias", "ALTER TABLE t_friend ADD COLUMN _alias TEXT")},
      // 7
      kMessageIndexes,
      // 8
      {AddColumn("t_group", "_mute", "ALTER TABLE t_group ADD COLUMN _mute integer default 0"),
       AddColumn("t_group", "_join_type",
                 "ALTER TABLE t_group ADD COLUMN _join_type integer default 0"),
       AddColumn("t_group", "_private_chat",
                 "ALTER TABLE t_group ADD COLUMN _private_chat integer default 0"),
       AddColumn("t_group", "_searchable",
                 "ALTER TABLE t_group ADD COLUMN _searchable integer default 0")},
      // 9
      kMessageIndexes,
      // 10
      {AddColumn("t_message", "_extra", "ALTER TABLE t_message ADD COLUMN _extra TEXT")},
      // 11
      {AddColumn("t_user_server", "_thumb_para",
                 "ALTER TABLE t_user_server ADD COLUMN _thumb_para TEXT DEFAULT NULL")},
      // 12
      {Sql("CREATE TABLE IF NOT EXISTS t_website(_id INTEGER PRIMARY KEY AUTOINCREMENT,_uid TEXT "
           "NOT NULL,_url TEXT, _update_dt INTEGER DEFAULT 0)"),
       Sql("CREATE UNIQUE INDEX IF NOT EXISTS website_uid_index ON t_website(_uid)")},
      // 13
      {Sql("CREATE TABLE IF NOT EXISTS t_message_delivery(_from_user TEXT "
           "PRIMARY KEY,_receive_time INTEGER NOT NULL DEFAULT 0)"),
       Sql("CREATE TABLE IF NOT EXISTS t_message_read(_id INTEGER PRIMARY KEY "
           "AUTOINCREMENT,_conv_type INTEGER NOT NULL,_conv_target TEXT NOT NULL,_conv_line "
           "INTEGER NOT NULL,_from_user TEXT NOT NULL,_read_time INTEGER NOT NULL DEFAULT 0)"),
       Sql("CREATE UNIQUE INDEX IF NOT EXISTS message_read_conversation_user_index ON "
           "t_message_read(_conv_type, _conv_target, _conv_line, _from_user)"),
       Sql("CREATE TABLE IF NOT EXISTS t_receipt_version(_type INTEGER PRIMARY KEY,_head INTEGER "
           "NOT NULL DEFAULT 0)")},
      // 14
      {AddColumn("t_message", "_cont_mentioned_type",
                 "ALTER TABLE t_message ADD COLUMN _cont_mentioned_type INTEGER DEFAULT 0"),
       AddColumn("t_message", "_cont_mentioned_targets",
                 "ALTER TABLE t_message ADD COLUMN _cont_mentioned_targets TEXT DEFAULT ''")},
      // 15
      {AddColumn("t_message", "_cont_expire_duration",
                 "ALTER TABLE t_message ADD COLUMN _cont_expire_duration INTEGER NOT NULL "
                 "DEFAULT 0")},
      // 16
      {AddColumn("t_message", "_cont_push_data",
                 "ALTER TABLE t_message ADD COLUMN _cont_push_data TEXT DEFAULT NULL")},
      // 17
      {AddColumn("t_group_member", "_create_dt",
                 "ALTER TABLE t_group_member ADD COLUMN _create_dt INTEGER NOT NULL DEFAULT 0"),
       AddColumn("t_group_member", "_extra",
                 "ALTER TABLE t_group_member ADD COLUMN _extra TEXT DEFAULT NULL"),
       AddColumn("t_group_member", "_invited_by",
                 "ALTER TABLE t_group_member ADD COLUMN _invited_by TEXT DEFAULT NULL")},
      // 18
      {AddColumn("t_group_member", "_muted",
                 "ALTER TABLE t_group_member ADD COLUMN _muted INTEGER NOT NULL DEFAULT 0")},
      // 19
      {AddColumn("t_friend", "_extra", "ALTER TABLE t_friend ADD COLUMN _extra TEXT DEFAULT NULL")},
      // 20
      {Sql("DELETE FROM t_message WHERE _uid > 0 AND _id NOT IN (SELECT MIN(_id) FROM t_message "
           "WHERE _uid > 0 GROUP BY _uid)"),
       Sql("CREATE UNIQUE INDEX IF NOT EXISTS message_uid_unique_index ON t_message(_uid) WHERE "
           "_uid > 0")},
      // 21
      {Sql("DROP INDEX IF EXISTS friend_request_index"),
       Sql("CREATE UNIQUE INDEX IF NOT EXISTS friend_request_index ON "
           "t_friend_request(_direction, _target_user_id)"),
       AddColumn("t_timeline", "_chatroom_head",
                 "ALTER TABLE t_timeline ADD COLUMN _chatroom_head INTEGER DEFAULT 0")},
      // 22
      {AddColumn("t_group", "_history_message_state",
                 "ALTER TABLE t_group ADD COLUMN _history_message_state INTEGER DEFAULT 0"),
       AddColumn("t_group", "_max_member_count",
                 "ALTER TABLE t_group ADD COLUMN _max_member_count INTEGER DEFAULT 0"),
       AddColumn("t_channel", "_automatic",
                 "ALTER TABLE t_channel ADD COLUMN _automatic INTEGER DEFAULT 0")},
      // 23
      {Sql("CREATE TABLE IF NOT EXISTS t_message_state(_message_uid INTEGER "
           "PRIMARY KEY,_state_type INTEGER NOT NULL,_operator_id TEXT NOT NULL DEFAULT "
           "'',_update_dt INTEGER NOT NULL DEFAULT 0)")},
      // 24
      {AddColumn("t_user", "_verified",
                 "ALTER TABLE t_user ADD COLUMN _verified INTEGER NOT NULL DEFAULT 0")},
      // 25: a waiting recall or delete is kept per notice, so one user's notice
      // never replaces another's for the same message (every row is kept);
      // and the conversation list finds each conversation's newest message
      // through an index instead of comparing its messages pairwise.
      {AddColumn("t_message_state", "_id",
                 "CREATE TABLE IF NOT EXISTS t_message_state_by_notice(_id INTEGER PRIMARY KEY "
                 "AUTOINCREMENT,_message_uid INTEGER NOT NULL,_state_type INTEGER NOT "
                 "NULL,_operator_id TEXT NOT NULL DEFAULT '',_update_dt INTEGER NOT NULL DEFAULT "
                 "0)"),
       AddColumn("t_message_state", "_id",
                 "INSERT INTO t_message_state_by_notice(_message_uid,_state_type,_operator_id,"
                 "_update_dt) SELECT _message_uid,_state_type,_operator_id,_update_dt FROM "
                 "t_message_state"),
       AddColumn("t_message_state", "_id", "DROP TABLE IF EXISTS t_message_state"),
       AddColumn("t_message_state", "_id",
                 "ALTER TABLE t_message_state_by_notice RENAME TO t_message_state"),
       Sql("CREATE UNIQUE INDEX IF NOT EXISTS message_state_notice_index ON "
           "t_message_state(_message_uid, _state_type, _operator_id)"),
       Sql("CREATE INDEX IF NOT EXISTS message_conversation_time_index ON t_message(_conv_type, "
           "_conv_line, _conv_target, _timestamp)")},
      // 26: every login purges the expired messages; the few messages that
      // expire at all are found through an index of their own instead of a
      // read of every message in the file.
      {Sql("CREATE INDEX IF NOT EXISTS message_expiring_index ON t_message(_cont_expire_duration) "
           "WHERE _cont_expire_duration>0")},
      // 27: each conversation's unread counts, kept by the store's writes of
      // message statuses (unread_counts.h), so the conversation list reads one
      // row per conversation instead of counting its unread messages at every
      // read; the messages already stored are counted once here.
      {Sql("CREATE TABLE IF NOT EXISTS t_conversation_unread(_conv_type INTEGER NOT NULL,"
           "_conv_line INTEGER NOT NULL,_conv_target TEXT NOT NULL,_unread INTEGER NOT NULL "
           "DEFAULT 0,_mentioned INTEGER NOT NULL DEFAULT 0,_all_mentioned INTEGER NOT NULL "
           "DEFAULT 0,PRIMARY KEY(_conv_type,_conv_line,_conv_target)) WITHOUT ROWID"),
       Sql("DELETE FROM t_conversation_unread"),
       Sql("INSERT INTO t_conversation_unread(_conv_type,_conv_line,_conv_target,_unread,"
           "_mentioned,_all_mentioned) SELECT _conv_type,_conv_line,_conv_target,sum(_status=5),"
           "sum(_status=3),sum(_status=4) FROM t_message WHERE _status IN (3,4,5) GROUP BY "
           "_conv_type,_conv_line,_conv_target")},
  };
  return *steps;
}

}  // namespace

bool DB2::WriteSchemaVersion(int version) {
  int error = 0;
  RecyclableStatement stmt(*this, BuildInsertSql("t_version", {"_version"}), error);
  if (error != 0) return false;
  BindInt(stmt, version, 1);
  return executeInsert(stmt);
}

bool DB2::CreateSchemaVersion1() {
  return InSchemaTransaction([this] {
    for (const char* sql : kVersion1Before) {
      if (!executeSql(sql)) return false;
    }
    // A file made before the schema was created in one transaction can hold
    // the tables without their version; its timeline row stays the only one.
    bool hasTimelineRow = false;
    {
      int error = 0;
      RecyclableStatement stmt(*this, BuildSelectSql("t_timeline", {"count(*)"}, ""), error);
      if (error != 0 || !executeSelect(stmt)) return false;
      hasTimelineRow = ColumnInt64(stmt, 0) > 0;
    }
    if (!hasTimelineRow) {
      int error = 0;
      RecyclableStatement stmt(*this, BuildInsertSql("t_timeline", {"_head"}), error);
      if (error != 0) return false;
      BindInt(stmt, 0, 1);
      if (!executeInsert(stmt)) return false;
    }
    for (const char* sql : kVersion1After) {
      if (!executeSql(sql)) return false;
    }
    return WriteSchemaVersion(1);
  });
}

bool DB2::InSchemaTransaction(const std::function<bool()>& statements) {
  // Not BeginTransaction: the schema's own transactions leave the journal as
  // the file had it; a session's first write chooses the log.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (handle_ == nullptr || !ExecTransactionSql("begin;")) return false;
  if (!statements()) {
    ExecTransactionSql("rollback;");
    return false;
  }
  if (ExecTransactionSql("commit;")) return true;
  ExecTransactionSql("rollback;");
  return false;
}

bool DB2::RunUpgradeStep(int version) {
  return InSchemaTransaction([this, version] {
    for (const SchemaStatement& s : Steps()[static_cast<size_t>(version - 2)]) {
      if (s.guard_column != nullptr && ColumnExists(s.guard_table, s.guard_column)) continue;
      if (!executeSql(s.sql)) return false;
    }
    return WriteSchemaVersion(version);
  });
}

int DB2::ReadSchemaVersion(bool& found) {
  found = false;
  // Scoped: a pending read would keep later DDL from running.
  int error = 0;
  RecyclableStatement stmt(
      *this, BuildSelectSql("t_version", {"_version"}, "", "_version desc ", 1), error);
  if (error != 0 || stmt.empty()) {
    int code = error != 0 ? error : (stmt.handle() ? sqlite3_errcode(stmt.handle()) : -1);
    qerror(kDb2SchemaTag)
        .TSF("upgrade db failed: prepare version query error:%0 info:%1", code,
             stmt.handle() ? sqlite3_errmsg(stmt.handle()) : "");
    return -1;
  }
  // Only a read that completed says the table has no row; a page that
  // cannot be read says nothing of the kind.
  int rc = Step(stmt);
  if (rc == SQLITE_DONE) return 0;
  if (rc != SQLITE_ROW) {
    LogStepError(stmt, rc);
    return -1;
  }
  found = true;
  return ColumnInt(stmt, 0);
}

int DB2::Upgrade() {
  if (!IsOpened()) {
    qerror(kDb2SchemaTag) << "upgrade db skipped: database is not open";
    return -1;
  }
  if (!IsFileWholePages()) {
    qerror(kDb2SchemaTag) << "upgrade db failed: the file is cut short";
    return -1;
  }
  int exists = TableExists("t_version");
  if (exists == -1) {
    qerror(kDb2SchemaTag) << "upgrade db failed: inspect version table";
    return -1;
  }
  // The key reads the file. Damage in a page the upgrade never reads would
  // otherwise fail the session's writes one by one, at every login; a failed
  // upgrade has the login set the file aside and start anew. What a killed
  // process leaves (a hot journal, a log) is taken up by the engine before it
  // checks.
  if (IsFileDamaged()) {
    qerror(kDb2SchemaTag) << "upgrade db failed: the file is damaged";
    return -1;
  }
  bool just_created = false;
  if (exists == 0) {
    just_created = true;
    setNewDatabase(true);
    if (!CreateSchemaVersion1()) {
      qerror(kDb2SchemaTag) << "upgrade db failed: create schema version 1";
      return -1;
    }
  }

  bool found = false;
  int version = ReadSchemaVersion(found);
  if (!found && version == -1) return -1;
  if (!found && !just_created) {
    // Only a kill while an older build created the schema leaves a version
    // table without its row: the schema is made anew over what it holds.
    qerror(kDb2SchemaTag) << "upgrade db: version row is missing, creating schema version 1";
    setNewDatabase(true);
    if (!CreateSchemaVersion1()) {
      qerror(kDb2SchemaTag) << "upgrade db failed: create schema version 1";
      return -1;
    }
    version = ReadSchemaVersion(found);
  }
  if (!found) {
    qerror(kDb2SchemaTag) << "upgrade db failed: version row is missing";
    return -1;
  }

  if (version == kSchemaVersion) return 0;
  if (version < 1 || version > kSchemaVersion) {
    qerror(kDb2SchemaTag).TSF("upgrade db failed: unsupported version:%0", version);
    return -1;
  }
  static_assert(kSchemaVersion == 27);
  for (int next = version + 1; next <= kSchemaVersion; ++next) {
    if (!RunUpgradeStep(next)) return -1;
  }
  return 0;
}

}  // namespace core::stn
