// The limit of the store's message inserts: the same 23 values the store
// binds for a message row, through one prepared statement reused per row and
// nothing else. Shared by the benchmarks that compare message storage with it.
#ifndef BENCH_RAW_MESSAGE_INSERT_H_
#define BENCH_RAW_MESSAGE_INSERT_H_

#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <vector>

#include "core/proto/src/db/db2.h"
#include "core/proto/src/im_records.h"

namespace quorvel_bench {

// Columns, placeholders and the bind indexes in RawInsert must agree in number and order: _uid is
// the 21st column and is bound at 21. SQLite counts parameters from 1 and treats an unbound one as
// NULL.
inline constexpr char kRawInsert[] =
    "insert into "
    "t_message(_conv_type,_conv_target,_conv_line,_from,_to,_cont_type,_cont_searchable,_cont_"
    "push,_cont_push_data,_cont,_cont_data,_cont_local,_cont_media_type,_cont_remote_media_url,_"
    "cont_local_media_path,_cont_mentioned_type,_cont_mentioned_targets,_cont_expire_duration,_"
    "direction,_status,_uid,_timestamp,_extra) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
    "?,?)";

inline void RawInsert(sqlite3_stmt* stmt, const core::stn::TMessage& m) {
  // A statement that has been stepped must be reset before SQLite accepts new bindings. Reset
  // keeps the old values, but all 23 are bound again below.
  sqlite3_reset(stmt);
  sqlite3_bind_int(stmt, 1, m.conversationType);
  // SQLITE_STATIC makes SQLite read the string in place instead of copying it, so |m| must stay
  // alive and unchanged through the step.
  sqlite3_bind_text(stmt, 2, m.target.data(), static_cast<int>(m.target.size()), SQLITE_STATIC);
  sqlite3_bind_int(stmt, 3, m.line);
  sqlite3_bind_text(stmt, 4, m.from.data(), static_cast<int>(m.from.size()), SQLITE_STATIC);
  // A non-null pointer with length 0 stores an empty string; a null pointer would store NULL.
  sqlite3_bind_text(stmt, 5, "", 0, SQLITE_STATIC);
  sqlite3_bind_int(stmt, 6, m.content.type);
  const std::string& s = m.content.searchableContent;
  sqlite3_bind_text(stmt, 7, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
  const std::string& p = m.content.pushContent;
  sqlite3_bind_text(stmt, 8, p.data(), static_cast<int>(p.size()), SQLITE_STATIC);
  sqlite3_bind_text(stmt, 9, "", 0, SQLITE_STATIC);
  const std::string& c = m.content.content;
  sqlite3_bind_text(stmt, 10, c.data(), static_cast<int>(c.size()), SQLITE_STATIC);
  sqlite3_bind_blob(stmt, 11, "", 0, SQLITE_STATIC);
  sqlite3_bind_text(stmt, 12, "", 0, SQLITE_STATIC);
  sqlite3_bind_int(stmt, 13, 0);
  sqlite3_bind_text(stmt, 14, "", 0, SQLITE_STATIC);
  sqlite3_bind_text(stmt, 15, "", 0, SQLITE_STATIC);
  sqlite3_bind_int(stmt, 16, 0);
  sqlite3_bind_text(stmt, 17, "", 0, SQLITE_STATIC);
  sqlite3_bind_int(stmt, 18, 0);
  sqlite3_bind_int(stmt, 19, m.direction);
  sqlite3_bind_int(stmt, 20, m.status);
  // The uid and the timestamp need 64 bits: a millisecond time such as 1700000000000 does not fit
  // in an int.
  sqlite3_bind_int64(stmt, 21, m.messageUid);
  sqlite3_bind_int64(stmt, 22, m.timestamp);
  sqlite3_bind_text(stmt, 23, "", 0, SQLITE_STATIC);
  // A failed row is reported and skipped; the batch carries on and still commits.
  if (sqlite3_step(stmt) != SQLITE_DONE) fprintf(stderr, "raw insert failed\n");
}

// |rows| in one transaction, as a pull is stored.
inline void RawInsertBatch(core::stn::DB2& db, const std::vector<core::stn::TMessage>& rows) {
  db.BeginTransaction();
  {
    int error = 0;
    // Prepared once for all rows, and its scope ends before the commit.
    core::stn::RecyclableStatement stmt(db, kRawInsert, error);
    for (const core::stn::TMessage& m : rows) RawInsert(stmt.stmt(), m);
  }
  db.CommitTransaction();
}

}  // namespace quorvel_bench

#endif  // BENCH_RAW_MESSAGE_INSERT_H_
