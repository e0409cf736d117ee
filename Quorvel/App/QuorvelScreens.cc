/*
 * Builds the app's view controllers and hands them the functions through which they open screens
 * of the other families. Each factory moves the caller's store handle into the screen it
 * constructs. The tables of makers are filled with other factories from here, so chats, groups,
 * channels and contacts can reach each other in circles; this ends because a table holds
 * functions, and a neighbouring screen is made only when one is called. Both chat factories meet
 * in makeChat(). The queries on finished screens go the other way: they take a base class
 * reference and recover the concrete type with dynamic_cast.
 */
#include "Quorvel/App/QuorvelScreens.h"

#include "Quorvel/Contacts/AddFriendProfileViewController.h"
#include "Quorvel/Contacts/AddFriendViewController.h"
#include "Quorvel/Contacts/ContactsViewController.h"
#include "Quorvel/Contacts/ConversationDetailViewController.h"
#include "Quorvel/Contacts/FriendDetailViewController.h"
#include "Quorvel/Contacts/FriendRequestsViewController.h"
#include "Quorvel/Contacts/QuorvelQRCodeScannerViewController.h"
#include "Quorvel/Contacts/QuorvelUserSearchViewController.h"
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/Conversation/Support/QuorvelContactPickerViewController.h"
#include "Quorvel/ConversationList/ConversationViewController.h"
#include "Quorvel/ConversationList/StartConversationViewController.h"
#include "Quorvel/Discovery/DiscoveryViewController.h"
#include "Quorvel/Discovery/QuorvelStoriesViewController.h"
#include "Quorvel/Groups/ChannelDetailViewController.h"
#include "Quorvel/Groups/ChannelListViewController.h"
#include "Quorvel/Groups/ChatroomDetailViewController.h"
#include "Quorvel/Groups/ChatroomJoinViewController.h"
#include "Quorvel/Groups/CreateGroupChatViewController.h"
#include "Quorvel/Groups/GroupChatsViewController.h"
#include "Quorvel/Groups/GroupSettingsViewController.h"
#include "Quorvel/MessageViews/QuorvelMessagePreviewViewController.h"
#include "Quorvel/MessageViews/QuorvelMessageSearchViewController.h"
#include "Quorvel/Profile/LoginViewController.h"
#include "Quorvel/Profile/ProfilePhotoLibraryAvatarPicker.h"
#include "Quorvel/Profile/ProfileViewController.h"
#include "Quorvel/Profile/QuorvelQRCodeViewController.h"
#include "Quorvel/Profile/QuorvelSettingsViewController.h"
#include "Quorvel/Profile/QuorvelStorageViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"

QuorvelScreen makeLoginViewController(std::shared_ptr<QuorvelSessionStore> store,
                                      std::function<void()> onLogin) {
  return std::make_shared<LoginViewController>(std::move(store), std::move(onLogin));
}

// The table is filled completely before the screen is constructed, since the constructor takes it
// by move and |screens| is not used afterwards.
QuorvelScreen makeConversationViewController(std::shared_ptr<QuorvelSessionStore> store) {
  ConversationListScreens screens;
  screens.chat = makeChatViewController;
  screens.groupChats = makeGroupChatsViewController;
  screens.chatroomJoin = makeChatroomJoinViewController;
  screens.friendRequests = makeFriendRequestsViewController;
  screens.addFriend = makeAddFriendViewController;
  screens.createGroup = makeCreateGroupChatViewController;
  screens.channelDetail = makeChannelDetailViewController;
  screens.userSearch = makeUserSearchViewController;
  // The lambda keeps its own copy of the table, because the local |screens| is gone by the time
  // the maker is called. The copy is taken here, before startConversation is assigned: the start
  // screen gets all the makers above but not this one, and a maker assigned below this statement
  // would not reach it.
  screens.startConversation = [screens](std::shared_ptr<QuorvelSessionStore> s) -> QuorvelScreen {
    return std::make_shared<StartConversationViewController>(std::move(s), screens);
  };
  return std::make_shared<ConversationViewController>(std::move(store), std::move(screens));
}

