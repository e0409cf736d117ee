#include "core/proto/src/db/unread_counts.h"

#include "core/proto/src/db/db2.h"
#include "core/proto/src/im_records.h"

namespace core::stn::unread {

bool IsUnread(int32_t status) {
  return status == kMessageStatusReceived || status == kMessageStatusMentioned ||
         status == kMessageStatusAllMentioned;
}

std::optional<RowStatus> ReadRow(const char* key, int64_t value) {
  DB2* db = DB2::Instance();
  int error = 0;
  RecyclableStatement stmt(*db,
                           std::string("select _conv_type,_conv_line,_conv_target,_status from "
                                       "t_message where ") +
                               key + "=?",
                           error);
  if (error != 0) return std::nullopt;
  db->BindInt64(stmt, value, 1);
  if (!db->executeSelect(stmt)) return std::nullopt;
  RowStatus row;
  row.type = db->ColumnInt(stmt, 0);
  row.line = db->ColumnInt(stmt, 1);
  row.target = db->ColumnText(stmt, 2);
  row.status = db->ColumnInt(stmt, 3);
  return row;
}

bool Add(int32_t type, int32_t line, const std::string& target, int32_t status, int delta) {
  if (!IsUnread(status) || delta == 0) return true;
  const int unread = status == kMessageStatusReceived ? delta : 0;
  const int mentioned = status == kMessageStatusMentioned ? delta : 0;
  const int allMentioned = status == kMessageStatusAllMentioned ? delta : 0;
  DB2* db = DB2::Instance();
  int changed = -1;
  {
    int error = 0;
    RecyclableStatement stmt(*db,
                             "update t_conversation_unread set _unread=_unread+?,"
                             "_mentioned=_mentioned+?,_all_mentioned=_all_mentioned+? where "
                             "_conv_type=? and _conv_line=? and _conv_target=?",
                             error);
    if (error != 0) return false;
    db->BindInt(stmt, unread, 1);
    db->BindInt(stmt, mentioned, 2);
    db->BindInt(stmt, allMentioned, 3);
    db->BindInt(stmt, type, 4);
    db->BindInt(stmt, line, 5);
    db->BindTextInPlace(stmt, target, 6);
    changed = db->executeUpdate(stmt);
  }
  if (changed < 0) return false;
  // A conversation without a row has none unread, so there is none to take.
  if (changed > 0 || delta < 0) return true;
  int error = 0;
  RecyclableStatement stmt(*db,
                           "insert into t_conversation_unread(_conv_type,_conv_line,_conv_target,"
                           "_unread,_mentioned,_all_mentioned) values(?,?,?,?,?,?)",
                           error);
  if (error != 0) return false;
  db->BindInt(stmt, type, 1);
  db->BindInt(stmt, line, 2);
  db->BindTextInPlace(stmt, target, 3);
  db->BindInt(stmt, unread, 4);
  db->BindInt(stmt, mentioned, 5);
  db->BindInt(stmt, allMentioned, 6);
  return db->executeInsert(stmt);
}

bool Moved(const RowStatus& from, int32_t to) {
  if (from.status == to) return true;
  return Add(from.type, from.line, from.target, from.status, -1) &&
         Add(from.type, from.line, from.target, to, 1);
}

bool Recount(int32_t type, int32_t line, const std::string& target) {
  DB2* db = DB2::Instance();
  auto bindKey = [&](RecyclableStatement& stmt, int first) {
    for (int i = first; i < first + 9; i += 3) {
      db->BindInt(stmt, type, i);
      db->BindInt(stmt, line, i + 1);
      db->BindTextInPlace(stmt, target, i + 2);
    }
  };
  const std::string count =
      "(select count(*) from t_message where _conv_type=? and _conv_line=? and _conv_target=? "
      "and _status=";
  int changed = -1;
  {
    // One row in place: an update of one row keeps no statement journal.
    int error = 0;
    RecyclableStatement stmt(*db,
                             "update t_conversation_unread set _unread=" + count +
                                 std::to_string(kMessageStatusReceived) + "),_mentioned=" + count +
                                 std::to_string(kMessageStatusMentioned) + "),_all_mentioned=" +
                                 count + std::to_string(kMessageStatusAllMentioned) +
                                 ") where _conv_type=? and _conv_line=? and _conv_target=?",
                             error);
    if (error != 0) return false;
    bindKey(stmt, 1);
    db->BindInt(stmt, type, 10);
    db->BindInt(stmt, line, 11);
    db->BindTextInPlace(stmt, target, 12);
    changed = db->executeUpdate(stmt);
  }
  if (changed != 0) return changed > 0;
  int error = 0;
  RecyclableStatement stmt(*db,
                           "insert into t_conversation_unread(_conv_type,_conv_line,_conv_target,"
                           "_unread,_mentioned,_all_mentioned) select ?,?,?," +
                               count + std::to_string(kMessageStatusReceived) + ")," + count +
                               std::to_string(kMessageStatusMentioned) + ")," + count +
                               std::to_string(kMessageStatusAllMentioned) +
                               ") where exists (select 1 from t_message where _conv_type=? and "
                               "_conv_line=? and _conv_target=? and _status in (3,4,5))",
                           error);
  if (error != 0) return false;
  db->BindInt(stmt, type, 1);
  db->BindInt(stmt, line, 2);
  db->BindTextInPlace(stmt, target, 3);
  bindKey(stmt, 4);
  db->BindInt(stmt, type, 13);
  db->BindInt(stmt, line, 14);
  db->BindTextInPlace(stmt, target, 15);
  return db->executeInsert(stmt);
}

bool Clear(const std::string& where) {
  DB2* db = DB2::Instance();
  int error = 0;
  RecyclableStatement stmt(*db, DB2::BuildDeleteSql("t_conversation_unread", where), error);
  if (error != 0) return false;
  return db->executeDelete(stmt) >= 0;
}

}  // namespace core::stn::unread
