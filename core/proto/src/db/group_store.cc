// Groups the client knows (t_group) and their members (t_group_member). Rows
// come from the server with its update time; a row newer than an incoming
// record is kept. Removed members stay stored so that their update time still
// tells the server how far the member list is known.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/proto/src/business/group_operations.h"
#include "core/proto/src/business/operation_table.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_transaction.h"
#include "core/proto/src/db/t_get_group_info_callback.h"
#include "core/proto/src/db/user_group_rows.h"

namespace core::stn {

namespace {

// The order here is a contract: ReadMember reads these columns by zero-based position and
// StoreMember binds them by one-based position. A column added, dropped or moved means changing
// both functions as well.
const std::vector<std::string>& MemberColumns() {
  static const std::vector<std::string> columns = {"_gid",       "_mid",   "_alias",
                                                   "_type",      "_muted", "_update_dt",
                                                   "_create_dt", "_extra", "_invited_by"};
  return columns;
}

// Types 0 to 2 store their value as text; UpdateGroupInfo parses the value of every later type as
// an integer first.
constexpr int32_t kLastTextType = 2;
// Must stay the index of the last entry in the array in GroupStoreModifiedColumn, since it is the
// only upper bound checked before indexing.
constexpr int32_t kLastType = 8;

// The column a modification type changes, or nullptr for an unknown type.
const char* GroupStoreModifiedColumn(int32_t type) {
  // The modification type is the index, so the order of the entries matters: type 0 gives _name,
  // type 3 gives _mute, type 8 gives _max_member_count.
  static const char* const columns[] = {"_name",
                                        "_avatar",
                                        "_extra",
                                        "_mute",
                                        "_join_type",
                                        "_private_chat",
                                        "_searchable",
                                        "_history_message_state",
                                        "_max_member_count"};
  if (type < 0 || type > kLastType) return nullptr;
  return columns[type];
}

// One base-10 integer within int32: leading blanks and a sign allowed,
// nothing after the digits.
std::optional<int32_t> GroupStoreParseInt32(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Catches empty text, text of blanks alone and a lone sign, so the loop below sees at least one
  // character.
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // The limit is one above the int32 maximum because the sign is not applied yet: "-2147483648"
    // has the magnitude 2147483648, which must pass. Checking after each digit also keeps value
    // far from overflowing int64, however long the text is.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // The one magnitude the loop lets through in excess, 2147483648, is refused here when it is
  // positive and kept when it is negative.
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

// The statement must already stand on a row and must have selected exactly MemberColumns().
TGroupMember ReadMember(DB2* db, RecyclableStatement& stmt) {
  TGroupMember m;
  m.groupId = db->ColumnText(stmt, 0);
  m.memberUserId = db->ColumnText(stmt, 1);
  m.alias = db->ColumnText(stmt, 2);
  m.memberType = db->ColumnInt(stmt, 3);
  m.muted = db->ColumnInt(stmt, 4) != 0 ? 1 : 0;
  m.updatedAt = db->ColumnInt64(stmt, 5);
  m.createdAt = db->ColumnInt64(stmt, 6);
  m.extra = db->ColumnText(stmt, 7);
  m.invitedByUserId = db->ColumnText(stmt, 8);
  return m;
}

// Writes one member unless a newer row of it is stored; false when the
// statement could not be made or the write failed.
bool StoreMember(DB2* db, const TGroupMember& m) {
  int error = 0;
  {
    // The inner block ends this statement's life before the insert is prepared. The variable error
    // is shared by both statements.
    RecyclableStatement stmt(
        *db, "SELECT _id, _update_dt FROM t_group_member WHERE _gid=? AND _mid=?", error);
    if (error != 0) return false;
    db->BindText(stmt, m.groupId, 1);
    db->BindText(stmt, m.memberUserId, 2);
    // Only a strictly newer row wins. With 101 stored and 100 incoming the row stays; with 100 and
    // 100 it is written again. Keeping the row returns true, because false would make
    // InsertGroupMember roll back the whole batch.
    if (db->executeSelect(stmt) && db->ColumnInt64(stmt, 0) >= 1 &&
        db->ColumnInt64(stmt, 1) > m.updatedAt) {
      return true;
    }
  }
  RecyclableStatement stmt(*db, DB2::BuildInsertSql("t_group_member", MemberColumns(), true),
                           error);
  if (error != 0 || stmt.empty()) return false;
  // Bind positions follow MemberColumns() counted from 1, so each is one higher than the position
  // ReadMember uses for the same field.
  db->BindText(stmt, m.groupId, 1);
  db->BindText(stmt, m.memberUserId, 2);
  db->BindText(stmt, m.alias, 3);
  db->BindInt(stmt, m.memberType, 4);
  db->BindInt(stmt, m.muted != 0 ? 1 : 0, 5);
  db->BindInt64(stmt, m.updatedAt, 6);
  db->BindInt64(stmt, m.createdAt, 7);
  db->BindText(stmt, m.extra, 8);
  db->BindText(stmt, m.invitedByUserId, 9);
  return db->executeInsert(stmt);
}

}  // namespace

namespace {

// The stored columns of a group row after its id, from column |first| on.
void ReadGroupRow(DB2* db, RecyclableStatement& stmt, int first, TGroupInfo& info) {
  // GetGroupInfo passes 0 for first, as it leaves the id column out of its select; GetGroupInfos
  // passes 1, as it selects the id too. The offsets follow the order of GroupColumns(), which
  // InsertGroupInfo also binds by.
  info.name = db->ColumnText(stmt, first);
  info.avatar = db->ColumnText(stmt, first + 1);
  info.ownerUserId = db->ColumnText(stmt, first + 2);
  info.groupType = db->ColumnInt(stmt, first + 3);
  info.extra = db->ColumnText(stmt, first + 4);
  info.memberCount = db->ColumnInt(stmt, first + 5);
  info.updatedAt = db->ColumnInt64(stmt, first + 6);
  info.mute = db->ColumnInt(stmt, first + 7);
  info.joinType = db->ColumnInt(stmt, first + 8);
  info.privateChat = db->ColumnInt(stmt, first + 9);
  info.searchable = db->ColumnInt(stmt, first + 10);
  info.historyMessageState = db->ColumnInt(stmt, first + 11);
  info.maxMemberCount = db->ColumnInt(stmt, first + 12);
}

}  // namespace

// Answers from the database alone. A pull started here does not alter the returned value, so a
// group not yet stored comes back with an empty groupId, and a caller has to ask again later to
// see it.
TGroupInfo MessageDB::GetGroupInfo(const std::string& groupId, bool refresh) {
  TGroupInfo info;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return info;
  info.groupId = groupId;
  bool stored = false;
  {
    // Skips the first column, the id, which the caller has already given.
    std::vector<std::string> columns(GroupColumns().begin() + 1, GroupColumns().end());
    int error = 0;
    RecyclableStatement stmt(*db, DB2::BuildSelectSql("t_group", columns, "_uid=?"), error);
    if (error != 0) return TGroupInfo();
    db->BindText(stmt, groupId, 1);
    if (db->executeSelect(stmt)) {
      stored = true;
      ReadGroupRow(db, stmt, 0, info);
    }
  }
  if (!stored) {
    // The id was filled in before the lookup; clearing it is how the caller learns that no row was
    // found.
    info.groupId.clear();
    info.updatedAt = 0;
  }
  if (refresh || !stored) {
    // Sends the update time of the stored row, or 0 when there is none.
    Operations().PullGroupInfo({{groupId, info.updatedAt}}, new TGetGroupInfoCallback());
  }
  return info;
}

// The result has one entry for each requested id, in the same order, duplicates included. An id
// without a row keeps a default entry at its index.
std::vector<TGroupInfo> MessageDB::GetGroupInfos(const std::vector<std::string>& groupIds) {
  std::vector<TGroupInfo> result(groupIds.size());
  DB2* db = DB2::Instance();
  if (!db->IsOpened() || groupIds.empty()) return result;
  std::unordered_map<std::string, TGroupInfo> stored;
  // One statement for any list the engine can bind at once.
  const size_t chunk = static_cast<size_t>(DB2::kMaxVariables);
  // If the limit were 500, a list of 1200 ids would run as three statements with 500, 500 and 200
  // placeholders.
  for (size_t start = 0; start < groupIds.size(); start += chunk) {
    const size_t end = std::min(groupIds.size(), start + chunk);
    std::string where = "_uid in (";
    // Three ids give "_uid in (?,?,?)".
    for (size_t i = start; i < end; ++i) where += i == start ? "?" : ",?";
    where += ")";
    int error = 0;
    RecyclableStatement stmt(*db, DB2::BuildSelectSql("t_group", GroupColumns(), where), error);
    // A failure in a later chunk also drops the rows already read, and no pull is started.
    if (error != 0) return std::vector<TGroupInfo>(groupIds.size());
    int index = 1;
    for (size_t i = start; i < end; ++i) db->BindText(stmt, groupIds[i], index++);
    while (db->executeSelect(stmt)) {
      TGroupInfo info;
      info.groupId = db->ColumnText(stmt, 0);
      ReadGroupRow(db, stmt, 1, info);
      // The key is copied out first because info itself is moved into the map on the next line.
      std::string id = info.groupId;
      stored.emplace(std::move(id), std::move(info));
    }
  }
  // Remembers the ids already asked for, so that a missing id listed twice is pulled once.
  std::unordered_set<std::string> pulled;
  for (size_t i = 0; i < groupIds.size(); ++i) {
    auto found = stored.find(groupIds[i]);
    if (found != stored.end()) {
      // Copied rather than moved, since the same id may occur again further on in the list.
      result[i] = found->second;
    } else if (pulled.insert(groupIds[i]).second) {
      // As GetGroupInfo does for a group it does not find.
      Operations().PullGroupInfo({{groupIds[i], 0}}, new TGetGroupInfoCallback());
    }
  }
  return result;
}

// Returns -1 for a closed database, an empty id or a statement that could not be made, and the
// row's _id when a newer row is kept. After a write attempt it returns 1 or 0 for success or
// failure, so 1 is not a row id there.
int64_t MessageDB::InsertGroupInfo(const TGroupInfo& info) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened() || info.groupId.empty()) return -1;
  int error = 0;
  {
    RecyclableStatement stmt(*db, "SELECT _id, _update_dt FROM t_group WHERE _uid=?", error);
    if (error != 0) return -1;
    db->BindText(stmt, info.groupId, 1);
    if (db->executeSelect(stmt)) {
      int64_t id = db->ColumnInt64(stmt, 0);
      if (id >= 1 && db->ColumnInt64(stmt, 1) > info.updatedAt) return id;
    }
  }
  RecyclableStatement stmt(*db, DB2::BuildInsertSql("t_group", GroupColumns(), true), error);
  if (error != 0) return -1;
  db->BindText(stmt, info.groupId, 1);
  db->BindText(stmt, info.name, 2);
  db->BindText(stmt, info.avatar, 3);
  db->BindText(stmt, info.ownerUserId, 4);
  db->BindInt(stmt, info.groupType, 5);
  db->BindText(stmt, info.extra, 6);
  db->BindInt(stmt, info.memberCount, 7);
  db->BindInt64(stmt, info.updatedAt, 8);
  db->BindInt(stmt, info.mute, 9);
  db->BindInt(stmt, info.joinType, 10);
  db->BindInt(stmt, info.privateChat, 11);
  db->BindInt(stmt, info.searchable, 12);
  db->BindInt(stmt, info.historyMessageState, 13);
  db->BindInt(stmt, info.maxMemberCount, 14);
  return db->executeInsert(stmt) ? 1 : 0;
}

