// One user found by the remote user search.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELUSERSEARCHITEM_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELUSERSEARCHITEM_H_

#include <optional>
#include <string>

struct QuorvelUserSearchItem {
  std::string userId;
  std::string nickname;
  std::string username;
  std::optional<std::string> avatar;
  bool isFriend = false;

  const std::string& id() const { return userId; }
  bool operator==(const QuorvelUserSearchItem&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELUSERSEARCHITEM_H_
