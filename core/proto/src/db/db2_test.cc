#include "core/proto/src/db/db2.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/proto/src/db/log_checkpointer.h"
#include "core/proto/src/db/store_test_env.h"
#include "tests/support/file_modes_bind.h"
#include "tests/support/log_capture.h"

namespace core::stn {
namespace {

using testing::Query;
using testing::QueryColumn;
using testing::RealKeyDerivation;
using testing::StoreTest;

TEST(DB2SqlTest, BuildersGiveExactTexts) {
  struct Case {
    std::string built;
    std::string expected;
  };
  const Case cases[] = {
      {DB2::BuildSelectSql("t_version", {"_version"}, "", "_version desc ", 1, 0, ""),
       "select _version from t_version order by _version desc  limit 1"},
      {DB2::BuildSelectSql("t", {"a", "max(_update_dt)"}, "x=?", "a", 0, 20, "b"),
       "select a,max(_update_dt) from t where x=? group by b order by a limit -1 offset 20"},
      {DB2::BuildSelectSql("t", {"count(*), sum(_status=?)"}, "", "", 10, 5, ""),
       "select count(*), sum(_status=?) from t limit 10 offset 5"},
      {DB2::BuildSelectSql("t", {"a"}, "", "", 0, 0, ""), "select a from t"},
      {DB2::BuildSelectSql("t", {"a"}, "", "", -3, -1, ""), "select a from t"},
      {DB2::BuildJoinSelectSql("t_group", {"_uid", "_name"}, "t_group_member", {"_mid"},
                               "l._uid=r._gid", "l._name", 5, 0, ""),
       "select l._uid,l._name,r._mid from t_group l, t_group_member r where l._uid=r._gid "
       "order by l._name limit 5"},
      {DB2::BuildTripleJoinSelectSql("a", {"x"}, "b", {"y"}, "c", {"z"}, "w", "o", "g", 2, 3),
       "select l.x,m.y,r.z from a l, b m, c r where w group by g order by o limit 2 offset 3"},
      {DB2::BuildTripleJoinSelectSql("a", {"x"}, "b", {"y"}, "", {"z"}, "", "", "", 0, 0),
       "select l.x,m.y from a l, b m"},
      {DB2::BuildInsertSql("T", {"a", "b", "c"}, true), "replace into T(a,b,c) values(?,?,?)"},
      {DB2::BuildInsertSql("t_version", {"_version"}, false),
       "insert into t_version(_version) values(?)"},
      {DB2::BuildUpdateSql("t_message", {"_uid", "_timestamp"}, "_id=?"),
       "update t_message set _uid=?,_timestamp=? where _id=?"},
      {DB2::BuildUpdateSql("t", {"a"}, ""), "update t set a=?"},
      {DB2::BuildDeleteSql("t_message", "_id=?"), "delete from t_message where _id=?"},
      {DB2::BuildDeleteSql("t_message", ""), "delete from t_message"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

// The wrapper's own tests are about opening and keying the file, some through
// the raw engine: they keep the real key derivation.
class DB2Test : public StoreTest {
 protected:
  RealKeyDerivation real_keys_;
};

TEST_F(DB2Test, NewDatabaseIsEncryptedAndMarkedNew) {
  ASSERT_TRUE(db()->Open("key-one", false));
  EXPECT_TRUE(db()->IsOpened());
  EXPECT_FALSE(db()->newDatabase());
  ASSERT_EQ(db()->Upgrade(), 0);
  EXPECT_TRUE(db()->newDatabase());
  db()->closeDB();
  EXPECT_FALSE(db()->IsOpened());

  std::string bytes = qtest::ReadFileText(Path());
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_NE(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(bytes.find("t_message"), std::string::npos);

  // The marker belongs to the protocol: reopening does not clear it.
  ASSERT_TRUE(db()->Open("key-one", false));
  EXPECT_TRUE(db()->newDatabase());
}

TEST_F(DB2Test, ReopenedDatabaseKeepsItsRowsAndIsNotUpgradedAgain) {
  ASSERT_TRUE(OpenCurrent());
  UserServerAddress route;
  route.host = "im.example.test";
  route.longPort = 1883;
  route.shortPort = 80;
  ASSERT_TRUE(db()->UpdateUserServerAddress("alice", route));
  db()->setNewDatabase(false);
  // A second open without closing first replaces the connection.
  ASSERT_TRUE(db()->Open("key-one", false));
  db()->closeDB();
  std::string before = qtest::ReadFileText(Path());

  ASSERT_TRUE(OpenCurrent());
  EXPECT_FALSE(db()->newDatabase());
  EXPECT_EQ(db()->GetUserServerAddress("alice").host, "im.example.test");
  db()->closeDB();
  // Any write would re-encrypt a page.
  EXPECT_EQ(qtest::ReadFileText(Path()), before);
}

std::vector<std::string> Backups(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("data.", 0) == 0) names.push_back(name);
  }
  return names;
}

TEST_F(DB2Test, WrongKeyFailsAtTheFirstStatementAndRebuildSetsTheOldFileAside) {
  ASSERT_TRUE(OpenCurrent("key-one"));
  UserServerAddress route;
  route.host = "kept.example.test";
  ASSERT_TRUE(db()->UpdateUserServerAddress("alice", route));
  db()->closeDB();
  std::string old_bytes = qtest::ReadFileText(Path());
  db()->setNewDatabase(false);

  LogCapture log;
  ASSERT_TRUE(db()->Open("key-two", false));
  EXPECT_EQ(db()->TableExists("t_version"), -1);
  EXPECT_EQ(db()->Upgrade(), -1);
  EXPECT_TRUE(log.Contains("upgrade db failed: inspect version table"));

  ASSERT_TRUE(db()->Open("key-two", true));
  ASSERT_EQ(db()->Upgrade(), 0);
  EXPECT_TRUE(db()->newDatabase());
  EXPECT_EQ(db()->GetUserServerAddress("alice").host, "");
  db()->closeDB();

  std::vector<std::string> backups = Backups(Folder());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0].size(), std::string("data.20261215T151907Z.bak").size()) << backups[0];
  std::string backup = Folder() + "/" + backups[0];
  EXPECT_EQ(qtest::ReadFileText(backup), old_bytes);

  // The old account's rows are still readable with its key.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(backup.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_key(raw, "key-one", 7), SQLITE_OK);
  int error = 0;
  {
    RecyclableStatement stmt(raw, "select _host from t_user_server", error);
    ASSERT_EQ(error, 0);
    ASSERT_TRUE(db()->executeSelect(stmt));
    EXPECT_EQ(db()->ColumnText(stmt, 0), "kept.example.test");
  }
  sqlite3_close(raw);
}

// A file whose first page this key still reads but that is damaged further on
// (here the version table's page) or cut short fails every upgrade; the
// rebuild sets it aside like one of another key, and the login goes on with a
// new database that takes writes.
TEST_F(DB2Test, DamagedOrCutShortFileIsSetAsideAndANewOneMade) {
  enum class Damage { kVersionPage, kCut, kLastPage, kFourBytes };
  struct Case {
    const char* name;
    Damage damage;
  };
  const Case cases[] = {
      {"version table's page damaged", Damage::kVersionPage},
      {"cut short", Damage::kCut},
      // Pages that neither the open nor the upgrade reads.
      {"last page random", Damage::kLastPage},
      {"four bytes flipped inside a page", Damage::kFourBytes},
  };
  size_t round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenCurrent());
    UserServerAddress route;
    route.host = "kept.example.test";
    ASSERT_TRUE(db()->UpdateUserServerAddress("alice", route));
    ASSERT_TRUE(db()->executeSql("create table t_filler(x)"));
    ASSERT_TRUE(db()->executeSql(
        "insert into t_filler with recursive n(i) as (select 1 union all select i + 1 from n "
        "where i < 200) select randomblob(600) from n"));
    const int64_t page = std::stoll(QueryColumn("PRAGMA page_size").at(0));
    const int64_t versionPage =
        std::stoll(QueryColumn("select rootpage from sqlite_master where name='t_version'").at(0));
    db()->closeDB();
    ASSERT_GT(versionPage, 1);
    const int64_t pages = static_cast<int64_t>(std::filesystem::file_size(Path())) / page;
    std::fstream file(Path(), std::ios::in | std::ios::out | std::ios::binary);
    switch (c.damage) {
      case Damage::kCut:
        file.close();
        ASSERT_EQ(0, truncate(Path().c_str(), std::filesystem::file_size(Path()) - 100));
        break;
      case Damage::kVersionPage:
        file.seekp((versionPage - 1) * page + page / 2);
        file.write(std::string(64, '\x5a').data(), 64);
        break;
      case Damage::kLastPage: {
        std::string noise(static_cast<size_t>(page), '\0');
        for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 131 + 7);
        file.seekp((pages - 1) * page);
        file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
        break;
      }
      case Damage::kFourBytes: {
        const int64_t at = (pages - 5) * page + page / 3;
        file.seekg(at);
        char bytes[4];
        file.read(bytes, 4);
        for (char& b : bytes) b = static_cast<char>(~b);
        file.seekp(at);
        file.write(bytes, 4);
        break;
      }
    }
    file.close();
    db()->setNewDatabase(false);

