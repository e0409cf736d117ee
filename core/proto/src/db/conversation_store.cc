// Conversation rows (time, draft, pin and silence), the conversation list with
// each one's newest visible message, unread counts from message statuses, read
// marks and removal.
#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <optional>

#include "core/proto/src/db/conversation_changes.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/message_row.h"
#include "core/proto/src/db/store_transaction.h"
#include "core/proto/src/db/unread_counts.h"

namespace core::stn {

namespace {

int64_t ConversationStoreNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Binds one value of a statement: texts as texts, numbers as 64-bit integers.
struct Bind {
  Bind(int64_t v) : number(v) {}                          // NOLINT
  Bind(int32_t v) : number(v) {}                          // NOLINT
  Bind(const std::string& v) : is_text(true), text(v) {}  // NOLINT
  bool is_text = false;
  int64_t number = 0;
  std::string text;
};

void BindAll(DB2* db, RecyclableStatement& stmt, std::initializer_list<Bind> binds) {
  int index = 1;
  for (const Bind& b : binds) {
    if (b.is_text) {
      db->BindText(stmt, b.text, index++);
    } else {
      db->BindInt64(stmt, b.number, index++);
    }
  }
}

// The changed rows of |sql|, -1 on failure.
int Change(const std::string& sql, std::initializer_list<Bind> binds) {
  DB2* db = DB2::Instance();
  int error = 0;
  RecyclableStatement stmt(*db, sql, error);
  if (error != 0) return -1;
  BindAll(db, stmt, binds);
  return db->executeUpdate(stmt);
}

bool Insert(const std::string& sql, std::initializer_list<Bind> binds) {
  DB2* db = DB2::Instance();
  int error = 0;
  RecyclableStatement stmt(*db, sql, error);
  if (error != 0) return false;
  BindAll(db, stmt, binds);
  return db->executeInsert(stmt);
}

// An update of a conversation row that creates the row when none changed.
bool UpsertConversation(const std::string& update, std::initializer_list<Bind> updateBinds,
                        const std::string& insert, std::initializer_list<Bind> insertBinds) {
  if (!DB2::Instance()->IsOpened()) return false;
  int changed = Change(update, updateBinds);
  if (changed < 0) return false;
  if (changed > 0) return true;
  return Insert(insert, insertBinds);
}

constexpr int32_t kRead = kMessageStatusRead;
constexpr int32_t kUnread = kMessageStatusReceived;
constexpr int32_t kMentioned = kMessageStatusMentioned;
constexpr int32_t kAllMentioned = kMessageStatusAllMentioned;

// The user setting that holds whether a conversation is silent.
constexpr int32_t kConversationSilentScope = 1;
std::string ConversationSilentKey(int32_t type, const std::string& target, int32_t line) {
  return std::to_string(type) + "-" + std::to_string(line) + "-" + target;
}

std::string ListCondition(const std::string& column, const std::vector<int32_t>& values) {
  return column + " in (" + store::NumberList(values) + ")";
}

std::string ConversationListSql(const std::string& where) {
  return std::string(
             "select c._conv_type, c._conv_target, c._conv_line, "
             "c._draft, c._istop, c._issilent, c._timestamp,"
             "m._id as mid, m._from as mfrom, m._cont_type as mconttype, "
             "m._cont_searchable as mcontsearchable, m._cont_push as mcontpush, "
             "m._cont_push_data as mcontpushdata, m._cont as mcont, "
             "m._cont_data as mcontdata, m._cont_local as mcontlocal, "
             "m._cont_media_type as mcontmediatype, "
             "m._cont_remote_media_url as mcontrmurl, "
             "m._cont_local_media_path as mcontlmpath, "
             "m._cont_mentioned_type as mcontmentionedtype, "
             "m._cont_mentioned_targets as mcontmentionedtargets, "
             "m._cont_expire_duration as mcontexpireduration, "
             "m._direction as mdirection, m._status as mstatus, "
             "m._uid as muid, m._timestamp as mts, m._to as mto, "
             "m._extra as mextra, ") +
         "coalesce(counts._unread, 0) as mc1, coalesce(counts._mentioned, 0) as mc2, "
         "coalesce(counts._all_mentioned, 0) as mc3 "
         // The unread counts the store keeps per conversation as messages
         // change: one row each, however many messages are unread.
         "from t_conversation c left join t_conversation_unread counts on "
         "counts._conv_type=c._conv_type and counts._conv_line=c._conv_line and "
         "counts._conv_target=c._conv_target "
         // Each conversation's newest visible message (highest time, then
         // highest id), read from the newest end of the conversation-and-time
         // index: one step per conversation in the common case, instead of
         // weighing every message against every other.
         "left join t_message m on m._id=("
         "select newest._id from t_message newest where "
         "newest._conv_type=c._conv_type and newest._conv_line=c._conv_line and "
         "newest._conv_target=c._conv_target and " +
         store::HiddenNoticeCondition("newest") +
         " order by newest._timestamp desc, newest._id desc limit 1) "
         "where " +
         where;
}

}  // namespace

std::vector<TConversation> MessageDB::GetConversationList(const std::vector<int32_t>& types,
                                                          const std::vector<int32_t>& lines) {
  return GetConversationList(types, lines, std::nullopt);
}

std::vector<TConversation> MessageDB::GetConversationList(
    const std::vector<int32_t>& types, const std::vector<int32_t>& lines,
    const std::optional<std::vector<ConversationRef>>& only) {
  std::vector<TConversation> result;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return result;
  if (only && only->empty()) return result;
  std::string where;
  if (!types.empty()) where += ListCondition("c._conv_type", types) + " and ";
  if (!lines.empty()) where += ListCondition("c._conv_line", lines) + "  ";
  if (where.size() >= 4 && where.compare(where.size() - 4, 4, "and ") == 0) {
    where.resize(where.size() - 4);
  }
  if (where.empty()) where = "1=1";
  if (only) {
    // The same rows as the whole list's, of these conversations alone.
    std::string any;
    for (const ConversationRef& c : *only) {
      if (!any.empty()) any += " or ";
      any += "(c._conv_type=" + std::to_string(c.type) +
             " and c._conv_line=" + std::to_string(c.line) + " and c._conv_target=?)";
    }
    where = "(" + where + ") and (" + any + ")";
  }

  // Counts changed in an open transaction are written before they are read.
  if (db->IsInTransaction() && !unread::Flush()) return result;
  // The silent settings of all conversations in one read, rather than one
  // read per row.
  const std::map<std::string, std::string> silent = GetUserSettings(kConversationSilentScope);
  int error = 0;
  RecyclableStatement stmt(*db, ConversationListSql(where), error);
  if (error != 0) return result;
  db->BindText(stmt, store::AccountUserId(), 1);
  if (only) {
    int index = 2;
    for (const ConversationRef& c : *only) db->BindText(stmt, c.target, index++);
  }
  // Ordered here rather than by the engine, which would copy every row's
  // columns, its newest message's among them, into a sorter and back: pinned
  // first, then newest first, as "order by _istop desc, _timestamp desc"
  // orders them (NULL below every number).
  struct Order {
    int64_t top;
    int64_t time;
    size_t index;
  };
  std::vector<Order> order;
  auto orderValue = [&](int column) {
    return sqlite3_column_type(stmt.stmt(), column) == SQLITE_NULL
               ? std::numeric_limits<int64_t>::min()
               : db->ColumnInt64(stmt, column);
  };
  while (db->executeSelect(stmt)) {
    order.push_back({orderValue(4), orderValue(6), result.size()});
    TConversation conv;
    conv.conversationType = db->ColumnInt(stmt, 0);
    conv.target = db->ColumnText(stmt, 1);
    conv.line = db->ColumnInt(stmt, 2);
    conv.draft = db->ColumnText(stmt, 3);
    conv.isTop = db->ColumnInt(stmt, 4) != 0;
    conv.isSilent = db->ColumnInt(stmt, 5) != 0;
    conv.timestamp = db->ColumnInt64(stmt, 6);
    if (db->ColumnInt64(stmt, 7) > 0) {
      TMessage& m = conv.lastMessage;
      TMessageContent& c = m.content;
      m.messageId = db->ColumnInt64(stmt, 7);
      m.from = db->ColumnText(stmt, 8);
      c.type = db->ColumnInt(stmt, 9);
      c.searchableContent = db->ColumnText(stmt, 10);
      c.pushContent = db->ColumnText(stmt, 11);
      c.pushData = db->ColumnText(stmt, 12);
      c.content = db->ColumnText(stmt, 13);
      c.binaryContent = db->ColumnBlobBytes(stmt, 14);
      c.localContent = db->ColumnText(stmt, 15);
      c.mediaType = db->ColumnInt(stmt, 16);
      c.remoteMediaUrl = db->ColumnText(stmt, 17);
      c.localMediaPath = db->ColumnText(stmt, 18);
      c.mentionedType = db->ColumnInt(stmt, 19);
      c.mentionedTargets = store::SplitList(db->ColumnText(stmt, 20));
      c.expireDuration = db->ColumnInt(stmt, 21);
      m.direction = db->ColumnInt(stmt, 22);
      m.status = db->ColumnInt(stmt, 23);
      m.messageUid = db->ColumnInt64(stmt, 24);
      m.timestamp = db->ColumnInt64(stmt, 25);
      m.to = store::SplitList(db->ColumnText(stmt, 26));
      c.extra = db->ColumnText(stmt, 27);
      m.conversationType = conv.conversationType;
      m.target = conv.target;
      m.line = conv.line;
    }
    conv.unreadCount.unread = db->ColumnInt(stmt, 28);
    conv.unreadCount.unreadMention = db->ColumnInt(stmt, 29);
    conv.unreadCount.unreadMentionAll = db->ColumnInt(stmt, 30);
    auto setting =
        silent.find(ConversationSilentKey(conv.conversationType, conv.target, conv.line));
    conv.isSilent = setting != silent.end() && setting->second == "1";
    result.push_back(std::move(conv));
  }
  std::stable_sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
    return a.top != b.top ? a.top > b.top : a.time > b.time;
  });
  // Put in that order in place, one cycle of the permutation at a time.
  for (size_t start = 0; start < order.size(); ++start) {
    if (order[start].index == start) continue;
    TConversation held = std::move(result[start]);
    size_t at = start;
    while (order[at].index != start) {
      const size_t from = order[at].index;
      result[at] = std::move(result[from]);
      order[at].index = at;
      at = from;
    }
    result[at] = std::move(held);
    order[at].index = at;
  }
  return result;
}

