/*
 * Derives the texts and the conversation the channel screens show from a channel record. The
 * conversation's title takes the same fallback to the id as the display name.
 */
#include "Quorvel/Groups/ChannelDisplay.h"

std::string ChannelDisplayName(const QuorvelChannelItem& channel) {
  return channel.name.empty() ? channel.channelId : channel.name;
}

std::string ChannelStatusText(int64_t status) {
  switch (status) {
    case 0:
      return "公开频道";
    case 1:
      return "私有频道";
    case 2:
      return "已停用";
    default:
      return "频道";
  }
}

QuorvelConversationItem ChannelConversation(const QuorvelChannelItem& channel) {
  QuorvelConversationItem item;
  item.conversationType = 3;
  item.targetId = channel.channelId;
  item.title = ChannelDisplayName(channel);
  return item;
}
