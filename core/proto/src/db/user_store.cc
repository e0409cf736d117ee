// Users (t_user), the account's friend relations (t_friend) and friend
// requests (t_friend_request). Server records only ever replace an older or
// equally old row; look-ups that miss start the server pull, through the hooks
// when set, else through the protocol's operations.
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "core/log/qlogger.h"
#include "core/proto/src/business/user_operations.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/message_row.h"
#include "core/proto/src/db/store_transaction.h"
#include "core/proto/src/db/user_group_rows.h"

namespace core::stn {

namespace {

// The server is asked for at most this many users per look-up.
constexpr size_t kMaxRefreshUsers = 500;

// The mutex is allocated once and never deleted, so a thread that starts a pull while the process
// exits still finds it intact whatever order the statics are destroyed in.
std::mutex& HooksMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

// Callers must hold HooksMutex() for as long as they use the returned reference. The three helpers
// below copy one member out of it, and setSocialRefreshHooks replaces the whole set.
MessageDB::SocialRefreshHooks& Hooks() {
  static auto* hooks = new MessageDB::SocialRefreshHooks();
  return *hooks;
}

// The hook is copied under the lock and called after the lock is released. std::mutex is not
// recursive, so a hook that itself called setSocialRefreshHooks or started another pull would
// deadlock if the lock were still held. A copy taken just before the hooks are replaced can still
// run afterwards.
void RefreshUsers(const MessageDB::UserRefreshList& users) {
  std::function<void(const MessageDB::UserRefreshList&)> hook;
  {
    std::lock_guard<std::mutex> lock(HooksMutex());
    hook = Hooks().refreshUserInfo;
  }
  if (hook) {
    hook(users);
  } else {
    RefreshUserInfo(users);
  }
}

void LoadFriends() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(HooksMutex());
    hook = Hooks().loadFriendFromRemote;
  }
  if (hook) {
    hook();
  } else {
    LoadFriendFromRemote();
  }
}

// ClearUnreadFriendRequestStatus passes the newest update time among the requests it has just
// marked as read.
void SyncUnreadStatus(int64_t time) {
  std::function<void(int64_t)> hook;
  {
    std::lock_guard<std::mutex> lock(HooksMutex());
    hook = Hooks().syncFriendRequestUnreadStatus;
  }
  if (hook) {
    hook(time);
  } else {
    SyncFriendRequestUnreadStatus(time);
  }
}

// The columns are read back by position: _uid is 0, _update_dt is 13 and the friend alias is 14. A
// column added here shifts the indexes that ReadUserRow uses, and the group alias that
// UserQueryHead appends as 15.
constexpr char kUserColumns[] =
    "select l._uid,l._username,l._nickname,l._avatar,l._gender,l._mobile,l._email,l._address,"
    "l._company,l._social,l._extra,l._type,l._verified,l._update_dt,m._alias";
// The left join keeps users who have no friend row; their alias is NULL. Nothing filters on
// _state, so the alias of a blacklisted user is read as well.
constexpr char kUserFrom[] = " from t_user as l left join t_friend as m on l._uid=m._friend_uid";
// The _type filter sits inside the subquery. A member row of type 4 therefore loses just its
// alias; the same test in the outer condition would drop the user from the result.
constexpr char kGroupAliasJoin[] =
    " left join (select _mid, _alias from t_group_member where _gid = ? and _type <> 4) as r  on "
    "l._uid=r._mid";

// The user query up to its condition; with a group it also reads the member
// alias, and the group id is its first placeholder.
std::string UserQueryHead(bool withGroup) {
  std::string sql = kUserColumns;
  if (withGroup) sql += ",r._alias";
  sql += kUserFrom;
  if (withGroup) sql += kGroupAliasJoin;
  return sql;
}

