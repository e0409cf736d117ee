// Single messages: whether a type is stored, inserts and reads, content
// replacement, recall and delete notices that come before their message,
// deletion, the expiry purge and the statuses of a sent message.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/log/qlogger.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/message_row.h"
#include "core/proto/src/db/store_transaction.h"
#include "core/proto/src/db/unread_counts.h"

namespace core::stn {

using store::MessageColumns;

namespace {

// The two types serve twice: as the kind of a notice waiting in t_message_state, and as the
// content type of a row that such a notice has replaced.
bool IsStateType(int32_t type) {
  return type == store::kRecallNotice || type == store::kDeleteNotice;
}

// Content columns a replacement writes. A notice replaces only what it
// carries; a re-delivery by uid keeps the local content and media path.
std::vector<std::string> ContentColumns(int32_t type, bool keepLocal) {
  // The other content columns are not forgotten here: UpdateContent adds kNoticeClears for these
  // types, which resets them without bound values.
  if (IsStateType(type)) return {"_cont_type", "_cont", "_cont_data"};
  std::vector<std::string> columns = {
      "_cont_type", "_cont_searchable", "_cont_push", "_cont_push_data", "_cont", "_cont_data"};
  if (!keepLocal) columns.push_back("_cont_local");
  columns.push_back("_cont_media_type");
  columns.push_back("_cont_remote_media_url");
  if (!keepLocal) columns.push_back("_cont_local_media_path");
  // The order of this list decides both the SET list and the binding order, as UpdateContent walks
  // the same vector for both.
  for (const char* c :
       {"_cont_mentioned_type", "_cont_mentioned_targets", "_cont_expire_duration", "_extra"}) {
    columns.push_back(c);
  }
  return columns;
}

// Picks the value by column name, so the caller can leave columns out without renumbering. A name
// without a branch here binds nothing, so a column added to ContentColumns needs one too.
void BindContentColumn(DB2* db, RecyclableStatement& stmt, const std::string& column,
                       const TMessageContent& c, int index) {
  if (column == "_cont_type") {
    db->BindInt(stmt, c.type, index);
  } else if (column == "_cont_searchable") {
    db->BindText(stmt, c.searchableContent, index);
  } else if (column == "_cont_push") {
    db->BindText(stmt, c.pushContent, index);
  } else if (column == "_cont_push_data") {
    db->BindText(stmt, c.pushData, index);
  } else if (column == "_cont") {
    db->BindText(stmt, c.content, index);
  } else if (column == "_cont_data") {
    db->BindBlob(stmt, c.binaryContent.data(), static_cast<int>(c.binaryContent.size()), index);
  } else if (column == "_cont_local") {
    db->BindText(stmt, c.localContent, index);
  } else if (column == "_cont_media_type") {
    db->BindInt(stmt, c.mediaType, index);
  } else if (column == "_cont_remote_media_url") {
    db->BindText(stmt, c.remoteMediaUrl, index);
  } else if (column == "_cont_local_media_path") {
    db->BindText(stmt, c.localMediaPath, index);
  } else if (column == "_cont_mentioned_type") {
    db->BindInt(stmt, c.mentionedType, index);
  } else if (column == "_cont_mentioned_targets") {
    db->BindText(stmt, store::JoinList(c.mentionedTargets), index);
  } else if (column == "_cont_expire_duration") {
    db->BindInt(stmt, c.expireDuration, index);
  } else if (column == "_extra") {
    db->BindText(stmt, c.extra, index);
  }
}

// What a recall or delete notice leaves of the message it replaces: nothing
// of its words (search must not find them, nor a push text show them) and no
// unread mark. The expiry and the message's extra stay with the row.
const char kNoticeClears[] =
    ",_cont_searchable=NULL,_cont_push=NULL,_cont_push_data=NULL,_cont_local=NULL,"
    "_cont_media_type=0,_cont_remote_media_url=NULL,_cont_local_media_path=NULL,"
    "_cont_mentioned_type=0,_cont_mentioned_targets='',"
    "_status=CASE WHEN _status IN (3,4,5) THEN 6 ELSE _status END";

// Replaces the content of the row found by the given key column. True means that a row changed
// and, where a notice took away an unread mark, that the count was moved and committed as well.
bool UpdateContent(const std::string& key, int64_t keyValue, const TMessageContent& content,
                   bool keepLocal) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  std::vector<std::string> columns = ContentColumns(content.type, keepLocal);
  std::string sql = DB2::BuildUpdateSql("t_message", columns, "");
  const bool notice = IsStateType(content.type);
  // The update text was built without a condition, so it still ends in its SET list, and the
  // clears begin with a comma to extend it. They hold no placeholders and do not shift the
  // bindings.
  if (notice) sql += kNoticeClears;
  sql += " where " + key + "=?";
  // A notice takes the unread mark of the message it replaces, and its
  // conversation's count with it.
  std::optional<unread::RowStatus> before;
  // Has to be read before the update, which turns statuses 3, 4 and 5 into 6 and so wipes out what
  // the count needs.
  if (notice) before = unread::ReadRow(key.c_str(), keyValue);
  const bool counted = before && unread::IsUnread(before->status);
  std::optional<StoreTransaction> txn;
  // The row and its conversation's count must change together. Without a count to move, the single
  // update needs no transaction of its own.
  if (counted) {
    txn.emplace(db, StoreTransaction::kJoinCaller);
    if (!txn->ok()) return false;
  }
  int changed = -1;
  {
    // The block ends the statement's use before the count is moved and the transaction committed.
    int error = 0;
    RecyclableStatement stmt(*db, sql, error);
    if (error != 0) return false;
    int index = 1;
    for (const std::string& column : columns) {
      BindContentColumn(db, stmt, column, content, index++);
    }
    // The key comes after the SET list, so its index is one past the columns: 4 for a notice,
    // which writes three.
    db->BindInt64(stmt, keyValue, index);
    changed = db->executeUpdate(stmt);
  }
  if (changed < 1) return false;
  if (counted && (!unread::Moved(*before, kMessageStatusRead) || !txn->Commit())) return false;
  return true;
}

// The whole row of the message whose |key| column holds the bound value.
std::string SelectMessageBy(const char* key) {
  return DB2::BuildSelectSql("t_message", MessageColumns(), std::string(key) + "=?");
}

// The row |sql| (one of SelectMessageBy) finds for |value|.
TMessage GetMessageWhere(const std::string& sql, int64_t value) {
  // An id of -1 stands for no such row, a closed database or a failed statement alike, so callers
  // test for an id above 0. Values below 1 are refused, which matters for uids: messages not yet
  // acknowledged by the server hold uid 0, and a lookup by 0 would return one of them.
  TMessage message;
  message.messageId = -1;
  DB2* db = DB2::Instance();
  if (value < 1 || !db->IsOpened()) return message;
  int error = 0;
  RecyclableStatement stmt(*db, sql, error);
  if (error != 0) return message;
  db->BindInt64(stmt, value, 1);
  if (db->executeSelect(stmt)) message = store::ReadMessageRow(db, stmt);
  return message;
}

// Runs |sql| with |binds| as 64-bit integers; the changed rows, -1 on failure.
int RunUpdate(const std::string& sql, std::initializer_list<int64_t> binds) {
  // The values must be listed in the order of the placeholders. 0 means that the statement ran but
  // matched no row, so callers that need a row test for at least 1, and those for whom none is
  // fine test for below 0.
  DB2* db = DB2::Instance();
  int error = 0;
  RecyclableStatement stmt(*db, sql, error);
  if (error != 0) return -1;
  int index = 1;
  for (int64_t v : binds) db->BindInt64(stmt, v, index++);
  return db->executeUpdate(stmt);
}

// The duration is in seconds and the timestamp in milliseconds: a message at 1000000 with a
// duration of 60 expires once the time reaches 1060000. A duration or timestamp of 0 keeps the
// message out of the purge. The one placeholder is the current time.
const char kExpiredCondition[] =
    "_cont_expire_duration>0 and _timestamp>0 and _timestamp+_cont_expire_duration*1000<=?";

}  // namespace

