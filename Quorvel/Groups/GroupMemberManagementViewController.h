// The members of one group, as the IM layer lists them, with an action
// sheet per member by the viewer's rights, the member's role and whether
// it is the viewer: the group nickname, mute, managers, removal and the
// hand-over of the group; and adding a contact. Every change goes through
// a store operation and reports one toast.
#ifndef QUORVEL_GROUPS_GROUPMEMBERMANAGEMENTVIEWCONTROLLER_H_
#define QUORVEL_GROUPS_GROUPMEMBERMANAGEMENTVIEWCONTROLLER_H_

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Groups/GroupsScreenMakers.h"
#include "Quorvel/Model/QuorvelGroupMember.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/uikit/table_view.h"

class GroupMemberManagementViewController : public BaseViewController,
                                            public platform::uikit::UITableViewDataSource,
                                            public platform::uikit::UITableViewDelegate {
 public:
  GroupMemberManagementViewController(std::shared_ptr<QuorvelSessionStore> store,
                                      QuorvelConversationItem conversation,
                                      GroupsScreenMakers makers);

  void viewDidLoad() override;
  void storeDidChange() override { reloadMembers(); }

  // "群主", "管理员" or "成员", with " · 禁言" for a muted member.
  static std::string roleText(const QuorvelGroupMember& member);
  std::string sectionTitle() const;
  std::string shownName(const QuorvelGroupMember& member);

  void reloadMembers();
  void showMemberActions(const std::shared_ptr<QuorvelGroupMember>& member);
  void addMember();
  void addMembers(const QuorvelContactItem& contact);

  const std::vector<std::shared_ptr<QuorvelGroupMember>>& groupMembers() const {
    return groupMembers_;
  }
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }

  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::optional<std::string> titleForHeaderInSection(platform::uikit::UITableView&, int) override {
    return sectionTitle();
  }
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& row) override;
  void didSelectRowAt(platform::uikit::UITableView& table,
                      const platform::uikit::NSIndexPath& row) override;
  std::shared_ptr<platform::uikit::UIView> viewForHeaderInSection(platform::uikit::UITableView&,
                                                                  int section) override;
  std::optional<double> heightForHeaderInSection(platform::uikit::UITableView&, int) override {
    return 30;
  }

 private:
  // What a sheet's actions work on: the record, id and name when it opened.
  struct Target {
    std::shared_ptr<QuorvelGroupMember> member;
    std::string id;
    std::string name;
  };

  void configureTable();
  void renderMembers(int oldRowCount);
  void configureCell(platform::uikit::UITableViewCell& cell, int row);
  void promptAlias(const Target& target);
  void toggleMemberMute(const Target& target);
  void toggleManager(const Target& target);
  void confirmRemoveMember(const Target& target);
  void confirmTransferOwnership(const Target& target);
  // Shows |success| or the failure toast and, on success, reloads.
  std::function<void(int64_t, bool)> finish(std::string failurePrefix, std::string success);
  std::weak_ptr<GroupMemberManagementViewController> weakSelf();

  const QuorvelConversationItem conversation_;
  const GroupsScreenMakers makers_;
  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::vector<std::shared_ptr<QuorvelGroupMember>> groupMembers_;
  bool didRender_ = false;
};

#endif  // QUORVEL_GROUPS_GROUPMEMBERMANAGEMENTVIEWCONTROLLER_H_
