#include "core/proto/src/db/db2.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/app/app.h"
#include "core/log/qlogger.h"
#include "core/proto/src/db/batched_log_writes.h"
#include "core/proto/src/db/buffered_random.h"
#include "core/proto/src/db/conversation_changes.h"
#include "core/proto/src/db/log_checkpointer.h"
#include "core/proto/src/db/raw_store_key.h"
#include "core/proto/src/db/reused_cipher_contexts.h"

namespace core::stn {

namespace {

const char kDb2Tag[] = "";

// Open flags: read-write, create, full mutex.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

std::string Join(const std::vector<std::string>& items, const std::string& prefix) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ",";
    out += prefix + items[i];
  }
  return out;
}

std::string LimitPart(int limit, int offset) {
  std::string out;
  if (limit >= 1) out += " limit " + std::to_string(limit);
  if (offset >= 1) {
    out += limit >= 1 ? " offset " : " limit -1 offset ";
    out += std::to_string(offset);
  }
  return out;
}

std::string TailPart(const std::string& where, const std::string& orderBy, int limit, int offset,
                     const std::string& groupBy) {
  std::string out;
  if (!where.empty()) out += " where " + where;
  if (!groupBy.empty()) out += " group by " + groupBy;
  if (!orderBy.empty()) out += " order by " + orderBy;
  return out + LimitPart(limit, offset);
}

const char* ErrorText(sqlite3* handle) { return handle != nullptr ? sqlite3_errmsg(handle) : ""; }

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The files the engine keeps beside the database: its rollback journal, its
// write-ahead log and that log's index. Each belongs to the database beside it.
const char* const kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// 0: the engine's own key derivation.
std::atomic<int> test_key_derivation{0};

// Damage the engine reports on any connection of this process: a page it
// could not read or decrypt, a structure that does not hold together, a read
// or write that failed. A file remembered as intact is checked again after
// any of them.
std::atomic<uint64_t> engine_faults{0};
// Set once the engine's log is watched; without it nothing is remembered.
std::atomic<bool> watching_faults{false};
std::atomic<int> quick_checks{0};

void CountEngineFault(void*, int code, const char*) {
  switch (code & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      engine_faults.fetch_add(1, std::memory_order_relaxed);
      break;
    default:
      break;
  }
}

// Keys |handle| for its first statement, with |iterations| rounds of key
// derivation (0: the engine's own count).
int Key(sqlite3* handle, const std::string& key, int iterations) {
  int rc = sqlite3_key(handle, key.data(), static_cast<int>(key.size()));
  if (rc == SQLITE_OK && iterations > 0) {
    std::string pragma = "PRAGMA kdf_iter = " + std::to_string(iterations) + ";";
    rc = sqlite3_exec(handle, pragma.c_str(), nullptr, nullptr, nullptr);
  }
  return rc;
}

// The store's page cache, in KiB (the engine's own is about 2 MiB). Every
// page read from the file is decrypted and checked first, which costs far
// more than the read; the conversation list alone touches some thousands of
// pages per load (its rows, each one's newest message and unread counts), so
// with the engine's cache a reload decrypts them all again. The cache fills
// only as pages are read.
constexpr int kCacheKiB = 64 * 1024;
// The engine's own cache size, in KiB.
constexpr int kCheckCacheKiB = 2000;
// How long a statement waits for the file's locks before it fails as busy.
// The store's connection and the checkpoints' share the file: while one of
// them rebuilds the log's index (the other's first read after the log is
// taken up, say) the other is refused at once without a wait, and a write
// refused so is lost.
constexpr int kBusyTimeoutMs = 5000;

bool SetCacheSize(sqlite3* handle, int kib) {
  const std::string sql = "PRAGMA cache_size=-" + std::to_string(kib) + ";";
  return sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The second connection to the store's file, on which its log is
// checkpointed: keyed as the store's, and in the store's synchronous mode (a
// checkpoint syncs the log and the file in it, as the store's own would). The
// log's mode is the file's and stays the store's to change. Null when it
// cannot be made.
sqlite3* OpenCheckpointConnection(const std::string& path, const std::string& key, int iterations) {
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc == SQLITE_OK) rc = Key(handle, key, iterations);
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(handle, "PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    qerror(kDb2Tag).TSF("open checkpoint connection error:%0 info:%1", rc, ErrorText(handle));
    if (handle != nullptr) sqlite3_close(handle);
    return nullptr;
  }
  return handle;
}

