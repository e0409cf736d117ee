#include "Quorvel/App/QuorvelScreens.h"

#include "Quorvel/AppShell/QuorvelPlaceholderViewController.h"
#include "Quorvel/ConversationList/ConversationViewController.h"
#include "Quorvel/Profile/LoginViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"

using Placeholder = QuorvelPlaceholderViewController;

QuorvelScreen makeLoginViewController(std::shared_ptr<QuorvelSessionStore> store,
                                      std::function<void()> onLogin) {
  return std::make_shared<LoginViewController>(std::move(store), std::move(onLogin));
}

QuorvelScreen makeConversationViewController(std::shared_ptr<QuorvelSessionStore> store) {
  ConversationListScreens screens;
  screens.chat = makeChatViewController;
  return std::make_shared<ConversationViewController>(std::move(store), std::move(screens));
}

QuorvelScreen makeContactsViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return Placeholder::contacts(std::move(store));
}

QuorvelScreen makeDiscoveryViewController(std::shared_ptr<QuorvelSessionStore> store,
                                          AppSettings& settings) {
  return Placeholder::discovery(std::move(store), settings);
}

QuorvelScreen makeProfileViewController(std::shared_ptr<QuorvelSessionStore> store,
                                        std::function<void()> onLogout) {
  return Placeholder::profile(std::move(store), std::move(onLogout));
}

QuorvelScreen makeChatViewController(std::shared_ptr<QuorvelSessionStore> store,
                                     const QuorvelConversationItem& conversation) {
  return Placeholder::chat(std::move(store), conversation);
}

bool isConversationViewController(const platform::uikit::UIViewController& screen) {
  return dynamic_cast<const ConversationViewController*>(&screen) != nullptr;
}

std::optional<QuorvelConversationItem> conversationItem(
    const platform::uikit::UIViewController& conversationList, const std::string& conversationKey) {
  const auto* list = dynamic_cast<const ConversationViewController*>(&conversationList);
  if (list == nullptr || !list->store()) return std::nullopt;
  return list->conversationItemForKey(conversationKey);
}