    ASSERT_TRUE(db()->Open("key-one", false));
    EXPECT_EQ(db()->Upgrade(), -1);
    ASSERT_TRUE(db()->Open("key-one", true));
    ASSERT_EQ(db()->Upgrade(), 0);
    EXPECT_TRUE(db()->newDatabase());
    EXPECT_EQ(db()->GetUserServerAddress("alice").host, "");
    EXPECT_TRUE(db()->UpdateUserServerAddress("alice", route));
    EXPECT_EQ(QueryColumn("PRAGMA quick_check"), std::vector<std::string>{"ok"});
    EXPECT_EQ(Backups(Folder()).size(), ++round);
    db()->closeDB();
  }
}

// A raw connection to |path| keyed as the store's under the tests' cheap key
// derivation; null when it cannot read the file.
sqlite3* OpenRaw(const std::string& path) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_key(raw, "key-one", 7) != SQLITE_OK ||
      sqlite3_exec(raw, "PRAGMA kdf_iter = 1; SELECT count(*) FROM sqlite_master;", nullptr,
                   nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(raw);
    return nullptr;
  }
  return raw;
}

// The quick check reads every page of the file at each login. A file this
// process closed and finds again byte for byte, with no damage reported by
// the engine meanwhile, is known to be as the last check found it; anything
// else is checked again.
TEST_F(StoreTest, FileLeftIntactIsCheckedAgainOnlyOnceChanged) {
  enum class Between { kNothing, kOtherWriter, kEngineFault, kReaderKeepsLog, kLogWritten };
  struct Case {
    const char* name;
    Between between;
    bool checked;
  };
  const Case cases[] = {
      {"nothing touched it", Between::kNothing, false},
      {"another connection wrote to it", Between::kOtherWriter, true},
      {"the engine reported damage elsewhere", Between::kEngineFault, true},
      // A reader still open keeps the file in the log's mode at the close.
      {"left in the log by a reader", Between::kReaderKeepsLog, false},
      {"its log written by that reader", Between::kLogWritten, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Folder());
    ASSERT_TRUE(OpenCurrent());
    ASSERT_TRUE(db()->BeginTransaction());
    ASSERT_TRUE(db()->executeSql("create table t_filler(x)"));
    ASSERT_TRUE(db()->executeSql(
        "insert into t_filler with recursive n(i) as (select 1 union all select i + 1 from n "
        "where i < 200) select randomblob(600) from n"));
    ASSERT_TRUE(db()->CommitTransaction());
    sqlite3* reader = nullptr;
    if (c.between == Between::kReaderKeepsLog || c.between == Between::kLogWritten) {
      reader = OpenRaw(Path());
      ASSERT_NE(reader, nullptr);
    }
    db()->closeDB();
    switch (c.between) {
      case Between::kNothing:
      case Between::kReaderKeepsLog:
        break;
      case Between::kOtherWriter: {
        sqlite3* writer = OpenRaw(Path());
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(sqlite3_exec(writer, "insert into t_filler values(1)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(writer);
        break;
      }
      case Between::kEngineFault: {
        const std::string other = Folder() + "/other";
        std::ofstream(other) << std::string(4096, 'x');
        EXPECT_EQ(OpenRaw(other), nullptr);
        break;
      }
      case Between::kLogWritten:
        EXPECT_EQ(sqlite3_exec(reader, "insert into t_filler values(1)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        break;
    }
    const int before = DB2::QuickChecksForTesting();
    EXPECT_TRUE(OpenCurrent());
    EXPECT_EQ(DB2::QuickChecksForTesting() - before, c.checked ? 1 : 0);
    EXPECT_EQ(QueryColumn("select count(*) from t_filler"),
              std::vector<std::string>{
                  c.between == Between::kOtherWriter || c.between == Between::kLogWritten ? "201"
                                                                                          : "200"});
    db()->closeDB();
    if (reader != nullptr) sqlite3_close(reader);
    // Unchanged since, the file is not checked at the next open either.
    if (reader == nullptr) {
      const int again = DB2::QuickChecksForTesting();
      EXPECT_TRUE(OpenCurrent());
      EXPECT_EQ(DB2::QuickChecksForTesting(), again);
      db()->closeDB();
    }
  }
}

TEST_F(DB2Test, RebuildKeepsAFileThisKeyReads) {
  ASSERT_TRUE(OpenCurrent());
  UserServerAddress route;
  route.host = "kept.example.test";
  ASSERT_TRUE(db()->UpdateUserServerAddress("alice", route));

  ASSERT_TRUE(db()->Open("key-one", true));
  ASSERT_EQ(db()->Upgrade(), 0);
  EXPECT_EQ(db()->GetUserServerAddress("alice").host, "kept.example.test");
  EXPECT_TRUE(Backups(Folder()).empty());
}

// Test programs make their files under a cheap key derivation: the check that
// decides whether a rebuild sets a file aside must read them under it too.
using DB2TestKeyDerivationTest = StoreTest;

TEST_F(DB2TestKeyDerivationTest, RebuildKeepsAFileMadeUnderIt) {
  ASSERT_TRUE(OpenCurrent());
  ASSERT_TRUE(db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'k','v')"));
  db()->closeDB();
  ASSERT_TRUE(db()->Open("key-one", true));
  EXPECT_EQ(QueryColumn("select _value from t_user_setting"), std::vector<std::string>{"v"});
  db()->closeDB();
  {
    // Under the engine's own derivation the same key cannot read the file.
    RealKeyDerivation real;
    ASSERT_TRUE(db()->Open("key-one", false));
    EXPECT_EQ(db()->TableExists("t_version"), -1);
    db()->closeDB();
  }
  EXPECT_TRUE(Backups(Folder()).empty());
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The journal mode |path| opens in with |key|, read through a connection of
// its own that cannot write.
std::string JournalModeAtRest(const std::string& path, const char* key) {
  sqlite3* raw = nullptr;
  std::string mode;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_key(raw, key, static_cast<int>(strlen(key))) == SQLITE_OK) {
    int error = 0;
    RecyclableStatement stmt(raw, "PRAGMA journal_mode", error);
    if (error == 0 && sqlite3_step(stmt.stmt()) == SQLITE_ROW) {
      mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt.stmt(), 0));
    }
  }
  sqlite3_close(raw);
  return mode;
}

TEST_F(DB2Test, TransactionsCommitThroughTheLogAndTheClosedFileStandsAlone) {
  ASSERT_TRUE(OpenCurrent());
  EXPECT_FALSE(Exists(Path() + "-wal"));
  ASSERT_TRUE(db()->BeginTransaction());
  ASSERT_TRUE(db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'a','1')"));
  ASSERT_TRUE(db()->CommitTransaction());
  EXPECT_TRUE(Exists(Path() + "-wal"));
  // Later statements of the session, in and out of transactions, use the log too.
  ASSERT_TRUE(db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'b','2')"));
  ASSERT_TRUE(db()->BeginTransaction());
  ASSERT_TRUE(db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'c','3')"));
  ASSERT_TRUE(db()->CommitTransaction());
  db()->closeDB();

  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    EXPECT_FALSE(Exists(Path() + suffix)) << suffix;
  }
  EXPECT_EQ(JournalModeAtRest(Path(), "key-one"), "delete");
  ASSERT_TRUE(OpenCurrent());
  EXPECT_EQ(QueryColumn("select _key from t_user_setting order by _key"),
            (std::vector<std::string>{"a", "b", "c"}));
}

// The checkpoints' connection shares the file with the store's: while it
// holds a lock (rebuilding the log's index at its first read, say), a write
// of the store's waits for it rather than failing at once and being lost.
TEST_F(DB2Test, AWriteWaitsOutAnotherConnectionsLockInsteadOfFailing) {
  ASSERT_TRUE(OpenCurrent());
  ASSERT_TRUE(db()->BeginTransaction());
  ASSERT_TRUE(db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'a','1')"));
  ASSERT_TRUE(db()->CommitTransaction());

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_key(holder, "key-one", 7), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread release([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
  });
  const bool written =
      db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'b','2')");
  release.join();
  sqlite3_close(holder);

  EXPECT_TRUE(written);
  EXPECT_EQ(QueryColumn("select _key from t_user_setting order by _key"),
            (std::vector<std::string>{"a", "b"}));
}