// A name beside |path| that no earlier rebuild took: data.<UTC time>.bak.
std::string BackupPath(const std::string& folder) {
  time_t now = time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  char stamp[32];
  strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &utc);
  std::string base = folder + "/data." + stamp;
  std::string candidate = base + ".bak";
  auto taken = [](const std::string& name) {
    if (FileExists(name)) return true;
    for (const char* suffix : kCompanionSuffixes) {
      if (FileExists(name + suffix)) return true;
    }
    return false;
  };
  for (int n = 1; taken(candidate); ++n) {
    candidate = base + "-" + std::to_string(n) + ".bak";
  }
  return candidate;
}

// The first column of the first row |sql| gives on |handle|; empty when none.
// |rc| is the engine's result code.
std::string FirstValue(sqlite3* handle, const char* sql, int& rc) {
  std::string value;
  auto keep = [](void* out, int columns, char** values, char**) {
    auto* text = static_cast<std::string*>(out);
    if (text->empty() && columns > 0 && values[0] != nullptr) *text = values[0];
    return 0;
  };
  rc = sqlite3_exec(handle, sql, keep, &value, nullptr);
  return value;
}

// False when the file at |path| is not a whole number of the connection's
// pages: cut short by a full disk, a copy that did not finish or a kill of
// whatever wrote it. Such a file opens and reads, and fails later writes.
bool IsWholePages(sqlite3* handle, const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return true;  // nothing written yet
  int rc = SQLITE_OK;
  long long page = std::atoll(FirstValue(handle, "PRAGMA page_size;", rc).c_str());
  if (rc != SQLITE_OK || page <= 0) return true;  // the reads that follow tell
  return st.st_size % page == 0;
}

// Asks the connection for a journal mode; true when it reports that mode.
bool SetJournalMode(sqlite3* handle, const std::string& mode) {
  std::string reported;
  auto keep = [](void* out, int columns, char** values, char**) {
    if (columns > 0 && values[0] != nullptr) *static_cast<std::string*>(out) = values[0];
    return 0;
  };
  std::string sql = "PRAGMA journal_mode=" + mode + ";";
  return sqlite3_exec(handle, sql.c_str(), keep, &reported, nullptr) == SQLITE_OK &&
         reported == mode;
}

}  // namespace

// ---- RecyclableStatement ----

RecyclableStatement::RecyclableStatement(DB2& db, const std::string& sql, int& error)
    : lock_(db.mutex_), handle_(db.handle_) {
  if (handle_ != nullptr && !DB2::IsCacheable(sql)) {
    // It may change the schema, and a kept statement reports the columns it
    // was prepared with until its next step.
    db.DropCachedStatements();
  } else if (handle_ != nullptr) {
    db_ = &db;
    generation_ = db.generation_;
    slot_ = db.CacheSlot(sql);
    if (slot_ != nullptr && *slot_ != nullptr) {
      stmt_ = *slot_;
      *slot_ = nullptr;
      error = 0;
      return;
    }
  }
  Prepare(sql, error);
}

RecyclableStatement::RecyclableStatement(sqlite3* handle, const std::string& sql, int& error)
    : handle_(handle) {
  Prepare(sql, error);
}

