// One user's details: the profile, online status, the name shown on this
// device and the search of the private conversation's messages; then the
// actions: open the conversation, edit the alias, the black list and, for a
// friend, deletion. A robot (user type 1) has three actions and no delete.
// Everything is read from the store and re-read on each of its changes;
// every change goes through a store operation, its outcome shown as a toast.
#ifndef QUORVEL_CONTACTS_FRIENDDETAILVIEWCONTROLLER_H_
#define QUORVEL_CONTACTS_FRIENDDETAILVIEWCONTROLLER_H_

#include <memory>
#include <optional>
#include <string>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/AppShell/ThemeIcon.h"
#include "Quorvel/Contacts/ContactsScreenMakers.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/table_view.h"

class FriendDetailInfoCell;

struct FriendDetailActionRow {
  std::string id;  // "conversation", "start", "alias", "blocked", "delete"
  std::string title;
  std::string subtitle;
  ThemeIcon iconKind;
  platform::uikit::UIColor tint;
};

class FriendDetailViewController : public BaseViewController,
                                   public platform::uikit::UITableViewDataSource,
                                   public platform::uikit::UITableViewDelegate {
 public:
  FriendDetailViewController(std::shared_ptr<QuorvelSessionStore> store, std::string userId,
                             ContactsScreenMakers makers);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void storeDidChange() override;

  int numberOfSections(platform::uikit::UITableView&) override { return 2; }
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::optional<std::string> titleForHeaderInSection(platform::uikit::UITableView&,
                                                     int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView&, const platform::uikit::NSIndexPath& indexPath) override;
  std::optional<double> heightForRowAt(platform::uikit::UITableView&,
                                       const platform::uikit::NSIndexPath& indexPath) override;
  std::shared_ptr<platform::uikit::UIView> viewForHeaderInSection(platform::uikit::UITableView&,
                                                                  int section) override;
  std::optional<double> heightForHeaderInSection(platform::uikit::UITableView&, int) override {
    return 30;
  }
  void didSelectRowAt(platform::uikit::UITableView&,
                      const platform::uikit::NSIndexPath& indexPath) override;

  // The section caption: "资料" over the first section, "操作" over the rest.
  static std::shared_ptr<platform::uikit::UIView> makeCaptionHeader(int section);

  const std::string& userId() const { return userId_; }
  bool isRobot() const { return isRobot_; }
  FriendDetailActionRow actionRow(int row) const;
  int actionRowCount() const { return isRobot_ ? 3 : 4; }

  void openChat();

 private:
  void readUserKind();
  void applyTitle();
  void setUpTable();
  void reloadContent();
  bool isBlocked() const;
  void configureInfoCell(FriendDetailInfoCell& cell, const std::string& title,
                         const std::string& subtitle,
                         std::optional<platform::uikit::UIColor> dotColor,
                         std::optional<ThemeIcon> iconKind);
  QuorvelConversationItem privateConversation() const;
  void openMessageSearch();
  void editAlias();
  void toggleBlocked();
  void setBlocked(bool blocked);
  void confirmDeleteFriend();
  void deleteFriend();

  const std::string userId_;
  ContactsScreenMakers makers_;
  std::shared_ptr<platform::uikit::UITableView> tableView_;
  QuorvelSessionStore::OnlineState currentOnlineStatus_ = QuorvelSessionStore::OnlineState::unknown;
  std::string displayNameCache_;
  std::optional<bool> blockedOverride_;
  bool isRobot_ = false;
  bool isVerified_ = false;
};

#endif  // QUORVEL_CONTACTS_FRIENDDETAILVIEWCONTROLLER_H_
