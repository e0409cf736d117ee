#include "Quorvel/App/QuorvelScreens.h"

#include "Quorvel/AppShell/QuorvelPlaceholderViewController.h"
#include "Quorvel/Contacts/ContactsViewController.h"
#include "Quorvel/Contacts/FriendDetailViewController.h"
#include "Quorvel/Conversation/ChatViewController.h"
#include "Quorvel/ConversationList/ConversationViewController.h"
#include "Quorvel/MessageViews/QuorvelMessagePreviewViewController.h"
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
  auto settings = std::make_shared<QuorvelSettingsViewController>(std::move(store));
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

QuorvelScreen makeChatViewController(std::shared_ptr<QuorvelSessionStore> store,
                                     const QuorvelConversationItem& conversation) {
  ChatScreens screens;
  screens.friendDetail = [](std::shared_ptr<QuorvelSessionStore> store, const std::string& userId) {
    return std::make_shared<FriendDetailViewController>(std::move(store), userId, ContactsMakers());
  };
  return std::make_shared<ChatViewController>(std::move(store), conversation, std::nullopt,
                                              std::move(screens));
}

std::optional<std::string> chatConversationKey(const platform::uikit::UIViewController& screen) {
  const auto* chat = dynamic_cast<const ChatViewController*>(&screen);
  if (chat == nullptr) return std::nullopt;
  return chat->conversation().id();
}

QuorvelScreen makeFriendRequestsViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<Placeholder>(std::move(store), Placeholder::Screen::friendRequests);
}

QuorvelScreen makeGroupChatsViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<Placeholder>(std::move(store), Placeholder::Screen::groupChats);
}

QuorvelScreen makeChannelListViewController(std::shared_ptr<QuorvelSessionStore> store) {
  return std::make_shared<Placeholder>(std::move(store), Placeholder::Screen::channelList);
}

QuorvelScreen makeChannelDetailViewController(std::shared_ptr<QuorvelSessionStore> store,
                                              const QuorvelChannelItem& channel) {
  return Placeholder::channelDetail(std::move(store), channel);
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
