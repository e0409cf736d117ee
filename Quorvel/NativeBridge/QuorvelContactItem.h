// One friend in the contact list.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELCONTACTITEM_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELCONTACTITEM_H_

#include <optional>
#include <string>

struct QuorvelContactItem {
  std::string userId;
  std::string displayName;
  std::optional<std::string> avatarURL;
  std::string sectionKey;  // "A" to "Z" or "#"
  bool isRobot = false;

  const std::string& id() const { return userId; }
  bool operator==(const QuorvelContactItem&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELCONTACTITEM_H_