namespace {

// The table shared by the screens of the contacts family: the contacts tab, adding a friend,
// friend requests, friend details and conversation details. Every call builds a new table, so a
// screen owns the one it is given and a maker added here reaches all of them.
ContactsScreenMakers ContactsMakers() {
  ContactsScreenMakers makers;
  makers.friendRequests = makeFriendRequestsViewController;
  makers.groupChats = makeGroupChatsViewController;
  makers.channelList = makeChannelListViewController;
  makers.channelDetail = makeChannelDetailViewController;
  makers.chat = makeChatViewController;
  // Unlike its neighbours this makes no screen: it reads the conversation key from a screen that
  // already exists.
  makers.chatConversationKey = chatConversationKey;
  makers.messageSearch = makeMessageSearchViewController;
  makers.addFriendProfile = makeAddFriendProfileViewController;
  makers.userSearch = makeUserSearchViewController;
  makers.qrScanner = makeQRCodeScannerViewController;
  return makers;
}

}  // namespace

QuorvelScreen makeContactsViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<ContactsViewController>(std::move(store), ContactsMakers());
}

QuorvelScreen makeAddFriendViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<AddFriendViewController>(std::move(store), ContactsMakers());
}

// |settings| is passed on by reference and not copied here, whereas the store travels as a shared
// handle.
QuorvelScreen makeDiscoveryViewController(std::shared_ptr<QuorvelSessionStore> store,
                                          AppSettings& settings) {
  DiscoveryNeighbours neighbours;
  neighbours.channelList = makeChannelListViewController;
  neighbours.groupChats = makeGroupChatsViewController;
  // The lambda captures nothing; its |store| parameter hides the outer one, so the stories screen
  // gets whichever store is passed when it is opened. This also leaves the outer handle free to be
  // moved below.
  neighbours.stories = [](std::shared_ptr<QuorvelSessionStore> store) -> QuorvelScreen {
    return std::make_shared<QuorvelStoriesViewController>(std::move(store));
  };
  return std::make_shared<DiscoveryViewController>(std::move(store), settings,
                                                   std::move(neighbours));
}

// |onLogout| is handed to the screen without being called or checked here.
QuorvelScreen makeProfileViewController(std::shared_ptr<QuorvelSessionStore> store,
                                        std::function<void()> onLogout) {
  ProfileNeighbours neighbours;
  neighbours.settings = makeSettingsViewController;
  neighbours.qrCode = makeQRCodeViewController;
  neighbours.storage = makeStorageViewController;
  // This is an object and not a maker: it is created together with the profile screen, while the
  // settings, QR code and storage screens wait until their functions are called.
  neighbours.avatarPicker = std::make_shared<ProfilePhotoLibraryAvatarPicker>();
  return std::make_shared<ProfileViewController>(std::move(store), std::move(onLogout),
                                                 std::move(neighbours));
}

QuorvelScreen makeSettingsViewController(std::shared_ptr<QuorvelSessionStore> store) {
  // The concrete type is kept until the preview maker is set, because setMessagePreview() is not
  // reachable through the base pointer that callers receive.
  auto settings = std::make_shared<QuorvelSettingsViewController>(std::move(store));
  // The preview screen is constructed without a store, so the parameter is there only to fit the
  // expected signature.
  settings->setMessagePreview([](std::shared_ptr<QuorvelSessionStore>) {
    return std::make_shared<QuorvelMessagePreviewViewController>();
  });
  return settings;
}

QuorvelScreen makeQRCodeViewController(std::shared_ptr<QuorvelSessionStore> store,
                                       const std::string& userId, const std::string& name) {
  return std::make_shared<QuorvelQRCodeViewController>(std::move(store), userId, name);
}

QuorvelScreen makeStorageViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<QuorvelStorageViewController>(std::move(store));
}

