// The screens of other families that the contacts screens open, made by the
// app (which knows whether each is built yet) and handed in, so that this
// family lands before its neighbours and never links the app.
#ifndef QUORVEL_CONTACTS_CONTACTSSCREENMAKERS_H_
#define QUORVEL_CONTACTS_CONTACTSSCREENMAKERS_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/NativeBridge/QuorvelUserSearchItem.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/view_controller.h"

class QuorvelSessionStore;

struct ContactsScreenMakers {
  using Screen = std::shared_ptr<platform::uikit::UIViewController>;
  using Store = std::shared_ptr<QuorvelSessionStore>;

  std::function<Screen(Store)> friendRequests;
  std::function<Screen(Store)> groupChats;
  std::function<Screen(Store)> channelList;
  std::function<Screen(Store, const QuorvelChannelItem&)> channelDetail;
  // The conversation screen, channel ownership unknown.
  std::function<Screen(Store, const QuorvelConversationItem&)> chat;
  // The conversation key a screen shows when it is a conversation screen.
  std::function<std::optional<std::string>(const platform::uikit::UIViewController&)>
      chatConversationKey;
  std::function<Screen(Store, const QuorvelConversationItem&)> messageSearch;
  std::function<Screen(Store, const QuorvelUserSearchItem&)> addFriendProfile;
  // Each calls its action at most once, for the row chosen or the id read,
  // and then closes itself.
  std::function<Screen(Store, std::function<void(const QuorvelUserSearchItem&)> onSelect)>
      userSearch;
  std::function<Screen(Store, std::function<void(const std::string& userId)> onScan)> qrScanner;

  // Goes back to the conversation screen of |conversation| when |navigation|
  // holds one (the first from the bottom), else pushes a new one.
  void showChat(platform::uikit::UINavigationController& navigation, const Store& store,
                const QuorvelConversationItem& conversation) const;
};

#endif  // QUORVEL_CONTACTS_CONTACTSSCREENMAKERS_H_
