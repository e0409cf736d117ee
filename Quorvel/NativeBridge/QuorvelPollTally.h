// The votes of one poll as counted over one list of messages.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELPOLLTALLY_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELPOLLTALLY_H_

#include <cstdint>
#include <set>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelPollParticipant.h"

struct QuorvelPollTally {
  std::vector<int64_t> voteCounts;       // by option index
  std::set<int64_t> votedOptionIndexes;  // the current user's vote, unchecked
  std::vector<std::vector<QuorvelPollParticipant>> participantsByOption;  // by user id

  bool operator==(const QuorvelPollTally& other) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELPOLLTALLY_H_
