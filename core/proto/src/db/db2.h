// The one owner of the encrypted store's connection: opening with the account's
// key, the connection's cache of prepared statements, the SQL text builders,
// transactions, the schema upgrade and the route cache.
//
// One connection serves every thread. A store lock is held for the life of each
// statement made on the wrapper and from BeginTransaction until the transaction
// ends, so another thread's write waits instead of joining (or being rolled
// back with) a transaction it does not own. Open and closeDB swap the handle
// under the same lock. The write-ahead log is checkpointed on a thread and
// connection of the store's own (LogCheckpointer), not by the commits.
#ifndef CORE_PROTO_SRC_DB_DB2_H_
#define CORE_PROTO_SRC_DB_DB2_H_

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace core::stn {

class DB2;
class LogCheckpointer;

// One prepared statement, given back when it goes out of scope. A statement
// made on the wrapper comes from the connection's cache when an idle one of
// the same text is there, and goes back to it reset, its bindings cleared; one
// made on a caller's connection is finalized. A statement whose preparation
// failed is empty: binds do nothing, columns read as -1 or empty, and its
// first step fails with SQLITE_MISUSE.
class RecyclableStatement {
 public:
  // |error| is -1 when the wrapper has no connection, else 0 (also when the
  // preparation failed: that is logged and leaves the statement empty).
  RecyclableStatement(DB2& db, const std::string& sql, int& error);
  // On a connection the caller owns; takes no store lock.
  RecyclableStatement(sqlite3* handle, const std::string& sql, int& error);
  virtual ~RecyclableStatement();

  RecyclableStatement(const RecyclableStatement&) = delete;
  RecyclableStatement& operator=(const RecyclableStatement&) = delete;

  bool empty() const { return stmt_ == nullptr; }
  sqlite3* handle() const { return handle_; }
  sqlite3_stmt* stmt() const { return stmt_; }

 private:
  void Prepare(const std::string& sql, int& error);

  std::unique_lock<std::recursive_mutex> lock_;
  DB2* db_ = nullptr;  // set when the statement may go back to the cache
  // The cache's place for this text; null when the cache keeps no more texts.
  sqlite3_stmt** slot_ = nullptr;
  uint64_t generation_ = 0;
  sqlite3* handle_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// The cached route answer of one user; |updateDt| is in seconds.
class UserServerAddress {
 public:
  virtual ~UserServerAddress() = default;

  std::string host;
  int32_t longPort = 0;
  int32_t shortPort = 0;
  std::string thumbPara;
  int64_t updateDt = 0;
};

class DB2 {
 public:
  // The engine's limit on placeholders in one statement; callers that bind
  // lists split them into chunks below it.
  static constexpr int kMaxVariables = 999;
  static constexpr int kSchemaVersion = 27;

  static DB2* Instance();
  virtual ~DB2();

  DB2(const DB2&) = delete;
  DB2& operator=(const DB2&) = delete;

  bool IsOpened() const { return opened_.load(std::memory_order_acquire); }

  // Opens <app file path>/<client id>/data with |key|. With |rebuild| a file
  // that this key cannot read as a database is moved aside to
  // data.<UTC time>.bak in the same folder and a new one is made; a file this
  // key reads is kept, and one that cannot be inspected (busy, I/O, read-only)
  // fails the open and stays as it is.
  bool Open(const std::string& key, bool rebuild);
  void closeDB();
  // Tests that are not about the key open their files with |iterations| rounds
  // of key derivation instead of the engine's own count; 0 restores it. The
  // product never calls this. A file is readable only under the count it was
  // made with.
  static void setKeyDerivationForTesting(int iterations);

  // 0 when the schema is at kSchemaVersion afterwards, -1 otherwise.
  int Upgrade();
  bool WriteSchemaVersion(int version);
  bool CreateSchemaVersion1();

  // True for exactly the connects after Upgrade made a new database, until the
  // protocol clears it.
  bool newDatabase() const { return new_database_.load(std::memory_order_acquire); }
  void setNewDatabase(bool value) { new_database_.store(value, std::memory_order_release); }

  // The path Open uses, from the app callback; empty when it has no file path.
  static std::string DatabasePath();

  static std::string BuildSelectSql(const std::string& table,
                                    const std::vector<std::string>& columns,
                                    const std::string& where, const std::string& orderBy = "",
                                    int limit = 0, int offset = 0, const std::string& groupBy = "");
  static std::string BuildJoinSelectSql(const std::string& table1,
                                        const std::vector<std::string>& columns1,
                                        const std::string& table2,
                                        const std::vector<std::string>& columns2,
                                        const std::string& where, const std::string& orderBy = "",
                                        int limit = 0, int offset = 0,
                                        const std::string& groupBy = "");
  static std::string BuildTripleJoinSelectSql(
      const std::string& table1, const std::vector<std::string>& columns1,
      const std::string& table2, const std::vector<std::string>& columns2,
      const std::string& table3, const std::vector<std::string>& columns3, const std::string& where,
      const std::string& orderBy = "", const std::string& groupBy = "", int limit = 0,
      int offset = 0);
  static std::string BuildInsertSql(const std::string& table,
                                    const std::vector<std::string>& columns, bool replace = false);
  static std::string BuildUpdateSql(const std::string& table,
                                    const std::vector<std::string>& columns,
                                    const std::string& where);
  static std::string BuildDeleteSql(const std::string& table, const std::string& where);

  // Indices are 1-based. Texts and blobs are copied by the engine.
  void BindInt(RecyclableStatement& stmt, int32_t value, int index);
  void BindInt64(RecyclableStatement& stmt, int64_t value, int index);
  void BindText(RecyclableStatement& stmt, const std::string& value, int index);
  // Not copied: |value| must outlive the statement's last step. For the
  // hot statements, whose texts are the caller's own fields.
  void BindTextInPlace(RecyclableStatement& stmt, const std::string& value, int index);
  void BindBlob(RecyclableStatement& stmt, const void* data, int length, int index);

  bool executeSelect(RecyclableStatement& stmt);
  // |error| becomes 1 when the step failed as misuse or corruption.
  bool executeSelectEx(RecyclableStatement& stmt, int& error);
  bool executeInsert(RecyclableStatement& stmt, int64_t* rowId = nullptr);
  int executeUpdate(RecyclableStatement& stmt);
  int executeDelete(RecyclableStatement& stmt);

  // Column indices are 0-based.
  int32_t ColumnInt(RecyclableStatement& stmt, int index);
  int64_t ColumnInt64(RecyclableStatement& stmt, int index);
  std::string ColumnText(RecyclableStatement& stmt, int index);
  const void* ColumnBlob(RecyclableStatement& stmt, int index, int& length);
  // The blob's bytes; empty for NULL.
  std::string ColumnBlobBytes(RecyclableStatement& stmt, int index);

  bool executeSql(const std::string& sql);
  // False when the open file is not a whole number of pages (cut short).
  bool IsFileWholePages();
  // True when the engine's quick check finds the open file damaged: a page
  // it cannot read or decrypt, or a structure that does not hold together,
  // anywhere in the file. A busy or unreadable file is not called damaged.
  // A file whose bytes are those this process left at its last close, with
  // the check passed at that session's open and no damage reported by the
  // engine since, is known intact without the check.
  bool IsFileDamaged();
  // How many times the quick check has run in this process.
  static int QuickChecksForTesting();
  int TableExists(const std::string& table);
  bool ColumnExists(const std::string& table, const std::string& column);

  bool BeginTransaction();
  bool CommitTransaction();
  void RollbackTransaction();
  // Run inside each transaction's commit, first (its false fails the commit,
  // which the caller then rolls back), and at each rollback or close: a store
  // part that keeps the transaction's changes in memory writes them once.
  void setTransactionHooks(std::function<bool()> beforeCommit, std::function<void()> onRollback);
  // Waits while another thread's transaction is open, so a caller never
  // mistakes that one for its own.
  bool IsInTransaction();
  // Waits until the open connection's log has been checkpointed to its end
  // |count| times off the committing threads (or those checkpoints stopped);
  // the number made, 0 when closed.
  int WaitForLogCheckpointsForTesting(int count);

  bool UpdateUserServerAddress(const std::string& userId, const UserServerAddress& address);
  UserServerAddress GetUserServerAddress(const std::string& userId);

 private:
  friend class RecyclableStatement;

  std::function<bool()> before_commit_;
  std::function<void()> on_rollback_;

  // Texts the cache keeps a statement for, per connection; statements of
  // texts beyond this many are finalized after use (lists bound into the
  // text make endless variants).
  static constexpr size_t kMaxCachedStatements = 128;

  DB2() = default;

  // True for the statements the cache may keep.
  static bool IsCacheable(const std::string& sql);
  // The cache's place for |sql| on the open connection, made on first use;
  // null when the cache is full. A place holds the text's idle statement, or
  // null while that one is in use (a nested use of the same text then
  // prepares its own). Places stay where they are until the cache is
  // dropped, so a statement keeps its place instead of looking the text up
  // again. Called with the lock held.
  sqlite3_stmt** CacheSlot(const std::string& sql);
  // Resets |stmt| and keeps it in |slot|, or finalizes it when it belongs to
  // an earlier connection, when it has no place or when its place already
  // holds an idle statement. Called with the lock held.
  void ReturnStatement(sqlite3_stmt** slot, sqlite3_stmt* stmt, uint64_t generation);
  // Finalizes the kept statements, at close and before anything that may
  // change the schema.
  void DropCachedStatements();

  int Step(RecyclableStatement& stmt);
  void LogStepError(RecyclableStatement& stmt, int code);
  bool ExecTransactionSql(const char* sql);
  // Releases the transaction's hold on the store lock once the connection is
  // back in autocommit. Called with the lock held.
  void ReleaseEndedTransaction();
  void CloseLocked();
  // Moves a file this key cannot read aside; false when the open must fail.
  bool SetAsideUnreadable(const std::string& folder, const std::string& path,
                          const std::string& key, int iterations);
  bool RunUpgradeStep(int version);
  // Runs |statements| in a transaction of their own; false (rolled back) when
  // they fail or the commit does.
  bool InSchemaTransaction(const std::function<bool()>& statements);
  // The greatest version written; |found| is false when the table has no
  // row (0 returned) or cannot be read (-1 returned).
  int ReadSchemaVersion(bool& found);

  // The digest of the file at |path| and its log: their sizes and their
  // bytes' hash; empty when it cannot be read or a journal lies beside it.
  static std::string FileDigest(const std::string& path);
  // Remembers the file just closed as intact when the check passed at its
  // open and nothing since has said otherwise. Called with the lock held.
  void RememberIntactFile();

  std::recursive_mutex mutex_;
  std::string key_;
  // The file this process last closed, known intact: its path, its digest
  // and the engine's damage count then.
  std::string intact_path_;
  std::string intact_digest_;
  uint64_t intact_faults_ = 0;
  // The open file's digest, made beside the key derivation, when the file
  // may be the one remembered.
  std::future<std::string> opened_digest_;
  // The open file passed the check; the engine's damage count then.
  bool checked_intact_ = false;
  uint64_t checked_faults_ = 0;
  std::string path_;
  std::atomic<bool> new_database_{false};
  std::atomic<bool> opened_{false};
  sqlite3* handle_ = nullptr;
  // Holds of the store lock kept by open transactions (0 or 1).
  int transaction_holds_ = 0;
  // True while this connection commits through the write-ahead log.
  bool write_ahead_log_ = false;
  // Checkpoints the log off the committing threads while the connection is
  // open.
  std::unique_ptr<LogCheckpointer> checkpointer_;
  // Counts connections, so a statement of a closed one never returns.
  uint64_t generation_ = 0;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_DB2_H_
