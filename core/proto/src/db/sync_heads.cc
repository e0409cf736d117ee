// The versions the client holds of what it syncs with the server: message and
// chatroom heads, the settings head and the receipt heads. Heads only grow.
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"

namespace core::stn {

namespace {

bool RaiseTimelineColumn(const std::string& column, int64_t head) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  int error = 0;
  RecyclableStatement stmt(*db, DB2::BuildUpdateSql("t_timeline", {column}, column + " < ?"),
                           error);
  if (error != 0) return false;
  db->BindInt64(stmt, head, 1);
  db->BindInt64(stmt, head, 2);
  return db->executeUpdate(stmt) >= 0;
}

// Column 0 of the first row of |sql| as a 64-bit integer: 0 without a row or
// for NULL, |closed| while the database is closed.
int64_t ReadNumber(const std::string& sql, int64_t closed, const int32_t* bind = nullptr) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return closed;
  int error = 0;
  RecyclableStatement stmt(*db, sql, error);
  if (error != 0) return 0;
  if (bind != nullptr) db->BindInt(stmt, *bind, 1);
  return db->executeSelect(stmt) ? db->ColumnInt64(stmt, 0) : 0;
}

}  // namespace

bool MessageDB::UpdateMessageTimeline(int64_t head) { return RaiseTimelineColumn("_head", head); }

int64_t MessageDB::GetMessageHead() {
  return ReadNumber(DB2::BuildSelectSql("t_timeline", {"_head"}, ""), -1);
}

bool MessageDB::UpdateChatroomTimeline(int64_t head) {
  return RaiseTimelineColumn("_chatroom_head", head);
}

int64_t MessageDB::GetChatroomHead() {
  return ReadNumber(DB2::BuildSelectSql("t_timeline", {"_chatroom_head"}, ""), -1);
}

int64_t MessageDB::GetUserSettingHead() {
  return ReadNumber(DB2::BuildSelectSql("t_user_setting", {"max(_update_dt)"}, ""), -1);
}

bool MessageDB::UpdateReceiptHead(int32_t type, int64_t head) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened() || (type != 0 && type != 1) || head < 0) return false;
  int error = 0;
  {
    RecyclableStatement insert(
        *db, "INSERT OR IGNORE INTO t_receipt_version(_type, _head) VALUES(?, ?)", error);
    if (error != 0) return false;
    db->BindInt(insert, type, 1);
    db->BindInt64(insert, head, 2);
    if (!db->executeInsert(insert)) return false;
  }
  RecyclableStatement update(*db, "UPDATE t_receipt_version SET _head=? WHERE _type=? AND _head<?",
                             error);
  if (error != 0) return false;
  db->BindInt64(update, head, 1);
  db->BindInt(update, type, 2);
  db->BindInt64(update, head, 3);
  return db->executeUpdate(update) >= 0;
}

int64_t MessageDB::GetReceiptHead(int32_t type) {
  return ReadNumber("SELECT _head FROM t_receipt_version WHERE _type=?", 0, &type);
}

}  // namespace core::stn
