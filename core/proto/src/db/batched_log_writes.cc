/*
 * Puts a layer over SQLite's default file system that gathers adjoining writes to a write-ahead
 * log. UseBatchedLogWrites registers it as g_batched and keeps the wrapped one in g_engine, to
 * which calls are forwarded. Open gives a log a LogFile with the methods in g_log_methods and
 * leaves other files to the engine. Write collects frames through Gather, and WriteGathered
 * empties the buffer when a commit frame's page arrives, the run breaks, room runs out or another
 * call needs the file up to date. The buffer belongs to one open log and has no lock of its own.
 */
#include "core/proto/src/db/batched_log_writes.h"

#include <sqlcipher/sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace core::stn {
namespace {

// A log frame's header; its bytes 4 to 7 hold the file's size in pages after
// a commit, and are zero in every frame but a commit's last.
constexpr int kFrameHeaderBytes = 24;
// What is gathered past this is written first, so a transaction larger than
// the page cache still puts its pages in the log as it goes; at this size a
// write's cost is its bytes, not the call.
constexpr size_t kMaxGathered = 64 * 1024;

sqlite3_vfs* g_engine = nullptr;

// A log opened through this file system: the engine's file follows it in
// the same allocation.
struct LogFile {
  // Must stay the first member: SQLite holds only a sqlite3_file pointer, which AsLog casts
  // straight back to LogFile.
  sqlite3_file base;
  sqlite3_file* engine;
  char* gathered;
  size_t length;
  size_t capacity;
  sqlite3_int64 start;  // the file offset of gathered[0]
  // Where the page of a commit's last frame begins once its header came;
  // -1 while no commit frame is open.
  sqlite3_int64 commit_page_at;
};

// Rounded up to a multiple of 16 so that the engine's file, placed right after, starts on an
// aligned address: a LogFile of 56 bytes gives (56 + 15) / 16 * 16 = 64.
constexpr int kLogFileRoom = static_cast<int>((sizeof(LogFile) + 15) / 16 * 16);

LogFile* AsLog(sqlite3_file* file) { return reinterpret_cast<LogFile*>(file); }
sqlite3_file* Engine(sqlite3_file* file) { return AsLog(file)->engine; }

// Writes the run in one call. The length is cleared before the write, so a failure is returned
// once and those bytes are not tried again; the allocation stays for the next run. The commit mark
// is dropped even when nothing is gathered, so a caller that needs it must read it before or set
// it after.
int WriteGathered(LogFile* log) {
  log->commit_page_at = -1;
  if (log->length == 0) return SQLITE_OK;
  const int length = static_cast<int>(log->length);
  log->length = 0;
  return log->engine->pMethods->xWrite(log->engine, log->gathered, length, log->start);
}

int Close(sqlite3_file* file) {
  LogFile* log = AsLog(file);
  // A failed write does not stop the close: the engine's file is closed and the buffer freed
  // either way, and the write's error wins over the close's result.
  int rc = WriteGathered(log);
  int closed = log->engine->pMethods->xClose(log->engine);
  std::free(log->gathered);
  log->gathered = nullptr;
  log->capacity = 0;
  return rc != SQLITE_OK ? rc : closed;
}

int Read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  // The file lacks the gathered bytes, so a read without this could come up short or return old
  // content.
  int rc = WriteGathered(AsLog(file));
  if (rc != SQLITE_OK) return rc;
  return Engine(file)->pMethods->xRead(Engine(file), out, amount, offset);
}

