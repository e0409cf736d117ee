// The settings of one group conversation: a header card over three
// sections (the group-level settings, the first eight members, the
// actions). The owner and managers change the name, mute-all, the join
// rule and the private-chat rule; everyone sets the favourite mark and
// whether member nicknames are hidden, and leaves the group (the owner
// dismisses it). Every change goes through the store and ends in a toast.
#ifndef QUORVEL_GROUPS_GROUPSETTINGSVIEWCONTROLLER_H_
#define QUORVEL_GROUPS_GROUPSETTINGSVIEWCONTROLLER_H_

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Groups/GroupSettingPendingValues.h"
#include "Quorvel/Groups/GroupsScreenMakers.h"
#include "Quorvel/Groups/QuorvelGroupSettingsHeaderView.h"
#include "Quorvel/Model/QuorvelGroupInfo.h"
#include "Quorvel/Model/QuorvelGroupMember.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/uikit/table_view.h"

class GroupSettingsDetailCell;

class GroupSettingsViewController : public BaseViewController,
                                    public platform::uikit::UITableViewDataSource,
                                    public platform::uikit::UITableViewDelegate {
 public:
  static constexpr int kMemberRowLimit = 8;

  GroupSettingsViewController(std::shared_ptr<QuorvelSessionStore> store,
                              QuorvelConversationItem conversation, GroupsScreenMakers makers);

  void viewDidLoad() override;
  void storeDidChange() override { render(); }

  void render();
  // Pull to refresh: the record and the members again from the server.
  void refreshGroupData();
  void openMemberManagement();
  void openChat();
  void toggleFavourite();
  void toggleMemberNamesHidden();
  void togglePrivateChat();
  void showGroupStatusSheet();
  void showRenameAlert();
  void confirmLeaveGroup();

  // The texts of a row: its text, its secondary text.
  std::pair<std::string, std::string> rowTexts(const platform::uikit::NSIndexPath& row);

  const std::optional<QuorvelGroupInfo>& groupInfo() const { return groupInfo_; }
  const std::vector<std::shared_ptr<QuorvelGroupMember>>& groupMembers() const {
    return groupMembers_;
  }
  const GroupSettingPendingValues& pendingGroupSettingValues() const { return pending_; }
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  const std::shared_ptr<QuorvelGroupSettingsHeaderView>& headerView() const { return headerView_; }

  int numberOfSections(platform::uikit::UITableView&) override { return 3; }
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::optional<std::string> titleForHeaderInSection(platform::uikit::UITableView&,
                                                     int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& row) override;
  void didSelectRowAt(platform::uikit::UITableView& table,
                      const platform::uikit::NSIndexPath& row) override;

 private:
  void buildTable();
  void updateHeaderLayout();
  int memberRowCount() const;
  void updateTable(int oldMemberRows);
  void configureCell(GroupSettingsDetailCell& cell, const platform::uikit::NSIndexPath& row);
  std::string groupName() const;
  std::string memberText(const QuorvelGroupMember& member);
  std::string memberSecondaryText(const QuorvelGroupMember& member) const;
  void changeGroupSetting(int32_t type, const std::string& value, const std::string& success);
  void finishGroupSettingChange(int32_t type, const std::string& value, const std::string& success,
                                int64_t code, bool failed);
  void leaveGroup(bool owner);
  std::weak_ptr<GroupSettingsViewController> weakSelf();

  const QuorvelConversationItem conversation_;
  const GroupsScreenMakers makers_;
  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::shared_ptr<QuorvelGroupSettingsHeaderView> headerView_;
  std::optional<QuorvelGroupInfo> groupInfo_;
  std::vector<std::shared_ptr<QuorvelGroupMember>> groupMembers_;
  bool isFavourite_ = false;
  bool hidesMemberNames_ = false;
  GroupSettingPendingValues pending_;
  bool didRender_ = false;
};

#endif  // QUORVEL_GROUPS_GROUPSETTINGSVIEWCONTROLLER_H_
