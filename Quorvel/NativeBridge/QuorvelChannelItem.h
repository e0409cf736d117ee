// One channel, with the current user's relation to it.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELCHANNELITEM_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELCHANNELITEM_H_

#include <cstdint>
#include <optional>
#include <string>

struct QuorvelChannelItem {
  std::string channelId;
  std::string name;
  std::optional<std::string> avatarURL;
  std::string channelDescription;
  std::string ownerUserId;
  int64_t status = 0;
  int64_t updatedAt = 0;
  bool isListened = false;
  bool isOwned = false;

  const std::string& id() const { return channelId; }
  bool operator==(const QuorvelChannelItem&) const = default;
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELCHANNELITEM_H_
