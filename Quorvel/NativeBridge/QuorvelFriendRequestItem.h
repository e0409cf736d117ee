// One friend request, sent or received.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELFRIENDREQUESTITEM_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELFRIENDREQUESTITEM_H_

#include <cstdint>
#include <string>

struct QuorvelFriendRequestItem {
  int64_t direction = 0;  // 0 sent by the current user, 1 received
  std::string targetUserId;
  std::string reason;
  int64_t status = 0;
  int64_t readStatus = 0;  // 0 unread
  int64_t timestamp = 0;
  std::string displayName;

  std::string id() const {
    return std::to_string(direction) + ":" + targetUserId + ":" + std::to_string(timestamp);
  }
  bool operator==(const QuorvelFriendRequestItem&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELFRIENDREQUESTITEM_H_
