/*
 * A factory builds the controller through Make with its Screen value, then fills in the members
 * for that screen's arguments; the others keep their defaults. The constructor takes the title
 * from a fixed table, and chat replaces it with the conversation's own. When the view loads,
 * viewDidLoad turns the title into one centred label that carries the screen's identifier, so the
 * title has to be final by then. The stored callbacks are never called in this code.
 */
#include "Quorvel/AppShell/QuorvelPlaceholderViewController.h"

#include "Quorvel/AppShell/Theme.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;
using Placeholder = QuorvelPlaceholderViewController;

namespace {

// Sets no more than the store, the screen and its table title, so each factory adds its own
// arguments to the result. Screens without a factory, such as qrScanner, go through the public
// constructor.
std::shared_ptr<Placeholder> Make(std::shared_ptr<QuorvelSessionStore> store,
                                  Placeholder::Screen screen) {
  return std::make_shared<Placeholder>(std::move(store), screen);
}

}  // namespace

Placeholder::QuorvelPlaceholderViewController(std::shared_ptr<QuorvelSessionStore> store,
                                              Screen screen)
    : BaseViewController(std::move(store)), screen_(screen) {
  setTitle(screenTitle(screen));
}

std::shared_ptr<Placeholder> Placeholder::conversationList(
    std::shared_ptr<QuorvelSessionStore> store) {
  return Make(std::move(store), Screen::conversationList);
}

std::shared_ptr<Placeholder> Placeholder::contacts(std::shared_ptr<QuorvelSessionStore> store) {
  return Make(std::move(store), Screen::contacts);
}

std::shared_ptr<Placeholder> Placeholder::discovery(std::shared_ptr<QuorvelSessionStore> store,
                                                    AppSettings& settings) {
  auto screen = Make(std::move(store), Screen::discovery);
  // Only the address is kept, so the AppSettings has to outlive each use of settings(). With the
  // other factories the pointer stays null, and callers must check for that.
  screen->settings_ = &settings;
  return screen;
}

std::shared_ptr<Placeholder> Placeholder::profile(std::shared_ptr<QuorvelSessionStore> store,
                                                  std::function<void()> onLogout) {
  auto screen = Make(std::move(store), Screen::profile);
  // An empty function is stored as it is; whoever takes it from onLogout() has to test it, since
  // calling an empty std::function throws.
  screen->onLogout_ = std::move(onLogout);
  return screen;
}

std::shared_ptr<Placeholder> Placeholder::login(std::shared_ptr<QuorvelSessionStore> store,
                                                std::function<void()> onLogin) {
  auto screen = Make(std::move(store), Screen::login);
  screen->onLogin_ = std::move(onLogin);
  return screen;
}

std::shared_ptr<Placeholder> Placeholder::chat(std::shared_ptr<QuorvelSessionStore> store,
                                               QuorvelConversationItem conversation,
                                               std::optional<bool> channelIsOwned) {
  auto screen = Make(std::move(store), Screen::chat);
  // The title is read before the next line moves conversation, which could leave the title empty.
  screen->setTitle(conversation.title);
  screen->conversation_ = std::move(conversation);
  // Absent, true and false stay three separate answers; a caller that leaves the argument out gets
  // absent.
  screen->channelIsOwned_ = channelIsOwned;
  screen->setHidesBottomBarWhenPushed(true);
  return screen;
}

std::shared_ptr<Placeholder> Placeholder::friendDetail(std::shared_ptr<QuorvelSessionStore> store,
                                                       std::string userId) {
  auto screen = Make(std::move(store), Screen::friendDetail);
  screen->userId_ = std::move(userId);
  return screen;
}

std::shared_ptr<Placeholder> Placeholder::conversationDetail(
    std::shared_ptr<QuorvelSessionStore> store, QuorvelConversationItem conversation) {
  auto screen = Make(std::move(store), Screen::conversationDetail);
  screen->conversation_ = std::move(conversation);
  return screen;
}

std::shared_ptr<Placeholder> Placeholder::groupSettings(std::shared_ptr<QuorvelSessionStore> store,
                                                        QuorvelConversationItem conversation) {
  auto screen = Make(std::move(store), Screen::groupSettings);
  screen->conversation_ = std::move(conversation);
  return screen;
}

std::shared_ptr<Placeholder> Placeholder::channelDetail(std::shared_ptr<QuorvelSessionStore> store,
                                                        QuorvelChannelItem channel) {
  auto screen = Make(std::move(store), Screen::channelDetail);
  screen->channel_ = std::move(channel);
  return screen;
}

std::shared_ptr<Placeholder> Placeholder::chatroomDetail(std::shared_ptr<QuorvelSessionStore> store,
                                                         QuorvelChatroomItem chatroom) {
  auto screen = Make(std::move(store), Screen::chatroomDetail);
  screen->chatroom_ = std::move(chatroom);
  return screen;
}