// Returns the row's id, 0 for a type that is not stored, or -1 when the insert fails. Chatroom
// messages are not written; they get a negative number from a counter, so that a counter at 5
// gives -5 and then -6.
int64_t MessageDB::InsertMessage(TMessage& msg) {
  int32_t flags = GetMessageFlag(msg.content.type);
  if ((flags & kFlagPersist) == 0) return 0;
  if (msg.conversationType == kConversationTypeChatroom) return -chatroom_counter_.fetch_add(1);

  if (msg.messageUid > 0) {
    TMessage stored = GetMessageByUid(msg.messageUid);
    if (stored.messageId > 0) {
      // A second delivery: a newer (or undated) copy refreshes the content,
      // but a recalled or deleted message stays a notice.
      if (!IsStateType(stored.content.type) &&
          (msg.timestamp < 1 || stored.timestamp < 1 || msg.timestamp >= stored.timestamp)) {
        UpdateMessageContentByUid(msg.messageUid, msg.content);
      }
      // The existing row stands for this delivery, so no second row is added and nothing is
      // counted again as a new arrival.
      msg.messageId = stored.messageId;
      return stored.messageId;
    }
  }
  return InsertRow(msg, flags);
}

// Skips the uid lookup that InsertMessage makes, so the caller must already know that the uid is
// not stored.
int64_t MessageDB::InsertNewMessage(TMessage& msg) {
  int32_t flags = GetMessageFlag(msg.content.type);
  if ((flags & kFlagPersist) == 0) return 0;
  if (msg.conversationType == kConversationTypeChatroom) return -chatroom_counter_.fetch_add(1);
  return InsertRow(msg, flags);
}

