// One voter shown under a poll option.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELPOLLPARTICIPANT_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELPOLLPARTICIPANT_H_

#include <optional>
#include <string>

struct QuorvelPollParticipant {
  std::string userId;
  std::optional<std::string> avatarURL;
  bool operator==(const QuorvelPollParticipant&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELPOLLPARTICIPANT_H_
