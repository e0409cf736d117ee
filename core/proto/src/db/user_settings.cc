// User settings: one value per (scope, key), stored as the server sent it.
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"

namespace core::stn {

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

}  // namespace core::stn