TConversation MessageDB::GetConversation(int32_t type, const std::string& target, int32_t line) {
  TConversation conv;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return conv;
  conv.conversationType = type;
  conv.target = target;
  conv.line = line;
  bool found = false;
  {
    int error = 0;
    RecyclableStatement stmt(
        *db,
        DB2::BuildSelectSql("t_conversation", {"_draft", "_istop", "_issilent", "_timestamp"},
                            "_conv_type=? and _conv_line=? and _conv_target=?"),
        error);
    if (error == 0) {
      BindAll(db, stmt, {type, line, target});
      found = db->executeSelect(stmt);
      if (found) {
        conv.draft = db->ColumnText(stmt, 0);
        conv.isTop = db->ColumnInt(stmt, 1) != 0;
        conv.isSilent = db->ColumnInt(stmt, 2) != 0;
        conv.timestamp = db->ColumnInt64(stmt, 3);
      }
    }
  }
  if (found) {
    std::vector<TMessage> last =
        GetMessages(type, target, line, {}, true, 1, 2147483647, "", false);
    if (!last.empty()) conv.lastMessage = last.front();
  }
  conv.unreadCount = GetUnreadCount(type, target, line);
  return conv;
}

bool MessageDB::UpdateConversationTimestamp(int32_t type, const std::string& target, int32_t line,
                                            int64_t timestamp) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  ConversationChanges::Scope scope(type, target, line);
  // Each stored message moves its conversation's time, so neither the text
  // nor the target (the caller's, alive until the step is done) is copied on
  // the way to the statement.
  static const std::string* const kMove = new std::string(
      "update t_conversation set _timestamp=? where _conv_type=? and _conv_line=? and "
      "_conv_target=? and (_timestamp < ? or _timestamp is null)");
  int changed = -1;
  {
    int error = 0;
    RecyclableStatement stmt(*db, *kMove, error);
    if (error != 0) return false;
    db->BindInt64(stmt, timestamp, 1);
    db->BindInt(stmt, type, 2);
    db->BindInt(stmt, line, 3);
    db->BindTextInPlace(stmt, target, 4);
    db->BindInt64(stmt, timestamp, 5);
    changed = db->executeUpdate(stmt);
  }
  if (changed < 0) return false;
  if (changed > 0) return true;
  int64_t count = 0;
  {
    int error = 0;
    RecyclableStatement stmt(*db,
                             "SELECT COUNT(*) FROM t_conversation WHERE _conv_type=? AND "
                             "_conv_line=? AND _conv_target=?",
                             error);
    if (error != 0) return false;
    BindAll(db, stmt, {type, line, target});
    if (db->executeSelect(stmt)) count = db->ColumnInt64(stmt, 0);
  }
  if (count > 0) return true;
  return Insert(
      "INSERT OR IGNORE INTO t_conversation(_conv_type, _conv_target, _conv_line, _timestamp) "
      "VALUES(?, ?, ?, ?)",
      {type, target, line, timestamp});
}