namespace {

// ChatViewController with what it opens of the other families; |channelIsOwned|
// only for a channel's conversation.
QuorvelScreen makeChat(std::shared_ptr<QuorvelSessionStore> store,
                       const QuorvelConversationItem& conversation,
                       std::optional<bool> channelIsOwned) {
  // Every ChatViewController of this file is constructed here, so a new neighbour of the chat has
  // to be wired only once, for channel conversations and the others alike.
  ChatScreens screens;
  // ContactsMakers() runs when the friend detail is opened, not when the chat is made. That table
  // names makeChatViewController in turn, so building it eagerly or lazily makes no further chat
  // by itself.
  screens.friendDetail = [](std::shared_ptr<QuorvelSessionStore> store, const std::string& userId) {
    return std::make_shared<FriendDetailViewController>(std::move(store), userId, ContactsMakers());
  };
  screens.groupSettings = makeGroupSettingsViewController;
  screens.chatroomDetail = makeChatroomDetailViewController;
  screens.channelDetail = makeChannelDetailViewController;
  screens.conversationDetail = makeConversationDetailViewController;
  // makeMessageSearchViewController() does not fit here, as it has no parameter for a selection
  // handler. The chat passes |onSelect| so that it hears which message was chosen.
  screens.messageSearch =
      [](std::shared_ptr<QuorvelSessionStore> store, const QuorvelConversationItem& conversation,
         std::function<void(const QuorvelDisplayMessage&)> onSelect) -> QuorvelScreen {
    auto search =
        std::make_shared<QuorvelMessageSearchViewController>(std::move(store), conversation);
    // The handler is set while |search| still has its concrete type; the return converts it to the
    // base pointer, which has no such member.
    search->onSelectMessage = std::move(onSelect);
    return search;
  };
  // |channelIsOwned| goes through unchanged with its three states: true, false and no value.
  return std::make_shared<ChatViewController>(std::move(store), conversation, channelIsOwned,
                                              std::move(screens));
}

}  // namespace

// No value means that ownership was not stated, which differs from false. A caller that knows the
// ownership of a channel has to use makeChannelChatViewController(), or the knowledge is lost.
QuorvelScreen makeChatViewController(std::shared_ptr<QuorvelSessionStore> store,
                                     const QuorvelConversationItem& conversation) {
  return makeChat(std::move(store), conversation, std::nullopt);
}

std::optional<std::string> chatConversationKey(const platform::uikit::UIViewController& screen) {
  // Casting the address gives null for a screen of another type, where a cast of the reference
  // would throw std::bad_cast. Classes derived from ChatViewController match too.
  const auto* chat = dynamic_cast<const ChatViewController*>(&screen);
  if (chat == nullptr) return std::nullopt;
  return chat->conversation().id();
}

QuorvelScreen makeFriendRequestsViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<FriendRequestsViewController>(std::move(store), ContactsMakers());
}

namespace {

// The table shared by the group list, the group settings and the group creation screen, built anew
// for each of them.
GroupsScreenMakers GroupsMakers() {
  GroupsScreenMakers makers;
  makers.chat = makeChatViewController;
  makers.chatConversationKey = chatConversationKey;
  makers.messageSearch = makeMessageSearchViewController;
  // The member list presents the picker in its own sheet.
  makers.contactPicker =
      [](std::shared_ptr<QuorvelSessionStore> store,
         std::function<void(const QuorvelContactItem&)> onSelect) -> QuorvelScreen {
    auto picker = std::make_shared<QuorvelContactPickerViewController>(std::move(store));
    // The handler has to be attached before the picker is returned as a plain QuorvelScreen, which
    // no longer offers onSelect.
    picker->onSelect = std::move(onSelect);
    return picker;
  };
  return makers;
}

}  // namespace

QuorvelScreen makeGroupChatsViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<GroupChatsViewController>(std::move(store), GroupsMakers());
}

QuorvelScreen makeGroupSettingsViewController(std::shared_ptr<QuorvelSessionStore> store,
                                              const QuorvelConversationItem& conversation) {
  return std::make_shared<GroupSettingsViewController>(std::move(store), conversation,
                                                       GroupsMakers());
}

QuorvelScreen makeCreateGroupChatViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<CreateGroupChatViewController>(std::move(store), GroupsMakers());
}

namespace {

// The table for the channel screens and also for the two chatroom screens, which open chats
// through the same maker.
ChannelScreens ChannelMakers() {
  ChannelScreens makers;
  makers.chat = [](ChannelScreens::Store store, const QuorvelConversationItem& conversation,
                   std::optional<bool> channelIsOwned) {
    // This tests whether a flag is present, not whether it is true. With false, the first branch
    // runs and the chat receives false; with no value, the second runs and the chat receives none.
    // Testing the value instead would turn "not owned" into "not stated". Only one branch is
    // evaluated, so |store| is moved once.
    return channelIsOwned
               ? makeChannelChatViewController(std::move(store), conversation, *channelIsOwned)
               : makeChatViewController(std::move(store), conversation);
  };
  makers.messageSearch = makeMessageSearchViewController;
  return makers;
}

}  // namespace

