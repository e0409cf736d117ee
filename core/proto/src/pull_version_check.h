// Whether a pull answer fits the stream it answers: with L the local head, C
// the answer's current version and T its latest version, all at least 0,
// L <= C <= T, and an answer that moves nothing (C == L) must also announce
// nothing newer (T == C) and carry no entries. Anything else is a server that
// answered another question, and the pull counts as failed.
#ifndef CORE_PROTO_SRC_PULL_VERSION_CHECK_H_
#define CORE_PROTO_SRC_PULL_VERSION_CHECK_H_

#include <cstdint>

namespace core::stn {

inline bool IsUsablePullAnswer(int64_t local, int64_t current, int64_t latest, bool hasEntries) {
  if (local < 0 || current < 0 || latest < 0) return false;
  if (current < local || latest < current) return false;
  if (current == local && (latest != current || hasEntries)) return false;
  return true;
}

}  // namespace core::stn

#endif  // CORE_PROTO_SRC_PULL_VERSION_CHECK_H_