TEST_F(DB2Test, CommitsPastTheLogsSizeReachTheFileBeforeTheClose) {
  ASSERT_TRUE(OpenCurrent());
  // Commits of about a hundred pages each until the log holds a checkpoint's
  // worth: the last of them wakes the checkpoint, which therefore starts
  // after every commit and copies them all. (Commits past that point would
  // stay in the log, and a wait for one checkpoint would not cover them.)
  const std::string value(100 * 1024, 'v');
  const auto page = static_cast<uintmax_t>(std::stoll(QueryColumn("PRAGMA page_size").at(0)));
  // The log's frames are its pages, each behind a header, after the log's own.
  const auto logFrames = [&] {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(Path() + "-wal", error);
    return error || size < 32 ? uintmax_t{0} : (size - 32) / (page + 24);
  };
  int commits = 0;
  while (logFrames() < static_cast<uintmax_t>(LogCheckpointer::kWakePages)) {
    ASSERT_LT(commits, 100) << "the log never reached a checkpoint's worth";
    ASSERT_TRUE(db()->BeginTransaction());
    int error = 0;
    RecyclableStatement stmt(*db(), "insert into t_user_setting(_scope,_key,_value) values(5,?,?)",
                             error);
    db()->BindText(stmt, std::to_string(commits), 1);
    db()->BindText(stmt, value, 2);
    ASSERT_TRUE(db()->executeInsert(stmt));
    ASSERT_TRUE(db()->CommitTransaction());
    ++commits;
  }
  const int kCommits = commits;
  EXPECT_GE(db()->WaitForLogCheckpointsForTesting(1), 1);
  // The key the checkpoints' connection derived is the store's: the pages it
  // copied read back, here and after the close.
  EXPECT_GE(std::filesystem::file_size(Path()), kCommits * value.size());
  EXPECT_EQ(
      QueryColumn("select count(*) from t_user_setting where _scope=5 and _value='" + value + "'"),
      std::vector<std::string>{std::to_string(kCommits)});
  db()->closeDB();
  for (const char* suffix : {"-wal", "-shm"}) EXPECT_FALSE(Exists(Path() + suffix)) << suffix;
  ASSERT_TRUE(OpenCurrent());
  EXPECT_EQ(QueryColumn("select count(*) from t_user_setting where _scope=5"),
            std::vector<std::string>{std::to_string(kCommits)});
}