void RecyclableStatement::Prepare(const std::string& sql, int& error) {
  if (handle_ == nullptr) {
    error = -1;
    return;
  }
  error = 0;
  int rc = sqlite3_prepare_v2(handle_, sql.c_str(), -1, &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    qerror(kDb2Tag).TSF("prepare db error:%0 info:%1 sql:%2", rc, sqlite3_errmsg(handle_), sql);
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

RecyclableStatement::~RecyclableStatement() {
  if (stmt_ == nullptr) return;
  if (db_ != nullptr) {
    db_->ReturnStatement(slot_, stmt_, generation_);
    return;
  }
  int rc = sqlite3_finalize(stmt_);
  if (rc != SQLITE_OK) {
    qerror(kDb2Tag).TSF("finalize_db err:%0, code:%1", sqlite3_errmsg(handle_), rc);
  }
}

// ---- DB2: the statement cache ----

bool DB2::IsCacheable(const std::string& sql) {
  // Only statements the engine prepares again by itself when the schema
  // changes; a pragma's answer may be fixed when it is prepared.
  static const char* const kVerbs[] = {"select", "insert", "update", "delete", "replace"};
  size_t start = sql.find_first_not_of(" \t\n");
  if (start == std::string::npos) return false;
  for (const char* verb : kVerbs) {
    size_t n = strlen(verb);
    if (sql.size() - start >= n && strncasecmp(sql.c_str() + start, verb, n) == 0) return true;
  }
  return false;
}

sqlite3_stmt** DB2::CacheSlot(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) {
    if (statements_.size() >= kMaxCachedStatements) return nullptr;
    it = statements_.emplace(sql, nullptr).first;
  }
  return &it->second;
}

void DB2::ReturnStatement(sqlite3_stmt** slot, sqlite3_stmt* stmt, uint64_t generation) {
  // Reset reports the last step's failure, as finalizing it would have.
  int rc = sqlite3_reset(stmt);
  sqlite3* owner = sqlite3_db_handle(stmt);
  if (rc != SQLITE_OK)
    qerror(kDb2Tag).TSF("finalize_db err:%0, code:%1", sqlite3_errmsg(owner), rc);
  sqlite3_clear_bindings(stmt);
  // A place of an earlier generation went with the cache it belonged to.
  if (slot != nullptr && generation == generation_ && handle_ != nullptr && owner == handle_ &&
      *slot == nullptr) {
    *slot = stmt;
    return;
  }
  sqlite3_finalize(stmt);
}

void DB2::DropCachedStatements() {
  for (auto& entry : statements_) {
    if (entry.second != nullptr) sqlite3_finalize(entry.second);
  }
  statements_.clear();
  // Statements in use are finalized when they come back.
  ++generation_;
}

// ---- DB2: open and close ----

DB2* DB2::Instance() {
  static DB2* instance = new DB2();
  return instance;
}

DB2::~DB2() { closeDB(); }

std::string DB2::DatabasePath() {
  std::string app_path = core::app::GetAppFilePath();
  if (app_path.empty()) return std::string();
  return app_path + "/" + core::app::GetDeviceInfo().clientid + "/data";
}

bool DB2::Open(const std::string& key, bool rebuild) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  key_ = key;
  std::string path = DatabasePath();
  CloseLocked();
  if (path.empty()) {
    qerror(kDb2Tag) << "open db failed: the app has no file path";
    return false;
  }
  std::string folder = path.substr(0, path.rfind('/'));

  // The engine is configured once per process: a shutdown while some other
  // connection of this process is open would pull the engine from under it.
  static bool configured = false;
  if (!configured) {
    sqlite3_shutdown();
    int rc = sqlite3_config(SQLITE_CONFIG_SERIALIZED);
    if (rc == SQLITE_OK) rc = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    if (rc != SQLITE_OK) {
      qerror(kDb2Tag).TSF("config db error %0,ver:%1", rc, sqlite3_libversion());
      return false;
    }
    watching_faults.store(
        sqlite3_config(SQLITE_CONFIG_LOG, &CountEngineFault, nullptr) == SQLITE_OK,
        std::memory_order_relaxed);
    // Each commit's log frames reach the file in one write.
    if (!UseBatchedLogWrites()) qerror(kDb2Tag) << "batched log writes not installed";
    // A page's IV is a small draw from a buffer, not a call of the generator.
    if (!UseBufferedRandom()) qerror(kDb2Tag) << "buffered random bytes not installed";
    // A page's cipher is keyed once per thread, not once per page.
    if (!UseReusedCipherContexts()) qerror(kDb2Tag) << "reused cipher contexts not installed";
    configured = true;
  }

  // Read once, so the store's connection, a rebuild's probe and the
  // checkpoints' connection key the file alike.
  int iterations = test_key_derivation.load(std::memory_order_relaxed);
  if (rebuild && !SetAsideUnreadable(folder, path, key, iterations)) return false;

  struct stat st;
  if (stat(folder.c_str(), &st) != 0) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) qerror(kDb2Tag).TSF("open db: cannot create folder %0: %1", folder, ec.message());
  }

  // The digest of a file this process left intact is made while the key is
  // derived, before anything of this session can write to it.
  if (!intact_digest_.empty() && intact_path_ == path) {
    try {
      opened_digest_ = std::async(std::launch::async, [path] { return FileDigest(path); });
    } catch (const std::system_error& e) {
      // No thread to spare: the check runs instead.
      qerror(kDb2Tag).TSF("open db: no digest made: %0", e.what());
      intact_digest_.clear();
    }
  } else {
    intact_digest_.clear();
  }

  qerror(kDb2Tag).TSF("open db %0", path);
  sqlite3* handle = nullptr;
  auto open_keyed = [&path, &handle](const std::string& with, int rounds) {
    int result = sqlite3_open_v2(path.c_str(), &handle, kOpenFlags, nullptr);
    if (result != SQLITE_OK) {
      qerror(kDb2Tag).TSF("open error:%0 error:%1", ErrorText(handle), result);
    } else if (handle == nullptr) {
      qerror(kDb2Tag) << "open error db is NULL";
      return SQLITE_ERROR;
    } else if ((result = Key(handle, with, rounds)) != SQLITE_OK) {
      qerror(kDb2Tag).TSF("open error:%0 error:%1", sqlite3_errmsg(handle), result);
    } else {
      sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    }
    if (result != SQLITE_OK && handle != nullptr) {
      sqlite3_close(handle);
      handle = nullptr;
    }
    return result;
  };
  // The key is derived once, here, from the file's salt: this connection and
  // the checkpoints' (opened later, on a thread of its own) take it raw, so
  // neither derives it again. Should this engine not read the file with it
  // (a key derivation of its own), the passphrase is given as before. A file
  // not made yet (missing, or empty as the engine leaves it until its first
  // write, with no log beside it) takes a salt drawn here: with the
  // passphrase each connection would draw and derive its own, and the
  // checkpoints' derivation would then run beside the session's first
  // writes (a first catch-up pull's).
  auto empty = [](const std::string& name) {
    struct stat file;
    return stat(name.c_str(), &file) != 0 || file.st_size == 0;
  };
  const bool unmade = empty(path) && empty(path + "-wal");
  std::string connection_key =
      unmade ? NewStoreKey(key, iterations) : RawStoreKey(path, key, iterations);
  int connection_rounds = 0;
  int rc = SQLITE_ERROR;
  if (!connection_key.empty() && open_keyed(connection_key, 0) == SQLITE_OK) {
    rc = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_close(handle);
      handle = nullptr;
    }
  }
  if (rc != SQLITE_OK) {
    connection_key = key;
    connection_rounds = iterations;
    if (open_keyed(connection_key, connection_rounds) != SQLITE_OK) return false;
  }
  if (!SetCacheSize(handle, kCacheKiB)) {
    // Only slower: the engine's own cache serves.
    qerror(kDb2Tag).TSF("open db: cache size not set: %0", sqlite3_errmsg(handle));
  }
  handle_ = handle;
  path_ = path;
  ConversationChanges::Instance().NoteEverythingChanged();
  checkpointer_ =
      std::make_unique<LogCheckpointer>(handle_, [path, connection_key, connection_rounds] {
        return OpenCheckpointConnection(path, connection_key, connection_rounds);
      });
  qerror(kDb2Tag) << "open db done";
  opened_.store(true, std::memory_order_release);
  return true;
}

