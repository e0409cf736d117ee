// Folds the store's write-ahead log back into its file on a thread of its own.
//
// Left to itself the engine checkpoints inside the commit that takes the log
// past a thousand pages, on whichever thread commits: the transport's, in a
// catch-up pull or a send, which then waits for the checkpoint's syncs. Here
// such a commit only wakes the checkpointer's thread, which checkpoints on a
// second connection to the same file; a checkpoint copies pages beside the
// store's readers and writers, and once it reaches the log's end the next
// commit starts the log again from its beginning, as it does after the
// engine's own. The cadence and what reaches the disk stay the engine's.
#ifndef CORE_PROTO_SRC_DB_LOG_CHECKPOINTER_H_
#define CORE_PROTO_SRC_DB_LOG_CHECKPOINTER_H_

#include <sqlcipher/sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace core::stn {

class LogCheckpointer {
 public:
  // The engine's own cadence: a checkpoint once a commit leaves the log at
  // least this many pages long.
  static constexpr int kWakePages = 1000;
  // Without Start, the thread starts, and makes its connection, once the
  // log is this long, so that the key is derived before the first
  // checkpoint is due.
  static constexpr int kStartPages = kWakePages / 2;
  // Past this length the committing thread checkpoints as the engine would
  // have: a thread that falls behind (a slow disk, commits coming faster
  // than it copies) must not let the log grow without bound.
  static constexpr int kFallbackPages = 10 * kWakePages;

  // Opens the connection the checkpoints run on, keyed and set up as the
  // store's own; null when it cannot. Called on the checkpointer's thread
  // when it starts, so a slow key derivation delays only the checkpoints.
  using Connect = std::function<sqlite3*()>;

  // Takes the checkpoints of |store|, the store's connection, which stays
  // open until Stop has returned.
  LogCheckpointer(sqlite3* store, Connect connect);
  ~LogCheckpointer();

  LogCheckpointer(const LogCheckpointer&) = delete;
  LogCheckpointer& operator=(const LogCheckpointer&) = delete;

  // Starts the thread now, which makes its connection (deriving the key) off
  // the caller's thread, so the first commits that reach kStartPages do not
  // wait for it. Once the store's connection commits through its log: a
  // reader of the file in the rollback journal would keep the store's
  // writes out while it derives the key. Nothing after Stop.
  void Start();

  // Gives the checkpoints back to the store's connection and ends the thread,
  // its connection closed: the store's close, the only connection left, then
  // folds the log into the file as before. A wake still pending is dropped.
  void Stop();

  // Waits until the thread has made |count| checkpoints that reached the
  // log's end, has stopped or has left the checkpoints to the commits; the
  // number made.
  int WaitForCheckpoints(int count);

 private:
  static int OnCommit(void* self, sqlite3* handle, const char* name, int pages);
  // The thread's connection; null (and the checkpoints left to the commits)
  // when it cannot be made or cannot read the file.
  sqlite3* OpenConnection();
  void Run();

  sqlite3* store_;
  Connect connect_;
  // Set when the checkpointer's connection could not be made: the committing
  // thread then checkpoints at the engine's cadence, as without this class.
  std::atomic<bool> inline_{false};
  // Held through each checkpoint of the thread.
  std::mutex checkpoint_mutex_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  bool pending_ = false;
  // The log's length at the last commit, and how much of it the thread has
  // copied into the file.
  int log_pages_ = 0;
  int copied_ = 0;
  bool stopping_ = false;
  bool stopped_ = false;
  int checkpoints_ = 0;
  // Started by Start or by the first commit to pass kStartPages.
  std::thread thread_;
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_DB_LOG_CHECKPOINTER_H_