bool MessageDB::UpdateConversationDraft(int32_t type, const std::string& target, int32_t line,
                                        const std::string& draft) {
  int64_t now = ConversationStoreNowMs();
  ConversationChanges::Scope scope(type, target, line);
  return UpsertConversation(
      "update t_conversation set _draft=?,_timestamp=? where _conv_type=?  and _conv_line=? and "
      "_conv_target=?",
      {draft, now, type, line, target},
      "INSERT OR IGNORE INTO t_conversation(_conv_type, _conv_target, _conv_line, _draft, "
      "_timestamp) VALUES(?, ?, ?, ?, ?)",
      {type, target, line, draft, now});
}

bool MessageDB::SetConversationSilent(int32_t type, const std::string& target, int32_t line,
                                      int32_t silent) {
  ConversationChanges::Scope scope(type, target, line);
  return UpsertConversation(
      "update t_conversation set _issilent=? where _conv_type=? and _conv_line=? and "
      "_conv_target=?",
      {silent, type, line, target},
      "INSERT OR IGNORE INTO t_conversation(_conv_type, _conv_target, _conv_line, _issilent) "
      "VALUES(?, ?, ?, ?)",
      {type, target, line, silent});
}

bool MessageDB::SetConversationTop(int32_t type, const std::string& target, int32_t line,
                                   int32_t top) {
  ConversationChanges::Scope scope(type, target, line);
  return UpsertConversation(
      "update t_conversation set _istop=? where _conv_type=?  and _conv_line=? and _conv_target=?",
      {top, type, line, target},
      "INSERT OR IGNORE INTO t_conversation(_conv_type, _conv_target, _conv_line, _istop) "
      "VALUES(?, ?, ?, ?)",
      {type, target, line, top});
}