bool DB2::SetAsideUnreadable(const std::string& folder, const std::string& path,
                             const std::string& key, int iterations) {
  if (!FileExists(path)) return true;
  sqlite3* probe = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &probe, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc == SQLITE_OK && probe != nullptr) {
    rc = Key(probe, key, iterations);
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_exec(probe, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
  }
  // A file whose first page this key reads can still be damaged further on
  // (the version table's page, say) or cut short: every login would then
  // fail its upgrade on it, so it goes aside like one this key cannot read.
  bool damaged = rc == SQLITE_CORRUPT;
  if (rc == SQLITE_OK) {
    std::string verdict = FirstValue(probe, "PRAGMA quick_check(1);", rc);
    damaged = rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB || (rc == SQLITE_OK && verdict != "ok") ||
              !IsWholePages(probe, path);
    if (damaged) rc = SQLITE_CORRUPT;
  }
  std::string info = ErrorText(probe);
  if (probe != nullptr) sqlite3_close(probe);

  if (rc == SQLITE_OK) {
    qerror(kDb2Tag) << "rebuild db skipped: the file is a database for this key";
    return true;
  }
  if (rc != SQLITE_NOTADB && !damaged) {
    // Busy, read-only, I/O or a full disk: the file may be perfectly good.
    qerror(kDb2Tag).TSF("rebuild db refused: error:%0 info:%1", rc, info);
    return false;
  }
  std::string backup = BackupPath(folder);
  if (std::rename(path.c_str(), backup.c_str()) != 0) {
    qerror(kDb2Tag).TSF("rebuild db failed: cannot move %0 aside", path);
    return false;
  }
  // A journal or log still beside the old file belongs to it, never to the
  // new one, which would take in the old one's pages. (Closing the probe
  // folds a log into its file, so the log is rarely left.)
  for (const char* suffix : kCompanionSuffixes) {
    std::string companion = path + suffix;
    if (FileExists(companion)) std::rename(companion.c_str(), (backup + suffix).c_str());
  }
  if (damaged) {
    qerror(kDb2Tag).TSF("rebuild db: %0 is damaged, kept as %1", path, backup);
  } else {
    qerror(kDb2Tag).TSF("rebuild db: %0 is not a database for this key, kept as %1", path, backup);
  }
  return true;
}

void DB2::setKeyDerivationForTesting(int iterations) {
  test_key_derivation.store(iterations > 0 ? iterations : 0, std::memory_order_relaxed);
}

void DB2::closeDB() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  CloseLocked();
}

std::string DB2::FileDigest(const std::string& path) {
  // A journal left beside the file holds a transaction that did not end.
  if (FileExists(path + "-journal")) return std::string();
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (hash == nullptr || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1) return {};
  std::string buffer(1 << 20, '\0');
  std::string digest;
  // The log's pages, while the file is in the log's mode, are the store's too.
  for (const std::string& name : {path, path + "-wal"}) {
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (name == path || errno != ENOENT) return std::string();
      break;
    }
    uint64_t size = 0;
    bool ok = true;
    for (;;) {
      ssize_t n = read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      size += static_cast<uint64_t>(n);
      if (EVP_DigestUpdate(hash.get(), buffer.data(), static_cast<size_t>(n)) != 1) {
        ok = false;
        break;
      }
    }
    close(fd);
    if (!ok) return std::string();
    digest += std::to_string(size) + ":";
  }
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(hash.get(), bytes, &length) != 1) return std::string();
  return digest + std::string(reinterpret_cast<const char*>(bytes), length);
}

void DB2::RememberIntactFile() {
  intact_digest_.clear();
  const bool intact =
      checked_intact_ && engine_faults.load(std::memory_order_relaxed) == checked_faults_;
  checked_intact_ = false;
  if (!intact || !watching_faults.load(std::memory_order_relaxed) || path_.empty()) return;
  intact_path_ = path_;
  intact_faults_ = checked_faults_;
  intact_digest_ = FileDigest(path_);
}

int DB2::QuickChecksForTesting() { return quick_checks.load(std::memory_order_relaxed); }

void DB2::CloseLocked() {
  ConversationChanges::Instance().NoteEverythingChanged();
  if (on_rollback_) on_rollback_();
  DropCachedStatements();
  // Its connection goes first: the store's must be the last one to fold the
  // log into the file and remove it.
  if (checkpointer_ != nullptr) {
    checkpointer_->Stop();
    checkpointer_.reset();
  }
  // The file at rest stands alone again, in the engine's default journal, so
  // a copy or a read-only file opens without the log beside it. Inside an
  // open transaction this fails, and the log is taken up at the next open.
  if (handle_ != nullptr && write_ahead_log_) SetJournalMode(handle_, "delete");
  write_ahead_log_ = false;
  opened_digest_ = {};
  if (handle_ != nullptr) {
    int rc = sqlite3_close(handle_);
    if (rc != SQLITE_OK) {
      qerror(kDb2Tag).TSF("close error:%0", sqlite3_errmsg(handle_));
      checked_intact_ = false;
    }
    RememberIntactFile();
    DropReusedCipherKeys();
  }
  handle_ = nullptr;
  opened_.store(false, std::memory_order_release);
  // Closing ended any open transaction.
  while (transaction_holds_ > 0) {
    --transaction_holds_;
    mutex_.unlock();
  }
}

// ---- SQL text builders ----

std::string DB2::BuildSelectSql(const std::string& table, const std::vector<std::string>& columns,
                                const std::string& where, const std::string& orderBy, int limit,
                                int offset, const std::string& groupBy) {
  return "select " + Join(columns, "") + " from " + table +
         TailPart(where, orderBy, limit, offset, groupBy);
}

std::string DB2::BuildJoinSelectSql(const std::string& table1,
                                    const std::vector<std::string>& columns1,
                                    const std::string& table2,
                                    const std::vector<std::string>& columns2,
                                    const std::string& where, const std::string& orderBy, int limit,
                                    int offset, const std::string& groupBy) {
  std::vector<std::string> all;
  for (const auto& c : columns1) all.push_back("l." + c);
  for (const auto& c : columns2) all.push_back("r." + c);
  return "select " + Join(all, "") + " from " + table1 + " l, " + table2 + " r" +
         TailPart(where, orderBy, limit, offset, groupBy);
}

std::string DB2::BuildTripleJoinSelectSql(
    const std::string& table1, const std::vector<std::string>& columns1, const std::string& table2,
    const std::vector<std::string>& columns2, const std::string& table3,
    const std::vector<std::string>& columns3, const std::string& where, const std::string& orderBy,
    const std::string& groupBy, int limit, int offset) {
  std::vector<std::string> all;
  for (const auto& c : columns1) all.push_back("l." + c);
  for (const auto& c : columns2) all.push_back("m." + c);
  if (!table3.empty()) {
    for (const auto& c : columns3) all.push_back("r." + c);
  }
  std::string sql = "select " + Join(all, "") + " from " + table1 + " l, " + table2 + " m";
  if (!table3.empty()) sql += ", " + table3 + " r";
  return sql + TailPart(where, orderBy, limit, offset, groupBy);
}