QuorvelScreen makeChannelListViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<ChannelListViewController>(std::move(store), ChannelMakers());
}

QuorvelScreen makeChannelDetailViewController(std::shared_ptr<QuorvelSessionStore> store,
                                              const QuorvelChannelItem& channel) {
  return std::make_shared<ChannelDetailViewController>(std::move(store), channel, ChannelMakers());
}

// The plain bool becomes an optional that holds a value, so a chat made through here is always
// told the ownership, even when it is false.
QuorvelScreen makeChannelChatViewController(std::shared_ptr<QuorvelSessionStore> store,
                                            const QuorvelConversationItem& conversation,
                                            bool channelIsOwned) {
  return makeChat(std::move(store), conversation, channelIsOwned);
}

// Chatrooms have no table of their own: this screen and the chatroom detail take the channels'
// one, whose chat maker accepts a missing ownership flag.
QuorvelScreen makeChatroomJoinViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<ChatroomJoinViewController>(std::move(store), ChannelMakers());
}

QuorvelScreen makeChatroomDetailViewController(std::shared_ptr<QuorvelSessionStore> store,
                                               const QuorvelChatroomItem& chatroom) {
  return std::make_shared<ChatroomDetailViewController>(std::move(store), chatroom,
                                                        ChannelMakers());
}

// Leaves onSelectMessage as the constructor set it. The search opened from a chat is built in
// makeChat() instead, where the handler is attached.
QuorvelScreen makeMessageSearchViewController(std::shared_ptr<QuorvelSessionStore> store,
                                              const QuorvelConversationItem& conversation) {
  return std::make_shared<QuorvelMessageSearchViewController>(std::move(store), conversation);
}

// This screen receives no table of makers, only the store and the user it is about.
QuorvelScreen makeAddFriendProfileViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                 const QuorvelUserSearchItem& user) {
  return std::make_shared<AddFriendProfileViewController>(std::move(store), user);
}

QuorvelScreen makeUserSearchViewController(
    std::shared_ptr<QuorvelSessionStore> store,
    std::function<void(const QuorvelUserSearchItem&)> onSelect) {
  auto screen = std::make_shared<QuorvelUserSearchViewController>(std::move(store));
  // Stored unchecked, so an empty function stays empty. It must be set before the return, since
  // the base pointer does not expose it.
  screen->onSelect = std::move(onSelect);
  return screen;
}

QuorvelScreen makeQRCodeScannerViewController(std::shared_ptr<QuorvelSessionStore> store,
                                              std::function<void(const std::string&)> onScan) {
  auto screen = std::make_shared<QuorvelQRCodeScannerViewController>(std::move(store));
  // Attached on the concrete type for the same reason as the search's handler, and before any
  // caller can show the scanner.
  screen->onScan = std::move(onScan);
  return screen;
}

// Although a chat opens it, this screen belongs to the contacts family and takes that family's
// table.
QuorvelScreen makeConversationDetailViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                   const QuorvelConversationItem& conversation) {
  return std::make_shared<ConversationDetailViewController>(std::move(store), conversation,
                                                            ContactsMakers());
}

// A reference has no null address, so a null result can only mean that the screen is of another
// type.
bool isConversationViewController(const platform::uikit::UIViewController& screen) {
  return dynamic_cast<const ConversationViewController*>(&screen) != nullptr;
}

std::optional<QuorvelConversationItem> conversationItem(
    const platform::uikit::UIViewController& conversationList, const std::string& conversationKey) {
  const auto* list = dynamic_cast<const ConversationViewController*>(&conversationList);
  // The order matters: the null test guards the store() call. A screen that is no conversation
  // list and a list without a store both give none, before any lookup is tried.
  if (list == nullptr || !list->store()) return std::nullopt;
  // The third way to get none is left to the list itself, when it has no row for the key.
  return list->conversationItemForKey(conversationKey);
}
