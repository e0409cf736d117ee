// A store operation's transaction: its own one, begun here and rolled back
// unless committed, or (where the operation may run inside a caller's
// transaction) the caller's open one, which is left for the caller to end.
#ifndef CORE_PROTO_SRC_DB_STORE_TRANSACTION_H_
#define CORE_PROTO_SRC_DB_STORE_TRANSACTION_H_

#include "core/proto/src/db/db2.h"

namespace core::stn {

class StoreTransaction {
 public:
  enum Mode {
    kOwn,         // always begin; fails inside a caller's transaction
    kJoinCaller,  // join the caller's open transaction, else begin
  };

  StoreTransaction(DB2* db, Mode mode) : db_(db) {
    if (mode == kJoinCaller && db_->IsInTransaction()) {
      ok_ = true;
      return;
    }
    own_ = ok_ = db_->BeginTransaction();
  }
  ~StoreTransaction() {
    if (own_ && !done_) db_->RollbackTransaction();
  }
  StoreTransaction(const StoreTransaction&) = delete;
  StoreTransaction& operator=(const StoreTransaction&) = delete;

  // Began or joined.
  bool ok() const { return ok_; }
  // Commits an own transaction (rolled back when the commit fails); a joined
  // one is the caller's to commit.
  bool Commit() {
    if (!own_ || done_) return ok_ && !done_;
    done_ = true;
    if (db_->CommitTransaction()) return true;
    db_->RollbackTransaction();
    return false;
  }
  // Rolls back an own transaction now; a joined one is left to the caller.
  void Rollback() {
    if (own_ && !done_) db_->RollbackTransaction();
    done_ = true;
  }

 private:
  DB2* db_;
  bool own_ = false;
  bool ok_ = false;
  bool done_ = false;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_STORE_TRANSACTION_H_
