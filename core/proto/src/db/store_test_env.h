// For the store's tests: a fresh app folder with a fake app callback (account
// "alice", device "device-1"), the database path below it, and a query helper
// that reads rows as texts through the wrapper.
#ifndef CORE_PROTO_SRC_DB_STORE_TEST_ENV_H_
#define CORE_PROTO_SRC_DB_STORE_TEST_ENV_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/app_internal.h"
#include "core/proto/src/db/db2.h"
#include "tests/support/fake_app_callback.h"
#include "tests/support/temp_dir.h"

namespace core::stn::testing {

using Rows = std::vector<std::vector<std::string>>;

// Every row of |sql| with each column as text ("" for NULL).
inline Rows Query(const std::string& sql) {
  Rows rows;
  DB2* db = DB2::Instance();
  int error = 0;
  RecyclableStatement stmt(*db, sql, error);
  if (error != 0 || stmt.empty()) {
    ADD_FAILURE() << "cannot prepare " << sql;
    return rows;
  }
  int columns = sqlite3_column_count(stmt.stmt());
  while (db->executeSelect(stmt)) {
    std::vector<std::string> row;
    for (int i = 0; i < columns; ++i) row.push_back(db->ColumnText(stmt, i));
    rows.push_back(row);
  }
  return rows;
}

// The first column of every row.
inline std::vector<std::string> QueryColumn(const std::string& sql) {
  std::vector<std::string> out;
  for (const auto& row : Query(sql)) out.push_back(row.empty() ? "" : row[0]);
  return out;
}

// Test programs open their databases with a cheap key derivation
// (testing/cheap_key_derivation.cc); while one of these lives, files are made
// and read with the engine's own, as the product and the raw engine do.
class RealKeyDerivation {
 public:
  RealKeyDerivation() { DB2::setKeyDerivationForTesting(0); }
  ~RealKeyDerivation() { DB2::setKeyDerivationForTesting(1); }
  RealKeyDerivation(const RealKeyDerivation&) = delete;
  RealKeyDerivation& operator=(const RealKeyDerivation&) = delete;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<qtest::TempDir>("store");
    ASSERT_FALSE(dir_->path().empty());
    app_ = std::make_unique<qtest::FakeAppCallback>(dir_->path());
    ASSERT_TRUE(app_->SetAccount("alice"));
    app_->SetDeviceInfo(qtest::FakeDeviceInfo("device-1"));
    core::app::internal::ResetDeviceCacheForTesting();
    app_->Install();
    DB2::Instance()->setNewDatabase(false);
  }
  void TearDown() override {
    DB2::Instance()->closeDB();
    app_.reset();
    core::app::internal::ResetDeviceCacheForTesting();
  }

  DB2* db() { return DB2::Instance(); }
  std::string Folder() const { return dir_->path() + "/alice/device-1"; }
  std::string Path() const { return Folder() + "/data"; }
  // Opens and upgrades the database of this test's folder.
  bool OpenCurrent(const std::string& key = "key-one") {
    return db()->Open(key, false) && db()->Upgrade() == 0;
  }

  std::unique_ptr<qtest::TempDir> dir_;
  std::unique_ptr<qtest::FakeAppCallback> app_;
};

}  // namespace core::stn::testing

#endif  // CORE_PROTO_SRC_DB_STORE_TEST_ENV_H_
