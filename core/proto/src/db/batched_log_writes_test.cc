#include "core/proto/src/db/batched_log_writes.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace core::stn {
namespace {

// The engine's own writes, watched below its file system: which file each
// write reaches, and a failure to give the log's writes on demand.
using PositionalWrite = ssize_t (*)(int, const void*, size_t, off_t);
PositionalWrite g_engine_pwrite = nullptr;
std::atomic<int> g_log_writes{0};
std::atomic<bool> g_log_full{false};

bool IsLog(int fd) {
  char target[4096];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
  if (n <= 0) return false;
  std::string path(target, static_cast<size_t>(n));
  return path.size() > 4 && path.compare(path.size() - 4, 4, "-wal") == 0;
}

ssize_t WatchedPwrite(int fd, const void* data, size_t n, off_t offset) {
  if (IsLog(fd)) {
    ++g_log_writes;
    if (g_log_full) {
      errno = ENOSPC;
      return -1;
    }
  }
  return g_engine_pwrite(fd, data, n, offset);
}

class BatchedLogWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseBatchedLogWrites());
    engine_ = sqlite3_vfs_find("unix");
    ASSERT_NE(engine_, nullptr);
    g_engine_pwrite =
        reinterpret_cast<PositionalWrite>(engine_->xGetSystemCall(engine_, "pwrite64"));
    ASSERT_NE(g_engine_pwrite, nullptr);
    ASSERT_EQ(engine_->xSetSystemCall(engine_, "pwrite64",
                                      reinterpret_cast<sqlite3_syscall_ptr>(&WatchedPwrite)),
              SQLITE_OK);
    g_log_writes = 0;
    g_log_full = false;
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_.path() + "/data";
    // Opened with the process's default file system: the batched one.
    store_ = Open(nullptr);
    ASSERT_NE(store_, nullptr);
    ASSERT_EQ(Exec(store_, "PRAGMA page_size=1024;"), SQLITE_OK);
    ASSERT_EQ(Exec(store_, "PRAGMA journal_mode=wal;"), SQLITE_OK);
    ASSERT_EQ(Exec(store_, "PRAGMA synchronous=NORMAL;"), SQLITE_OK);
    ASSERT_EQ(Exec(store_, "create table t(k integer primary key, v blob);"), SQLITE_OK);
  }
  void TearDown() override {
    g_log_full = false;
    if (store_ != nullptr) sqlite3_close(store_);
    engine_->xSetSystemCall(engine_, "pwrite64", nullptr);
  }

  sqlite3* Open(const char* vfs) {
    sqlite3* handle = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &handle, flags, vfs) != SQLITE_OK) {
      sqlite3_close(handle);
      return nullptr;
    }
    return handle;
  }
  static int Exec(sqlite3* handle, const std::string& sql) {
    return sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
  }
  // One transaction of |rows| rows of |bytes| bytes each, from key |first|.
  int CommitRows(int first, int rows, int bytes) {
    return Exec(store_, "insert into t with recursive n(i) as (select " + std::to_string(first) +
                            " union all select i + 1 from n where i < " +
                            std::to_string(first + rows - 1) + ") select i, randomblob(" +
                            std::to_string(bytes) + ") from n;");
  }
  // What a connection of the engine's own file system, opened now beside the
  // writer, finds: the rows and whether the file checks out.
  std::string SeenByAFreshReader() {
    sqlite3* reader = Open("unix");
    if (reader == nullptr) return "no reader";
    std::string seen;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(reader, "select count(*), coalesce(sum(length(v)), 0) from t", -1, &stmt,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      seen = std::to_string(sqlite3_column_int64(stmt, 0)) + "/" +
             std::to_string(sqlite3_column_int64(stmt, 1)) + ";";
    }
    sqlite3_finalize(stmt);
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(reader, "PRAGMA quick_check;", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
      seen += reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    }
    sqlite3_finalize(check);
    sqlite3_close(reader);
    return seen;
  }
  int64_t LogBytes() const {
    std::error_code error;
    auto size = std::filesystem::file_size(path_ + "-wal", error);
    return error ? -1 : static_cast<int64_t>(size);
  }

  qtest::TempDir dir_{"batched_log_writes_test"};
  std::string path_;
  sqlite3_vfs* engine_ = nullptr;
  sqlite3* store_ = nullptr;
};

// Each commit of a few pages is one write of the log, and a reader that comes
// after it finds it there while the writer still has it open.
TEST_F(BatchedLogWrites, EachCommitReachesTheLogInOneWriteBeforeItReturns) {
  struct Case {
    int rows;
    int bytes;
  };
  int first = 1;
  int64_t total = 0;
  for (const Case& c : {Case{1, 100}, Case{12, 700}, Case{30, 900}}) {
    g_log_writes = 0;
    ASSERT_EQ(CommitRows(first, c.rows, c.bytes), SQLITE_OK);
    first += c.rows;
    total += static_cast<int64_t>(c.rows) * c.bytes;
    // Twice as many writes as pages without the gathering.
    EXPECT_EQ(g_log_writes.load(), 1) << c.rows << " rows";
    EXPECT_EQ(SeenByAFreshReader(), std::to_string(first - 1) + "/" + std::to_string(total) + ";ok")
        << c.rows << " rows";
  }
}

// A log that cannot take the commit's bytes fails the commit: nobody reads it,
// and the store goes on from where it was once the log takes writes again.
TEST_F(BatchedLogWrites, ALogWriteThatFailsFailsItsCommit) {
  ASSERT_EQ(CommitRows(1, 5, 500), SQLITE_OK);
  g_log_full = true;
  int rc = CommitRows(6, 5, 500);
  g_log_full = false;
  EXPECT_NE(rc, SQLITE_OK);
  EXPECT_EQ(sqlite3_get_autocommit(store_), 1) << "the failed commit left a transaction open";
  EXPECT_EQ(SeenByAFreshReader(), "5/2500;ok");
  ASSERT_EQ(CommitRows(6, 5, 500), SQLITE_OK);
  EXPECT_EQ(SeenByAFreshReader(), "10/5000;ok");
}

// A transaction larger than the page cache spills pages to the log before it
// commits; they go to the file as they come rather than pile up in memory.
TEST_F(BatchedLogWrites, PagesSpilledBeforeTheCommitReachTheLogAsTheyCome) {
  ASSERT_EQ(Exec(store_, "PRAGMA cache_size=8;"), SQLITE_OK);
  ASSERT_EQ(Exec(store_, "begin;"), SQLITE_OK);
  const int64_t before = LogBytes();
  ASSERT_EQ(CommitRows(1, 400, 900), SQLITE_OK);
  EXPECT_GT(LogBytes() - before, 300 * 1024) << "pages of the open transaction held back";
  ASSERT_EQ(Exec(store_, "commit;"), SQLITE_OK);
  EXPECT_EQ(SeenByAFreshReader(), "400/360000;ok");
}

}  // namespace
}  // namespace core::stn
