#include "core/proto/src/db/log_checkpointer.h"

#include <utility>

#include "core/log/qlogger.h"

namespace core::stn {

namespace {

const char kTag[] = "";

}  // namespace

LogCheckpointer::LogCheckpointer(sqlite3* store, Connect connect)
    : store_(store), connect_(std::move(connect)) {
  thread_ = std::thread([this] { Run(); });
  // Installing a hook of our own replaces the engine's checkpoint on commit;
  // turning that off first says so.
  sqlite3_wal_autocheckpoint(store_, 0);
  sqlite3_wal_hook(store_, &LogCheckpointer::OnCommit, this);
}

LogCheckpointer::~LogCheckpointer() { Stop(); }

void LogCheckpointer::Stop() {
  if (store_ != nullptr) {
    sqlite3_wal_hook(store_, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(store_, kWakePages);
    store_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int LogCheckpointer::WaitForCheckpoints(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] {
    return checkpoints_ >= count || stopped_ || inline_.load(std::memory_order_relaxed);
  });
  return checkpoints_;
}

int LogCheckpointer::OnCommit(void* self, sqlite3* handle, const char* name, int pages) {
  auto* checkpointer = static_cast<LogCheckpointer*>(self);
  if (pages >= kFallbackPages ||
      (pages >= kWakePages && checkpointer->inline_.load(std::memory_order_relaxed))) {
    // What the engine's own hook does; busy when the thread's checkpoint is
    // under way, which then does the work.
    sqlite3_wal_checkpoint_v2(handle, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  } else if (pages >= kWakePages) {
    {
      std::lock_guard<std::mutex> lock(checkpointer->mutex_);
      checkpointer->pending_ = true;
    }
    checkpointer->wake_.notify_one();
  }
  return SQLITE_OK;
}

void LogCheckpointer::Run() {
  sqlite3* handle = nullptr;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return pending_ || stopping_; });
    if (stopping_) break;
    // Commits during this checkpoint wake it again: the log they add past
    // the point it copies to is taken by the next.
    pending_ = false;
    lock.unlock();
    bool whole = false;
    if (handle == nullptr && !inline_.load(std::memory_order_relaxed)) {
      handle = connect_();
      if (handle == nullptr) {
        qerror(kTag) << "log checkpoints: no connection of their own, commits make them";
        inline_.store(true, std::memory_order_relaxed);
      }
    }
    if (handle != nullptr) {
      int log = -1;
      int copied = -1;
      int rc = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
      // Busy: a checkpoint of the store's own connection (its fallback or
      // its close) holds the log; there is nothing to do until the next wake.
      if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
        qerror(kTag).TSF("log checkpoint error:%0 info:%1", rc, sqlite3_errmsg(handle));
      }
      whole = rc == SQLITE_OK && log >= 0 && copied == log;
    }
    lock.lock();
    if (whole) ++checkpoints_;
    finished_.notify_all();
  }
  lock.unlock();
  if (handle != nullptr) sqlite3_close(handle);
  lock.lock();
  stopped_ = true;
  finished_.notify_all();
}

}  // namespace core::stn
