// Where the shell makes the screens of the other screen families: the login
// screen, the four tabs and the conversation screen. Screens that are not
// built yet are placeholders; each comes from one function here, so that
// the real screen takes its place with a change of that function alone.
#ifndef QUORVEL_APP_QUORVELSCREENS_H_
#define QUORVEL_APP_QUORVELSCREENS_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/AppSettings.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/uikit/view_controller.h"

class QuorvelSessionStore;

using QuorvelScreen = std::shared_ptr<platform::uikit::UIViewController>;

// LoginViewController(store, onLogin): |onLogin| runs after a login attempt
// that left the store logged in.
QuorvelScreen makeLoginViewController(std::shared_ptr<QuorvelSessionStore> store,
                                      std::function<void()> onLogin);
// The four tabs' screens.
QuorvelScreen makeConversationViewController(std::shared_ptr<QuorvelSessionStore> store);
QuorvelScreen makeContactsViewController(std::shared_ptr<QuorvelSessionStore> store);
QuorvelScreen makeDiscoveryViewController(std::shared_ptr<QuorvelSessionStore> store,
                                          AppSettings& settings);
QuorvelScreen makeProfileViewController(std::shared_ptr<QuorvelSessionStore> store,
                                        std::function<void()> onLogout);
// The pages the profile tab pushes: QuorvelSettingsViewController(store),
// QuorvelQRCodeViewController(store, user id, name shown) and
// QuorvelStorageViewController(store).
QuorvelScreen makeSettingsViewController(std::shared_ptr<QuorvelSessionStore> store);
QuorvelScreen makeQRCodeViewController(std::shared_ptr<QuorvelSessionStore> store,
                                       const std::string& userId, const std::string& name);
QuorvelScreen makeStorageViewController(std::shared_ptr<QuorvelSessionStore> store);
// ChatViewController(store, conversation, no channel-ownership flag).
QuorvelScreen makeChatViewController(std::shared_ptr<QuorvelSessionStore> store,
                                     const QuorvelConversationItem& conversation);

// Whether |screen| is the conversation list (ConversationViewController).
bool isConversationViewController(const platform::uikit::UIViewController& screen);
// ConversationViewController.conversationItem: the store's row whose key is
// |conversationKey|, or none.
std::optional<QuorvelConversationItem> conversationItem(
    const platform::uikit::UIViewController& conversationList, const std::string& conversationKey);

#endif  // QUORVEL_APP_QUORVELSCREENS_H_