int64_t MessageDB::InsertRow(TMessage& msg, int32_t flags) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return -1;
  // Built once: each stored message, pulled or sent, runs it.
  static const std::string* const sql =
      new std::string(DB2::BuildInsertSql("t_message", store::MessageInsertColumns()));
  int error = 0;
  RecyclableStatement stmt(*db, *sql, error);
  if (error != 0) {
    msg.messageId = 0;
    return -1;
  }
  const TMessageContent& c = msg.content;
  // Works on a copy: when the type does not count as unread, a received message is stored as read
  // while the caller's own status stays unchanged.
  int32_t status = msg.status;
  bool unread = status == kMessageStatusMentioned || status == kMessageStatusAllMentioned ||
                status == kMessageStatusReceived;
  if ((flags & kFlagCount) == 0 && unread && msg.direction == kMessageDirectionReceive) {
    status = kMessageStatusRead;
  }
  // The texts stay in |msg| until the statement is back in the cache.
  db->BindInt(stmt, msg.conversationType, 1);
  // Placeholders count from 1 and the insert list has no _id, so the numbers equal the positions
  // in ReadMessageRow: _status is 20 in both.
  db->BindTextInPlace(stmt, msg.target, 2);
  db->BindInt(stmt, msg.line, 3);
  db->BindTextInPlace(stmt, msg.from, 4);
  // The joined list is a temporary that is gone after this line, so it cannot be bound in place
  // like the texts held in the message.
  db->BindText(stmt, store::JoinList(msg.to), 5);
  db->BindInt(stmt, c.type, 6);
  db->BindTextInPlace(stmt, c.searchableContent, 7);
  db->BindTextInPlace(stmt, c.pushContent, 8);
  db->BindTextInPlace(stmt, c.pushData, 9);
  db->BindTextInPlace(stmt, c.content, 10);
  db->BindBlob(stmt, c.binaryContent.data(), static_cast<int>(c.binaryContent.size()), 11);
  db->BindTextInPlace(stmt, c.localContent, 12);
  db->BindInt(stmt, c.mediaType, 13);
  db->BindTextInPlace(stmt, c.remoteMediaUrl, 14);
  db->BindTextInPlace(stmt, c.localMediaPath, 15);
  db->BindInt(stmt, c.mentionedType, 16);
  db->BindText(stmt, store::JoinList(c.mentionedTargets), 17);
  db->BindInt(stmt, c.expireDuration, 18);
  db->BindInt(stmt, msg.direction, 19);
  db->BindInt(stmt, status, 20);
  db->BindInt64(stmt, msg.messageUid, 21);
  db->BindInt64(stmt, msg.timestamp, 22);
  db->BindTextInPlace(stmt, c.extra, 23);
  int64_t rowId = 0;
  ConversationChanges::Scope scope(msg.conversationType, msg.target, msg.line);
  // An unread message counts in its conversation, in the same transaction
  // (a pulled batch's, or one of its own).
  std::optional<StoreTransaction> txn;
  // A message stored as read moves no count, so its insert is a single statement and needs no
  // transaction.
  if (unread::IsUnread(status)) {
    txn.emplace(db, StoreTransaction::kJoinCaller);
    if (!txn->ok()) {
      msg.messageId = 0;
      return -1;
    }
  }
  // The order matters: the count is raised only once the row is in, and the commit comes only
  // after both. A failure at one of these steps ends with id 0 in the message and -1 returned.
  if (db->executeInsert(stmt, &rowId) &&
      (!txn ||
       (unread::Add(msg.conversationType, msg.line, msg.target, status, 1) && txn->Commit()))) {
    msg.messageId = rowId;
    return rowId;
  }
  msg.messageId = 0;
  return -1;
}

// Every received message is looked up by its uid (a second delivery is not
// stored again), so the texts are built once.
TMessage MessageDB::GetMessageByUid(int64_t uid) {
  static const std::string* const sql = new std::string(SelectMessageBy("_uid"));
  return GetMessageWhere(*sql, uid);
}

