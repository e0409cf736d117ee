// Channels the client knows (t_channel) and the account's web-site address
// (t_website). Channel rows come from the server with its update time; a row
// newer than an incoming record is kept.
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/app/app.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/t_get_channel_info_callback.h"

namespace core::stn {

namespace {

// The record's columns in the order every channel query reads them.
const std::vector<std::string>& ChannelColumns() {
  // The numbered reads in GetChannelInfo and binds in InsertChannelInfo follow this order and must
  // change with it. For example _owner, at index 3, is bound as parameter 4, but read as column 2,
  // because that query leaves out _uid and counts from zero.
  static const std::vector<std::string> columns = {
      "_uid",   "_name",   "_avatar",   "_owner",     "_status",   "_desc",
      "_extra", "_secret", "_callback", "_update_dt", "_automatic"};
  return columns;
}

// The last index of ModifiedColumn's array, and the one type whose value is stored as a number.
constexpr int32_t kTypeAutomatic = 6;

// The column a modification type changes, or nullptr for an unknown type.
const char* ModifiedColumn(int32_t type) {
  // The position is the type number, so type 3 gives _extra and entries cannot be reordered. The
  // name returned goes into the SQL text itself, which is why it comes from this fixed list.
  static const char* const columns[] = {"_name",   "_avatar",   "_desc",     "_extra",
                                        "_secret", "_callback", "_automatic"};
  if (type < 0 || type > kTypeAutomatic) return nullptr;
  return columns[type];
}

// One base-10 integer filling the whole text, within int32.
std::optional<int32_t> ParseInt32(const std::string& text) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // "12x" yields 12 but stops before the x, so ptr is short of the end; 2147483648 sets ec as out
  // of range; a leading space or plus sign is not accepted either.
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Asked anew on each call, so the web-site methods follow a change of account.
std::string AccountUserId() { return core::app::GetAccountInfo().username; }

}  // namespace

// An empty function turns pulling off. A pull that GetChannelInfo has already copied may still run
// after this returns.
void MessageDB::setChannelPull(ChannelPull pull) {
  std::lock_guard<std::mutex> lock(channel_pull_mutex_);
  channel_pull_ = std::move(pull);
}

// Returns what the store holds now; a pull's answer goes to the callback, not into this result. An
// unknown channel is pulled even without refresh, whereas a closed database or a failed statement
// gives an empty record and no pull.
TChannelInfo MessageDB::GetChannelInfo(const std::string& channelId, bool refresh) {
  TChannelInfo info;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return info;
  info.channelId = channelId;
  bool stored = false;
  {
    std::vector<std::string> columns(ChannelColumns().begin() + 1, ChannelColumns().end());
    int error = 0;
    RecyclableStatement stmt(*db, DB2::BuildSelectSql("t_channel", columns, "_uid=?"), error);
    if (error != 0) return TChannelInfo();
    db->BindText(stmt, channelId, 1);
    if (db->executeSelect(stmt)) {
      stored = true;
      info.name = db->ColumnText(stmt, 0);
      info.avatar = db->ColumnText(stmt, 1);
      info.ownerUserId = db->ColumnText(stmt, 2);
      info.status = db->ColumnInt(stmt, 3);
      info.channelDescription = db->ColumnText(stmt, 4);
      info.extra = db->ColumnText(stmt, 5);
      info.secret = db->ColumnText(stmt, 6);
      info.callbackUrl = db->ColumnText(stmt, 7);
      info.updatedAt = db->ColumnInt64(stmt, 8);
      info.automatic = db->ColumnInt(stmt, 9);
    }
  }
  // An empty channelId is how callers, UpdateChannelInfo among them, tell that there is no row,
  // and time 0 makes the pull ask from the start.
  if (!stored) {
    info.channelId.clear();
    info.updatedAt = 0;
  }
  if (refresh || !stored) {
    ChannelPull pull;
    {
      // Copied under the lock and called after it is released, so a pull that itself calls back
      // into this method or setChannelPull does not deadlock.
      std::lock_guard<std::mutex> lock(channel_pull_mutex_);
      pull = channel_pull_;
    }
    // The callback is created only when there is a pull to take it; nothing here keeps or frees it
    // afterwards.
    if (pull) pull(channelId, info.updatedAt, new TGetChannelInfoCallback());
  }
  return info;
}

// Gives 0 when nothing could be stored, 1 when the record was written, and the stored row's _id
// when that row is newer. A positive result therefore means the channel is in the store, not that
// this record was written.
int64_t MessageDB::InsertChannelInfo(const TChannelInfo& info) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened() || info.channelId.empty()) return 0;
  int error = 0;
  {
    RecyclableStatement stmt(*db, "SELECT _id, _update_dt FROM t_channel WHERE _uid=?", error);
    if (error != 0) return 0;
    db->BindText(stmt, info.channelId, 1);
    if (db->executeSelect(stmt)) {
      int64_t id = db->ColumnInt64(stmt, 0);
      // Only a strictly newer row wins: a stored 100 is kept against an incoming 50 but replaced
      // by another 100.
      if (id >= 1 && db->ColumnInt64(stmt, 1) > info.updatedAt) return id;
    }
  }
  // No delete comes first, so replacing a row with the same _uid is left to the insert itself.
  RecyclableStatement stmt(*db, DB2::BuildInsertSql("t_channel", ChannelColumns(), true), error);
  if (error != 0) return 0;
  db->BindText(stmt, info.channelId, 1);
  db->BindText(stmt, info.name, 2);
  db->BindText(stmt, info.avatar, 3);
  db->BindText(stmt, info.ownerUserId, 4);
  db->BindInt(stmt, info.status, 5);
  db->BindText(stmt, info.channelDescription, 6);
  db->BindText(stmt, info.extra, 7);
  db->BindText(stmt, info.secret, 8);
  db->BindText(stmt, info.callbackUrl, 9);
  db->BindInt64(stmt, info.updatedAt, 10);
  db->BindInt(stmt, info.automatic, 11);
  return db->executeInsert(stmt) ? 1 : 0;
}

bool MessageDB::UpdateChannelInfo(const std::string& channelId, int32_t type,
                                  const std::string& value) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened() || channelId.empty()) return false;
  // The row is read for its update time and to refuse unknown channels; for those, this lookup
  // also starts a pull, so a later attempt may find the row.
  TChannelInfo stored = GetChannelInfo(channelId, false);
  if (stored.channelId.empty()) return false;
  const char* column = ModifiedColumn(type);
  if (column == nullptr) return false;
  std::optional<int32_t> automatic;
  if (type == kTypeAutomatic) {
    automatic = ParseInt32(value);
    if (!automatic) return false;
  }
  // Update times are the server's: the device clock may run ahead of it and
  // would then make every later server row look older than this one.
  int64_t updatedAt = stored.updatedAt + 1;

  int error = 0;
  RecyclableStatement stmt(*db, DB2::BuildUpdateSql("t_channel", {column, "_update_dt"}, "_uid=?"),
                           error);
  if (error != 0) return false;
  // Bound as an integer so that the column holds a number rather than its text.
  if (automatic) {
    db->BindInt(stmt, *automatic, 1);
  } else {
    db->BindText(stmt, value, 1);
  }
  // A server time of 1000 becomes 1001 here, so InsertChannelInfo then skips a repeated 1000 and
  // accepts 1001 or later.
  db->BindInt64(stmt, updatedAt, 2);
  db->BindText(stmt, channelId, 3);
  return db->executeUpdate(stmt) >= 0;
}

bool MessageDB::DeleteChannelInfo(const std::string& channelId) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened() || channelId.empty()) return false;
  int error = 0;
  RecyclableStatement stmt(*db, DB2::BuildDeleteSql("t_channel", "_uid=?"), error);
  if (error != 0) return false;
  db->BindText(stmt, channelId, 1);
  // Deleting a channel that has no row counts as success; only a negative result is a failure.
  return db->executeDelete(stmt) >= 0;
}

std::string MessageDB::GetWebsiteUrl() {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return std::string();
  int error = 0;
  RecyclableStatement stmt(*db, DB2::BuildSelectSql("t_website", {"_url"}, "_uid=?"), error);
  if (error != 0) return std::string();
  db->BindText(stmt, AccountUserId(), 1);
  // No saved address, a closed database and a failed statement all look the same to the caller: an
  // empty string.
  return db->executeSelect(stmt) ? db->ColumnText(stmt, 0) : std::string();
}

int32_t MessageDB::SaveWebsite(const std::string& url) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return 0;
  int error = 0;
  RecyclableStatement stmt(*db, DB2::BuildInsertSql("t_website", {"_uid", "_url"}, true), error);
  if (error != 0) return 0;
  db->BindText(stmt, AccountUserId(), 1);
  db->BindText(stmt, url, 2);
  return db->executeInsert(stmt) ? 1 : 0;
}

}  // namespace core::stn
