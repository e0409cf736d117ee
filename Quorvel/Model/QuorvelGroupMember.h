// One member of a group.
#ifndef QUORVEL_MODEL_QUORVELGROUPMEMBER_H_
#define QUORVEL_MODEL_QUORVELGROUPMEMBER_H_

#include <cstdint>
#include <optional>
#include <string>

// Plain record tying one user to one group by their ids; absent texts stay distinct from empty
// ones, and the numbers and the flag start at zero or false.
class QuorvelGroupMember {
 public:
  std::optional<std::string> groupId;
  std::optional<std::string> memberUserId;
  std::optional<std::string> alias;
  int64_t memberType = 0;
  bool muted = false;
  int64_t updatedAt = 0;  // milliseconds
  int64_t createdAt = 0;  // milliseconds
  std::optional<std::string> extra;
  std::optional<std::string> invitedByUserId;
};

#endif  // QUORVEL_MODEL_QUORVELGROUPMEMBER_H_
