// The members of a chatroom.
#ifndef QUORVEL_MODEL_QUORVELCHATROOMMEMBERINFO_H_
#define QUORVEL_MODEL_QUORVELCHATROOMMEMBERINFO_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QuorvelChatroomMemberInfo {
 public:
  int64_t memberCount = 0;
  std::optional<std::vector<std::string>> members;  // user ids
};

#endif  // QUORVEL_MODEL_QUORVELCHATROOMMEMBERINFO_H_