bool MessageDB::MarkConversationReadUntil(int32_t type, const std::string& target, int32_t line,
                                          int64_t timestamp) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  ConversationChanges::Scope scope(type, target, line);
  StoreTransaction txn(db, StoreTransaction::kJoinCaller);
  if (!txn.ok()) return false;
  // The time bound is tested on the rows the unread statuses find: as an
  // index range it would walk the conversation's every message.
  int changed = Change(
      "update t_message set _status=? where _conv_type=? and _conv_line=? and "
      "_conv_target=? and +_timestamp <= ? and _status in (?, ?, ?)",
      {kRead, type, line, target, timestamp, kUnread, kMentioned, kAllMentioned});
  if (changed < 0) return false;
  // Nothing marked (the common case: a read time the device already had)
  // leaves the counts as they are.
  if (changed > 0 && !unread::Recount(type, line, target)) return false;
  return txn.Commit();
}

bool MessageDB::IsConversationSilent(int32_t type, const std::string& target, int32_t line) {
  return GetUserSetting(kConversationSilentScope, ConversationSilentKey(type, target, line)) == "1";
}

bool MessageDB::RemoveConversation(int32_t type, const std::string& target, int32_t line,
                                   bool deleteMessages) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  const std::string where = "_conv_type=? and _conv_target=? and _conv_line=?";
  if (!deleteMessages) {
    return Change(DB2::BuildDeleteSql("t_conversation", where), {type, target, line}) >= 0;
  }
  StoreTransaction txn(db, StoreTransaction::kOwn);
  if (!txn.ok()) return false;
  if (Change(DB2::BuildDeleteSql("t_conversation", where), {type, target, line}) < 0) return false;
  if (Change("DELETE FROM t_message_state WHERE _message_uid IN (SELECT _uid FROM t_message WHERE "
             "_conv_type=? and _conv_target=? and _conv_line=? and _uid>0)",
             {type, target, line}) < 0) {
    return false;
  }
  if (Change(DB2::BuildDeleteSql("t_message", where), {type, target, line}) < 0) return false;
  if (Change(DB2::BuildDeleteSql("t_conversation_unread", where), {type, target, line}) < 0) {
    return false;
  }
  return txn.Commit();
}

bool MessageDB::ClearMessages(int32_t type, const std::string& target, int32_t line,
                              const std::string& sender, int64_t start, int64_t end) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  if (start >= 1 && end >= 1 && end < start) return false;
  std::string condition = "_conv_type=? and _conv_line=? and _conv_target=?";
  if (!sender.empty()) condition += " and _from=?";
  if (start >= 1) condition += " and _timestamp>=?";
  if (end >= 1) condition += " and _timestamp<=?";
  auto bindAll = [&](RecyclableStatement& stmt) {
    BindAll(db, stmt, {type, line, target});
    int index = 4;
    if (!sender.empty()) db->BindText(stmt, sender, index++);
    if (start >= 1) db->BindInt64(stmt, start, index++);
    if (end >= 1) db->BindInt64(stmt, end, index++);
  };

  StoreTransaction txn(db, StoreTransaction::kOwn);
  if (!txn.ok()) return false;
  int deleted = -1;
  {
    int error = 0;
    RecyclableStatement states(*db,
                               "DELETE FROM t_message_state WHERE _message_uid IN (SELECT _uid "
                               "FROM t_message WHERE " +
                                   condition + " and _uid>0)",
                               error);
    if (error != 0) return false;
    bindAll(states);
    if (db->executeDelete(states) < 0) return false;
    RecyclableStatement messages(*db, DB2::BuildDeleteSql("t_message", condition), error);
    if (error != 0) return false;
    bindAll(messages);
    deleted = db->executeDelete(messages);
  }
  if (deleted < 0) return false;
  if (deleted > 0 && !unread::Recount(type, line, target)) return false;
  if (deleted > 0 && !RefreshConversationTimestamp(type, target, line)) return false;
  return txn.Commit();
}

TUnreadCount MessageDB::GetUnreadCount(int32_t type, const std::string& target, int32_t line) {
  TUnreadCount count;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return count;
  int error = 0;
  if (db->IsInTransaction() && !unread::Flush()) return count;
  // The counts kept per conversation as its messages change (see the list).
  RecyclableStatement stmt(*db,
                           "select _unread+_mentioned+_all_mentioned, _mentioned, _all_mentioned "
                           "from t_conversation_unread where _conv_type=? and _conv_line=? and "
                           "_conv_target=?",
                           error);
  if (error != 0) return count;
  BindAll(db, stmt, {type, line, target});
  if (db->executeSelect(stmt)) {
    count.unread = db->ColumnInt(stmt, 0);
    count.unreadMention = db->ColumnInt(stmt, 1);
    count.unreadMentionAll = db->ColumnInt(stmt, 2);
  }
  return count;
}

TUnreadCount MessageDB::GetUnreadCountByTypes(const std::vector<int32_t>& types,
                                              const std::vector<int32_t>& lines) {
  TUnreadCount total;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return total;
  std::string where;
  if (!types.empty()) where += ListCondition("_conv_type", types) + " and ";
  if (!lines.empty()) where += ListCondition("_conv_line", lines) + " and ";
  where += " _timestamp > 0 ";
  int error = 0;
  RecyclableStatement stmt(
      *db,
      DB2::BuildSelectSql("t_conversation",
                          {"_conv_type", "_conv_target", "_conv_line", "_issilent"}, where,
                          "_istop desc, _timestamp desc", 500),
      error);
  if (error != 0) return total;
  while (db->executeSelect(stmt)) {
    if (db->ColumnInt(stmt, 3) != 0) continue;
    TUnreadCount one =
        GetUnreadCount(db->ColumnInt(stmt, 0), db->ColumnText(stmt, 1), db->ColumnInt(stmt, 2));
    total.unread += one.unread;
    total.unreadMention += one.unreadMention;
    total.unreadMentionAll += one.unreadMentionAll;
  }
  return total;
}