// |withGroup| must be the value given to UserQueryHead for this statement, because column 15
// exists only in the query with a group.
TUserInfo ReadUserRow(DB2* db, RecyclableStatement& stmt, bool withGroup) {
  TUserInfo u = ReadUserColumns(db, stmt);
  u.friendAlias = db->ColumnText(stmt, 14);
  if (withGroup) u.groupAlias = db->ColumnText(stmt, 15);
  return u;
}

// The stored row id and update time of the row |sql| selects by its one or
// two bound keys; false when there is none.
struct StoredRow {
  // Both fields stay 0 when no row is found, and the insert methods rely on that: a record without
  // a time of its own then gets 0 as its update time.
  int64_t id = 0;
  int64_t updateDt = 0;
};
bool ReadStoredRow(DB2* db, RecyclableStatement& stmt, StoredRow& row) {
  if (!db->executeSelect(stmt)) return false;
  row.id = db->ColumnInt64(stmt, 0);
  row.updateDt = db->ColumnInt64(stmt, 1);
  return true;
}

// An empty text is stored as NULL.
void BindTextOrNull(DB2* db, RecyclableStatement& stmt, const std::string& value, int index) {
  // SQLite counts NULLs as distinct in a unique index, so many users without a user name can
  // coexist where equal empty strings would collide.
  if (value.empty()) {
    // This call goes straight to the engine instead of through DB2, so the statement handle is
    // checked here first.
    if (!stmt.empty()) sqlite3_bind_null(stmt.stmt(), index);
  } else {
    db->BindText(stmt, value, index);
  }
}

// Leading blanks, an optional sign and the leading digits; 0 without digits.
int32_t LeadingInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps a long run of digits from overflowing the 64-bit value. The bound is one
    // above INT32_MAX so that "-2147483648" is still read exactly. For "99999999999" the loop ends
    // after ten digits with 9999999999, which the clamp below turns into 2147483647.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) break;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The result is placed in the SQL text as a column name, which cannot be bound as a parameter, so
// it has to come from this fixed list. For an unknown type the null result makes UpdateMyInfo skip
// the entry.
const char* MyInfoColumn(int32_t type) {
  switch (type) {
    case MessageDB::kModifyNickname:
      return "_nickname";
    case MessageDB::kModifyAvatar:
      return "_avatar";
    case MessageDB::kModifyGender:
      return "_gender";
    case MessageDB::kModifyMobile:
      return "_mobile";
    case MessageDB::kModifyEmail:
      return "_email";
    case MessageDB::kModifyAddress:
      return "_address";
    case MessageDB::kModifyCompany:
      return "_company";
    case MessageDB::kModifySocial:
      return "_social";
    case MessageDB::kModifyExtra:
      return "_extra";
    default:
      return nullptr;
  }
}

// A failed statement and a state without rows both give an empty list, so the list getters start a
// server pull in either case.
std::vector<std::string> FriendIdsInState(DB2* db, int32_t state) {
  std::vector<std::string> ids;
  if (!db->IsOpened()) return ids;
  int error = 0;
  RecyclableStatement stmt(*db, DB2::BuildSelectSql("t_friend", {"_friend_uid"}, "_state=?"),
                           error);
  if (error != 0) return ids;
  db->BindInt(stmt, state, 1);
  while (db->executeSelect(stmt)) ids.push_back(db->ColumnText(stmt, 0));
  return ids;
}

// The selected _id is not read; finding a row is the answer. A closed database or a failed
// statement counts as no such row.
bool FriendRowInState(DB2* db, const std::string& userId, int32_t state) {
  if (!db->IsOpened()) return false;
  int error = 0;
  RecyclableStatement stmt(
      *db, DB2::BuildSelectSql("t_friend", {"_id"}, "_friend_uid=? and _state=?"), error);
  if (error != 0) return false;
  db->BindText(stmt, userId, 1);
  db->BindInt(stmt, state, 2);
  return db->executeSelect(stmt);
}

