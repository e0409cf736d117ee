// The friend requests the user received and sent, in two sections under a
// header that counts them; an open received request is accepted or refused
// from its row or its action sheet, and the header opens the add-friend
// screen. The rows are the store's requests: every store change re-renders,
// refilling the visible rows when no row came, went or moved, else applying
// one batch of row changes without animation.
#ifndef QUORVEL_CONTACTS_FRIENDREQUESTSVIEWCONTROLLER_H_
#define QUORVEL_CONTACTS_FRIENDREQUESTSVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Contacts/ContactsScreenMakers.h"
#include "Quorvel/NativeBridge/QuorvelFriendRequestItem.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/table_view.h"

// The table's header: the title, the counts and the add button.
class QuorvelFriendRequestsHeaderView : public platform::uikit::UIView {
 public:
  // Built once it is shared: its subviews need it as their superview.
  static std::shared_ptr<QuorvelFriendRequestsHeaderView> make();
  QuorvelFriendRequestsHeaderView();

  std::function<void()> onAddFriend;

  platform::uikit::CGSize sizeThatFits(platform::uikit::CGSize size) const override;
  void layoutSubviews() override;

  const std::shared_ptr<platform::uikit::UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& subtitleLabel() const { return subtitleLabel_; }
  const std::shared_ptr<platform::uikit::UIButton>& addButton() const { return addButton_; }

 private:
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel_;
  std::shared_ptr<platform::uikit::UIButton> addButton_;
  std::shared_ptr<platform::uikit::UIView> container_;
  std::shared_ptr<platform::uikit::UIStackView> row_;

  void build();
};

// One request: who, the reason, which way it went and its state, with the
// accept and refuse buttons while it is an open received one.
class QuorvelFriendRequestCell : public platform::uikit::UITableViewCell {
 public:
  static constexpr char kReuseIdentifier[] = "QuorvelFriendRequestCell";

  QuorvelFriendRequestCell(platform::uikit::UITableViewCellStyle style,
                           std::string reuseIdentifier);

  std::function<void()> onAccept;
  std::function<void()> onReject;

  const std::shared_ptr<platform::uikit::UIImageView>& avatarImageView() const {
    return avatarImageView_;
  }
  const std::shared_ptr<platform::uikit::UILabel>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& subtitleLabel() const { return subtitleLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& statusLabel() const { return statusLabel_; }
  const std::shared_ptr<platform::uikit::UILabel>& detailLabel() const { return detailLabel_; }
  const std::shared_ptr<platform::uikit::UIStackView>& actionStack() const { return actionStack_; }
  const std::shared_ptr<platform::uikit::UIButton>& acceptButton() const { return acceptButton_; }
  const std::shared_ptr<platform::uikit::UIButton>& rejectButton() const { return rejectButton_; }

 private:
  std::shared_ptr<platform::uikit::UIImageView> avatarImageView_;
  std::shared_ptr<platform::uikit::UILabel> titleLabel_;
  std::shared_ptr<platform::uikit::UILabel> subtitleLabel_;
  std::shared_ptr<platform::uikit::UILabel> statusLabel_;
  std::shared_ptr<platform::uikit::UILabel> detailLabel_;
  std::shared_ptr<platform::uikit::UIStackView> actionStack_;
  std::shared_ptr<platform::uikit::UIButton> acceptButton_;
  std::shared_ptr<platform::uikit::UIButton> rejectButton_;
  std::shared_ptr<platform::uikit::UIView> cardView_;
};

class FriendRequestsViewController : public BaseViewController,
                                     public platform::uikit::UITableViewDataSource,
                                     public platform::uikit::UITableViewDelegate {
 public:
  FriendRequestsViewController(std::shared_ptr<QuorvelSessionStore> store,
                               ContactsScreenMakers makers);

  void loadView() override;
  void viewDidLoad() override;
  void storeDidChange() override;

  int numberOfSections(platform::uikit::UITableView&) override { return 2; }
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView&, const platform::uikit::NSIndexPath& indexPath) override;
  std::shared_ptr<platform::uikit::UIView> viewForHeaderInSection(platform::uikit::UITableView&,
                                                                  int section) override;
  std::optional<double> heightForHeaderInSection(platform::uikit::UITableView&, int) override {
    return 30;
  }
  void didSelectRowAt(platform::uikit::UITableView&,
                      const platform::uikit::NSIndexPath& indexPath) override;

  // Asks the server for newer requests and clears the unread mark.
  void refreshData();
  void openAddFriend();
  // |item| by value: the row it came from is refilled meanwhile.
  void respondToRequest(QuorvelFriendRequestItem item, bool accept);
  void showRequestActions(const QuorvelFriendRequestItem& item);

  const std::vector<QuorvelFriendRequestItem>& incomingRequests() const {
    return incomingRequests_;
  }
  const std::vector<QuorvelFriendRequestItem>& outgoingRequests() const {
    return outgoingRequests_;
  }
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  const std::shared_ptr<QuorvelFriendRequestsHeaderView>& headerView() const { return headerView_; }
  const std::shared_ptr<platform::uikit::UIView>& emptyStateView() const { return emptyStateView_; }

 private:
  void configureTable();
  void configureEmptyState();
  void renderRequests();
  void updateHeader(size_t received, size_t sent);
  void applyRequestChanges(const std::vector<QuorvelFriendRequestItem>& oldIncoming,
                           const std::vector<QuorvelFriendRequestItem>& oldOutgoing);
  void refreshVisibleRows();
  void configureCell(QuorvelFriendRequestCell& cell, const QuorvelFriendRequestItem& item);
  const QuorvelFriendRequestItem& requestAt(const platform::uikit::NSIndexPath& indexPath) const;
  void handleResponse(const QuorvelFriendRequestItem& item, bool accept,
                      std::optional<int64_t> failureCode);
  void showAlert(const std::string& message);

  ContactsScreenMakers makers_;
  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::shared_ptr<QuorvelFriendRequestsHeaderView> headerView_;
  std::shared_ptr<platform::uikit::UIView> emptyStateView_;
  std::vector<QuorvelFriendRequestItem> incomingRequests_;
  std::vector<QuorvelFriendRequestItem> outgoingRequests_;
  // The users whose request is being answered: a second tap on a row's
  // buttons while one is on its way sends nothing.
  std::set<std::string> respondingUserIds_;
};

#endif  // QUORVEL_CONTACTS_FRIENDREQUESTSVIEWCONTROLLER_H_
