#include "Quorvel/App/QuorvelScreens.h"

#include "Quorvel/AppShell/QuorvelPlaceholderViewController.h"
#include "Quorvel/Contacts/ContactsViewController.h"
#include "Quorvel/ConversationList/ConversationViewController.h"
#include "Quorvel/Groups/ChannelDetailViewController.h"
#include "Quorvel/Groups/ChannelListViewController.h"
#include "Quorvel/Groups/ChatroomDetailViewController.h"
#include "Quorvel/Groups/ChatroomJoinViewController.h"
#include "Quorvel/Profile/LoginViewController.h"
#include "Quorvel/Profile/ProfilePhotoLibraryAvatarPicker.h"
#include "Quorvel/Profile/ProfileViewController.h"
#include "Quorvel/Profile/QuorvelQRCodeViewController.h"
#include "Quorvel/Profile/QuorvelSettingsViewController.h"
#include "Quorvel/Profile/QuorvelStorageViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"

using Placeholder = QuorvelPlaceholderViewController;

QuorvelScreen makeLoginViewController(std::shared_ptr<QuorvelSessionStore> store,
                                      std::function<void()> onLogin) {
  return std::make_shared<LoginViewController>(std::move(store), std::move(onLogin));
}

QuorvelScreen makeConversationViewController(std::shared_ptr<QuorvelSessionStore> store) {
  ConversationListScreens screens;
  screens.chat = makeChatViewController;
  screens.chatroomJoin = makeChatroomJoinViewController;
  return std::make_shared<ConversationViewController>(std::move(store), std::move(screens));
}

namespace {

ContactsScreenMakers ContactsMakers() {
  ContactsScreenMakers makers;
  makers.friendRequests = makeFriendRequestsViewController;
  makers.groupChats = makeGroupChatsViewController;
  makers.channelList = makeChannelListViewController;
  makers.channelDetail = makeChannelDetailViewController;
  makers.chat = makeChatViewController;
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

QuorvelScreen makeDiscoveryViewController(std::shared_ptr<QuorvelSessionStore> store,
                                          AppSettings& settings) {
  return Placeholder::discovery(std::move(store), settings);
}

QuorvelScreen makeProfileViewController(std::shared_ptr<QuorvelSessionStore> store,
                                        std::function<void()> onLogout) {
  ProfileNeighbours neighbours;
  neighbours.settings = makeSettingsViewController;
  neighbours.qrCode = makeQRCodeViewController;
  neighbours.storage = makeStorageViewController;
  neighbours.avatarPicker = std::make_shared<ProfilePhotoLibraryAvatarPicker>();
  return std::make_shared<ProfileViewController>(std::move(store), std::move(onLogout),
                                                 std::move(neighbours));
}

QuorvelScreen makeSettingsViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<QuorvelSettingsViewController>(std::move(store));
}

QuorvelScreen makeQRCodeViewController(std::shared_ptr<QuorvelSessionStore> store,
                                       const std::string& userId, const std::string& name) {
  return std::make_shared<QuorvelQRCodeViewController>(std::move(store), userId, name);
}

QuorvelScreen makeStorageViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<QuorvelStorageViewController>(std::move(store));
}

QuorvelScreen makeChatViewController(std::shared_ptr<QuorvelSessionStore> store,
                                     const QuorvelConversationItem& conversation) {
  return Placeholder::chat(std::move(store), conversation);
}

std::optional<std::string> chatConversationKey(const platform::uikit::UIViewController& screen) {
  const auto* placeholder = dynamic_cast<const Placeholder*>(&screen);
  if (placeholder == nullptr || placeholder->screen() != Placeholder::Screen::chat ||
      !placeholder->conversation()) {
    return std::nullopt;
  }
  return placeholder->conversation()->id();
}

QuorvelScreen makeFriendRequestsViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<Placeholder>(std::move(store), Placeholder::Screen::friendRequests);
}

QuorvelScreen makeGroupChatsViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<Placeholder>(std::move(store), Placeholder::Screen::groupChats);
}

namespace {

ChannelScreens ChannelMakers() {
  ChannelScreens makers;
  makers.chat = [](ChannelScreens::Store store, const QuorvelConversationItem& conversation,
                   std::optional<bool> channelIsOwned) {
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

QuorvelScreen makeChannelChatViewController(std::shared_ptr<QuorvelSessionStore> store,
                                            const QuorvelConversationItem& conversation,
                                            bool channelIsOwned) {
  return Placeholder::chat(std::move(store), conversation, channelIsOwned);
}

QuorvelScreen makeChatroomJoinViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<ChatroomJoinViewController>(std::move(store), ChannelMakers());
}

QuorvelScreen makeChatroomDetailViewController(std::shared_ptr<QuorvelSessionStore> store,
                                               const QuorvelChatroomItem& chatroom) {
  return std::make_shared<ChatroomDetailViewController>(std::move(store), chatroom,
                                                        ChannelMakers());
}

QuorvelScreen makeMessageSearchViewController(std::shared_ptr<QuorvelSessionStore> store,
                                              const QuorvelConversationItem& conversation) {
  return Placeholder::messageSearch(std::move(store), conversation);
}

QuorvelScreen makeAddFriendProfileViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                 const QuorvelUserSearchItem& user) {
  return Placeholder::addFriendProfile(std::move(store), user.userId);
}

QuorvelScreen makeUserSearchViewController(
    std::shared_ptr<QuorvelSessionStore> store,
    std::function<void(const QuorvelUserSearchItem&)> /*onSelect*/) {
  return std::make_shared<Placeholder>(std::move(store), Placeholder::Screen::userSearch);
}

QuorvelScreen makeQRCodeScannerViewController(std::shared_ptr<QuorvelSessionStore> store,
                                              std::function<void(const std::string&)> /*onScan*/) {
  return std::make_shared<Placeholder>(std::move(store), Placeholder::Screen::qrScanner);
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
