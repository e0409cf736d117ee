// One user found by the remote user search; its identity is the user id.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELUSERSEARCHITEM_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELUSERSEARCHITEM_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelRecordHash.h"

struct QuorvelUserSearchItem {
  std::string userId;
  std::string nickname;
  std::string username;
  std::optional<std::string> avatar;
  bool isFriend = false;

  const std::string& id() const { return userId; }
  // The trimmed nickname, else the trimmed user name, skipping either when it
  // only repeats the user id; else the trimmed user id.
  std::string title() const;

  bool operator==(const QuorvelUserSearchItem& other) const = default;
};

template <>
struct std::hash<QuorvelUserSearchItem> {
  std::size_t operator()(const QuorvelUserSearchItem& u) const {
    return quorvel_hash::fields(u.userId, u.nickname, u.username, u.avatar, u.isFriend);
  }
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELUSERSEARCHITEM_H_
