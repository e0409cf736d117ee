// The screens of other families that the channel and chatroom screens open,
// made by the app and handed in, so that these screens land before their
// neighbours and never link the app. An unset maker opens nothing.
#ifndef QUORVEL_GROUPS_CHANNELSCREENS_H_
#define QUORVEL_GROUPS_CHANNELSCREENS_H_

#include <functional>
#include <memory>
#include <optional>

#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/uikit/view_controller.h"

class QuorvelSessionStore;

struct ChannelScreens {
  using Screen = std::shared_ptr<platform::uikit::UIViewController>;
  using Store = std::shared_ptr<QuorvelSessionStore>;

  // The conversation screen; a channel's passes whether the user owns it,
  // a chatroom's passes nothing.
  std::function<Screen(Store, const QuorvelConversationItem&, std::optional<bool> channelIsOwned)>
      chat;
  // The search over one conversation's messages.
  std::function<Screen(Store, const QuorvelConversationItem&)> messageSearch;
};

#endif  // QUORVEL_GROUPS_CHANNELSCREENS_H_