bool MessageDB::UpdateGroupInfo(const std::string& groupId, int32_t type,
                                const std::string& value) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  const char* column = GroupStoreModifiedColumn(type);
  if (column == nullptr) return false;
  std::optional<int32_t> number;
  if (type > kLastTextType) {
    // Parsed before any statement is made, so a bad number leaves the row untouched. For type 3,
    // "1" sets _mute to 1 and "1x" returns false; for type 0, "12" stays text and becomes the
    // name.
    number = GroupStoreParseInt32(value);
    if (!number) return false;
  }
  int error = 0;
  // Only the one column is written. _update_dt keeps its value, so InsertGroupInfo still compares
  // later records with the time stored before this change.
  RecyclableStatement stmt(*db, DB2::BuildUpdateSql("t_group", {column}, "_uid=?"), error);
  if (error != 0) return false;
  if (number) {
    db->BindInt(stmt, *number, 1);
  } else {
    db->BindText(stmt, value, 1);
  }
  db->BindText(stmt, groupId, 2);
  return db->executeUpdate(stmt) > 0;
}

TGroupMember MessageDB::GetGroupMember(const std::string& groupId, const std::string& memberId) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return TGroupMember();
  int error = 0;
  RecyclableStatement stmt(
      *db, DB2::BuildSelectSql("t_group_member", MemberColumns(), "_gid=? and _mid=?"), error);
  if (error != 0) return TGroupMember();
  db->BindText(stmt, groupId, 1);
  db->BindText(stmt, memberId, 2);
  if (!db->executeSelect(stmt)) return TGroupMember();
  TGroupMember member = ReadMember(db, stmt);
  // A removed member looks to the caller just like one that was never stored.
  if (member.memberType == kGroupMemberTypeRemoved) return TGroupMember();
  return member;
}

