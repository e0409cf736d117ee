// One friend in the contact list; its identity is the user id.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELCONTACTITEM_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELCONTACTITEM_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelRecordHash.h"

struct QuorvelContactItem {
  std::string userId;
  std::string displayName;
  std::optional<std::string> avatarURL;
  std::string sectionKey;  // "A" to "Z", or "#"
  bool isRobot = false;

  const std::string& id() const { return userId; }

  bool operator==(const QuorvelContactItem& other) const = default;
};

template <>
struct std::hash<QuorvelContactItem> {
  std::size_t operator()(const QuorvelContactItem& c) const {
    return quorvel_hash::fields(c.userId, c.displayName, c.avatarURL, c.sectionKey, c.isRobot);
  }
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELCONTACTITEM_H_
