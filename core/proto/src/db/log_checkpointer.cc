#include "core/proto/src/db/log_checkpointer.h"

#include <utility>

#include "core/log/qlogger.h"

namespace core::stn {

namespace {

const char kLogCheckpointerTag[] = "";

}  // namespace

LogCheckpointer::LogCheckpointer(sqlite3* store, Connect connect)
    : store_(store), connect_(std::move(connect)) {
  // Installing a hook of our own replaces the engine's checkpoint on commit;
  // turning that off first says so.
  sqlite3_wal_autocheckpoint(store_, 0);
  sqlite3_wal_hook(store_, &LogCheckpointer::OnCommit, this);
}

LogCheckpointer::~LogCheckpointer() { Stop(); }

void LogCheckpointer::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_ || thread_.joinable()) return;
  thread_ = std::thread([this] { Run(); });
}

void LogCheckpointer::Stop() {
  // Once the hook is gone no commit starts the thread or wakes it.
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
  std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  finished_.notify_all();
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
  bool alone = checkpointer->inline_.load(std::memory_order_relaxed);
  if (pages >= kFallbackPages || (alone && pages >= kWakePages)) {
    // What the engine's own hook does. A checkpoint of the thread's under
    // way is let finish first, so this one is not refused as busy and copies
    // what is left: the next commit then starts the log again.
    std::lock_guard<std::mutex> hold(checkpointer->checkpoint_mutex_);
    sqlite3_wal_checkpoint_v2(handle, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
  }
  if (alone) return SQLITE_OK;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(checkpointer->mutex_);
    if (pages < checkpointer->log_pages_) checkpointer->copied_ = 0;  // the log started again
    checkpointer->log_pages_ = pages;
    if (pages < kStartPages) return SQLITE_OK;
    if (!checkpointer->thread_.joinable()) {
      checkpointer->thread_ = std::thread([checkpointer] { checkpointer->Run(); });
    }
    if (pages - checkpointer->copied_ >= kWakePages && !checkpointer->pending_) {
      checkpointer->pending_ = true;
      wake = true;
    }
  }
  if (wake) checkpointer->wake_.notify_one();
  return SQLITE_OK;
}

sqlite3* LogCheckpointer::OpenConnection() {
  sqlite3* handle = connect_();
  // A first read takes up the log, which a checkpoint needs.
  if (handle != nullptr && sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master;", nullptr,
                                        nullptr, nullptr) != SQLITE_OK) {
    qerror(kLogCheckpointerTag).TSF("log checkpoints: connection error:%0", sqlite3_errmsg(handle));
    sqlite3_close(handle);
    handle = nullptr;
  }
  if (handle == nullptr) {
    qerror(kLogCheckpointerTag) << "log checkpoints: no connection of their own, commits make them";
    inline_.store(true, std::memory_order_relaxed);
  }
  return handle;
}

void LogCheckpointer::Run() {
  sqlite3* handle = OpenConnection();
  std::unique_lock<std::mutex> lock(mutex_);
  if (handle == nullptr) finished_.notify_all();
  while (handle != nullptr) {
    wake_.wait(lock, [this] { return pending_ || stopping_; });
    if (stopping_) break;
    pending_ = false;
    lock.unlock();
    int log = -1;
    int copied = -1;
    int rc = SQLITE_OK;
    {
      std::lock_guard<std::mutex> hold(checkpoint_mutex_);
      rc = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
    }
    // Busy: the store's connection checkpoints (its fallback or its close).
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
      qerror(kLogCheckpointerTag)
          .TSF("log checkpoint error:%0 info:%1", rc, sqlite3_errmsg(handle));
    }
    lock.lock();
    if (rc == SQLITE_OK && log >= 0) {
      // Unless the log started again meanwhile, the next checkpoint is due
      // a log's size past what this one copied.
      if (log <= log_pages_) copied_ = copied;
      if (copied == log) ++checkpoints_;
      finished_.notify_all();
    }
  }
  lock.unlock();
  if (handle != nullptr) sqlite3_close(handle);
}

}  // namespace core::stn