// What a kill leaves (a log holding a commit and, after it, pages of a
// transaction that never committed) is taken up by the next open; the damage
// check of the upgrade does not take it for damage and sets nothing aside.
TEST_F(DB2Test, ACommittedTransactionOutlivesAKilledProcess) {
  ASSERT_TRUE(OpenCurrent());
  db()->closeDB();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Committed, then killed before any close could fold the log into the file,
    // in a transaction whose pages no longer fit the cache and went to the log.
    bool ok =
        OpenCurrent() && db()->BeginTransaction() &&
        db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'k','v')") &&
        db()->CommitTransaction() && db()->executeSql("PRAGMA cache_size=4") &&
        db()->BeginTransaction() &&
        db()->executeSql(
            "insert into t_user_setting(_scope,_key,_value) with recursive n(i) as (select 1 "
            "union all select i + 1 from n where i < 300) select 2, i, randomblob(1500) from n");
    if (ok) raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not commit";
  ASSERT_TRUE(Exists(Path() + "-wal"));
  // The uncommitted pages are in the log (far more than the one commit).
  ASSERT_GT(std::filesystem::file_size(Path() + "-wal"), 100u * 1024);
  db()->setNewDatabase(false);

  ASSERT_TRUE(OpenCurrent());
  EXPECT_EQ(QueryColumn("select _value from t_user_setting where _key='k'"),
            std::vector<std::string>{"v"});
  EXPECT_EQ(QueryColumn("select count(*) from t_user_setting where _scope=2"),
            std::vector<std::string>{"0"});
  EXPECT_FALSE(db()->newDatabase());
  EXPECT_TRUE(Backups(Folder()).empty());
}

