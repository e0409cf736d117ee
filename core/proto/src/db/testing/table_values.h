// What the store's tests read back through a connection of their own, with
// the engine's error in place of rows when the read fails (a wrong key, a
// broken file), so a comparison shows which.
#ifndef CORE_PROTO_SRC_DB_TESTING_TABLE_VALUES_H_
#define CORE_PROTO_SRC_DB_TESTING_TABLE_VALUES_H_

#include <sqlcipher/sqlite3.h>

#include <string>
#include <vector>

namespace core::stn::testing {

// The values of column v of table t in order, or "error <code>" alone.
inline std::vector<std::string> TableValues(sqlite3* db) {
  std::vector<std::string> rows;
  auto keep = [](void* out, int, char** values, char**) {
    static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
    return 0;
  };
  const int rc = sqlite3_exec(db, "SELECT v FROM t ORDER BY v;", keep, &rows, nullptr);
  if (rc != SQLITE_OK) return {"error " + std::to_string(rc)};
  return rows;
}

}  // namespace core::stn::testing

#endif  // CORE_PROTO_SRC_DB_TESTING_TABLE_VALUES_H_
