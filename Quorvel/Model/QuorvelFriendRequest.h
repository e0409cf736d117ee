// A friend request sent or received.
#ifndef QUORVEL_MODEL_QUORVELFRIENDREQUEST_H_
#define QUORVEL_MODEL_QUORVELFRIENDREQUEST_H_

#include <cstdint>
#include <optional>
#include <string>

class QuorvelFriendRequest {
 public:
  int64_t direction = 0;  // 0 sent, 1 received
  std::optional<std::string> targetUserId;
  std::optional<std::string> reason;
  int64_t status = 0;
  int64_t readStatus = 0;
  int64_t timestamp = 0;  // milliseconds
};

#endif  // QUORVEL_MODEL_QUORVELFRIENDREQUEST_H_
