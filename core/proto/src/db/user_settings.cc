// User settings: one value per (scope, key) with the server's update time. The
// conversation scopes (1 silent, 3 pinned, 7 read up to) name a conversation
// in their key as "type-line-target" and change it when stored.
#include <charconv>
#include <cstdint>
#include <optional>

#include "core/proto/src/db/conversation_changes.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_transaction.h"

namespace core::stn {

namespace {

constexpr int32_t kScopeSilent = 1;
constexpr int32_t kScopeTop = 3;
constexpr int32_t kScopeReadTime = 7;

template <typename T>
std::optional<T> ParseWhole(const std::string& text) {
  T value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

struct ConversationKey {
  int32_t type = 0;
  int32_t line = 0;
  std::string target;
};

// "type-line-target"; the target may itself hold "-".
std::optional<ConversationKey> ParseConversationKey(const std::string& key) {
  size_t first = key.find('-');
  if (first == std::string::npos) return std::nullopt;
  size_t second = key.find('-', first + 1);
  if (second == std::string::npos) return std::nullopt;
  auto type = ParseWhole<int32_t>(key.substr(0, first));
  auto line = ParseWhole<int32_t>(key.substr(first + 1, second - first - 1));
  std::string target = key.substr(second + 1);
  if (!type || !line || target.empty()) return std::nullopt;
  return ConversationKey{*type, *line, target};
}

// Applies one entry inside the batch's transaction; false undoes the batch.
bool ApplySetting(MessageDB* store, DB2* db, const TUserSettingEntry& entry) {
  if (entry.updateDt < 0) return false;
  int64_t count = 0;
  int64_t storedTime = 0;
  {
    int error = 0;
    RecyclableStatement stmt(*db,
                             "SELECT COUNT(*), COALESCE(MAX(_update_dt), 0) FROM t_user_setting "
                             "WHERE _scope=? AND _key=?",
                             error);
    if (error != 0) return false;
    db->BindInt(stmt, entry.scope, 1);
    db->BindText(stmt, entry.key, 2);
    if (!db->executeSelect(stmt)) return false;
    count = db->ColumnInt64(stmt, 0);
    storedTime = db->ColumnInt64(stmt, 1);
  }
  // The stored entry is newer: keep it.
  if (entry.updateDt > 0 && count > 0 && entry.updateDt < storedTime) return true;
  int64_t time = entry.updateDt > 0 ? entry.updateDt : storedTime;

  bool conversationScope =
      entry.scope == kScopeSilent || entry.scope == kScopeTop || entry.scope == kScopeReadTime;
  std::optional<ConversationKey> conv;
  int64_t value = 0;
  if (conversationScope) {
    conv = ParseConversationKey(entry.key);
    if (!conv) return false;
    if (!entry.value.empty()) {
      auto parsed = ParseWhole<int64_t>(entry.value);
      if (!parsed) return false;
      value = *parsed;
    }
  }

  {
    // A conversation's setting changes that conversation's row alone.
    std::optional<ConversationChanges::Scope> scope;
    if (conv) scope.emplace(conv->type, conv->target, conv->line);
    int error = 0;
    RecyclableStatement stmt(
        *db,
        DB2::BuildInsertSql("t_user_setting", {"_scope", "_key", "_value", "_update_dt"}, true),
        error);
    if (error != 0) return false;
    db->BindInt(stmt, entry.scope, 1);
    db->BindText(stmt, entry.key, 2);
    db->BindText(stmt, entry.value, 3);
    db->BindInt64(stmt, time, 4);
    if (!db->executeInsert(stmt)) return false;
  }

  if (!conversationScope) return true;
  switch (entry.scope) {
    case kScopeReadTime:
      return store->MarkConversationReadUntil(conv->type, conv->target, conv->line, value);
    case kScopeTop:
      return store->SetConversationTop(conv->type, conv->target, conv->line, value != 0 ? 1 : 0);
    default:
      return store->SetConversationSilent(conv->type, conv->target, conv->line, value != 0 ? 1 : 0);
  }
}

}  // namespace

bool MessageDB::UpdateUserSettings(const std::vector<TUserSettingEntry>& entries) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return false;
  if (entries.empty()) return true;
  StoreTransaction txn(db, StoreTransaction::kOwn);
  if (!txn.ok()) return false;
  for (const TUserSettingEntry& entry : entries) {
    if (!ApplySetting(this, db, entry)) return false;
  }
  return txn.Commit();
}

std::string MessageDB::GetUserSetting(int32_t scope, const std::string& key) {
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return std::string();
  int error = 0;
  RecyclableStatement stmt(
      *db, DB2::BuildSelectSql("t_user_setting", {"_value"}, "_scope=? and _key=?"), error);
  if (error != 0) return std::string();
  db->BindInt(stmt, scope, 1);
  db->BindText(stmt, key, 2);
  return db->executeSelect(stmt) ? db->ColumnText(stmt, 0) : std::string();
}

std::map<std::string, std::string> MessageDB::GetUserSettings(int32_t scope) {
  std::map<std::string, std::string> settings;
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) return settings;
  int error = 0;
  RecyclableStatement stmt(
      *db, DB2::BuildSelectSql("t_user_setting", {"_key", "_value"}, "_scope=?"), error);
  if (error != 0) return settings;
  db->BindInt(stmt, scope, 1);
  while (db->executeSelect(stmt))
    settings.emplace(db->ColumnText(stmt, 0), db->ColumnText(stmt, 1));
  return settings;
}

}  // namespace core::stn
