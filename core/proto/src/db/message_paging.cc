// Pages of stored messages: within one conversation, by content type and by
// status, all with the same (timestamp, id) cursor. Pages run from the oldest
// to the newest whatever the direction.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/message_row.h"

namespace core::stn {

namespace {

// The cursor's condition and values; empty without a cursor.
struct Cursor {
  std::string condition;
  std::vector<int64_t> values;
};

// Turns a message id into the boundary of a page. 0 and the largest 32-bit and 64-bit values mean
// no boundary, so the page starts at the newest or oldest end according to the direction.
// Otherwise the message is read first, because pages are ordered by timestamp and the id alone
// does not say where it stands.
Cursor MakeCursor(MessageDB* store, int64_t fromIndex, bool old) {
  Cursor cursor;
  if (fromIndex == 0 || fromIndex == std::numeric_limits<int32_t>::max() ||
      fromIndex == std::numeric_limits<int64_t>::max()) {
    return cursor;
  }
  TMessage anchor = store->GetMessageById(fromIndex);
  if (anchor.messageId > 0) {
    // Both comparisons are strict, so the anchor itself stays out of the page. The id breaks ties:
    // with ids 2 and 3 both at time 20, paging back from 3 still returns 2, which a bare timestamp
    // test would lose.
    cursor.condition = old ? "(_timestamp < ? or (_timestamp = ? and _id < ?))"
                           : "(_timestamp > ? or (_timestamp = ? and _id > ?))";
    // One value per placeholder of the condition above, in the same order, with the timestamp
    // twice.
    cursor.values = {anchor.timestamp, anchor.timestamp, anchor.messageId};
  } else if (old) {
    // The anchor was not found, so the bound is set at the far end of the time range and the page
    // starts from the newest message.
    cursor.condition = "_timestamp < ?";
    cursor.values = {std::numeric_limits<int64_t>::max()};
  } else {
    // The same for paging forward: it starts at the oldest message with a timestamp above 0.
    cursor.condition = "_timestamp > ?";
    cursor.values = {0};
  }
  return cursor;
}

// An empty condition leaves the text as it is, so an unused filter needs no test at the call. A
// condition that contains an "or" must bring its own parentheses, since the parts are joined with
// a bare "and".
void AddCondition(std::string& where, const std::string& condition) {
  if (condition.empty()) return;
  if (!where.empty()) where += " and ";
  where += condition;
}

std::string MessagePagingListCondition(const std::string& column,
                                       const std::vector<int32_t>& values) {
  // An empty list means no filter; "in ()" would match no row. The numbers go into the text
  // itself, {1,3} giving "in (1,3)", and so take no placeholder and shift no binding index.
  if (values.empty()) return std::string();
  return column + " in (" + store::NumberList(values) + ")";
}

// Runs the page query; |bind| binds its values from index 1.
template <typename BindFn>
std::vector<TMessage> ReadPage(const std::string& where, bool old, int32_t count, BindFn bind) {
  std::vector<TMessage> page;
  DB2* db = DB2::Instance();
  int error = 0;
  // The limit cuts from the side nearest the cursor, which is why paging back has to sort
  // descending: ascending order would return the oldest messages of the conversation instead of
  // those just before the cursor.
  RecyclableStatement stmt(
      *db,
      DB2::BuildSelectSql("t_message", store::MessageColumns(), where,
                          old ? "_timestamp desc, _id desc" : "_timestamp asc, _id asc", count, 0),
      error);
  // A failed statement gives an empty page, the same as no match.
  if (error != 0 || stmt.empty()) return page;
  bind(db, stmt);
  while (db->executeSelect(stmt)) page.push_back(store::ReadMessageRow(db, stmt));
  if (old && page.size() >= 2) std::reverse(page.begin(), page.end());
  return page;
}

// Binds 0, 1 or 3 values. The index is advanced in the caller, so whatever follows the cursor in
// the condition binds at the right place.
void BindCursor(DB2* db, RecyclableStatement& stmt, const Cursor& cursor, int& index) {
  for (int64_t v : cursor.values) db->BindInt64(stmt, v, index++);
}

}  // namespace

// The binding order must follow the order in which the conditions are appended. With a user, a
// found anchor and hidden notices left out, 1 to 3 are the conversation, 4 and 5 the user, 6 to 8
// the cursor and 9 the account.
std::vector<TMessage> MessageDB::GetMessages(int32_t type, const std::string& target, int32_t line,
                                             const std::vector<int32_t>& contentTypes, bool old,
                                             int32_t count, int64_t fromIndex,
                                             const std::string& user, bool includeHidden) {
  if (!DB2::Instance()->IsOpened()) return {};
  Cursor cursor = MakeCursor(this, fromIndex, old);
  std::string where = "_conv_type=? and _conv_line=? and _conv_target=?";
  // _to is compared as a whole stored list, so a sent message matches when it went to everyone or
  // to this user alone, not when the user is one of several recipients.
  if (!user.empty()) where += " and ((_direction=0 and (_to='' or _to=?)) or (_from=?))";
  AddCondition(where, cursor.condition);
  AddCondition(where, MessagePagingListCondition("_cont_type", contentTypes));
  if (!includeHidden) AddCondition(where, store::HiddenNoticeCondition("t_message"));
  return ReadPage(where, old, count, [&](DB2* db, RecyclableStatement& stmt) {
    db->BindInt(stmt, type, 1);
    db->BindInt(stmt, line, 2);
    db->BindText(stmt, target, 3);
    int index = 4;
    if (!user.empty()) {
      db->BindText(stmt, user, index++);
      db->BindText(stmt, user, index++);
    }
    BindCursor(db, stmt, cursor, index);
    if (!includeHidden) db->BindText(stmt, store::AccountUserId(), index++);
  });
}

std::vector<TMessage> MessageDB::GetMessagesByTypes(const std::vector<int32_t>& conversationTypes,
                                                    const std::vector<int32_t>& lines,
                                                    const std::vector<int32_t>& contentTypes,
                                                    bool old, int32_t count, int64_t fromIndex,
                                                    const std::string& sender) {
  if (!DB2::Instance()->IsOpened()) return {};
  Cursor cursor = MakeCursor(this, fromIndex, old);
  std::string where;
  AddCondition(where, MessagePagingListCondition("_conv_type", conversationTypes));
  AddCondition(where, MessagePagingListCondition("_conv_line", lines));
  // The lists before this one hold no placeholders, so the sender takes index 1 and the cursor's
  // values follow it.
  if (!sender.empty()) AddCondition(where, "_from=?");
  AddCondition(where, cursor.condition);
  AddCondition(where, MessagePagingListCondition("_cont_type", contentTypes));
  return ReadPage(where, old, count, [&](DB2* db, RecyclableStatement& stmt) {
    int index = 1;
    if (!sender.empty()) db->BindText(stmt, sender, index++);
    BindCursor(db, stmt, cursor, index);
  });
}

std::vector<TMessage> MessageDB::GetMessagesByStatus(const std::vector<int32_t>& conversationTypes,
                                                     const std::vector<int32_t>& lines,
                                                     int32_t status, bool old, int32_t count,
                                                     int64_t fromIndex, const std::string& sender) {
  if (!DB2::Instance()->IsOpened()) return {};
  Cursor cursor = MakeCursor(this, fromIndex, old);
  std::string where;
  AddCondition(where, MessagePagingListCondition("_conv_type", conversationTypes));
  AddCondition(where, MessagePagingListCondition("_conv_line", lines));
  // A negative status means any status. This test must agree with the one in the binding lambda
  // below, or the later values land one place off.
  if (status >= 0) AddCondition(where, "_status=?");
  if (!sender.empty()) AddCondition(where, "_from=?");
  AddCondition(where, cursor.condition);
  return ReadPage(where, old, count, [&](DB2* db, RecyclableStatement& stmt) {
    int index = 1;
    if (status >= 0) db->BindInt(stmt, status, index++);
    if (!sender.empty()) db->BindText(stmt, sender, index++);
    BindCursor(db, stmt, cursor, index);
  });
}

}  // namespace core::stn
