// One voter shown under a poll option.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELPOLLPARTICIPANT_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELPOLLPARTICIPANT_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelRecordHash.h"

// A voter as a value that can key a hashed container. Equality and hash both cover the user id and
// avatar URL, so one user with two avatars counts as two different values.
struct QuorvelPollParticipant {
  std::string userId;
  std::optional<std::string> avatarURL;

  bool operator==(const QuorvelPollParticipant& other) const = default;
};

template <>
struct std::hash<QuorvelPollParticipant> {
  std::size_t operator()(const QuorvelPollParticipant& p) const {
    return quorvel_hash::fields(p.userId, p.avatarURL);
  }
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELPOLLPARTICIPANT_H_
