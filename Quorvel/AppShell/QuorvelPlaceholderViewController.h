// Stands in for a screen that is not built yet: it is made with that
// screen's arguments, keeps them, shows the screen's title and a line
// saying the screen is still to come, and is found by the identifier
// "placeholder." and the screen's name.
#ifndef QUORVEL_APPSHELL_QUORVELPLACEHOLDERVIEWCONTROLLER_H_
#define QUORVEL_APPSHELL_QUORVELPLACEHOLDERVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/AppSettings.h"
#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "Quorvel/NativeBridge/QuorvelChatroomItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"

class QuorvelPlaceholderViewController : public BaseViewController {
 public:
  enum class Screen {
    conversationList,
    contacts,
    discovery,
    profile,
    login,
    chat,
    friendDetail,
    conversationDetail,
    groupSettings,
    channelDetail,
    chatroomDetail,
    friendRequests,
    groupChats,
    channelList,
    messageSearch,
    addFriendProfile,
    userSearch,
    qrScanner,
    chatroomJoin,
    createGroupChat,
  };

  // The screens' own constructors.
  static std::shared_ptr<QuorvelPlaceholderViewController> conversationList(
      std::shared_ptr<QuorvelSessionStore> store);
  static std::shared_ptr<QuorvelPlaceholderViewController> contacts(
      std::shared_ptr<QuorvelSessionStore> store);
  static std::shared_ptr<QuorvelPlaceholderViewController> discovery(
      std::shared_ptr<QuorvelSessionStore> store, AppSettings& settings);
  static std::shared_ptr<QuorvelPlaceholderViewController> profile(
      std::shared_ptr<QuorvelSessionStore> store, std::function<void()> onLogout);
  static std::shared_ptr<QuorvelPlaceholderViewController> login(
      std::shared_ptr<QuorvelSessionStore> store, std::function<void()> onLogin);
  static std::shared_ptr<QuorvelPlaceholderViewController> chat(
      std::shared_ptr<QuorvelSessionStore> store, QuorvelConversationItem conversation,
      std::optional<bool> channelIsOwned = std::nullopt);
  static std::shared_ptr<QuorvelPlaceholderViewController> friendDetail(
      std::shared_ptr<QuorvelSessionStore> store, std::string userId);
  static std::shared_ptr<QuorvelPlaceholderViewController> conversationDetail(
      std::shared_ptr<QuorvelSessionStore> store, QuorvelConversationItem conversation);
  static std::shared_ptr<QuorvelPlaceholderViewController> groupSettings(
      std::shared_ptr<QuorvelSessionStore> store, QuorvelConversationItem conversation);
  static std::shared_ptr<QuorvelPlaceholderViewController> channelDetail(
      std::shared_ptr<QuorvelSessionStore> store, QuorvelChannelItem channel);
  static std::shared_ptr<QuorvelPlaceholderViewController> chatroomDetail(
      std::shared_ptr<QuorvelSessionStore> store, QuorvelChatroomItem chatroom);

  // The other screens the contacts family opens; the message search keeps
  // its conversation, the add-friend profile the found user's id.
  static std::shared_ptr<QuorvelPlaceholderViewController> messageSearch(
      std::shared_ptr<QuorvelSessionStore> store, QuorvelConversationItem conversation);
  static std::shared_ptr<QuorvelPlaceholderViewController> addFriendProfile(
      std::shared_ptr<QuorvelSessionStore> store, std::string userId);

  QuorvelPlaceholderViewController(std::shared_ptr<QuorvelSessionStore> store, Screen screen);

  Screen screen() const { return screen_; }
  // "conversationList", "login", ...
  static std::string screenName(Screen screen);
  // The title the screen shows.
  static std::string screenTitle(Screen screen);
  std::string accessibilityIdentifier() const { return "placeholder." + screenName(screen_); }

  // What the screen was made with.
  const std::function<void()>& onLogin() const { return onLogin_; }
  const std::function<void()>& onLogout() const { return onLogout_; }
  const std::optional<QuorvelConversationItem>& conversation() const { return conversation_; }
  const std::optional<bool>& channelIsOwned() const { return channelIsOwned_; }
  const std::string& userId() const { return userId_; }
  AppSettings* settings() const { return settings_; }

  void viewDidLoad() override;

 private:
  const Screen screen_;
  std::function<void()> onLogin_;
  std::function<void()> onLogout_;
  std::optional<QuorvelConversationItem> conversation_;
  std::optional<bool> channelIsOwned_;
  std::optional<QuorvelChannelItem> channel_;
  std::optional<QuorvelChatroomItem> chatroom_;
  std::string userId_;
  AppSettings* settings_ = nullptr;
};

#endif  // QUORVEL_APPSHELL_QUORVELPLACEHOLDERVIEWCONTROLLER_H_