// |column| becomes part of the SQL text, so it must be a constant name and not input. A missing
// row and an empty stored text look the same to the caller.
std::string FriendText(DB2* db, const std::string& column, const std::string& userId) {
  if (!db->IsOpened()) return std::string();
  int error = 0;
  RecyclableStatement stmt(*db, DB2::BuildSelectSql("t_friend", {column}, "_friend_uid=?"), error);
  if (error != 0) return std::string();
  db->BindText(stmt, userId, 1);
  return db->executeSelect(stmt) ? db->ColumnText(stmt, 0) : std::string();
}

// Column 0 of the one row of |sql| (0 without a row or for NULL).
int64_t ReadFirstNumber(DB2* db, const std::string& sql) {
  int error = 0;
  RecyclableStatement stmt(*db, sql, error);
  if (error != 0) return 0;
  return db->executeSelect(stmt) ? db->ColumnInt64(stmt, 0) : 0;
}

// ClearUnreadFriendRequestStatus spells out the same condition in its update. The two must stay in
// step, or the time it reports would not match the rows it marks.
constexpr char kUnreadReceived[] = "_direction=1 and _read_status = 0";

}  // namespace

void MessageDB::setSocialRefreshHooks(SocialRefreshHooks hooks) {
  // The whole set is replaced, not merged. A member left empty sends that pull back to the
  // protocol's operations, so passing {} restores all three defaults.
  std::lock_guard<std::mutex> lock(HooksMutex());
  Hooks() = std::move(hooks);
}

// ---- users ----

TUserInfo MessageDB::getUserInfo(const std::string& userId, const std::string& groupId,
                                 bool refresh) {
  TUserInfo user;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return user;
  bool withGroup = !groupId.empty();
  bool found = false;
  {
    // The inner scope ends the statement before the pull starts, so a hook that reads the database
    // again does not run while this query is open.
    int error = 0;
    RecyclableStatement stmt(*db, UserQueryHead(withGroup) + " where l._uid = ? limit 1", error);
    if (error != 0) return user;
    // The group id comes first because its placeholder stands in the join, ahead of the condition.
    // With a group the user id is parameter 2, without one it is parameter 1.
    int index = 1;
    if (withGroup) db->BindText(stmt, groupId, index++);
    db->BindText(stmt, userId, index);
    if (db->executeSelect(stmt)) {
      user = ReadUserRow(db, stmt, withGroup);
      found = true;
    }
  }
  // The caller gets the row as it was before the pull. A known user is requested with the stored
  // update time, an unknown one with 0 and an empty TUserInfo as the result.
  if (refresh || !found) {
    RefreshUsers({{userId, found ? user.updatedAt : 0}});
    qerror("")("get user info refresh %s, %d,ver:%d", userId.c_str(), refresh ? 1 : 0,
               found ? 0 : 1);
  }
  return user;
}

