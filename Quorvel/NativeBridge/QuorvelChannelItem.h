// One channel in a channel list; its identity is the channel id.
#ifndef QUORVEL_NATIVEBRIDGE_QUORVELCHANNELITEM_H_
#define QUORVEL_NATIVEBRIDGE_QUORVELCHANNELITEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Quorvel/Model/QuorvelRecordHash.h"

// A row whose name changes keeps its id() but becomes unequal, so a list can tell an update from a
// new row. Tests fill the fields by position, so their order matters.
struct QuorvelChannelItem {
  std::string channelId;
  std::string name;
  std::optional<std::string> avatarURL;
  std::string channelDescription;
  std::string ownerUserId;
  int64_t status = 0;
  int64_t updatedAt = 0;  // as the IM service reports it
  bool isListened = false;
  bool isOwned = false;

  const std::string& id() const { return channelId; }

  // Being defaulted, this takes in a newly added field by itself; the field list in std::hash does
  // not.
  bool operator==(const QuorvelChannelItem& other) const = default;
};

template <>
struct std::hash<QuorvelChannelItem> {
  std::size_t operator()(const QuorvelChannelItem& c) const {
    // Must name no field that operator== ignores, or equal rows could hash differently.
    return quorvel_hash::fields(c.channelId, c.name, c.avatarURL, c.channelDescription,
                                c.ownerUserId, c.status, c.updatedAt, c.isListened, c.isOwned);
  }
};

#endif  // QUORVEL_NATIVEBRIDGE_QUORVELCHANNELITEM_H_
