// Delivery and read receipts of other users: the newest time the server
// reported for each, never moved back.
#include <set>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_transaction.h"

namespace core::stn {

// Each entry takes two statements: the insert adds a row for a user without one, and the update
// raises a row that is already there. With 100 stored, an entry of 80 changes nothing and one of
// 120 leaves 120, so repeated or out-of-order entries do no harm. A failure at any step returns
// before Commit().
bool MessageDB::UpdateMessageDeliveries(const std::vector<DeliveryEntry>& entries, int64_t head) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  StoreTransaction txn(db, StoreTransaction::kJoinCaller);
  if (!txn.ok()) return false;
  for (const DeliveryEntry& e : entries) {
    int error = 0;
    // OR IGNORE skips the row only where a uniqueness constraint on the table rejects it, so the
    // statement relies on one covering _from_user.
    RecyclableStatement insert(
        *db, "INSERT OR IGNORE INTO t_message_delivery(_from_user, _receive_time) VALUES(?, ?)",
        error);
    if (error != 0) return false;
    db->BindText(insert, e.userId, 1);
    db->BindInt64(insert, e.receiveTime, 2);
    if (!db->executeInsert(insert)) return false;
    RecyclableStatement raise(*db,
                              "UPDATE t_message_delivery SET _receive_time=? WHERE _from_user=? "
                              "AND _receive_time<?",
                              error);
    if (error != 0) return false;
    // The time is bound twice, as the new value and as the limit the stored one must be below.
    db->BindInt64(raise, e.receiveTime, 1);
    db->BindText(raise, e.userId, 2);
    db->BindInt64(raise, e.receiveTime, 3);
    // Only a negative result is a failure. Zero rows changed is the ordinary case, as right after
    // the insert above, when the stored time equals the new one.
    if (db->executeUpdate(raise) < 0) return false;
  }
  // The head is written before the commit, so it goes in together with the entries it covers. A
  // negative head leaves the stored one alone; an empty list can still move it.
  if (head >= 0 && !UpdateReceiptHead(0, head)) return false;
  return txn.Commit();
}

// Works as UpdateMessageDeliveries does, but a row belongs to a user within one conversation
// (type, target and line), so reading one conversation leaves the user's times in others
// untouched.
bool MessageDB::UpdateMessageReads(const std::vector<ReadEntry>& entries, int64_t head) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  StoreTransaction txn(db, StoreTransaction::kJoinCaller);
  if (!txn.ok()) return false;
  for (const ReadEntry& e : entries) {
    int error = 0;
    RecyclableStatement insert(*db,
                               "INSERT OR IGNORE INTO t_message_read(_conv_type, _conv_target, "
                               "_conv_line, _from_user, _read_time) VALUES(?, ?, ?, ?, ?)",
                               error);
    if (error != 0) return false;
    db->BindInt(insert, e.conversationType, 1);
    db->BindText(insert, e.target, 2);
    db->BindInt(insert, e.line, 3);
    db->BindText(insert, e.userId, 4);
    db->BindInt64(insert, e.readTime, 5);
    if (!db->executeInsert(insert)) return false;
    RecyclableStatement raise(*db,
                              "UPDATE t_message_read SET _read_time=? WHERE _conv_type=? AND "
                              "_conv_target=? AND _conv_line=? AND _from_user=? AND _read_time<?",
                              error);
    if (error != 0) return false;
    db->BindInt64(raise, e.readTime, 1);
    db->BindInt(raise, e.conversationType, 2);
    db->BindText(raise, e.target, 3);
    db->BindInt(raise, e.line, 4);
    db->BindText(raise, e.userId, 5);
    db->BindInt64(raise, e.readTime, 6);
    if (db->executeUpdate(raise) < 0) return false;
  }
  // Reads keep their head under 1, deliveries under 0.
  if (head >= 0 && !UpdateReceiptHead(1, head)) return false;
  return txn.Commit();
}

// Delivery rows name no conversation, so the users concerned are gathered first and the table is
// then filtered by them. A user with no row is absent from the map, not present with 0; a closed
// store or a failed statement also gives an empty map.
std::map<std::string, int64_t> MessageDB::GetMessageDelivery(int32_t type,
                                                             const std::string& target) {
  std::map<std::string, int64_t> result;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return result;
  std::set<std::string> users;
  if (type == kConversationTypeSingle) {
    users.insert(target);
  } else if (type == kConversationTypeGroup) {
    // The stored members; removed ones (type 4) are not members.
    int error = 0;
    RecyclableStatement members(
        *db, DB2::BuildSelectSql("t_group_member", {"_mid"}, "_gid=? and _type<>4"), error);
    if (error != 0) return result;
    db->BindText(members, target, 1);
    while (db->executeSelect(members)) users.insert(db->ColumnText(members, 0));
  } else {
    return result;
  }
  int error = 0;
  RecyclableStatement stmt(*db, "SELECT _from_user, _receive_time FROM t_message_delivery", error);
  if (error != 0) return result;
  while (db->executeSelect(stmt)) {
    std::string user = db->ColumnText(stmt, 0);
    // With members a and b and rows a=5 and c=9, the result is just a=5.
    if (users.count(user) != 0) result[user] = db->ColumnInt64(stmt, 1);
  }
  return result;
}

// Read rows carry their conversation, so the query selects them directly and, unlike
// GetMessageDelivery, consults no member list.
std::map<std::string, int64_t> MessageDB::GetConversationRead(int32_t type,
                                                              const std::string& target,
                                                              int32_t line) {
  std::map<std::string, int64_t> result;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return result;
  int error = 0;
  RecyclableStatement stmt(*db,
                           "SELECT _from_user, _read_time FROM t_message_read WHERE _conv_type=? "
                           "AND _conv_target=? AND _conv_line=?",
                           error);
  if (error != 0) return result;
  db->BindInt(stmt, type, 1);
  db->BindText(stmt, target, 2);
  db->BindInt(stmt, line, 3);
  while (db->executeSelect(stmt)) result[db->ColumnText(stmt, 0)] = db->ColumnInt64(stmt, 1);
  return result;
}

}  // namespace core::stn
