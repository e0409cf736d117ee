// One chatroom in the chatroom list; its identity is the chatroom id.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELCHATROOMITEM_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELCHATROOMITEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Quorvel/Model/QuorvelRecordHash.h"

// Two values with the same chatroomId are one room, perhaps at different times: a memberCount
// going from 3 to 4 leaves id() alone but breaks equality.
struct QuorvelChatroomItem {
  std::string chatroomId;
  std::string title;
  std::string chatroomDescription;
  int64_t status = 0;
  int64_t memberCount = 0;
  int64_t updatedAt = 0;

  const std::string& id() const { return chatroomId; }

  // Compares all six fields, in the order they are declared.
  bool operator==(const QuorvelChatroomItem& other) const = default;
};

template <>
struct std::hash<QuorvelChatroomItem> {
  std::size_t operator()(const QuorvelChatroomItem& c) const {
    // Extend this list by hand when a field is added.
    return quorvel_hash::fields(c.chatroomId, c.title, c.chatroomDescription, c.status,
                                c.memberCount, c.updatedAt);
  }
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELCHATROOMITEM_H_