std::string DB2::BuildInsertSql(const std::string& table, const std::vector<std::string>& columns,
                                bool replace) {
  std::string marks;
  for (size_t i = 0; i < columns.size(); ++i) marks += i > 0 ? ",?" : "?";
  return std::string(replace ? "replace into " : "insert into ") + table + "(" + Join(columns, "") +
         ")" + " values(" + marks + ")";
}

std::string DB2::BuildUpdateSql(const std::string& table, const std::vector<std::string>& columns,
                                const std::string& where) {
  std::string sql = "update " + table + " set ";
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ",";
    sql += columns[i] + "=?";
  }
  if (!where.empty()) sql += " where " + where;
  return sql;
}

std::string DB2::BuildDeleteSql(const std::string& table, const std::string& where) {
  std::string sql = "delete from " + table;
  if (!where.empty()) sql += " where " + where;
  return sql;
}

// ---- binds and columns ----

void DB2::BindInt(RecyclableStatement& stmt, int32_t value, int index) {
  if (!stmt.empty()) sqlite3_bind_int(stmt.stmt(), index, value);
}

void DB2::BindInt64(RecyclableStatement& stmt, int64_t value, int index) {
  if (!stmt.empty()) sqlite3_bind_int64(stmt.stmt(), index, value);
}

void DB2::BindText(RecyclableStatement& stmt, const std::string& value, int index) {
  // Copied: callers pass temporaries that are gone before the step.
  if (!stmt.empty()) {
    sqlite3_bind_text(stmt.stmt(), index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
  }
}

void DB2::BindTextInPlace(RecyclableStatement& stmt, const std::string& value, int index) {
  if (!stmt.empty()) {
    sqlite3_bind_text(stmt.stmt(), index, value.data(), static_cast<int>(value.size()),
                      SQLITE_STATIC);
  }
}

void DB2::BindBlob(RecyclableStatement& stmt, const void* data, int length, int index) {
  if (stmt.empty()) return;
  // A zero-length blob with a null pointer would bind NULL; keep it a blob.
  static const char kEmpty = 0;
  sqlite3_bind_blob(stmt.stmt(), index, data != nullptr ? data : &kEmpty, length, SQLITE_TRANSIENT);
}

int32_t DB2::ColumnInt(RecyclableStatement& stmt, int index) {
  return stmt.empty() ? -1 : sqlite3_column_int(stmt.stmt(), index);
}

int64_t DB2::ColumnInt64(RecyclableStatement& stmt, int index) {
  return stmt.empty() ? -1 : sqlite3_column_int64(stmt.stmt(), index);
}

std::string DB2::ColumnText(RecyclableStatement& stmt, int index) {
  if (stmt.empty()) return std::string();
  const unsigned char* text = sqlite3_column_text(stmt.stmt(), index);
  if (text == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt.stmt(), index)));
}

const void* DB2::ColumnBlob(RecyclableStatement& stmt, int index, int& length) {
  length = 0;
  if (stmt.empty()) return nullptr;
  const void* data = sqlite3_column_blob(stmt.stmt(), index);
  length = sqlite3_column_bytes(stmt.stmt(), index);
  return data;
}

std::string DB2::ColumnBlobBytes(RecyclableStatement& stmt, int index) {
  int length = 0;
  const void* data = ColumnBlob(stmt, index, length);
  if (data == nullptr || length <= 0) return std::string();
  return std::string(static_cast<const char*>(data), static_cast<size_t>(length));
}

// ---- execution ----

int DB2::Step(RecyclableStatement& stmt) {
  if (stmt.empty()) return SQLITE_MISUSE;
  if (!sqlite3_stmt_readonly(stmt.stmt())) ConversationChanges::Instance().NoteWrite();
  return sqlite3_step(stmt.stmt());
}

void DB2::LogStepError(RecyclableStatement& stmt, int code) {
  qerror(kDb2Tag).TSF("sql select error:%0, errorInfo:%1", code, ErrorText(stmt.handle()));
}

bool DB2::executeSelect(RecyclableStatement& stmt) {
  int rc = Step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_OK && rc != SQLITE_DONE) LogStepError(stmt, rc);
  return false;
}

bool DB2::executeSelectEx(RecyclableStatement& stmt, int& error) {
  error = 0;
  int rc = Step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    LogStepError(stmt, rc);
    if (rc == SQLITE_MISUSE || rc == SQLITE_CORRUPT) error = 1;
  }
  return false;
}

bool DB2::executeInsert(RecyclableStatement& stmt, int64_t* rowId) {
  int rc = Step(stmt);
  if (rowId != nullptr && stmt.handle() != nullptr)
    *rowId = sqlite3_last_insert_rowid(stmt.handle());
  if (rc == SQLITE_DONE) return true;
  LogStepError(stmt, rc);
  return false;
}

