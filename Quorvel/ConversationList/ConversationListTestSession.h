// What the tests of the first tab's pushed screens stand on: the contacts
// family's session (toolkit headless on a virtual clock, a store on the
// recording neighbours signed in as "me", a navigation stack, the user
// search's action kept) and the screens the first tab opens, as
// placeholders or plain screens named by their titles.
#ifndef QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTTESTSESSION_H_
#define QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTTESTSESSION_H_

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/Contacts/ContactsTestSession.h"
#include "Quorvel/ConversationList/ConversationViewController.h"

class ConversationListTestSession : public ContactsTestSession {
 protected:
  ConversationListScreens screens() {
    ConversationListScreens s;
    const auto plain = [](Placeholder::Screen kind) {
      return [kind](ConversationListScreens::Store store) -> ConversationListScreens::Screen {
        return std::make_shared<Placeholder>(std::move(store), kind);
      };
    };
    s.chat = [](auto store, const QuorvelConversationItem& conversation) {
      return Placeholder::chat(std::move(store), conversation);
    };
    s.groupChats = plain(Placeholder::Screen::groupChats);
    s.friendRequests = plain(Placeholder::Screen::friendRequests);
    s.chatroomJoin = plain(Placeholder::Screen::chatroomJoin);
    s.createGroup = plain(Placeholder::Screen::createGroupChat);
    s.channelDetail = [](auto store, const QuorvelChannelItem& channel) {
      return Placeholder::channelDetail(std::move(store), channel);
    };
    s.addFriend = [](ConversationListScreens::Store) -> ConversationListScreens::Screen {
      auto screen = std::make_shared<platform::uikit::UIViewController>();
      screen->setTitle("添加好友");
      return screen;
    };
    s.userSearch = [this](auto store, std::function<void(const QuorvelUserSearchItem&)> onSelect) {
      onSelect_ = std::move(onSelect);
      return std::make_shared<Placeholder>(std::move(store), Placeholder::Screen::userSearch);
    };
    return s;
  }

  bool toasted(const std::string& text) const {
    const std::vector<std::string> toasts = driver_.toasts();
    return std::find(toasts.begin(), toasts.end(), text) != toasts.end();
  }
  // The store reloads from the IM layer and announces it.
  void storeReloads() {
    store_->reloadSocialState(false, false);
    driver_.pump();
  }

  static QuorvelContactItem Contact(const std::string& id, const std::string& name) {
    return ContactsTestSession::Contact(id, name, "");
  }
  static QuorvelConversationItem Conversation(int64_t type, const std::string& targetId,
                                              const std::string& title,
                                              const std::string& preview = "") {
    QuorvelConversationItem item;
    item.conversationType = type;
    item.targetId = targetId;
    item.title = title;
    item.preview = preview;
    return item;
  }
};

#endif  // QUORVEL_CONVERSATIONLIST_CONVERSATIONLISTTESTSESSION_H_
