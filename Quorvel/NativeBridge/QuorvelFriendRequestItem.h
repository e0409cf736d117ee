// One friend request, sent or received. Two requests to one user in one
// direction are told apart by their time.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELFRIENDREQUESTITEM_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELFRIENDREQUESTITEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Quorvel/Model/QuorvelRecordHash.h"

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

  bool operator==(const QuorvelFriendRequestItem& other) const = default;
};

template <>
struct std::hash<QuorvelFriendRequestItem> {
  std::size_t operator()(const QuorvelFriendRequestItem& r) const {
    return quorvel_hash::fields(r.direction, r.targetUserId, r.reason, r.status, r.readStatus,
                                r.timestamp, r.displayName);
  }
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELFRIENDREQUESTITEM_H_
