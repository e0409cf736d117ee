/*
 * Translates between message rows and TMessage. The column list fixes the order that the reader
 * relies on by position, and the insert list is the same one without its first entry, so a change
 * to the columns has to be made in the list, in ReadMessageRow and in the insert's bindings
 * together. The list helpers give id lists their stored text and back, and the notice condition is
 * SQL text whose one placeholder the caller binds.
 */
#include "core/proto/src/db/message_row.h"

#include "core/app/app.h"

namespace core::stn::store {

const std::vector<std::string>& MessageColumns() {
  // Allocated once and not freed, so the returned reference stays valid until the process ends.
  static const auto* columns = new std::vector<std::string>{
      "_id",
      "_conv_type",
      "_conv_target",
      "_conv_line",
      "_from",
      "_to",
      "_cont_type",
      "_cont_searchable",
      "_cont_push",
      "_cont_push_data",
      "_cont",
      "_cont_data",
      "_cont_local",
      "_cont_media_type",
      "_cont_remote_media_url",
      "_cont_local_media_path",
      "_cont_mentioned_type",
      "_cont_mentioned_targets",
      "_cont_expire_duration",
      "_direction",
      "_status",
      "_uid",
      "_timestamp",
      "_extra",
  };
  return *columns;
}

std::vector<std::string> MessageInsertColumns() {
  const auto& all = MessageColumns();
  // Relies on _id being first; the database assigns it on insert.
  return std::vector<std::string>(all.begin() + 1, all.end());
}

TMessage ReadMessageRow(DB2* db, RecyclableStatement& stmt) {
  TMessage m;
  // The numbers are positions in MessageColumns(), counted from 0.
  m.messageId = db->ColumnInt64(stmt, 0);
  m.conversationType = db->ColumnInt(stmt, 1);
  m.target = db->ColumnText(stmt, 2);
  m.line = db->ColumnInt(stmt, 3);
  m.from = db->ColumnText(stmt, 4);
  m.to = SplitList(db->ColumnText(stmt, 5));
  TMessageContent& c = m.content;
  c.type = db->ColumnInt(stmt, 6);
  c.searchableContent = db->ColumnText(stmt, 7);
  c.pushContent = db->ColumnText(stmt, 8);
  c.pushData = db->ColumnText(stmt, 9);
  c.content = db->ColumnText(stmt, 10);
  c.binaryContent = db->ColumnBlobBytes(stmt, 11);
  c.localContent = db->ColumnText(stmt, 12);
  c.mediaType = db->ColumnInt(stmt, 13);
  c.remoteMediaUrl = db->ColumnText(stmt, 14);
  c.localMediaPath = db->ColumnText(stmt, 15);
  c.mentionedType = db->ColumnInt(stmt, 16);
  c.mentionedTargets = SplitList(db->ColumnText(stmt, 17));
  c.expireDuration = db->ColumnInt(stmt, 18);
  m.direction = db->ColumnInt(stmt, 19);
  m.status = db->ColumnInt(stmt, 20);
  m.messageUid = db->ColumnInt64(stmt, 21);
  m.timestamp = db->ColumnInt64(stmt, 22);
  c.extra = db->ColumnText(stmt, 23);
  return m;
}

// Items are not escaped, so one that contains a comma reads back as two.
std::string JoinList(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ",";
    out += items[i];
  }
  return out;
}

// Empty parts are kept: "a,,b" gives three items and "a," gives two, the last one empty.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string NumberList(const std::vector<int32_t>& values) {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ",";
    out += std::to_string(values[i]);
  }
  return out;
}

// The prefix must be the table's name or its alias in the query. A quit notice from another member
// passes, because the sender test is tied to the quit type alone.
std::string HiddenNoticeCondition(const std::string& x) {
  return "not (" + x + "._conv_type=" + std::to_string(kConversationTypeGroup) + " and (" + x +
         "._cont_type=" + std::to_string(kDismissGroupNotice) + " or (" + x +
         "._cont_type=" + std::to_string(kQuitGroupNotice) + " and " + x + "._from=?)))";
}

std::string AccountUserId() { return core::app::GetAccountUserName(); }

}  // namespace core::stn::store