// Answers two questions in one statement: whether the message is stored, and whether a notice
// waits for it. The ok mark is set last, so a caller can tell an unknown uid from a lookup that
// failed.
MessageDB::ReceivedUid MessageDB::LookUpReceivedUid(int64_t uid) {
  ReceivedUid found;
  DB2* db = DB2::Instance();
  if (uid < 1 || !db->IsOpened()) return found;
  int error = 0;
  RecyclableStatement stmt(*db,
                           "select coalesce((select _id from t_message where _uid=?1),0),"
                           "exists(select 1 from t_message_state where _message_uid=?1)",
                           error);
  if (error != 0) return found;
  db->BindInt64(stmt, uid, 1);
  int failed = 0;
  // The query gives one row even when nothing matches, with id 0 for an unknown uid, so the
  // absence of a row means failure.
  if (!db->executeSelectEx(stmt, failed)) return found;
  found.id = db->ColumnInt64(stmt, 0);
  found.pending = db->ColumnInt(stmt, 1) != 0;
  found.ok = true;
  return found;
}

// Lets a caller judge many uids at once: one above the largest is not stored, and without a
// pending mark no notice waits for a uid of "from" or higher. An empty table gives 0 as the
// largest.
MessageDB::ReceivedUidBound MessageDB::LookUpReceivedUidBound(int64_t from) {
  ReceivedUidBound bound;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return bound;
  int error = 0;
  RecyclableStatement stmt(*db,
                           "select coalesce((select max(_uid) from t_message),0),"
                           "exists(select 1 from t_message_state where _message_uid>=?1)",
                           error);
  if (error != 0) return bound;
  db->BindInt64(stmt, from, 1);
  int failed = 0;
  if (!db->executeSelectEx(stmt, failed)) return bound;
  bound.largest = db->ColumnInt64(stmt, 0);
  bound.pending_from = db->ColumnInt(stmt, 1) != 0;
  bound.ok = true;
  return bound;
}

TMessage MessageDB::GetMessageById(int64_t id) {
  static const std::string* const sql = new std::string(SelectMessageBy("_id"));
  return GetMessageWhere(*sql, id);
}

// Used when the server sends a message again: its copy knows nothing of this device's local
// content and media path, so those are kept.
bool MessageDB::UpdateMessageContentByUid(int64_t uid, const TMessageContent& content) {
  if (uid < 1) return false;
  return UpdateContent("_uid", uid, content, true);
}

// Replaces the local content and media path too, so the caller must pass them along if they are to
// survive.
bool MessageDB::UpdateMessageContent(int64_t id, const TMessageContent& content) {
  if (id < 1) return false;
  return UpdateContent("_id", id, content, false);
}

bool MessageDB::DeleteMessage(int64_t id) {
  DB2* db = DB2::Instance();
  if (id < 1 || !db->IsOpened()) return false;
  // The row is read before it is deleted because its conversation, status and uid are needed for
  // the steps after.
  TMessage message = GetMessageById(id);
  if (message.messageId < 1) return false;
  StoreTransaction txn(db, StoreTransaction::kOwn);
  if (!txn.ok()) return false;
  if (RunUpdate(DB2::BuildDeleteSql("t_message", "_id=?"), {id}) < 1) return false;
  if (!unread::Add(message.conversationType, message.line, message.target, message.status, -1)) {
    return false;
  }
  // Only a negative result is a failure here, since most messages have no notice waiting. A
  // message with uid 0 removes nothing, as SaveMessageState refuses uids below 1.
  if (RunUpdate("DELETE FROM t_message_state WHERE _message_uid=?", {message.messageUid}) < 0) {
    return false;
  }
  // Must come after the delete, because it takes the newest timestamp among the rows that are
  // left.
  if (!RefreshConversationTimestamp(message.conversationType, message.target, message.line)) {
    return false;
  }
  return txn.Commit();
}