// Stored users come first, in the order the engine returns them, followed by a placeholder for
// each missing id in request order. Callers must match entries by userId and not by position.
std::vector<TUserInfo> MessageDB::GetUserInfos(const std::vector<std::string>& userIds,
                                               const std::string& groupId) {
  std::vector<TUserInfo> result;
  DB2* db = DB2::Instance();
  if (!db->IsOpened() || userIds.empty()) return result;
  bool withGroup = !groupId.empty();
  // Ids found, so that a long list is not searched once per row read.
  std::unordered_set<std::string> found;
  // One statement for any list the engine can bind at once; a longer one is
  // read in pieces rather than failing as a whole.
  const size_t chunk = static_cast<size_t>(DB2::kMaxVariables) - (withGroup ? 1 : 0);
  // The group id takes one parameter of every statement, which is why the piece size is one
  // smaller with a group. If the limit were 999, 2500 ids with a group would be read as 998, 998
  // and 504.
  for (size_t start = 0; start < userIds.size(); start += chunk) {
    size_t end = std::min(userIds.size(), start + chunk);
    std::string sql = UserQueryHead(withGroup) + " where l._uid in (";
    for (size_t i = start; i < end; ++i) sql += i == start ? "?" : ",?";
    sql += ")";
    int error = 0;
    RecyclableStatement stmt(*db, sql, error);
    // One failing piece discards the rows already read and starts no pull, so the caller does not
    // get a partial list in which stored users look missing.
    if (error != 0) return std::vector<TUserInfo>();
    int index = 1;
    if (withGroup) db->BindText(stmt, groupId, index++);
    for (size_t i = start; i < end; ++i) db->BindText(stmt, userIds[i], index++);
    // An id repeated within one statement still matches its row once, because "in" tests each row
    // against the list.
    while (db->executeSelect(stmt)) {
      TUserInfo user = ReadUserRow(db, stmt, withGroup);
      found.insert(user.userId);
      result.push_back(std::move(user));
    }
  }
  std::vector<std::string> missing;
  // Repeated missing ids are kept, so each occurrence gets its own placeholder and takes its own
  // place in the refresh list.
  for (const std::string& id : userIds) {
    if (found.count(id) == 0) missing.push_back(id);
  }
  if (missing.empty()) return result;
  UserRefreshList refreshList;
  for (const std::string& id : missing) {
    // The limit applies to the server request alone: 600 unknown ids give 600 placeholders, but
    // just the first 500 are asked for.
    if (refreshList.size() < kMaxRefreshUsers) refreshList.emplace_back(id, 0);
    TUserInfo placeholder;
    placeholder.userId = id;
    result.push_back(std::move(placeholder));
  }
  RefreshUsers(refreshList);
  return result;
}

// Returns 0 on failure, the stored row id when a newer row is kept, and 1 when the record was
// written. The result tells success from failure; after a write it is not the row id.
int64_t MessageDB::InsertUserInfo(const TUserInfo& user) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened() || user.userId.empty()) return 0;
  // Written in place rather than replaced: a replace would also delete any
  // other user's row that holds the same user name. That older row gives the
  // name up instead. The steps share one transaction (or the caller's).
  StoreTransaction transaction(db, StoreTransaction::kJoinCaller);
  if (!transaction.ok()) return 0;
  StoredRow stored;
  bool exists = false;
  {
    int error = 0;
    RecyclableStatement stmt(*db, "SELECT _id, _update_dt FROM t_user WHERE _uid=?", error);
    if (error != 0) return 0;
    db->BindText(stmt, user.userId, 1);
    exists = ReadStoredRow(db, stmt, stored);
  }
  // The comparison is strict: a stored time of 100 wins over 50, while an incoming 100 is written
  // again. The transaction is committed on this path too, although nothing has changed.
  if (exists && stored.id >= 1 && stored.updateDt > user.updatedAt) {
    transaction.Commit();
    return stored.id;
  }
  int error = 0;
  // This must run before the write below, which would otherwise meet the name in the other user's
  // row. The "_uid<>?" part spares the user's own row, and the update time of the row that loses
  // the name stays as it is.
  if (!user.username.empty()) {
    RecyclableStatement release(
        *db, DB2::BuildUpdateSql("t_user", {"_username"}, "_username=? and _uid<>?"), error);
    if (error != 0) return 0;
    BindTextOrNull(db, release, "", 1);
    db->BindText(release, user.username, 2);
    db->BindText(release, user.userId, 3);
    if (db->executeUpdate(release) < 0) return 0;
  }
  // _uid is last so that one set of bind calls serves both statements. In the insert parameter 14
  // is the last value; in the update it is the key in the condition, after the 13 assigned
  // columns.
  static const std::vector<std::string> kColumns = {
      "_username", "_nickname", "_avatar", "_gender", "_mobile",   "_email",     "_address",
      "_company",  "_social",   "_extra",  "_type",   "_verified", "_update_dt", "_uid"};
  const std::vector<std::string> updated(kColumns.begin(), kColumns.end() - 1);
  RecyclableStatement write(*db,
                            exists ? DB2::BuildUpdateSql("t_user", updated, "_uid=?")
                                   : DB2::BuildInsertSql("t_user", kColumns),
                            error);
  if (error != 0) return 0;
  BindTextOrNull(db, write, user.username, 1);
  db->BindText(write, user.nickname, 2);
  db->BindText(write, user.avatar, 3);
  db->BindInt(write, user.gender, 4);
  db->BindText(write, user.mobile, 5);
  db->BindText(write, user.email, 6);
  db->BindText(write, user.address, 7);
  db->BindText(write, user.company, 8);
  db->BindText(write, user.social, 9);
  db->BindText(write, user.extra, 10);
  db->BindInt(write, user.userType, 11);
  // Any non-zero value is stored as 1, so a record with 7 reads back as 1.
  db->BindInt(write, user.verified != 0 ? 1 : 0, 12);
  db->BindInt64(write, user.updatedAt, 13);
  db->BindText(write, user.userId, 14);
  bool ok = exists ? db->executeUpdate(write) >= 0 : db->executeInsert(write);
  if (!ok || !transaction.Commit()) return 0;
  return 1;
}

