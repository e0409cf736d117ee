/*
 * Reuses an open conversation screen by comparing keys, or makes one on demand.
 */
#include "Quorvel/Contacts/ContactsScreenMakers.h"

void ContactsScreenMakers::showChat(platform::uikit::UINavigationController& navigation,
                                    const Store& store,
                                    const QuorvelConversationItem& conversation) const {
  const std::string key = conversation.id();
  if (chatConversationKey) {
    for (const auto& shown : navigation.viewControllers()) {
      if (chatConversationKey(*shown) == key) {
        navigation.popToViewController(shown, true);
        return;
      }
    }
  }
  // An unset maker leaves the stack as it is; calling an empty std::function would throw.
  if (chat) navigation.pushViewController(chat(store, conversation), true);
}