// Sets the conversation's time to that of its newest message that is not a hidden notice, or to 0
// when none is left. A conversation with a draft keeps its time.
bool MessageDB::RefreshConversationTimestamp(int32_t type, const std::string& target,
                                             int32_t line) {
  DB2* db = DB2::Instance();
  int error = 0;
  RecyclableStatement stmt(
      *db,
      "UPDATE t_conversation SET _timestamp=COALESCE((SELECT MAX(m._timestamp) FROM t_message AS "
      "m WHERE m._conv_type=t_conversation._conv_type AND "
      "m._conv_target=t_conversation._conv_target AND m._conv_line=t_conversation._conv_line "
      "AND " +
          store::HiddenNoticeCondition("m") +
          "), 0) WHERE _conv_type=? AND _conv_target=? AND _conv_line=? AND (_draft IS NULL OR "
          "_draft='')",
      error);
  if (error != 0) return false;
  // The account comes first because its placeholder sits in the subquery, ahead of the outer
  // condition.
  db->BindText(stmt, store::AccountUserId(), 1);
  db->BindInt(stmt, type, 2);
  db->BindText(stmt, target, 3);
  db->BindInt(stmt, line, 4);
  // No changed row is fine: the conversation may have a draft or may not exist.
  return db->executeUpdate(stmt) >= 0;
}

// The same rule applied to each conversation without a draft, for changes that may touch many of
// them. The account is then the sole placeholder.
bool MessageDB::RefreshAllConversationTimestamps() {
  DB2* db = DB2::Instance();
  int error = 0;
  RecyclableStatement stmt(
      *db,
      "UPDATE t_conversation SET _timestamp=COALESCE((SELECT MAX(m._timestamp) FROM t_message AS "
      "m WHERE m._conv_type=t_conversation._conv_type AND "
      "m._conv_target=t_conversation._conv_target AND m._conv_line=t_conversation._conv_line "
      "AND " +
          store::HiddenNoticeCondition("m") + "), 0) WHERE (_draft IS NULL OR _draft='')",
      error);
  if (error != 0) return false;
  db->BindText(stmt, store::AccountUserId(), 1);
  return db->executeUpdate(stmt) >= 0;
}

// Keeps a recall or delete notice until its message arrives. A notice no newer than the stored one
// from the same operator is dropped: with 100 stored, 90 and 100 change nothing while 101 replaces
// it.
bool MessageDB::SaveMessageState(int64_t uid, int32_t stateType, const std::string& operatorId,
                                 int64_t timeMs) {
  DB2* db = DB2::Instance();
  if (!IsStateType(stateType) || uid < 1 || timeMs < 0 || !db->IsOpened()) return false;
  int error = 0;
  RecyclableStatement stmt(
      *db,
      // One row per notice (uid, type and operator): a notice that another
      // user sent for the same message never replaces this one.
      "INSERT OR REPLACE INTO t_message_state(_message_uid,_state_type,_operator_id,_update_dt) "
      "SELECT ?,?,?,? WHERE NOT EXISTS (SELECT 1 FROM t_message_state WHERE _message_uid=? AND "
      "_state_type=? AND _operator_id=? AND _update_dt>=?)",
      error);
  if (error != 0) return false;
  db->BindInt64(stmt, uid, 1);
  db->BindInt(stmt, stateType, 2);
  db->BindText(stmt, operatorId, 3);
  db->BindInt64(stmt, timeMs, 4);
  // The plain placeholders cannot share values, so the first four are bound again for the check,
  // in the same order.
  db->BindInt64(stmt, uid, 5);
  db->BindInt(stmt, stateType, 6);
  db->BindText(stmt, operatorId, 7);
  db->BindInt64(stmt, timeMs, 8);
  return db->executeInsert(stmt);
}

// The return value says whether the store worked, and applied whether the message was changed;
// true with applied false means there was nothing to do or nothing allowed. The content is filled
// in before the writes, so it should be relied on only when applied is true.
bool MessageDB::ApplyPendingMessageState(int64_t uid, int64_t id, TMessageContent& content,
                                         std::string& operatorId, bool& applied,
                                         const PendingStateFilter& mayApply) {
  applied = false;
  operatorId.clear();
  if (uid < 1 || id < 1) return true;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  StoreTransaction txn(db, StoreTransaction::kJoinCaller);
  if (!txn.ok()) return false;

  // Asked for every stored message, so its text is made once.
  static const std::string* const kWaiting = new std::string(
      "SELECT _state_type,_operator_id FROM t_message_state WHERE _message_uid=? "
      "ORDER BY _update_dt DESC, _id DESC");
  // Every notice that waited for this message, the newest first; the first
  // one allowed to change it is applied and all of them are done with.
  std::vector<std::pair<int32_t, std::string>> waiting;
  {
    // The rows are collected first, so the read is over before the same table is deleted from and
    // the filter is called.
    int error = 0;
    RecyclableStatement stmt(*db, *kWaiting, error);
    if (error != 0) return false;
    db->BindInt64(stmt, uid, 1);
    while (db->executeSelect(stmt)) {
      waiting.emplace_back(db->ColumnInt(stmt, 0), db->ColumnText(stmt, 1));
    }
  }
  if (waiting.empty()) return txn.Commit();
  int32_t stateType = 0;
  std::string operatorFound;
  bool found = false;
  for (const auto& [type, op] : waiting) {
    // An empty filter allows everything. If the newest notice is a refused delete and an older
    // recall is allowed, the recall is applied and both are removed.
    if (!mayApply || mayApply(type, op)) {
      stateType = type;
      operatorFound = op;
      found = true;
      break;
    }
  }
  if (!found) {
    // Refused notices are removed too, so they are not weighed again for this message.
    if (RunUpdate("DELETE FROM t_message_state WHERE _message_uid=?", {uid}) < 0) return false;
    return txn.Commit();
  }
  // Starts from an empty content, so nothing of the caller's earlier one remains. The notice
  // carries the operator as its text and the message's uid as decimal digits in its binary part.
  content = TMessageContent();
  content.type = stateType;
  content.content = operatorFound;
  content.binaryContent = std::to_string(uid);
  operatorId = operatorFound;
  // Because the type is a notice, this also clears the old words and takes the unread mark; its
  // transaction joins the one opened above.
  if (!UpdateMessageContent(id, content)) return false;
  if (RunUpdate("DELETE FROM t_message_state WHERE _message_uid=?", {uid}) < 0) return false;
  if (!txn.Commit()) return false;
  // Set after the commit, so a failed commit does not report a change.
  applied = true;
  return true;
}

