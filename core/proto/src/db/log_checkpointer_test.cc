#include "core/proto/src/db/log_checkpointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace core::stn {
namespace {

constexpr int kPageSize = 1024;
// Each commit writes about this many pages of the log.
constexpr int kPagesPerCommit = 100;

// A database in the store's log mode on plain connections: the checkpointer
// sees only pages, keyed or not.
class LogCheckpointerThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    path_ = dir_.path() + "/data";
    store_ = OpenPlain();
    ASSERT_NE(store_, nullptr);
    ASSERT_EQ(Exec(store_, "PRAGMA page_size=" + std::to_string(kPageSize) + ";"), SQLITE_OK);
    ASSERT_EQ(Exec(store_, "PRAGMA journal_mode=wal;"), SQLITE_OK);
    ASSERT_EQ(Exec(store_, "PRAGMA synchronous=NORMAL;"), SQLITE_OK);
    ASSERT_EQ(Exec(store_, "create table t(x blob);"), SQLITE_OK);
  }
  void TearDown() override {
    if (store_ != nullptr) sqlite3_close(store_);
  }

  sqlite3* OpenPlain() {
    sqlite3* handle = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
      sqlite3_close(handle);
      return nullptr;
    }
    return handle;
  }
  static int Exec(sqlite3* handle, const std::string& sql) {
    return sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
  }
  void Commit(int commits) {
    std::string sql =
        "insert into t values(zeroblob(" + std::to_string(kPagesPerCommit * kPageSize) + "));";
    for (int i = 0; i < commits; ++i) ASSERT_EQ(Exec(store_, sql), SQLITE_OK);
  }
  // Pages in the file on disk.
  int64_t Pages() const { return Bytes("") / kPageSize; }
  // Frames the log's file has room for: its longest length since it was
  // made, as a log starting again writes over its old frames.
  int64_t LogLength() const {
    constexpr int64_t kHeader = 32;
    constexpr int64_t kFrameHeader = 24;
    return std::max<int64_t>(0, Bytes("-wal") - kHeader) / (kPageSize + kFrameHeader);
  }
  int64_t Bytes(const std::string& suffix) const {
    std::error_code ec;
    auto bytes = std::filesystem::file_size(path_ + suffix, ec);
    return ec ? 0 : static_cast<int64_t>(bytes);
  }
  int64_t FramesInLog() {
    int log = -1;
    int copied = -1;
    sqlite3_wal_checkpoint_v2(store_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
    return log;
  }

  qtest::TempDir dir_{"log_checkpointer"};
  std::string path_;
  sqlite3* store_ = nullptr;
};

// Connects only once the test lets it, and tells which thread asked.
struct GatedConnect {
  std::promise<void> open;
  std::shared_future<void> opened{open.get_future().share()};
  std::thread::id caller;
};

TEST_F(LogCheckpointerThreads, CheckpointsOnItsOwnThreadOnceTheLogPassesItsSize) {
  GatedConnect gate;
  LogCheckpointer checkpointer(store_, [&] {
    gate.caller = std::this_thread::get_id();
    gate.opened.wait();
    return OpenPlain();
  });
  // Half again the size, while the thread cannot checkpoint: the commits
  // past the size leave the log alone.
  Commit(LogCheckpointer::kWakePages * 3 / 2 / kPagesPerCommit);
  EXPECT_GE(LogLength(), LogCheckpointer::kWakePages * 3 / 2);
  EXPECT_LT(Pages(), kPagesPerCommit);

  gate.open.set_value();
  EXPECT_GE(checkpointer.WaitForCheckpoints(1), 1);
  EXPECT_NE(gate.caller, std::this_thread::get_id());
  EXPECT_GE(Pages(), LogCheckpointer::kWakePages * 3 / 2);
  // A checkpoint that reached the log's end lets the next commit start the
  // log again from its beginning.
  ASSERT_EQ(Exec(store_, "insert into t values(1);"), SQLITE_OK);
  EXPECT_LT(FramesInLog(), 10);
  checkpointer.Stop();
}

