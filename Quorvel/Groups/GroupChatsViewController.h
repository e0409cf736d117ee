// The user's groups, newest activity first, one card row each; a tap opens
// the group's conversation. The header tells the count and starts a new
// group; an empty state offers the same when there is none. Every store
// change re-renders the rows by key difference, without animation, and asks
// the server for each listed group's information at most once per 8 s.
#ifndef QUORVEL_GROUPS_GROUPCHATSVIEWCONTROLLER_H_
#define QUORVEL_GROUPS_GROUPCHATSVIEWCONTROLLER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Groups/GroupsScreenMakers.h"
#include "Quorvel/Groups/QuorvelGroupChatsHeaderView.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/dispatch/clock.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

class GroupChatsViewController : public BaseViewController,
                                 public platform::uikit::UITableViewDataSource,
                                 public platform::uikit::UITableViewDelegate {
 public:
  static constexpr double kGroupInfoRetryInterval = 8;

  GroupChatsViewController(std::shared_ptr<QuorvelSessionStore> store, GroupsScreenMakers makers);

  void viewDidLoad() override;
  void storeDidChange() override { reloadGroupChats(); }

  // Pull to refresh: every listed group is asked for again at once.
  void refreshData();
  void openEmptyStateCreateGroup();
  void openConversation(const QuorvelConversationItem& item);

  void reloadGroupChats();
  std::string groupDisplayTitle(const QuorvelConversationItem& item) const;
  void requestGroupInfoIfNeeded();

  const std::vector<QuorvelConversationItem>& groupChats() const { return groupChats_; }
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  const std::shared_ptr<QuorvelGroupChatsHeaderView>& headerView() const { return headerView_; }
  const std::shared_ptr<platform::uikit::UIView>& emptyStateView() const { return emptyStateView_; }

  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& row) override;
  void didSelectRowAt(platform::uikit::UITableView& table,
                      const platform::uikit::NSIndexPath& row) override;

 private:
  void buildTable();
  void updateHeaderLayout();
  void buildEmptyState();
  void pushCreateGroup();
  void applyRowChanges(const std::vector<QuorvelConversationItem>& previous);
  void refreshVisibleCells();

  const GroupsScreenMakers makers_;
  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::shared_ptr<QuorvelGroupChatsHeaderView> headerView_;
  std::shared_ptr<platform::uikit::UIView> emptyStateView_;
  std::shared_ptr<platform::uikit::UILabel> emptyStateTitleLabel_;
  std::shared_ptr<platform::uikit::UILabel> emptyStateSubtitleLabel_;
  std::shared_ptr<platform::uikit::UIButton> emptyStateButton_;
  std::vector<QuorvelConversationItem> groupChats_;
  std::map<std::string, platform::dispatch::TimePoint> groupInfoRequestDateById_;
};

#endif  // QUORVEL_GROUPS_GROUPCHATSVIEWCONTROLLER_H_