// Adds to the run, or returns false with the run unchanged when it would pass kMaxGathered or
// memory is short. The caller must ensure that amount is positive and that offset continues the
// run, since only the first piece sets start.
bool Gather(LogFile* log, const void* data, int amount, sqlite3_int64 offset) {
  const size_t n = static_cast<size_t>(amount);
  if (log->length + n > kMaxGathered) return false;
  if (log->length + n > log->capacity) {
    size_t capacity = log->capacity == 0 ? 64 * 1024 : log->capacity;
    while (capacity < log->length + n) capacity *= 2;
    // Kept apart from log->gathered because a failed realloc leaves the old block valid and still
    // in use.
    char* grown = static_cast<char*>(std::realloc(log->gathered, capacity));
    if (grown == nullptr) return false;
    log->gathered = grown;
    log->capacity = capacity;
  }
  if (log->length == 0) log->start = offset;
  std::memcpy(log->gathered + log->length, data, n);
  log->length += n;
  return true;
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  LogFile* log = AsLog(file);
  // Read first, because a WriteGathered below resets commit_page_at.
  const bool completes_commit = offset == log->commit_page_at;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  const bool commit_header =
      amount == kFrameHeaderBytes && (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
  // With start 32 and 4120 bytes gathered, only a write at 4152 extends the run; another offset,
  // or an empty buffer, starts a new one.
  const bool follows =
      log->length > 0 && offset == log->start + static_cast<sqlite3_int64>(log->length);
  if (!follows) {
    int rc = WriteGathered(log);
    if (rc != SQLITE_OK) return rc;
  }
  // What cannot be gathered goes straight to the file, after the run before it. With 4096-byte
  // pages, 15 frames of 4120 bytes and one more header make 61824; the next page would reach
  // 65920, past 65536, so the run and that page are written separately.
  if (amount <= 0 || !Gather(log, data, amount, offset)) {
    int rc = WriteGathered(log);
    if (rc == SQLITE_OK) rc = log->engine->pMethods->xWrite(log->engine, data, amount, offset);
    if (rc == SQLITE_OK && commit_header) log->commit_page_at = offset + kFrameHeaderBytes;
    return rc;
  }
  if (completes_commit) return WriteGathered(log);
  if (commit_header) log->commit_page_at = offset + kFrameHeaderBytes;
  return SQLITE_OK;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  // Written after the cut, the gathered bytes could make the file grow again.
  int rc = WriteGathered(AsLog(file));
  if (rc != SQLITE_OK) return rc;
  return Engine(file)->pMethods->xTruncate(Engine(file), size);
}

int Sync(sqlite3_file* file, int flags) {
  int rc = WriteGathered(AsLog(file));
  if (rc != SQLITE_OK) return rc;
  return Engine(file)->pMethods->xSync(Engine(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  int rc = WriteGathered(AsLog(file));
  if (rc != SQLITE_OK) return rc;
  return Engine(file)->pMethods->xFileSize(Engine(file), size);
}

int Lock(sqlite3_file* file, int level) {
  int rc = WriteGathered(AsLog(file));
  if (rc != SQLITE_OK) return rc;
  return Engine(file)->pMethods->xLock(Engine(file), level);
}

int Unlock(sqlite3_file* file, int level) {
  int rc = WriteGathered(AsLog(file));
  if (rc != SQLITE_OK) return rc;
  return Engine(file)->pMethods->xUnlock(Engine(file), level);
}

int CheckReservedLock(sqlite3_file* file, int* out) {
  return Engine(file)->pMethods->xCheckReservedLock(Engine(file), out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  int rc = WriteGathered(AsLog(file));
  if (rc != SQLITE_OK) return rc;
  return Engine(file)->pMethods->xFileControl(Engine(file), op, arg);
}

int SectorSize(sqlite3_file* file) { return Engine(file)->pMethods->xSectorSize(Engine(file)); }

int DeviceCharacteristics(sqlite3_file* file) {
  return Engine(file)->pMethods->xDeviceCharacteristics(Engine(file));
}

// SQLite makes its shared-memory calls on the database file, not on the log, so these only
// forward.
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return Engine(file)->pMethods->xShmMap(Engine(file), region, size, extend, out);
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return Engine(file)->pMethods->xShmLock(Engine(file), offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) { Engine(file)->pMethods->xShmBarrier(Engine(file)); }

int ShmUnmap(sqlite3_file* file, int remove) {
  return Engine(file)->pMethods->xShmUnmap(Engine(file), remove);
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  int rc = WriteGathered(AsLog(file));
  if (rc != SQLITE_OK) return rc;
  return Engine(file)->pMethods->xFetch(Engine(file), offset, amount, out);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return Engine(file)->pMethods->xUnfetch(Engine(file), offset, page);
}

sqlite3_io_methods g_log_methods;

// The engine's methods where it has them, ours around them; a method the
// engine's file lacks stays absent here too.
void MakeLogMethods(const sqlite3_io_methods* engine) {
  g_log_methods = sqlite3_io_methods{};
  // Capped at 3, the last version whose methods are filled in below; a higher number would promise
  // SQLite fields that are null here.
  g_log_methods.iVersion = engine->iVersion < 3 ? engine->iVersion : 3;
  g_log_methods.xClose = Close;
  g_log_methods.xRead = Read;
  g_log_methods.xWrite = Write;
  g_log_methods.xTruncate = Truncate;
  g_log_methods.xSync = Sync;
  g_log_methods.xFileSize = FileSize;
  g_log_methods.xLock = Lock;
  g_log_methods.xUnlock = Unlock;
  g_log_methods.xCheckReservedLock = CheckReservedLock;
  g_log_methods.xFileControl = FileControl;
  g_log_methods.xSectorSize = SectorSize;
  g_log_methods.xDeviceCharacteristics = DeviceCharacteristics;
  if (engine->iVersion >= 2) {
    g_log_methods.xShmMap = engine->xShmMap ? ShmMap : nullptr;
    g_log_methods.xShmLock = engine->xShmLock ? ShmLock : nullptr;
    g_log_methods.xShmBarrier = engine->xShmBarrier ? ShmBarrier : nullptr;
    g_log_methods.xShmUnmap = engine->xShmUnmap ? ShmUnmap : nullptr;
  }
  if (engine->iVersion >= 3) {
    g_log_methods.xFetch = engine->xFetch ? Fetch : nullptr;
    g_log_methods.xUnfetch = engine->xUnfetch ? Unfetch : nullptr;
  }
}

std::once_flag g_methods_made;

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  // Every file but a log is the engine's, in the room the engine asked for.
  if ((flags & SQLITE_OPEN_WAL) == 0)
    return g_engine->xOpen(g_engine, name, file, flags, out_flags);
  LogFile* log = AsLog(file);
  std::memset(log, 0, sizeof(LogFile));
  log->commit_page_at = -1;
  log->engine = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kLogFileRoom);
  int rc = g_engine->xOpen(g_engine, name, log->engine, flags, out_flags);
  if (log->engine->pMethods == nullptr) {
    // Nothing to close: the engine does not call close on a file whose
    // methods are absent.
    log->base.pMethods = nullptr;
    return rc;
  }
  // One table serves all logs: the first one opened decides which optional methods it has, while
  // each wrapper calls the methods of its own engine file.
  std::call_once(g_methods_made, [log] { MakeLogMethods(log->engine->pMethods); });
  // Set even when rc is an error, so that SQLite calls Close and the engine's file is closed too.
  log->base.pMethods = &g_log_methods;
  return rc;
}

// The forwards pass g_engine and not their own argument, since an engine method may rely on fields
// of its sqlite3_vfs, such as pAppData, that g_batched leaves unset.
int Delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return g_engine->xDelete(g_engine, name, sync_dir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_engine->xAccess(g_engine, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_engine->xFullPathname(g_engine, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_engine->xDlOpen(g_engine, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g_engine->xDlError(g_engine, n, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return g_engine->xDlSym(g_engine, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) { g_engine->xDlClose(g_engine, handle); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_engine->xRandomness(g_engine, n, out); }
int Sleep(sqlite3_vfs*, int micros) { return g_engine->xSleep(g_engine, micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_engine->xCurrentTime(g_engine, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) {
  return g_engine->xGetLastError ? g_engine->xGetLastError(g_engine, n, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return g_engine->xCurrentTimeInt64(g_engine, out);
}
int SetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
  return g_engine->xSetSystemCall(g_engine, name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs*, const char* name) {
  return g_engine->xGetSystemCall(g_engine, name);
}
const char* NextSystemCall(sqlite3_vfs*, const char* name) {
  return g_engine->xNextSystemCall(g_engine, name);
}

sqlite3_vfs g_batched;

}  // namespace

bool UseBatchedLogWrites() {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  // A second pass would find g_batched as the default and make the layer forward to itself, so a
  // set g_engine ends the call.
  if (g_engine != nullptr) return true;
  if (sqlite3_initialize() != SQLITE_OK) return false;
  sqlite3_vfs* engine = sqlite3_vfs_find(nullptr);
  if (engine == nullptr || engine->xOpen == nullptr) return false;
  g_batched = sqlite3_vfs{};
  g_batched.iVersion = engine->iVersion < 3 ? engine->iVersion : 3;
  // Sized for a log, which needs both parts; for other files the engine uses the same room from
  // its start.
  g_batched.szOsFile = engine->szOsFile + kLogFileRoom;
  g_batched.mxPathname = engine->mxPathname;
  g_batched.zName = "quorvel-batched-log";
  g_batched.xOpen = Open;
  g_batched.xDelete = Delete;
  g_batched.xAccess = Access;
  g_batched.xFullPathname = FullPathname;
  g_batched.xDlOpen = engine->xDlOpen ? DlOpen : nullptr;
  g_batched.xDlError = engine->xDlError ? DlError : nullptr;
  g_batched.xDlSym = engine->xDlSym ? DlSym : nullptr;
  g_batched.xDlClose = engine->xDlClose ? DlClose : nullptr;
  g_batched.xRandomness = Randomness;
  g_batched.xSleep = Sleep;
  g_batched.xCurrentTime = CurrentTime;
  g_batched.xGetLastError = GetLastError;
  if (engine->iVersion >= 2) {
    g_batched.xCurrentTimeInt64 = engine->xCurrentTimeInt64 ? CurrentTimeInt64 : nullptr;
  }
  if (engine->iVersion >= 3) {
    g_batched.xSetSystemCall = engine->xSetSystemCall ? SetSystemCall : nullptr;
    g_batched.xGetSystemCall = engine->xGetSystemCall ? GetSystemCall : nullptr;
    g_batched.xNextSystemCall = engine->xNextSystemCall ? NextSystemCall : nullptr;
  }
  // Set before registering, as another thread may reach Open the moment the layer is the default;
  // cleared on failure so that a later call can try again.
  g_engine = engine;
  if (sqlite3_vfs_register(&g_batched, 1) != SQLITE_OK) {
    g_engine = nullptr;
    return false;
  }
  return true;
}

}  // namespace core::stn