// Returns the number of rows changed, 0 when no entry has a known type, and -1 when the database
// is closed or the statement fails. Unknown types are checked first, so they give 0 even on a
// closed database. _update_dt is not touched, so a server record with the same time can still
// overwrite the edit.
int MessageDB::UpdateMyInfo(const std::vector<std::pair<int32_t, std::string>>& entries) {
  std::vector<std::string> columns;
  // The pointers refer to |entries|, which outlives them. Both vectors grow together, so the n-th
  // column in the SQL text belongs to the n-th bound value.
  std::vector<const std::pair<int32_t, std::string>*> known;
  for (const auto& entry : entries) {
    const char* column = MyInfoColumn(entry.first);
    if (column == nullptr) continue;
    columns.emplace_back(column);
    known.push_back(&entry);
  }
  if (known.empty()) return 0;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return -1;
  int error = 0;
  RecyclableStatement stmt(*db, DB2::BuildUpdateSql("t_user", columns, "_uid=?"), error);
  if (error != 0) return -1;
  int index = 1;
  for (const auto* entry : known) {
    // Gender arrives as text like the other values but is stored as an integer, hence the
    // conversion.
    if (entry->first == kModifyGender) {
      db->BindInt(stmt, LeadingInteger(entry->second), index++);
    } else {
      db->BindText(stmt, entry->second, index++);
    }
  }
  db->BindText(stmt, store::AccountUserId(), index);
  return db->executeUpdate(stmt);
}

// ---- friends ----

bool MessageDB::IsMyFriend(const std::string& userId) {
  return FriendRowInState(DB2::Instance(), userId, kFriendStateFriend);
}

bool MessageDB::IsBlackListed(const std::string& userId) {
  return FriendRowInState(DB2::Instance(), userId, kFriendStateBlack);
}

std::vector<std::string> MessageDB::GetMyFriendList(bool refresh) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return {};
  std::vector<std::string> ids = FriendIdsInState(db, kFriendStateFriend);
  // The list was read before the pull, so new friends show up in a later call. An account without
  // friends asks the server on each call, even when |refresh| is false.
  if (ids.empty() || refresh) LoadFriends();
  return ids;
}

std::vector<std::string> MessageDB::GetBlackList(bool refresh) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return {};
  std::vector<std::string> ids = FriendIdsInState(db, kFriendStateBlack);
  // The blacklist lives in the same table as the friends, so it is refreshed by the same friend
  // pull.
  if (ids.empty() || refresh) LoadFriends();
  return ids;
}

std::string MessageDB::GetFriendAlias(const std::string& userId) {
  return FriendText(DB2::Instance(), "_alias", userId);
}

std::string MessageDB::GetFriendExtra(const std::string& userId) {
  return FriendText(DB2::Instance(), "_extra", userId);
}

