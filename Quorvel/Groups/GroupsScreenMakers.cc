/*
 * Opens a conversation by going back to its screen in the stack or pushing a new one.
 */
#include "Quorvel/Groups/GroupsScreenMakers.h"

void GroupsScreenMakers::showChat(platform::uikit::UINavigationController& navigation,
                                  const Store& store,
                                  const QuorvelConversationItem& conversation) const {
  if (!chat) return;
  // Made first, as the back-to-existing check only decides where to go.
  Screen screen = chat(store, conversation);
  const std::string key = conversation.id();
  // Without this function no screen can be recognised, so a new one is pushed.
  if (chatConversationKey) {
    for (const auto& shown : navigation.viewControllers()) {
      if (chatConversationKey(*shown) == key) {
        // The screen made above is simply released here.
        navigation.popToViewController(shown, true);
        return;
      }
    }
  }
  navigation.pushViewController(std::move(screen), true);
}
