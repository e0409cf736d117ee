// The header card of the contacts tab: four shortcut rows (add friend,
// friend requests, group chats, channels) with hairlines between them. It
// only tells its owner which row was tapped; the owner keeps three of the
// subtitles current with counts from the store.
#ifndef QUORVEL_CONTACTS_QUORVELCONTACTSHEADERVIEW_H_
#define QUORVEL_CONTACTS_QUORVELCONTACTSHEADERVIEW_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "Quorvel/Contacts/QuorvelContactsActionButton.h"
#include "platform/uikit/stack_view.h"

class QuorvelContactsHeaderView : public platform::uikit::UIView {
 public:
  using Callback = std::function<void()>;

  static constexpr double kRowHeight = 64;

  static std::shared_ptr<QuorvelContactsHeaderView> make();
  QuorvelContactsHeaderView();

  // Pending friend requests, group chats, contacts.
  void updateCounts(int64_t pendingRequests, int64_t groups, int64_t contacts);

  Callback onOpenFriendRequests;
  Callback onOpenGroupChats;
  Callback onOpenChannels;
  Callback onOpenAddFriend;

  const std::shared_ptr<QuorvelContactsActionButton>& friendRequestButton() const {
    return friendRequestButton_;
  }
  const std::shared_ptr<QuorvelContactsActionButton>& groupChatButton() const {
    return groupChatButton_;
  }
  const std::shared_ptr<QuorvelContactsActionButton>& channelButton() const {
    return channelButton_;
  }
  const std::shared_ptr<QuorvelContactsActionButton>& addFriendButton() const {
    return addFriendButton_;
  }
  const std::shared_ptr<platform::uikit::UIStackView>& actionStack() const { return actionStack_; }

  // Four rows and three hairlines.
  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;

 private:
  void setupViews();
  static void invokeCallback(const Callback& callback);

  std::shared_ptr<platform::uikit::UIStackView> actionStack_;
  std::shared_ptr<QuorvelContactsActionButton> friendRequestButton_;
  std::shared_ptr<QuorvelContactsActionButton> groupChatButton_;
  std::shared_ptr<QuorvelContactsActionButton> channelButton_;
  std::shared_ptr<QuorvelContactsActionButton> addFriendButton_;
};

#endif  // QUORVEL_CONTACTS_QUORVELCONTACTSHEADERVIEW_H_