std::vector<TGroupMember> MessageDB::GetGroupMembers(const std::string& groupId, bool refresh) {
  std::vector<TGroupMember> members;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return members;
  bool anyRow = false;
  int64_t newest = 0;
  {
    int error = 0;
    RecyclableStatement stmt(*db, DB2::BuildSelectSql("t_group_member", MemberColumns(), "_gid=?"),
                             error);
    if (error != 0) return members;
    db->BindText(stmt, groupId, 1);
    while (db->executeSelect(stmt)) {
      anyRow = true;
      TGroupMember member = ReadMember(db, stmt);
      // Taken before the removed members are filtered out. With an active member at 100 and a
      // removed one at 150, the refresh starts from 150.
      if (member.updatedAt > newest) newest = member.updatedAt;
      if (member.memberType != kGroupMemberTypeRemoved) members.push_back(std::move(member));
    }
  }
  // Tests for rows, not for returned members: a group whose stored members are all removed gives
  // an empty list and starts no refresh unless asked.
  if (!anyRow || refresh) {
    RefreshGroupMembers(groupId, anyRow ? newest : 0);
  }
  return members;
}

bool MessageDB::InsertGroupMember(const std::vector<TGroupMember>& members) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  StoreTransaction txn(db, StoreTransaction::kJoinCaller);
  if (!txn.ok()) return false;
  for (const TGroupMember& member : members) {
    // The first member that fails ends the loop and rolls back. A member skipped because its
    // stored row is newer does not count as a failure.
    if (!StoreMember(db, member)) {
      txn.Rollback();
      return false;
    }
  }
  return txn.Commit();
}

bool MessageDB::RemoveGroupAndMembers(const std::string& groupId) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened() || groupId.empty()) return false;
  int error = 0;
  {
    RecyclableStatement stmt(*db, DB2::BuildDeleteSql("t_group", "_uid=?"), error);
    if (error != 0) return false;
    db->BindText(stmt, groupId, 1);
    // Zero deleted rows is fine, so members are still deleted when the group itself has no row.
    if (db->executeDelete(stmt) < 0) return false;
  }
  // Removed members go too, and with them the newest update time, so the next GetGroupMembers
  // finds no row and refreshes from 0.
  RecyclableStatement stmt(*db, DB2::BuildDeleteSql("t_group_member", "_gid=?"), error);
  if (error != 0) return false;
  db->BindText(stmt, groupId, 1);
  return db->executeDelete(stmt) >= 0;
}

}  // namespace core::stn