int DB2::executeUpdate(RecyclableStatement& stmt) {
  int rc = Step(stmt);
  if (rc == SQLITE_DONE) return sqlite3_changes(stmt.handle());
  LogStepError(stmt, rc);
  return -1;
}

int DB2::executeDelete(RecyclableStatement& stmt) { return executeUpdate(stmt); }

bool DB2::executeSql(const std::string& sql) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (handle_ == nullptr) return false;
  if (!IsCacheable(sql)) DropCachedStatements();  // the schema may change
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(handle_, sql.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    qerror(kDb2Tag).TSF("execute db sql failed: prepare:%0 info:%1 sql:%2", rc,
                        sqlite3_errmsg(handle_), sql);
    if (stmt != nullptr) sqlite3_finalize(stmt);
    return false;
  }
  if (!sqlite3_stmt_readonly(stmt)) ConversationChanges::Instance().NoteWrite();
  rc = sqlite3_step(stmt);
  bool ok = rc == SQLITE_DONE;
  if (!ok) {
    qerror(kDb2Tag).TSF("execute db sql failed: step:%0 info:%1 sql:%2", rc,
                        sqlite3_errmsg(handle_), sql);
  }
  sqlite3_finalize(stmt);
  return ok;
}

// ---- introspection ----

bool DB2::IsFileWholePages() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (handle_ == nullptr) return false;
  return IsWholePages(handle_, path_);
}

bool DB2::IsFileDamaged() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (handle_ == nullptr) return false;
  if (opened_digest_.valid()) {
    const std::string digest = opened_digest_.get();
    const bool same = !digest.empty() && digest == intact_digest_ &&
                      engine_faults.load(std::memory_order_relaxed) == intact_faults_;
    intact_digest_.clear();
    if (same) {
      qerror(kDb2Tag) << "quick check skipped: the file is as this process left it";
      checked_intact_ = true;
      checked_faults_ = intact_faults_;
      return false;
    }
  }
  intact_digest_.clear();
  quick_checks.fetch_add(1, std::memory_order_relaxed);
  // The check reads every page of the file once: in the store's cache they
  // would all be kept, at the cost of their memory, for pages that are
  // mostly never read again. It runs in the engine's own cache.
  SetCacheSize(handle_, kCheckCacheKiB);
  int rc = SQLITE_OK;
  const std::string verdict = FirstValue(handle_, "PRAGMA quick_check(1);", rc);
  SetCacheSize(handle_, kCacheKiB);
  if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) return true;
  if (rc != SQLITE_OK) {
    qerror(kDb2Tag).TSF("quick check not run: error:%0, code:%1", sqlite3_errmsg(handle_), rc);
    return false;
  }
  if (verdict != "ok") return true;
  checked_intact_ = true;
  checked_faults_ = engine_faults.load(std::memory_order_relaxed);
  return false;
}

int DB2::TableExists(const std::string& table) {
  int error = 0;
  RecyclableStatement stmt(
      *this, BuildSelectSql("sqlite_master", {"name"}, "type='table' AND name=?"), error);
  if (error != 0) return 0;
  BindText(stmt, table, 1);
  int failed = 0;
  if (executeSelectEx(stmt, failed)) return 1;
  return failed != 0 ? -1 : 0;
}

bool DB2::ColumnExists(const std::string& table, const std::string& column) {
  int error = 0;
  RecyclableStatement stmt(*this, "PRAGMA table_info(" + table + ")", error);
  if (error != 0) return false;
  while (executeSelect(stmt)) {
    if (ColumnText(stmt, 1) == column) return true;
  }
  return false;
}

// ---- transactions ----

bool DB2::ExecTransactionSql(const char* sql) {
  // A transaction's own statements run twice in each, so they are kept
  // prepared like the store's others.
  sqlite3_stmt** slot = nullptr;
  if (handle_ != nullptr && (strcmp(sql, "begin;") == 0 || strcmp(sql, "commit;") == 0 ||
                             strcmp(sql, "rollback;") == 0)) {
    slot = CacheSlot(sql);
  }
  sqlite3_stmt* stmt = nullptr;
  if (slot != nullptr) {
    stmt = *slot;
    *slot = nullptr;
    if (stmt == nullptr && sqlite3_prepare_v2(handle_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      if (stmt != nullptr) sqlite3_finalize(stmt);
      stmt = nullptr;
    }
  }
  if (stmt != nullptr) {
    int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
      qerror(kDb2Tag).TSF("transaction %0 failed:%1 info:%2", sql, rc, sqlite3_errmsg(handle_));
    }
    sqlite3_reset(stmt);
    ReturnStatement(slot, stmt, generation_);
    return rc == SQLITE_DONE;
  }
  char* message = nullptr;
  int rc = sqlite3_exec(handle_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    qerror(kDb2Tag).TSF("transaction %0 failed:%1 info:%2", sql, rc,
                        message != nullptr ? message : "");
  }
  if (message != nullptr) sqlite3_free(message);
  return rc == SQLITE_OK;
}

