// The screens of other families that the group screens open, made by the
// app (which knows whether each is built yet) and handed in, so that this
// family lands before its neighbours and never links the app. An unset
// maker opens nothing.
#ifndef QUORVEL_GROUPS_GROUPSSCREENMAKERS_H_
#define QUORVEL_GROUPS_GROUPSSCREENMAKERS_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view_controller.h"

class QuorvelSessionStore;

struct GroupsScreenMakers {
  using Screen = std::shared_ptr<platform::uikit::UIViewController>;
  using Store = std::shared_ptr<QuorvelSessionStore>;

  // The conversation screen, without a channel-ownership flag.
  std::function<Screen(Store, const QuorvelConversationItem&)> chat;
  // The conversation key a screen shows when it is a conversation screen.
  std::function<std::optional<std::string>(const platform::uikit::UIViewController&)>
      chatConversationKey;
  std::function<Screen(Store, const QuorvelConversationItem&)> messageSearch;
  // Calls |onSelect| once with the contact chosen, then dismisses itself.
  std::function<Screen(Store, std::function<void(const QuorvelContactItem&)> onSelect)>
      contactPicker;

  // Goes back to the conversation screen of |conversation| when |navigation|
  // holds one (the first from the bottom), else pushes a new one.
  void showChat(platform::uikit::UINavigationController& navigation, const Store& store,
                const QuorvelConversationItem& conversation) const;
};

#endif  // QUORVEL_GROUPS_GROUPSSCREENMAKERS_H_
