// How a channel reads on the channel screens: its name (its id when it has
// none), its status in words, and its conversation.
#ifndef QUORVEL_GROUPS_CHANNELDISPLAY_H_
#define QUORVEL_GROUPS_CHANNELDISPLAY_H_

#include <cstdint>
#include <string>

#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"

std::string ChannelDisplayName(const QuorvelChannelItem& channel);
// "公开频道", "私有频道", "已停用", or "频道" for a status without words.
std::string ChannelStatusText(int64_t status);
// The channel's conversation (type 3), titled with its display name.
QuorvelConversationItem ChannelConversation(const QuorvelChannelItem& channel);

#endif  // QUORVEL_GROUPS_CHANNELDISPLAY_H_