// Writes the whole row: an empty |alias| or |extra| clears the stored one. Returns 0 on failure,
// the stored id when a newer row is kept, and otherwise the new row id.
int64_t MessageDB::InsertFriend(const std::string& userId, int32_t state, int64_t updateDt,
                                const std::string& alias, const std::string& extra) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return 0;
  StoredRow stored;
  bool exists = false;
  {
    int error = 0;
    RecyclableStatement stmt(*db, "SELECT _id, _update_dt FROM t_friend WHERE _friend_uid=?",
                             error);
    if (error != 0) return 0;
    db->BindText(stmt, userId, 1);
    exists = ReadStoredRow(db, stmt, stored);
  }
  if (updateDt > 0 && exists && stored.id >= 1 && stored.updateDt > updateDt) return stored.id;
  // A time of 0 means that the caller has none. The row is then overwritten but keeps its old
  // time, or gets 0 if it is new. A negative time is refused: -5 leaves a row with time 100
  // untouched and returns 0.
  int64_t time = updateDt != 0 ? updateDt : stored.updateDt;
  if (time < 0) return 0;
  int error = 0;
  RecyclableStatement write(
      *db,
      DB2::BuildInsertSql("t_friend", {"_friend_uid", "_state", "_update_dt", "_alias", "_extra"},
                          true),
      error);
  if (error != 0) return 0;
  db->BindText(write, userId, 1);
  db->BindInt(write, state, 2);
  db->BindInt64(write, time, 3);
  db->BindText(write, alias, 4);
  db->BindText(write, extra, 5);
  int64_t rowId = 0;
  if (!db->executeInsert(write, &rowId)) return 0;
  // The result is raised to at least 1, because callers read 0 as failure.
  return rowId < 2 ? 1 : rowId;
}

bool MessageDB::DeleteFriend(const std::string& userId) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened() || userId.empty()) return false;
  int error = 0;
  RecyclableStatement stmt(*db, DB2::BuildDeleteSql("t_friend", "_friend_uid=?"), error);
  if (error != 0) return false;
  db->BindText(stmt, userId, 1);
  // Deleting a user who has no friend row changes nothing and still counts as success.
  return db->executeDelete(stmt) >= 0;
}

int64_t MessageDB::GetFriendHead() {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return 0;
  // max() over an empty table gives one row holding NULL, which is read as 0.
  return ReadFirstNumber(db, DB2::BuildSelectSql("t_friend", {"max(_update_dt)"}, ""));
}

// ---- friend requests ----

int64_t MessageDB::GetFriendRequestHead() {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return 0;
  return ReadFirstNumber(db, DB2::BuildSelectSql("t_friend_request", {"max(_update_dt)"}, ""));
}

// There is one row per direction and target user, so a request sent to someone and one received
// from them are kept apart.
int64_t MessageDB::InsertFriendRequestOrReplace(const TFriendRequest& request) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return 0;
  StoredRow stored;
  bool exists = false;
  {
    int error = 0;
    RecyclableStatement stmt(
        *db,
        "SELECT _id, _update_dt FROM t_friend_request WHERE _direction=? AND _target_user_id=?",
        error);
    if (error != 0) return 0;
    db->BindInt(stmt, request.direction, 1);
    db->BindText(stmt, request.targetUserId, 2);
    exists = ReadStoredRow(db, stmt, stored);
  }
  if (request.timestamp > 0 && exists && stored.id >= 1 && request.timestamp < stored.updateDt) {
    return stored.id;
  }
  int error = 0;
  RecyclableStatement write(*db,
                            DB2::BuildInsertSql("t_friend_request",
                                                {"_direction", "_target_user_id", "_reason",
                                                 "_status", "_read_status", "_update_dt"},
                                                true),
                            error);
  if (error != 0) return 0;
  db->BindInt(write, request.direction, 1);
  db->BindText(write, request.targetUserId, 2);
  db->BindText(write, request.reason, 3);
  db->BindInt(write, request.status, 4);
  db->BindInt(write, request.readStatus, 5);
  // Unlike InsertFriend, a negative time is not refused here. Both 0 and -5 overwrite the row and
  // keep its stored time, or store 0 when there was no row.
  db->BindInt64(write, request.timestamp > 0 ? request.timestamp : stored.updateDt, 6);
  int64_t rowId = 0;
  if (!db->executeInsert(write, &rowId)) return 0;
  return std::max<int64_t>(rowId, 1);
}