// Removes expired messages together with their waiting notices, unread counts and effect on
// conversation times, in one transaction. The order is fixed by what each step reads: the first
// two need the expired rows still present, the last two need them gone.
bool MessageDB::DeleteExpiredMessages(int64_t nowMs) {
  DB2* db = DB2::Instance();
  if (nowMs < 1 || !db->IsOpened()) return false;
  StoreTransaction txn(db, StoreTransaction::kOwn);
  if (!txn.ok()) return false;
  std::string condition = kExpiredCondition;
  // The conversations whose unread messages expire, counted again after.
  std::vector<unread::RowStatus> counted;
  {
    int error = 0;
    // Statuses 3, 4 and 5 are the unread ones; a conversation that loses only other messages keeps
    // its count.
    RecyclableStatement stmt(*db,
                             "select distinct _conv_type,_conv_line,_conv_target from t_message "
                             "where " +
                                 condition + " and _status in (3,4,5)",
                             error);
    if (error != 0) return false;
    db->BindInt64(stmt, nowMs, 1);
    int failed = 0;
    while (db->executeSelectEx(stmt, failed)) {
      unread::RowStatus row;
      row.type = db->ColumnInt(stmt, 0);
      row.line = db->ColumnInt(stmt, 1);
      row.target = db->ColumnText(stmt, 2);
      counted.push_back(std::move(row));
    }
    // Tells the end of the rows from an error. Going on with a partial list would leave some
    // counts too high.
    if (failed != 0) return false;
  }
  // Finds the uids through the expired rows, so it must run before they are deleted. Messages
  // without a uid cannot have a notice.
  if (RunUpdate("DELETE FROM t_message_state WHERE _message_uid IN (SELECT _uid FROM t_message "
                "WHERE " +
                    condition + " and _uid>0)",
                {nowMs}) < 0) {
    return false;
  }
  int deleted = RunUpdate(DB2::BuildDeleteSql("t_message", condition), {nowMs});
  if (deleted < 0) return false;
  for (const unread::RowStatus& c : counted) {
    // Counts afresh instead of subtracting, since several messages of one conversation may expire
    // together.
    if (!unread::Recount(c.type, c.line, c.target)) return false;
  }
  // This goes over the whole conversation table, so it is skipped when nothing was deleted.
  if (deleted > 0 && !RefreshAllConversationTimestamps()) return false;
  return txn.Commit();
}

// Fails when the row does not exist. The old status is read first, since the count depends on both
// the old and the new one.
bool MessageDB::UpdateMessageStatus(int64_t id, int32_t status) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  std::optional<unread::RowStatus> before = unread::ReadRow("_id", id);
  if (!before) return false;
  const bool counted = unread::IsUnread(before->status) || unread::IsUnread(status);
  // When neither status is unread, as in going from sending to sent, no count changes and one
  // statement is enough.
  if (!counted) return RunUpdate("update t_message set _status=? where _id=?", {status, id}) > 0;
  StoreTransaction txn(db, StoreTransaction::kJoinCaller);
  if (!txn.ok()) return false;
  if (RunUpdate("update t_message set _status=? where _id=?", {status, id}) < 1) return false;
  return unread::Moved(*before, status) && txn.Commit();
}

