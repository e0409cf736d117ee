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
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "Quorvel/NativeBridge/QuorvelChatroomItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/NativeBridge/QuorvelUserSearchItem.h"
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
// The conversation key of |screen| when it is a conversation screen.
std::optional<std::string> chatConversationKey(const platform::uikit::UIViewController& screen);

// What the contacts family opens of the other families.
QuorvelScreen makeFriendRequestsViewController(std::shared_ptr<QuorvelSessionStore> store);
QuorvelScreen makeGroupChatsViewController(std::shared_ptr<QuorvelSessionStore> store);
// GroupSettingsViewController(store, group conversation): what the
// conversation screen opens for a group's information.
QuorvelScreen makeGroupSettingsViewController(std::shared_ptr<QuorvelSessionStore> store,
                                              const QuorvelConversationItem& conversation);
QuorvelScreen makeChannelListViewController(std::shared_ptr<QuorvelSessionStore> store);
// What the conversations family opens besides: ChatroomJoinViewController,
// CreateGroupChatViewController and AddFriendViewController, each made with
// the store.
QuorvelScreen makeChatroomJoinViewController(std::shared_ptr<QuorvelSessionStore> store);
QuorvelScreen makeCreateGroupChatViewController(std::shared_ptr<QuorvelSessionStore> store);
QuorvelScreen makeAddFriendViewController(std::shared_ptr<QuorvelSessionStore> store);
QuorvelScreen makeChannelDetailViewController(std::shared_ptr<QuorvelSessionStore> store,
                                              const QuorvelChannelItem& channel);
// ChatViewController(store, conversation, channel-ownership flag): a
// channel's conversation, opened from the channel's detail.
QuorvelScreen makeChannelChatViewController(std::shared_ptr<QuorvelSessionStore> store,
                                            const QuorvelConversationItem& conversation,
                                            bool channelIsOwned);
// The chatroom screens: the join screen of the conversation list's quick
// actions, and the detail a chatroom's conversation screen opens.
QuorvelScreen makeChatroomJoinViewController(std::shared_ptr<QuorvelSessionStore> store);
QuorvelScreen makeChatroomDetailViewController(std::shared_ptr<QuorvelSessionStore> store,
                                               const QuorvelChatroomItem& chatroom);
// QuorvelMessageSearchViewController(store, conversation).
QuorvelScreen makeMessageSearchViewController(std::shared_ptr<QuorvelSessionStore> store,
                                              const QuorvelConversationItem& conversation);
QuorvelScreen makeAddFriendProfileViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                 const QuorvelUserSearchItem& user);
// |onSelect| gets the row chosen, once; then the search closes itself.
QuorvelScreen makeUserSearchViewController(
    std::shared_ptr<QuorvelSessionStore> store,
    std::function<void(const QuorvelUserSearchItem&)> onSelect);
// |onScan| gets the user id read from a code, once; then the scanner closes.
QuorvelScreen makeQRCodeScannerViewController(std::shared_ptr<QuorvelSessionStore> store,
                                              std::function<void(const std::string&)> onScan);
// The details of a conversation of a type other than 0 to 3, for the
// conversation screen's info action.
QuorvelScreen makeConversationDetailViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                   const QuorvelConversationItem& conversation);

// Whether |screen| is the conversation list (ConversationViewController).
bool isConversationViewController(const platform::uikit::UIViewController& screen);
// ConversationViewController.conversationItem: the store's row whose key is
// |conversationKey|, or none.
std::optional<QuorvelConversationItem> conversationItem(
    const platform::uikit::UIViewController& conversationList, const std::string& conversationKey);

#endif  // QUORVEL_APP_QUORVELSCREENS_H_