TEST_F(DB2Test, RebuildKeepsWhatAKilledSessionLeftInItsLogWithTheOldFile) {
  ASSERT_TRUE(OpenCurrent("key-one"));
  db()->closeDB();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok =
        OpenCurrent("key-one") && db()->BeginTransaction() &&
        db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'k','v')") &&
        db()->CommitTransaction();
    if (ok) raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not commit";
  ASSERT_TRUE(Exists(Path() + "-wal"));

  // Another account's key: the file goes aside with what its log holds, and
  // the new database takes in none of the old pages.
  ASSERT_TRUE(db()->Open("key-two", true));
  ASSERT_EQ(db()->Upgrade(), 0);
  EXPECT_TRUE(Query("select * from t_user_setting").empty());
  ASSERT_TRUE(db()->BeginTransaction());
  ASSERT_TRUE(db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'n','w')"));
  ASSERT_TRUE(db()->CommitTransaction());
  db()->closeDB();
  ASSERT_TRUE(db()->Open("key-two", false));
  EXPECT_EQ(QueryColumn("select _value from t_user_setting"), std::vector<std::string>{"w"});
  db()->closeDB();

  std::vector<std::string> backups;
  for (const std::string& name : Backups(Folder())) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".bak") backups.push_back(name);
  }
  ASSERT_EQ(backups.size(), 1u);
  std::string backup = Folder() + "/" + backups[0];
  // The old account's row, committed only to its log, is in the backup.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(backup.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_key(raw, "key-one", 7), SQLITE_OK);
  int error = 0;
  {
    RecyclableStatement stmt(raw, "select _value from t_user_setting where _key='k'", error);
    ASSERT_EQ(error, 0);
    ASSERT_TRUE(db()->executeSelect(stmt));
    EXPECT_EQ(db()->ColumnText(stmt, 0), "v");
  }
  sqlite3_close(raw);
}

TEST_F(DB2Test, BusyFileIsNeitherRebuiltNorOpened) {
  ASSERT_TRUE(OpenCurrent());
  db()->closeDB();
  std::string before = qtest::ReadFileText(Path());

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_key(holder, "key-one", 7), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);

  LogCapture log;
  // Even a key that could not read it gives no reason to move a locked file.
  EXPECT_FALSE(db()->Open("key-two", true));
  EXPECT_FALSE(db()->IsOpened());
  EXPECT_TRUE(log.Contains("rebuild db refused: error:5"));
  sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  EXPECT_TRUE(Backups(Folder()).empty());
  EXPECT_EQ(qtest::ReadFileText(Path()), before);
}

TEST_F(DB2Test, ReadOnlyFileIsNeitherRebuiltNorWritten) {
  ASSERT_TRUE(OpenCurrent());
  UserServerAddress route;
  route.host = "kept.example.test";
  ASSERT_TRUE(db()->UpdateUserServerAddress("alice", route));
  db()->closeDB();
  std::string before = qtest::ReadFileText(Path());
  ASSERT_EQ(chmod(Path().c_str(), 0444), 0);

  {
    qtest::FileModesBind modes;
    ASSERT_TRUE(modes.active());
    // The folder stays writable, so a wrong move aside would succeed.
    ASSERT_TRUE(db()->Open("key-one", true));
    EXPECT_EQ(db()->GetUserServerAddress("alice").host, "kept.example.test");
    route.host = "changed.example.test";
    EXPECT_FALSE(db()->UpdateUserServerAddress("alice", route));
    db()->closeDB();
  }
  chmod(Path().c_str(), 0644);

  EXPECT_TRUE(Backups(Folder()).empty());
  EXPECT_EQ(qtest::ReadFileText(Path()), before);
}