// Compares without writing. No stored row counts as changed, while a closed database or a failed
// statement counts as unchanged.
bool MessageDB::IsFriendRequestChanged(const TFriendRequest& request) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  int error = 0;
  RecyclableStatement stmt(*db,
                           "SELECT _reason, _status, _read_status, _update_dt FROM "
                           "t_friend_request WHERE _direction=? AND _target_user_id=?",
                           error);
  if (error != 0) return false;
  db->BindInt(stmt, request.direction, 1);
  db->BindText(stmt, request.targetUserId, 2);
  if (!db->executeSelect(stmt)) return true;
  int64_t storedDt = db->ColumnInt64(stmt, 3);
  // An older incoming request is not a change even if its texts differ, which matches the insert
  // above: it would keep the stored row.
  if (storedDt > request.timestamp) return false;
  return db->ColumnText(stmt, 0) != request.reason || db->ColumnInt(stmt, 1) != request.status ||
         db->ColumnInt(stmt, 2) != request.readStatus || storedDt != request.timestamp;
}

std::vector<TFriendRequest> MessageDB::GetFriendRequests(int32_t direction) {
  std::vector<TFriendRequest> result;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return result;
  int error = 0;
  RecyclableStatement stmt(
      *db,
      DB2::BuildSelectSql("t_friend_request",
                          {"_target_user_id", "_reason", "_status", "_read_status", "_update_dt"},
                          "_direction=?", "_id desc"),
      error);
  if (error != 0) return result;
  db->BindInt(stmt, direction, 1);
  while (db->executeSelect(stmt)) {
    TFriendRequest r;
    r.direction = direction;
    r.targetUserId = db->ColumnText(stmt, 0);
    r.reason = db->ColumnText(stmt, 1);
    r.status = db->ColumnInt(stmt, 2);
    r.readStatus = db->ColumnInt(stmt, 3);
    r.timestamp = db->ColumnInt64(stmt, 4);
    result.push_back(std::move(r));
  }
  return result;
}

int64_t MessageDB::UnreadFriendRequest() {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return 0;
  return ReadFirstNumber(db,
                         DB2::BuildSelectSql("t_friend_request", {"count(*)"}, kUnreadReceived));
}

// -1 stands for a closed database, and 0 for no unread request. ClearUnreadFriendRequestStatus
// depends on the difference.
int64_t MessageDB::GetUnreadFriendRequestMaxDt() {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return -1;
  return ReadFirstNumber(
      db, DB2::BuildSelectSql("t_friend_request", {"max(_update_dt)"}, kUnreadReceived));
}

// The time has to be read before the update, since afterwards no row matches the unread condition.
// With nothing unread it reports success and sends nothing.
bool MessageDB::ClearUnreadFriendRequestStatus() {
  int64_t maxDt = GetUnreadFriendRequestMaxDt();
  if (maxDt < 0) return false;
  if (maxDt == 0) return true;
  DB2* db = DB2::Instance();
  int changed = -1;
  {
    int error = 0;
    RecyclableStatement stmt(*db,
                             DB2::BuildUpdateSql("t_friend_request", {"_read_status"},
                                                 "_direction=1 and _read_status=0"),
                             error);
    if (error != 0) return false;
    db->BindInt(stmt, 1, 1);
    changed = db->executeUpdate(stmt);
  }
  // The server is told after the statement's scope has ended, and only when rows really changed. A
  // failed update leaves |changed| negative, so it sends nothing and returns false.
  if (changed > 0) SyncUnreadStatus(maxDt);
  return changed >= 0;
}

}  // namespace core::stn
