#include "core/proto/src/db/unread_counts.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include "core/proto/src/db/conversation_changes.h"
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

namespace {

struct Delta {
  int unread = 0;
  int mentioned = 0;
  int allMentioned = 0;
};
using Key = std::tuple<int32_t, int32_t, std::string>;

// The open transaction's changes, written once per conversation as it
// commits: a pulled batch changes each conversation's row once, not once a
// message.
std::mutex g_pending_mutex;
std::map<Key, Delta> g_pending;

bool Write(int32_t type, int32_t line, const std::string& target, const Delta& d) {
  if (d.unread == 0 && d.mentioned == 0 && d.allMentioned == 0) return true;
  // A reader of the list reads again this conversation's row alone.
  ConversationChanges::Scope scope(type, target, line);
  DB2* db = DB2::Instance();
  int changed = -1;
  {
    // A plain update of this table (its rows kept in their key's order)
    // inside a transaction first copies the page it changes to a statement
    // journal, encrypted like a page of the file, in case a constraint
    // aborts it: once per conversation of every pulled batch. The counts
    // are never null and the key stays, so nothing can conflict, and the
    // update is told to skip on a conflict instead, which keeps no journal.
    int error = 0;
    RecyclableStatement stmt(*db,
                             "update or ignore t_conversation_unread set _unread=_unread+?,"
                             "_mentioned=_mentioned+?,_all_mentioned=_all_mentioned+? where "
                             "_conv_type=? and _conv_line=? and _conv_target=?",
                             error);
    if (error != 0) return false;
    db->BindInt(stmt, d.unread, 1);
    db->BindInt(stmt, d.mentioned, 2);
    db->BindInt(stmt, d.allMentioned, 3);
    db->BindInt(stmt, type, 4);
    db->BindInt(stmt, line, 5);
    db->BindTextInPlace(stmt, target, 6);
    changed = db->executeUpdate(stmt);
  }
  if (changed < 0) return false;
  // A conversation without a row has none unread, so there is none to take.
  if (changed > 0 || (d.unread <= 0 && d.mentioned <= 0 && d.allMentioned <= 0)) return true;
  int error = 0;
  RecyclableStatement stmt(*db,
                           "insert into t_conversation_unread(_conv_type,_conv_line,_conv_target,"
                           "_unread,_mentioned,_all_mentioned) values(?,?,?,?,?,?)",
                           error);
  if (error != 0) return false;
  db->BindInt(stmt, type, 1);
  db->BindInt(stmt, line, 2);
  db->BindTextInPlace(stmt, target, 3);
  db->BindInt(stmt, std::max(d.unread, 0), 4);
  db->BindInt(stmt, std::max(d.mentioned, 0), 5);
  db->BindInt(stmt, std::max(d.allMentioned, 0), 6);
  return db->executeInsert(stmt);
}

void Drop() {
  std::lock_guard<std::mutex> lock(g_pending_mutex);
  g_pending.clear();
}

void EnsureHooks() {
  [[maybe_unused]] static const bool hooked = [] {
    DB2::Instance()->setTransactionHooks(Flush, Drop);
    return true;
  }();
}

}  // namespace

bool Flush() {
  std::map<Key, Delta> pending;
  {
    std::lock_guard<std::mutex> lock(g_pending_mutex);
    pending.swap(g_pending);
  }
  for (const auto& [key, delta] : pending) {
    if (!Write(std::get<0>(key), std::get<1>(key), std::get<2>(key), delta)) return false;
  }
  return true;
}

bool Add(int32_t type, int32_t line, const std::string& target, int32_t status, int delta) {
  if (!IsUnread(status) || delta == 0) return true;
  EnsureHooks();
  Delta d;
  if (status == kMessageStatusReceived) d.unread = delta;
  if (status == kMessageStatusMentioned) d.mentioned = delta;
  if (status == kMessageStatusAllMentioned) d.allMentioned = delta;
  if (!DB2::Instance()->IsInTransaction()) return Write(type, line, target, d);
  std::lock_guard<std::mutex> lock(g_pending_mutex);
  Delta& sum = g_pending[Key(type, line, target)];
  sum.unread += d.unread;
  sum.mentioned += d.mentioned;
  sum.allMentioned += d.allMentioned;
  return true;
}

bool Moved(const RowStatus& from, int32_t to) {
  if (from.status == to) return true;
  return Add(from.type, from.line, from.target, from.status, -1) &&
         Add(from.type, from.line, from.target, to, 1);
}

bool Recount(int32_t type, int32_t line, const std::string& target) {
  // Written first, so the count taken anew is not changed again after.
  if (!Flush()) return false;
  ConversationChanges::Scope scope(type, target, line);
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
    // One row in place, without a statement journal (as in Write).
    int error = 0;
    RecyclableStatement stmt(*db,
                             "update or ignore t_conversation_unread set _unread=" + count +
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
  if (!Flush()) return false;
  DB2* db = DB2::Instance();
  int error = 0;
  RecyclableStatement stmt(*db, DB2::BuildDeleteSql("t_conversation_unread", where), error);
  if (error != 0) return false;
  return db->executeDelete(stmt) >= 0;
}

}  // namespace core::stn::unread
