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

// A fresh connection with a passphrase of its own that adds |row| to t (made
// if missing, the file kept in the log's mode) and reads t back.
inline std::vector<std::string> AddAndRead(const std::string& path, const std::string& row) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
      sqlite3_key(db, "passphrase", 10) != SQLITE_OK) {
    sqlite3_close(db);
    return {"error opening"};
  }
  const std::string sql =
      "PRAGMA kdf_iter = 4; PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS t(v);"
      "INSERT INTO t VALUES('" +
      row + "');";
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  std::vector<std::string> rows =
      rc == SQLITE_OK ? TableValues(db) : std::vector<std::string>{"error " + std::to_string(rc)};
  if (sqlite3_close(db) != SQLITE_OK) rows.push_back("error closing");
  return rows;
}

}  // namespace core::stn::testing

#endif  // CORE_PROTO_SRC_DB_TESTING_TABLE_VALUES_H_