// Started ahead of the log's growth, the thread makes its connection before
// any commit asks for it, off the starting thread, and the checkpoints then
// come as they would.
TEST_F(LogCheckpointerThreads, StartMakesTheConnectionAheadOfTheCommits) {
  std::promise<std::thread::id> asked;
  std::future<std::thread::id> caller = asked.get_future();
  LogCheckpointer checkpointer(store_, [&] {
    asked.set_value(std::this_thread::get_id());
    return OpenPlain();
  });
  checkpointer.Start();
  checkpointer.Start();  // a second start changes nothing
  EXPECT_NE(caller.get(), std::this_thread::get_id());

  Commit(LogCheckpointer::kWakePages * 3 / 2 / kPagesPerCommit);
  EXPECT_GE(checkpointer.WaitForCheckpoints(1), 1);
  EXPECT_GE(Pages(), LogCheckpointer::kWakePages);
  checkpointer.Stop();
  checkpointer.Start();  // nothing after the stop
}

TEST_F(LogCheckpointerThreads, CommitsCheckpointThemselvesWhenTheThreadFallsFarBehind) {
  GatedConnect gate;
  LogCheckpointer checkpointer(store_, [&] {
    gate.opened.wait();
    return OpenPlain();
  });
  Commit(LogCheckpointer::kFallbackPages * 3 / 2 / kPagesPerCommit);
  // The commit past the bound folded the log (a few of its frames are pages
  // written again), and the ones after it started it again.
  EXPECT_GE(Pages(), LogCheckpointer::kFallbackPages * 9 / 10);
  EXPECT_LT(FramesInLog(), LogCheckpointer::kFallbackPages * 3 / 4);
  EXPECT_LT(LogLength(), LogCheckpointer::kFallbackPages + 2 * kPagesPerCommit);
  gate.open.set_value();
  checkpointer.Stop();
}

TEST_F(LogCheckpointerThreads, WithoutAConnectionOfItsOwnCommitsCheckpointAsTheEngineDoes) {
  LogCheckpointer checkpointer(store_, [] { return nullptr; });
  Commit(LogCheckpointer::kWakePages / kPagesPerCommit);
  EXPECT_EQ(checkpointer.WaitForCheckpoints(1), 0);
  Commit(LogCheckpointer::kWakePages * 2 / kPagesPerCommit);
  EXPECT_GE(Pages(), LogCheckpointer::kWakePages * 2);
  EXPECT_LT(LogLength(), LogCheckpointer::kWakePages + 2 * kPagesPerCommit);
}

TEST_F(LogCheckpointerThreads, StopWithAWakePendingLeavesTheStoreTheOnlyConnection) {
  for (int round = 0; round < 3; ++round) {
    LogCheckpointer checkpointer(store_, [&] { return OpenPlain(); });
    // Commits from two threads, as the store's callers make them, race the
    // checkpoints and the stop.
    std::thread other([&] { Commit(LogCheckpointer::kWakePages / kPagesPerCommit); });
    Commit(LogCheckpointer::kWakePages / kPagesPerCommit);
    other.join();
    checkpointer.Stop();
  }
  // Alone, the store's connection can leave the log mode, which folds the
  // log into the file and removes it.
  ASSERT_EQ(Exec(store_, "PRAGMA journal_mode=delete;"), SQLITE_OK);
  sqlite3_close(store_);
  store_ = nullptr;
  EXPECT_FALSE(std::filesystem::exists(path_ + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(path_ + "-shm"));
  store_ = OpenPlain();
  ASSERT_NE(store_, nullptr);
  int rows = 0;
  sqlite3_exec(
      store_, "select count(*) from t;",
      [](void* out, int, char** values, char**) {
        *static_cast<int*>(out) = std::atoi(values[0]);
        return 0;
      },
      &rows, nullptr);
  EXPECT_EQ(rows, 3 * 2 * LogCheckpointer::kWakePages / kPagesPerCommit);
}

}  // namespace
}  // namespace core::stn
