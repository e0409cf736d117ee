// Counts the login sessions a store has run. A request takes the current
// value when it starts; when its answer comes, the answer belongs to the
// running session only while the value is still the same. Every session
// reset and every login that sets a session advances it, so an answer to a
// request of an earlier session (or of the same user's earlier login) is
// recognised and dropped.
#ifndef QUORVEL_SESSIONSTORE_QUORVELSESSIONGENERATION_H_
#define QUORVEL_SESSIONSTORE_QUORVELSESSIONGENERATION_H_

#include <cstdint>

class QuorvelSessionGeneration {
 public:
  using Value = uint64_t;

  Value current() const { return value_; }
  bool isCurrent(Value taken) const { return taken == value_; }
  void advance() { ++value_; }

 private:
  Value value_ = 0;
};

#endif  // QUORVEL_SESSIONSTORE_QUORVELSESSIONGENERATION_H_
