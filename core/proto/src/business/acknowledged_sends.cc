#include "core/proto/src/business/acknowledged_sends.h"

#include <vector>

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

}  // namespace

void BeginAcknowledgementPass() { ++tl_acknowledgements.depth; }

void EndAcknowledgementPass() {
  AcknowledgementPass& pass = tl_acknowledgements;
  if (pass.depth == 0 || --pass.depth > 0 || pass.sends.empty()) return;
  // What the ends start (a send from a success report, say) finds no pass.
  std::vector<AcknowledgedSend> sends;
  sends.swap(pass.sends);
  std::vector<AckOutcome> outcomes = MarkTogether(sends);
  for (size_t i = 0; i < sends.size(); ++i) {
    const AcknowledgedSend& send = sends[i];
    if (outcomes[i] == AckOutcome::kCancelled) {
      send.callback->onPublishCanceled();
    } else {
      send.callback->EndAcknowledged(send.uid, send.timestamp, outcomes[i] == AckOutcome::kMarked);
    }
  }
}

bool DeferAcknowledgedSend(MessagePublishCallback* callback, int64_t uid, int64_t timestamp) {
  AcknowledgementPass& pass = tl_acknowledgements;
  if (pass.depth == 0) return false;
  pass.sends.push_back({callback, uid, timestamp, CurrentSessionGeneration()});
  return true;
}

}  // namespace core::stn