void DB2::ReleaseEndedTransaction() {
  if (transaction_holds_ > 0 && (handle_ == nullptr || sqlite3_get_autocommit(handle_) != 0)) {
    --transaction_holds_;
    mutex_.unlock();
  }
}

bool DB2::BeginTransaction() {
  mutex_.lock();
  // Each sent message commits twice, stored and then marked sent. The
  // rollback journal costs a commit four syncs and a file made and removed in
  // the folder; the write-ahead log costs one sync for the same durability.
  // It is taken up at the first transaction, so a session that only reads
  // leaves the file as it was. A key that cannot read the file, or a file that
  // cannot be written, keeps the rollback journal.
  if (IsOpened() && handle_ != nullptr && !write_ahead_log_ &&
      sqlite3_get_autocommit(handle_) != 0) {
    write_ahead_log_ = SetJournalMode(handle_, "wal");
    // In the log a commit then waits for no sync of its own; the log is
    // synced at each checkpoint. A kill loses nothing; a power cut may undo
    // the last commits, whole and in order, and the server gives their
    // messages again: a pulled batch goes with its sync head, a sent mark
    // comes back with the next pull.
    if (write_ahead_log_) ExecTransactionSql("PRAGMA synchronous=NORMAL;");
    // Its connection derives the key now, beside this session's first
    // writes, rather than inside the commit that first fills the log (in a
    // catch-up pull, say).
    if (write_ahead_log_ && checkpointer_ != nullptr) checkpointer_->Start();
  }
  if (!IsOpened() || handle_ == nullptr || !ExecTransactionSql("begin;")) {
    mutex_.unlock();
    return false;
  }
  // The lock stays held until the transaction ends.
  ++transaction_holds_;
  return true;
}

bool DB2::CommitTransaction() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!IsOpened() || handle_ == nullptr) return false;
  if (before_commit_ && sqlite3_get_autocommit(handle_) == 0 && !before_commit_()) return false;
  bool ok = ExecTransactionSql("commit;");
  ReleaseEndedTransaction();
  return ok;
}

void DB2::RollbackTransaction() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!IsOpened() || handle_ == nullptr) return;
  if (on_rollback_) on_rollback_();
  ExecTransactionSql("rollback;");
  ReleaseEndedTransaction();
}

void DB2::setTransactionHooks(std::function<bool()> beforeCommit,
                              std::function<void()> onRollback) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  before_commit_ = std::move(beforeCommit);
  on_rollback_ = std::move(onRollback);
}

bool DB2::IsInTransaction() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!IsOpened() || handle_ == nullptr) return false;
  return sqlite3_get_autocommit(handle_) == 0;
}

int DB2::WaitForLogCheckpointsForTesting(int count) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return checkpointer_ != nullptr ? checkpointer_->WaitForCheckpoints(count) : 0;
}

// ---- route cache ----

bool DB2::UpdateUserServerAddress(const std::string& userId, const UserServerAddress& address) {
  if (!IsOpened()) return false;
  int error = 0;
  RecyclableStatement stmt(
      *this,
      BuildInsertSql("t_user_server",
                     {"_uid", "_host", "_long_port", "_short_port", "_thumb_para", "_update_dt"},
                     true),
      error);
  if (error != 0) return false;
  BindText(stmt, userId, 1);
  BindText(stmt, address.host, 2);
  BindInt(stmt, address.longPort, 3);
  BindInt(stmt, address.shortPort, 4);
  BindText(stmt, address.thumbPara, 5);
  BindInt64(stmt, static_cast<int64_t>(time(nullptr)), 6);
  return executeInsert(stmt);
}

UserServerAddress DB2::GetUserServerAddress(const std::string& userId) {
  UserServerAddress address;
  if (!IsOpened()) return address;
  int error = 0;
  RecyclableStatement stmt(
      *this,
      BuildSelectSql("t_user_server",
                     {"_host", "_long_port", "_short_port", "_update_dt", "_thumb_para"}, "_uid=?"),
      error);
  if (error != 0) return address;
  BindText(stmt, userId, 1);
  if (executeSelect(stmt)) {
    address.host = ColumnText(stmt, 0);
    address.longPort = ColumnInt(stmt, 1);
    address.shortPort = ColumnInt(stmt, 2);
    address.updateDt = ColumnInt64(stmt, 3);
    address.thumbPara = ColumnText(stmt, 4);
  }
  return address;
}

}  // namespace core::stn