std::shared_ptr<Placeholder> Placeholder::messageSearch(std::shared_ptr<QuorvelSessionStore> store,
                                                        QuorvelConversationItem conversation) {
  auto screen = Make(std::move(store), Screen::messageSearch);
  screen->conversation_ = std::move(conversation);
  return screen;
}

std::shared_ptr<Placeholder> Placeholder::addFriendProfile(
    std::shared_ptr<QuorvelSessionStore> store, std::string userId) {
  auto screen = Make(std::move(store), Screen::addFriendProfile);
  // friendDetail fills the same member, so userId() alone does not tell the two screens apart;
  // screen() does.
  screen->userId_ = std::move(userId);
  return screen;
}

// The results form the tail of accessibilityIdentifier(), as in placeholder.login, so a changed
// string breaks lookups by the old one. With no default label, a compiler that checks switches
// over enums can point out a new enumerator without a case.
std::string Placeholder::screenName(Screen screen) {
  switch (screen) {
    case Screen::conversationList:
      return "conversationList";
    case Screen::contacts:
      return "contacts";
    case Screen::discovery:
      return "discovery";
    case Screen::profile:
      return "profile";
    case Screen::login:
      return "login";
    case Screen::chat:
      return "chat";
    case Screen::friendDetail:
      return "friendDetail";
    case Screen::conversationDetail:
      return "conversationDetail";
    case Screen::groupSettings:
      return "groupSettings";
    case Screen::channelDetail:
      return "channelDetail";
    case Screen::chatroomDetail:
      return "chatroomDetail";
    case Screen::friendRequests:
      return "friendRequests";
    case Screen::groupChats:
      return "groupChats";
    case Screen::channelList:
      return "channelList";
    case Screen::messageSearch:
      return "messageSearch";
    case Screen::addFriendProfile:
      return "addFriendProfile";
    case Screen::userSearch:
      return "userSearch";
    case Screen::qrScanner:
      return "qrScanner";
    case Screen::chatroomJoin:
      return "chatroomJoin";
    case Screen::createGroupChat:
      return "createGroupChat";
  }
  // Reached only when the value matches no enumerator, as after a cast from an integer.
  return "screen";
}

// These strings are shown to people, while those of screenName identify the label. The entry for
// chat lasts only until its factory sets the conversation's title.
std::string Placeholder::screenTitle(Screen screen) {
  switch (screen) {
    case Screen::conversationList:
      return "消息";
    case Screen::contacts:
      return "好友";
    case Screen::discovery:
      return "发现";
    case Screen::profile:
      return "个人";
    case Screen::login:
      return "Quorvel";
    case Screen::chat:
      return "聊天";
    case Screen::friendDetail:
      return "详细资料";
    case Screen::conversationDetail:
      return "聊天详情";
    case Screen::groupSettings:
      return "群设置";
    case Screen::channelDetail:
      return "频道详情";
    case Screen::chatroomDetail:
      return "聊天室详情";
    case Screen::friendRequests:
      return "好友申请";
    case Screen::groupChats:
      return "群聊";
    case Screen::channelList:
      return "频道";
    case Screen::messageSearch:
      return "搜索消息";
    case Screen::addFriendProfile:
      return "用户资料";
    case Screen::userSearch:
      return "搜索用户";
    case Screen::qrScanner:
      return "扫一扫";
    case Screen::chatroomJoin:
      return "加入聊天室";
    case Screen::createGroupChat:
      return "发起群聊";
  }
  return "Quorvel";
}

void Placeholder::viewDidLoad() {
  BaseViewController::viewDidLoad();
  auto label = std::make_shared<UILabel>();
  // The title is read once, here, so a later setTitle leaves the label unchanged. A contacts
  // placeholder shows 好友：此页面即将推出.
  label->setText(title() + "：此页面即将推出");
  label->setFont(Theme::regular15());
  label->setTextColor(Theme::textSecondary());
  label->setTextAlignment(NSTextAlignment::center);
  // Zero means no limit on lines, so a long conversation title wraps and is not cut.
  label->setNumberOfLines(0);
  label->setAccessibilityIdentifier(accessibilityIdentifier());
  // Otherwise the label's autoresizing mask would become constraints of its own that conflict with
  // those below.
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  view()->addSubview(label);
  // The label has to be in the view already, as the constraints need a common ancestor. The
  // trailing constant is negative to pull inward, so a view 390 wide leaves the label 342; its
  // height comes from the text.
  NSLayoutConstraint::activateConstraints({
      label->leadingAnchor().constraintEqualToAnchor(view()->leadingAnchor(), 24),
      label->trailingAnchor().constraintEqualToAnchor(view()->trailingAnchor(), -24),
      label->centerYAnchor().constraintEqualToAnchor(view()->centerYAnchor()),
  });
}
