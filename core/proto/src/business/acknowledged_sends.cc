#include "core/proto/src/business/acknowledged_sends.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/baseevent/baseevent.h"
#include "core/log/qlogger.h"
#include "core/proto/src/business/message_publish_callbacks.h"
#include "core/proto/src/business/session_generation.h"
#include "core/proto/src/db/db2.h"
#include "core/proto/src/db/message_db.h"
#include "core/proto/src/db/store_transaction.h"

namespace core::stn {
namespace {

struct AcknowledgedSend {
  MessagePublishCallback* callback;
  int64_t uid;
  int64_t timestamp;
  // The session the answer came in: a send of a session that ended by the
  // pass's end is not marked, since the store may be another user's by then.
  int64_t generation;
};

struct AcknowledgementPass {
  int depth = 0;
  std::vector<AcknowledgedSend> sends;
};

thread_local AcknowledgementPass tl_acknowledgements;

enum class AckOutcome { kMarked, kCancelled, kOnItsOwn };

// Marks the sends of the current session in one transaction. A send whose
// row did not take the mark, or all of them when the transaction failed, is
// left to be marked on its own, as outside a pass.
std::vector<AckOutcome> MarkTogether(const std::vector<AcknowledgedSend>& sends) {
  std::vector<AckOutcome> outcomes(sends.size(), AckOutcome::kOnItsOwn);
  auto cancelStale = [&] {
    const int64_t current = CurrentSessionGeneration();
    for (size_t i = 0; i < sends.size(); ++i) {
      if (sends[i].generation != current) outcomes[i] = AckOutcome::kCancelled;
    }
  };
  DB2* db = DB2::Instance();
  if (!db->IsOpened()) {
    cancelStale();
    return outcomes;
  }
  StoreTransaction transaction(db, StoreTransaction::kOwn);
  // Told inside the transaction: a logout closes the store only after it
  // moved the generation on, and not while the transaction is open.
  cancelStale();
  if (!transaction.ok()) return outcomes;
  std::vector<MessageDB::SentMark> marks;
  std::vector<size_t> of_send;
  for (size_t i = 0; i < sends.size(); ++i) {
    if (outcomes[i] == AckOutcome::kCancelled) continue;
    MessageDB::SentMark mark;
    mark.id = sends[i].callback->messageId();
    mark.uid = sends[i].uid;
    mark.timestamp = sends[i].timestamp;
    marks.push_back(mark);
    of_send.push_back(i);
  }
  if (marks.empty() || !MessageDB::Instance()->MarkMessagesSent(marks) || !transaction.Commit()) {
    return outcomes;
  }
  for (size_t k = 0; k < marks.size(); ++k) {
    if (marks[k].marked) outcomes[of_send[k]] = AckOutcome::kMarked;
  }
  return outcomes;
}

// Marks each pass's sends and ends them. The calls an end makes (a success
// report that starts the next send, and that send's own store) run here, on
// a thread of their own, so the transport's thread is back to reading
// answers and writing publishes as soon as it has handed a pass over.
class AcknowledgementWriter {
 public:
  // Never destroyed: a transport still running at exit may hand a pass over.
  static AcknowledgementWriter& Instance() {
    static AcknowledgementWriter* const writer = new AcknowledgementWriter();
    return *writer;
  }

  void Hand(std::vector<AcknowledgedSend>& sends) {
    // Connected at the first hand-over, behind the transport's own end,
    // which joins its threads: no pass comes after it, and the sends handed
    // over end before the process goes on.
    std::call_once(drain_at_destroy_, [] {
      core::baseevent::GetSignalOnDestroy().connect(&DrainAtDestroy, boost::signals2::at_back);
    });
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A lone send with nothing before it ends where it is: handed over it
      // would only add two thread switches to its round trip. Otherwise the
      // ends keep the order of the answers.
      const bool alone = sends.size() == 1 && queued_.empty() && !busy_;
      if (!alone && Started()) {
        queued_.insert(queued_.end(), sends.begin(), sends.end());
        sends.clear();
        wake_.notify_all();
        return;
      }
    }
    // Also where the writer has no thread.
    EndSends(sends);
  }

  // Returns once every send handed over has ended; at once on the writer's
  // own thread.
  void Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!started_ || std::this_thread::get_id() == thread_id_) return;
    idle_.wait(lock, [this] { return queued_.empty() && !busy_; });
  }

  static void DrainAtDestroy() { Instance().Drain(); }

  static void EndSends(const std::vector<AcknowledgedSend>& sends) {
    std::vector<AckOutcome> outcomes = MarkTogether(sends);
    for (size_t i = 0; i < sends.size(); ++i) {
      const AcknowledgedSend& send = sends[i];
      if (outcomes[i] == AckOutcome::kCancelled) {
        send.callback->onPublishCanceled();
      } else {
        send.callback->EndAcknowledged(send.uid, send.timestamp,
                                       outcomes[i] == AckOutcome::kMarked);
      }
    }
  }

 private:
  AcknowledgementWriter() = default;

  // Called with the lock held.
  bool Started() {
    if (started_) return true;
    try {
      std::thread thread([this] { Run(); });
      thread_id_ = thread.get_id();
      thread.detach();
      started_ = true;
    } catch (const std::system_error& e) {
      qerror("").TSF("acknowledgement writer not started: %0", e.what());
    }
    return started_;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !queued_.empty(); });
      std::vector<AcknowledgedSend> sends;
      sends.swap(queued_);
      busy_ = true;
      lock.unlock();
      EndSends(sends);
      lock.lock();
      busy_ = false;
      if (queued_.empty()) idle_.notify_all();
    }
  }

  std::once_flag drain_at_destroy_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::vector<AcknowledgedSend> queued_;
  bool busy_ = false;
  bool started_ = false;
  std::thread::id thread_id_;
};

}  // namespace

void BeginAcknowledgementPass() { ++tl_acknowledgements.depth; }

void EndAcknowledgementPass() {
  AcknowledgementPass& pass = tl_acknowledgements;
  if (pass.depth == 0 || --pass.depth > 0 || pass.sends.empty()) return;
  // What the ends start (a send from a success report, say) finds no pass.
  std::vector<AcknowledgedSend> sends;
  sends.swap(pass.sends);
  AcknowledgementWriter::Instance().Hand(sends);
}

bool DeferAcknowledgedSend(MessagePublishCallback* callback, int64_t uid, int64_t timestamp) {
  AcknowledgementPass& pass = tl_acknowledgements;
  if (pass.depth == 0) return false;
  pass.sends.push_back({callback, uid, timestamp, CurrentSessionGeneration()});
  return true;
}

void WaitForAcknowledgedSends() { AcknowledgementWriter::Instance().Drain(); }

}  // namespace core::stn
