// The uids of a pulled batch known to have neither a row nor a waiting
// notice, learnt with one statement once the batch's transaction has begun
// instead of one look-up a message: a uid above every stored one, with no
// notice waiting from the batch's smallest uid on. Each is given out once: a
// second message of the batch with the same uid, or a uid a notice of the
// batch names, is looked up again, since the batch itself may have stored
// something for it by then.
#ifndef CORE_PROTO_SRC_UNSTORED_UIDS_H_
#define CORE_PROTO_SRC_UNSTORED_UIDS_H_

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/proto/src/db/message_db.h"

namespace core::stn {

class UnstoredUids {
 public:
  // Learns nothing when the statement fails or a notice waits: every message
  // is then looked up on its own, as outside a batch.
  void Load(MessageDB& store, std::vector<int64_t> uids) {
    uids_.clear();
    uids.erase(std::remove_if(uids.begin(), uids.end(), [](int64_t uid) { return uid < 1; }),
               uids.end());
    if (uids.empty()) return;
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    MessageDB::ReceivedUidBound bound = store.LookUpReceivedUidBound(uids.front());
    if (!bound.ok || bound.pending_from) return;
    auto above = std::upper_bound(uids.begin(), uids.end(), bound.largest);
    uids_.assign(above, uids.end());
  }

  // True, once, for a uid learnt unstored.
  bool Take(int64_t uid) {
    auto it = std::lower_bound(uids_.begin(), uids_.end(), uid);
    if (it == uids_.end() || *it != uid) return false;
    uids_.erase(it);
    return true;
  }
  void Forget(int64_t uid) { Take(uid); }

 private:
  std::vector<int64_t> uids_;  // sorted
};

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_UNSTORED_UIDS_H_