bool MessageDB::UpdateMessageUidAndTimestamp(int64_t id, int64_t uid, int64_t timestamp) {
  if (id < 1 || uid < 1 || timestamp < 1 || !DB2::Instance()->IsOpened()) return false;
  // A uid belongs to one message. If this same row already holds it the update goes on; if another
  // row does, nothing is written.
  TMessage holder = GetMessageByUid(uid);
  if (holder.messageId > 0 && holder.messageId != id) return false;
  return RunUpdate("update t_message set _uid=?,_timestamp=? where _id=?", {uid, timestamp, id}) >
         0;
}

namespace {

// The sent mark of one acknowledged row, inside an open transaction: 1 when
// the row took it, 0 when it cannot (no such row, or its uid is held by
// another), -1 when a statement failed.
int WriteSentMark(MessageDB& store, int64_t id, int64_t uid, int64_t timestamp) {
  DB2* db = DB2::Instance();
  // Only the conversation of the row is needed: the mark itself is one
  // statement, and the uid's holder check rides in it.
  int32_t type = 0;
  int32_t line = 0;
  std::string target;
  int32_t status = 0;
  {
    int error = 0;
    RecyclableStatement stmt(
        *db, "select _conv_type,_conv_target,_conv_line,_status from t_message where _id=?", error);
    if (error != 0) return -1;
    db->BindInt64(stmt, id, 1);
    int failed = 0;
    // A missing row gives 0 and a failed read -1; the batch carries on after the first and stops
    // at the second.
    if (!db->executeSelectEx(stmt, failed)) return failed != 0 ? -1 : 0;
    type = db->ColumnInt(stmt, 0);
    target = db->ColumnText(stmt, 1);
    line = db->ColumnInt(stmt, 2);
    status = db->ColumnInt(stmt, 3);
  }
  // An update inside a transaction that may abort on the uid's unique index
  // first copies every page it changes to a statement journal, each copy
  // encrypted like a page of the file. The holder check rules that conflict
  // out, so the update is told to skip on one instead, and keeps no journal.
  int changed = RunUpdate(
      "update or ignore t_message set _uid=?,_timestamp=?,_status=? where _id=? and "
      "not exists (select 1 from t_message where _uid=? and _id<>?)",
      {uid, timestamp, kMessageStatusSent, id, uid, id});
  // Passes on 0 or -1 before the count and the conversation's time are touched, so a row that did
  // not take the mark changes neither.
  if (changed < 1) return changed;
  // Uses the status read before the update, because the row now holds the sent status.
  if (!unread::Add(type, line, target, status, -1)) return -1;
  if (!store.UpdateConversationTimestamp(type, target, line, timestamp)) return -1;
  return 1;
}

}  // namespace

// Marks one message in a transaction of its own. A row that cannot take the mark returns false
// without a commit, as a failure does.
bool MessageDB::MarkMessageSent(int64_t id, int64_t uid, int64_t timestamp) {
  DB2* db = DB2::Instance();
  if (id < 1 || uid < 1 || timestamp < 1 || !db->IsOpened()) return false;
  StoreTransaction txn(db, StoreTransaction::kOwn);
  if (!txn.ok()) return false;
  if (WriteSentMark(*this, id, uid, timestamp) != 1) return false;
  return txn.Commit();
}

// Marks a batch inside the caller's transaction, which must already be open and which the caller
// commits. True means that no statement failed, not that each message was marked; the flag in each
// entry tells that.
bool MessageDB::MarkMessagesSent(std::vector<SentMark>& marks) {
  DB2* db = DB2::Instance();
  // Cleared before the checks, so an early return leaves no flag from a former use.
  for (SentMark& mark : marks) mark.marked = false;
  if (!db->IsOpened() || !db->IsInTransaction()) return false;
  for (SentMark& mark : marks) {
    // An entry with unusable values stays unmarked and does not stop the rest.
    if (mark.id < 1 || mark.uid < 1 || mark.timestamp < 1) continue;
    int written = WriteSentMark(*this, mark.id, mark.uid, mark.timestamp);
    if (written < 0) {
      // The earlier marks are part of the same transaction, so they cannot be reported as done
      // once the batch has failed.
      for (SentMark& undone : marks) undone.marked = false;
      return false;
    }
    mark.marked = written == 1;
  }
  return true;
}

bool MessageDB::UpdateMessageRemoteMediaUrl(int64_t id, const std::string& url) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  int error = 0;
  RecyclableStatement stmt(*db, "update t_message set _cont_remote_media_url=? where _id=?", error);
  if (error != 0) return false;
  db->BindText(stmt, url, 1);
  db->BindInt64(stmt, id, 2);
  return db->executeUpdate(stmt) > 0;
}

