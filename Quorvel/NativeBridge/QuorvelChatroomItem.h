// One chatroom.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELCHATROOMITEM_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELCHATROOMITEM_H_

#include <cstdint>
#include <string>

struct QuorvelChatroomItem {
  std::string chatroomId;
  std::string title;
  std::string chatroomDescription;
  int64_t status = 0;
  int64_t memberCount = 0;
  int64_t updatedAt = 0;

  const std::string& id() const { return chatroomId; }
  bool operator==(const QuorvelChatroomItem&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELCHATROOMITEM_H_