int64_t MessageDB::GetFirstUnreadMessageId(int32_t type, const std::string& target, int32_t line) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return 0;
  int error = 0;
  RecyclableStatement stmt(
      *db,
      "select _id from t_message where _conv_type=? and _conv_line=? and _conv_target=? and "
      "_status in (?, ?, ?) order by _timestamp asc, _id asc limit 1",
      error);
  if (error != 0) return 0;
  BindAll(db, stmt, {type, line, target, kUnread, kMentioned, kAllMentioned});
  return db->executeSelect(stmt) ? db->ColumnInt64(stmt, 0) : 0;
}

int64_t MessageDB::GetConversationReadMaxDt(int32_t type, const std::string& target, int32_t line) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return 0;
  int error = 0;
  RecyclableStatement stmt(*db,
                           "select max(_timestamp) from t_message where _conv_type=? and "
                           "_conv_line=? and _conv_target=? and _direction=1",
                           error);
  if (error != 0) return 0;
  BindAll(db, stmt, {type, line, target});
  return db->executeSelect(stmt) ? db->ColumnInt64(stmt, 0) : 0;
}

std::vector<std::string> MessageDB::GetUnreadSenders(int32_t type, const std::string& target,
                                                     int32_t line, int64_t timestamp) {
  std::vector<std::string> senders;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return senders;
  int error = 0;
  RecyclableStatement stmt(
      *db,
      // The time bound is tested on the rows the unread statuses find: as an
      // index range it would walk the conversation's every message.
      "select DISTINCT _from from t_message where _conv_type=? and _conv_target=? and "
      "_conv_line=? and +_timestamp<=? and _direction=1 and _status in (?, ?, ?)",
      error);
  if (error != 0) return senders;
  BindAll(db, stmt, {type, target, line, timestamp, kUnread, kMentioned, kAllMentioned});
  while (db->executeSelect(stmt)) senders.push_back(db->ColumnText(stmt, 0));
  return senders;
}

bool MessageDB::ClearUnreadStatus(int32_t type, const std::string& target, int32_t line) {
  if (!DB2::Instance()->IsOpened()) return false;
  int64_t readTime = GetConversationReadMaxDt(type, target, line);
  std::vector<std::string> senders = GetUnreadSenders(type, target, line, readTime);
  int changed = 0;
  {
    ConversationChanges::Scope scope(type, target, line);
    StoreTransaction txn(DB2::Instance(), StoreTransaction::kJoinCaller);
    if (!txn.ok()) return false;
    changed = Change(
        "update t_message set _status=? where _conv_type=? and _conv_line=? and _conv_target=? "
        "and _status in (?, ?, ?)",
        {kRead, type, line, target, kUnread, kMentioned, kAllMentioned});
    if (changed < 0) return false;
    if (changed > 0 && !unread::Recount(type, line, target)) return false;
    if (!txn.Commit()) return false;
  }
  if (readTime > 0) {
    ReadTimeSync sync;
    {
      std::lock_guard<std::mutex> lock(sync_mutex_);
      sync = read_time_sync_;
    }
    if (sync) sync(type, target, line, readTime, senders);
  }
  return true;
}

bool MessageDB::ClearUnreadStatusByTypes(const std::vector<int32_t>& types,
                                         const std::vector<int32_t>& lines) {
  if (!DB2::Instance()->IsOpened()) return false;
  std::string where;
  if (!types.empty()) where += ListCondition("_conv_type", types) + " and ";
  if (!lines.empty()) where += ListCondition("_conv_line", lines) + " and ";
  // The same conversations lose their counts.
  std::string counted = where.empty() ? "" : where.substr(0, where.size() - 5);
  where += "_status in (?, ?, ?)";
  StoreTransaction txn(DB2::Instance(), StoreTransaction::kJoinCaller);
  if (!txn.ok()) return false;
  if (Change(DB2::BuildUpdateSql("t_message", {"_status"}, where),
             {kRead, kUnread, kMentioned, kAllMentioned}) < 0) {
    return false;
  }
  return unread::Clear(counted) && txn.Commit();
}

bool MessageDB::ClearAllUnreadStatus() {
  if (!DB2::Instance()->IsOpened()) return false;
  StoreTransaction txn(DB2::Instance(), StoreTransaction::kJoinCaller);
  if (!txn.ok()) return false;
  if (Change("update t_message set _status=? where _status in (?, ?, ?)",
             {kRead, kUnread, kMentioned, kAllMentioned}) < 0) {
    return false;
  }
  return unread::Clear("") && txn.Commit();
}

}  // namespace core::stn