// Looks for a message that this device sent but has no uid for, by comparing its content with the
// copy that came from the server. Local content and media path are not compared. Returns 0 when
// nothing matches or the query fails. Of several identical sends the lowest id wins; once
// TakeServerCopy has given it a uid, the next search finds the next one.
int64_t MessageDB::FindUnacknowledgedSend(const TMessage& copy) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened() || copy.conversationType == kConversationTypeChatroom) return 0;
  int error = 0;
  RecyclableStatement stmt(
      *db,
      "select _id from t_message where _conv_type=? and _conv_line=? and _conv_target=? and "
      "_status in (?,?) and _uid=0 and _direction=? and _cont_type=? and "
      "_cont_searchable IS ? and _cont_push IS ? and _cont_push_data IS ? and _cont IS ? and "
      "_cont_data IS ? and _cont_media_type IS ? and _cont_remote_media_url IS ? and "
      "_cont_mentioned_type IS ? and _cont_mentioned_targets IS ? and "
      "_cont_expire_duration IS ? and _extra IS ? and _timestamp between ? and ? "
      "order by _id asc limit 1",
      error);
  if (error != 0) return 0;
  const TMessageContent& c = copy.content;
  db->BindInt(stmt, copy.conversationType, 1);
  db->BindInt(stmt, copy.line, 2);
  db->BindText(stmt, copy.target, 3);
  // A failed send is searched as well as a pending one: the message may have reached the server
  // although its answer did not come back.
  db->BindInt(stmt, kMessageStatusSending, 4);
  db->BindInt(stmt, kMessageStatusSendFailed, 5);
  db->BindInt(stmt, kMessageDirectionSend, 6);
  db->BindInt(stmt, c.type, 7);
  // The query compares these with IS because two NULLs are equal under it, while "=" would yield
  // NULL and drop the row.
  db->BindText(stmt, c.searchableContent, 8);
  db->BindText(stmt, c.pushContent, 9);
  db->BindText(stmt, c.pushData, 10);
  db->BindText(stmt, c.content, 11);
  db->BindBlob(stmt, c.binaryContent.data(), static_cast<int>(c.binaryContent.size()), 12);
  db->BindInt(stmt, c.mediaType, 13);
  db->BindText(stmt, c.remoteMediaUrl, 14);
  db->BindInt(stmt, c.mentionedType, 15);
  db->BindText(stmt, store::JoinList(c.mentionedTargets), 16);
  db->BindInt(stmt, c.expireDuration, 17);
  db->BindText(stmt, c.extra, 18);
  // The two clocks may differ, so the time has to match only within the window on either side,
  // both ends included.
  db->BindInt64(stmt, copy.timestamp - kServerCopyWindowMs, 19);
  db->BindInt64(stmt, copy.timestamp + kServerCopyWindowMs, 20);
  return db->executeSelect(stmt) ? db->ColumnInt64(stmt, 0) : 0;
}

// Gives an unacknowledged row the uid and time of its server copy and marks it sent. The condition
// on uid 0 makes a second call for the same row change nothing and return false.
bool MessageDB::TakeServerCopy(int64_t id, int64_t uid, int64_t timestamp) {
  DB2* db = DB2::Instance();
  if (id < 1 || uid < 1 || !db->IsOpened()) return false;
  const std::string take =
      "update t_message set _uid=?,_timestamp=?,_status=? where _id=? and _uid=0";
  std::optional<unread::RowStatus> before = unread::ReadRow("_id", id);
  if (!before) return false;
  // Without an unread mark there is no count to move, so the update runs alone; otherwise both go
  // into one transaction.
  if (!unread::IsUnread(before->status)) {
    return RunUpdate(take, {uid, timestamp, kMessageStatusSent, id}) > 0;
  }
  StoreTransaction txn(db, StoreTransaction::kJoinCaller);
  if (!txn.ok()) return false;
  if (RunUpdate(take, {uid, timestamp, kMessageStatusSent, id}) < 1) return false;
  return unread::Moved(*before, kMessageStatusSent) && txn.Commit();
}

// Succeeds even when no message was being sent. The rows keep uid 0, so FindUnacknowledgedSend can
// still match them with a later server copy.
bool MessageDB::FailSendingMessages() {
  if (!DB2::Instance()->IsOpened()) return false;
  return RunUpdate("update t_message set _status=? where _status=?",
                   {kMessageStatusSendFailed, kMessageStatusSending}) >= 0;
}

}  // namespace core::stn