TEST_F(DB2Test, ClosedWrapperGivesEmptyResults) {
  LogCapture log;
  EXPECT_FALSE(db()->IsOpened());
  int error = 0;
  RecyclableStatement stmt(*db(), "select 1", error);
  EXPECT_EQ(error, -1);
  EXPECT_TRUE(stmt.empty());
  EXPECT_EQ(db()->TableExists("t_version"), 0);
  EXPECT_FALSE(db()->ColumnExists("t_version", "_version"));
  EXPECT_FALSE(db()->executeSql("select 1"));
  EXPECT_FALSE(db()->BeginTransaction());
  EXPECT_FALSE(db()->CommitTransaction());
  db()->RollbackTransaction();
  EXPECT_FALSE(db()->IsInTransaction());
  EXPECT_EQ(db()->Upgrade(), -1);
  EXPECT_TRUE(log.Contains("upgrade db skipped: database is not open"));
  EXPECT_FALSE(db()->UpdateUserServerAddress("alice", UserServerAddress()));
  EXPECT_EQ(db()->GetUserServerAddress("alice").host, "");
}

TEST_F(DB2Test, StatementsReportTheirOutcome) {
  ASSERT_TRUE(OpenCurrent());
  LogCapture log;

  int error = 5;
  {
    RecyclableStatement bad(*db(), "select nothing from no_such_table", error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(bad.empty());
    EXPECT_TRUE(
        log.Contains("prepare db error:1 info:no such table: no_such_table sql:select "
                     "nothing from no_such_table"));
    db()->BindText(bad, "ignored", 1);
    EXPECT_EQ(db()->ColumnInt(bad, 0), -1);
    EXPECT_EQ(db()->ColumnInt64(bad, 0), -1);
    EXPECT_EQ(db()->ColumnText(bad, 0), "");
    int length = 7;
    EXPECT_EQ(db()->ColumnBlob(bad, 0, length), nullptr);
    EXPECT_EQ(length, 0);
    int failed = 0;
    EXPECT_FALSE(db()->executeSelectEx(bad, failed));
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(db()->executeInsert(bad));
    EXPECT_EQ(db()->executeUpdate(bad), -1);
  }

  {
    RecyclableStatement none(*db(), "update t_conversation set _draft='x' where _conv_type=99",
                             error);
    EXPECT_EQ(db()->executeUpdate(none), 0);
  }
  int64_t row = 0;
  {
    RecyclableStatement first(*db(), "insert into t_version(_version) values(30)", error);
    EXPECT_TRUE(db()->executeInsert(first, &row));
    EXPECT_EQ(row, 30);
  }
  {
    // An ignored row still completes the statement.
    RecyclableStatement again(*db(),
                              "insert or ignore into t_user_setting(_scope,_key,_value) "
                              "select 1,'k','v' union all select 1,'k','w'",
                              error);
    EXPECT_TRUE(db()->executeInsert(again));
  }
  EXPECT_EQ(Query("select _value from t_user_setting"), (testing::Rows{{"v"}}));
  {
    RecyclableStatement dup(
        *db(), "insert into t_user_setting(_scope,_key,_value) values(1,'k','z')", error);
    log.Clear();
    EXPECT_FALSE(db()->executeInsert(dup));
    EXPECT_TRUE(log.Contains("sql select error:19, errorInfo:UNIQUE constraint failed"));
  }
  EXPECT_TRUE(db()->executeSql("delete from t_version where _version=30"));
  log.Clear();
  EXPECT_FALSE(db()->executeSql("drop table no_such_table"));
  EXPECT_TRUE(log.Contains("execute db sql failed: prepare:1 info:no such table: no_such_table"));

  EXPECT_EQ(db()->TableExists("t_message"), 1);
  EXPECT_EQ(db()->TableExists("t_nothing"), 0);
  EXPECT_TRUE(db()->ColumnExists("t_message", "_cont_expire_duration"));
  EXPECT_FALSE(db()->ColumnExists("t_message", "_cont_expire"));
}

TEST_F(DB2Test, TransactionsCommitRollBackAndDoNotNest) {
  ASSERT_TRUE(OpenCurrent());
  EXPECT_FALSE(db()->IsInTransaction());
  ASSERT_TRUE(db()->BeginTransaction());
  EXPECT_TRUE(db()->IsInTransaction());
  EXPECT_FALSE(db()->BeginTransaction());
  EXPECT_TRUE(db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'a','1')"));
  db()->RollbackTransaction();
  EXPECT_FALSE(db()->IsInTransaction());
  EXPECT_TRUE(Query("select * from t_user_setting").empty());

  ASSERT_TRUE(db()->BeginTransaction());
  EXPECT_TRUE(db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'b','2')"));
  EXPECT_TRUE(db()->CommitTransaction());
  EXPECT_FALSE(db()->CommitTransaction());
  EXPECT_EQ(QueryColumn("select _key from t_user_setting"), std::vector<std::string>{"b"});

  // Closing inside a transaction ends it.
  ASSERT_TRUE(db()->BeginTransaction());
  db()->closeDB();
  EXPECT_FALSE(db()->IsInTransaction());
  ASSERT_TRUE(OpenCurrent());
  EXPECT_FALSE(db()->IsInTransaction());
}

TEST_F(DB2Test, BoundTextsAndBlobsOutliveTheirArguments) {
  ASSERT_TRUE(OpenCurrent());
  int error = 0;
  {
    RecyclableStatement stmt(*db(),
                             "insert into t_message(_conv_type,_conv_target,_conv_line,_from,"
                             "_cont_type,_cont,_cont_data) values(0,?,0,'bob',1,?,?)",
                             error);
    db()->BindText(stmt, std::string(64, 't') + "-target", 1);
    db()->BindText(stmt, std::string("with\0nul", 8), 2);
    {
      std::string bytes("\x00\x01\xff payload", 11);
      db()->BindBlob(stmt, bytes.data(), static_cast<int>(bytes.size()), 3);
    }
    ASSERT_TRUE(db()->executeInsert(stmt));
  }
  RecyclableStatement read(*db(), "select _conv_target,_cont,_cont_data from t_message", error);
  ASSERT_TRUE(db()->executeSelect(read));
  EXPECT_EQ(db()->ColumnText(read, 0), std::string(64, 't') + "-target");
  EXPECT_EQ(db()->ColumnText(read, 1), std::string("with\0nul", 8));
  EXPECT_EQ(db()->ColumnBlobBytes(read, 2), std::string("\x00\x01\xff payload", 11));
}

// Statements of the same text are prepared once per connection and reused:
// each use must still start as a freshly prepared one would.
TEST_F(DB2Test, ReusedStatementsStartFreshOnEveryUse) {
  ASSERT_TRUE(OpenCurrent());
  const std::string insert = "insert into t_user_setting(_scope,_key,_value) values(?,?,?)";
  const std::string select = "select _key,_value from t_user_setting where _scope=? order by _key";
  auto put = [&](int scope, const std::string& key, const std::string* value) {
    int error = 0;
    RecyclableStatement stmt(*db(), insert, error);
    db()->BindInt(stmt, scope, 1);
    db()->BindText(stmt, key, 2);
    if (value != nullptr) db()->BindText(stmt, *value, 3);
    return db()->executeInsert(stmt);
  };
  const std::string one = "1";
  ASSERT_TRUE(put(1, "a", &one));
  // The last use's value is not left bound.
  for (bool bind : {true, false}) {
    int error = 0;
    RecyclableStatement stmt(*db(), "select ? is null", error);
    if (bind) db()->BindText(stmt, "value", 1);
    ASSERT_TRUE(db()->executeSelect(stmt));
    EXPECT_EQ(db()->ColumnInt(stmt, 0), bind ? 0 : 1);
  }
  ASSERT_TRUE(put(1, "b", &one));
  // A failed step (the unique index) leaves the next use working.
  EXPECT_FALSE(put(1, "a", &one));
  EXPECT_TRUE(put(2, "a", &one));

  // A use of the same text inside another, mid-rows, leaves the outer one's
  // rows as they were, and a later use starts from the first row again.
  int error = 0;
  std::vector<std::string> outer_keys;
  {
    RecyclableStatement outer(*db(), select, error);
    db()->BindInt(outer, 1, 1);
    while (db()->executeSelect(outer)) {
      outer_keys.push_back(db()->ColumnText(outer, 0));
      RecyclableStatement inner(*db(), select, error);
      db()->BindInt(inner, 2, 1);
      ASSERT_TRUE(db()->executeSelect(inner));
      EXPECT_EQ(db()->ColumnText(inner, 0), "a");
      EXPECT_FALSE(db()->executeSelect(inner));
    }
  }
  EXPECT_EQ(outer_keys, (std::vector<std::string>{"a", "b"}));
  for (int round = 0; round < 2; ++round) {
    RecyclableStatement again(*db(), select, error);
    db()->BindInt(again, 1, 1);
    ASSERT_TRUE(db()->executeSelect(again)) << round;
    EXPECT_EQ(db()->ColumnText(again, 0), "a") << round;
  }

  // A table made anew with other columns is read as it is now.
  const std::string probe = "select * from t_probe";
  ASSERT_TRUE(db()->executeSql("create table t_probe(x integer)"));
  ASSERT_TRUE(db()->executeSql("insert into t_probe values(7)"));
  EXPECT_EQ(Query(probe), (testing::Rows{{"7"}}));
  ASSERT_TRUE(db()->executeSql("drop table t_probe"));
  ASSERT_TRUE(db()->executeSql("create table t_probe(y text, z text)"));
  ASSERT_TRUE(db()->executeSql("insert into t_probe values('p','q')"));
  EXPECT_EQ(Query(probe), (testing::Rows{{"p", "q"}}));

  // Kept statements do not hold the connection open at close: the file
  // stands alone, and the next connection prepares its own.
  ASSERT_TRUE(db()->BeginTransaction());
  ASSERT_TRUE(put(3, "c", &one));
  ASSERT_TRUE(db()->CommitTransaction());
  db()->closeDB();
  for (const char* suffix : {"-wal", "-shm"}) EXPECT_FALSE(Exists(Path() + suffix)) << suffix;
  ASSERT_TRUE(OpenCurrent());
  EXPECT_TRUE(put(4, "d", &one));
  EXPECT_EQ(QueryColumn("select _key from t_user_setting where _scope>=3 order by _key"),
            (std::vector<std::string>{"c", "d"}));
}

TEST_F(DB2Test, RouteCacheReplacesTheUsersRowAndStampsItNow) {
  ASSERT_TRUE(OpenCurrent());
  UserServerAddress empty = db()->GetUserServerAddress("alice");
  EXPECT_EQ(empty.host, "");
  EXPECT_EQ(empty.longPort, 0);
  EXPECT_EQ(empty.shortPort, 0);
  EXPECT_EQ(empty.updateDt, 0);
  EXPECT_EQ(empty.thumbPara, "");

  UserServerAddress first;
  first.host = "a.example.test";
  first.longPort = 1;
  first.shortPort = 2;
  ASSERT_TRUE(db()->UpdateUserServerAddress("alice", first));
  UserServerAddress second;
  second.host = "b.example.test";
  second.longPort = 1883;
  second.shortPort = 8080;
  second.thumbPara = "{\"w\":120}";
  second.updateDt = 5;  // not stored: the row takes the time of storing
  int64_t before = time(nullptr);
  ASSERT_TRUE(db()->UpdateUserServerAddress("alice", second));
  int64_t after = time(nullptr);
  ASSERT_TRUE(db()->UpdateUserServerAddress("bob", first));

  UserServerAddress got = db()->GetUserServerAddress("alice");
  EXPECT_EQ(got.host, "b.example.test");
  EXPECT_EQ(got.longPort, 1883);
  EXPECT_EQ(got.shortPort, 8080);
  EXPECT_EQ(got.thumbPara, "{\"w\":120}");
  EXPECT_GE(got.updateDt, before);
  EXPECT_LE(got.updateDt, after);
  EXPECT_EQ(QueryColumn("select count(*) from t_user_server"), std::vector<std::string>{"2"});
}

class DB2TransactionThreads : public StoreTest {};

TEST_F(DB2TransactionThreads, AnotherThreadsWriteWaitsForTheTransactionToEnd) {
  ASSERT_TRUE(OpenCurrent());
  ASSERT_TRUE(db()->BeginTransaction());
  ASSERT_TRUE(
      db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'mine','1')"));

  std::atomic<bool> started{false};
  std::atomic<bool> written{false};
  bool other_saw_transaction = true;
  std::thread other([&] {
    started = true;
    other_saw_transaction = db()->IsInTransaction();
    int error = 0;
    RecyclableStatement stmt(
        *db(), "insert into t_user_setting(_scope,_key,_value) values(1,'theirs','2')", error);
    written = db()->executeInsert(stmt);
  });
  while (!started) std::this_thread::yield();
  // However long we wait, the other thread cannot get in before the rollback.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(written);
  db()->RollbackTransaction();
  other.join();

  EXPECT_TRUE(written);
  EXPECT_FALSE(other_saw_transaction);
  EXPECT_EQ(QueryColumn("select _key from t_user_setting"), std::vector<std::string>{"theirs"});
}

TEST_F(DB2TransactionThreads, TransactionsOfTwoThreadsRunOneAfterTheOther) {
  ASSERT_TRUE(OpenCurrent());
  constexpr int kRounds = 50;
  auto worker = [&](const std::string& name) {
    for (int i = 0; i < kRounds; ++i) {
      // Joining only when a transaction is ours, as the store's operations do.
      ASSERT_FALSE(db()->IsInTransaction());
      ASSERT_TRUE(db()->BeginTransaction());
      std::string key = name + std::to_string(i);
      ASSERT_TRUE(db()->executeSql("insert into t_user_setting(_scope,_key,_value) values(1,'" +
                                   key + "','x')"));
      if (i % 2 == 0) {
        db()->RollbackTransaction();
      } else {
        ASSERT_TRUE(db()->CommitTransaction());
      }
    }
  };
  std::thread a(worker, "a");
  std::thread b(worker, "b");
  a.join();
  b.join();
  EXPECT_EQ(QueryColumn("select count(*) from t_user_setting"),
            std::vector<std::string>{std::to_string(kRounds)});
}

}  // namespace
}  // namespace core::stn
