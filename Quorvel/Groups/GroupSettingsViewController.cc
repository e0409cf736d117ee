/*
 * Draws the settings of one group from the store and turns taps on its rows into actions. render()
 * is the centre: it copies the group record, lays the pending changes over the copy, reads the
 * members and flags, then updates the header and the table. The table callbacks read only what
 * render() left in the fields, apart from rights and display names, which they ask of the store.
 * Store changes and finished actions call render() again, so the view is loaded and the table
 * built before any of it shows.
 */
#include "Quorvel/Groups/GroupSettingsViewController.h"

#include <algorithm>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/GroupSettingsDetailCell.h"
#include "Quorvel/Groups/GroupsLayout.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;
using groups::Constrained;

namespace {

// Values of a member's memberType; any other value is shown as an ordinary member.
constexpr int64_t kSettingsManager = 1;
constexpr int64_t kSettingsOwner = 2;
// Starts with its own separator, so it can be added straight to the end of a row's secondary text.
constexpr char kManagersOnly[] = " · 仅管理员可修改";

// The numbers are those the status sheet sends as the new join rule, so both lists must keep the
// same order.
const char* JoinRuleText(int64_t rule) {
  switch (rule) {
    case 0:
      return "不限";
    case 1:
      return "成员邀请";
    case 2:
      return "仅管理员";
    default:
      return "未知";
  }
}

}  // namespace

GroupSettingsViewController::GroupSettingsViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                         QuorvelConversationItem conversation,
                                                         GroupsScreenMakers makers)
    : BaseViewController(std::move(store)),
      conversation_(std::move(conversation)),
      makers_(std::move(makers)),
      tableView_(Constrained(std::make_shared<UITableView>(UITableViewStyle::insetGrouped))),
      headerView_(QuorvelGroupSettingsHeaderView::make()) {}

// Needs a shared_ptr that already owns the screen, so it cannot be used in the constructor.
std::weak_ptr<GroupSettingsViewController> GroupSettingsViewController::weakSelf() {
  return std::static_pointer_cast<GroupSettingsViewController>(shared_from_this());
}

void GroupSettingsViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  installBackButton("groupSettingsBackButton");
  setTitle("群组设置");
  navigationItem().setTitle("群组设置");
  std::weak_ptr<GroupSettingsViewController> weak = weakSelf();
  installRefreshButton("groupSettings.refreshButton", [weak] {
    if (auto screen = weak.lock()) screen->refreshGroupData();
  });
  // The table has to exist before render() fills it. The refresh is asked for first, and render()
  // then draws what is held locally; a later store change draws again through storeDidChange().
  buildTable();
  refreshGroupData();
  render();
}

void GroupSettingsViewController::updateHeaderLayout() {
  groups::FitTableHeader(*tableView_, headerView_);
}

void GroupSettingsViewController::buildTable() {
  // The table gets weak pointers to the screen: the screen owns the table, and strong ones would
  // keep both alive for good.
  auto me = std::static_pointer_cast<GroupSettingsViewController>(shared_from_this());
  UITableView& table = *tableView_;
  table.setAccessibilityIdentifier("groupSettingsTable");
  table.setBackgroundColor(Theme::background());
  table.setRowHeight(60);
  // Must come before the first dequeue under this identifier.
  table.registerClass<GroupSettingsDetailCell>(GroupSettingsDetailCell::kReuseIdentifier);
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(me));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(me));
  updateHeaderLayout();
  UIView& root = *view();
  root.addSubview(tableView_);
  groups::PinBelowSafeArea(table, root);
}

void GroupSettingsViewController::refreshGroupData() {
  store()->refreshGroupInfo(conversation_.targetId);
  // The service may be absent, and then only the record is refreshed. The list returned here is
  // not used, as render() reads the members itself.
  if (QuorvelIMServiceInterface* im = store()->nativeIM().imService()) {
    im->getGroupMembers(conversation_.targetId, true);
  }
}

// Never zero, because an empty list still shows one placeholder row. No members give 1 row, 3 give
// 3, and 20 give 8.
int GroupSettingsViewController::memberRowCount() const {
  return std::clamp(int(groupMembers_.size()), 1, kMemberRowLimit);
}

// Falls back to the conversation's title when there is no record or its name is absent or empty.
std::string GroupSettingsViewController::groupName() const {
  if (groupInfo_ && groupInfo_->name && !groupInfo_->name->empty()) return *groupInfo_->name;
  return conversation_.title;
}

void GroupSettingsViewController::render() {
  // Taken before groupMembers_ is replaced: updateTable() needs the number of rows the table now
  // shows to work out which to insert or delete.
  const int oldMemberRows = memberRowCount();
  QuorvelSessionStore& s = *store();
  const std::string& groupId = conversation_.targetId;
  std::shared_ptr<QuorvelGroupInfo> record = s.groupInfo(groupId);
  // A copy, so that the pending values written into it below change only what this screen shows
  // and not the store's record.
  groupInfo_ = record ? std::optional(*record) : std::nullopt;
  // The same clock that finishGroupSettingChange() stamps the entries with; ages from two
  // different clocks would not compare.
  if (groupInfo_) pending_.apply(*groupInfo_, platform::dispatch::MainQueue().clock().Now());
  QuorvelIMServiceInterface* im = s.nativeIM().imService();
  groupMembers_ = s.applyPendingGroupMemberAliases(
      im ? im->getGroupMembers(groupId, false) : std::vector<std::shared_ptr<QuorvelGroupMember>>{},
      groupId);
  // Both flags are read afresh on each render and are false without the service.
  isFavourite_ = im && im->isFavGroup(groupId);
  hidesMemberNames_ = im && im->isHiddenGroupMemberName(groupId);

  QuorvelGroupSettingsHeaderView& header = *headerView_;
  header.titleLabel->setText(groupName());
  header.identifierLabel->setText("群 ID  ·  " + groupId);
  // The record's count wins over the list's size, so the two can differ while the members are
  // still being loaded.
  const int64_t count = groupInfo_ ? groupInfo_->memberCount : int64_t(groupMembers_.size());
  header.summaryLabel->setText(std::to_string(count) + " 位成员");
  header.setAvatar(groupInfo_ && groupInfo_->avatar ? groupInfo_->avatar : conversation_.avatarURL,
                   Theme::defaultAvatarImage(groupId));
  header.setFavourite(isFavourite_);
  // The screen owns the header and the header keeps these callbacks, so a strong pointer in them
  // would be a cycle.
  auto weak = weakSelf();
  header.onOpenChat = [weak] {
    if (auto self = weak.lock()) self->openChat();
  };
  header.onManageMembers = [weak] {
    if (auto self = weak.lock()) self->openMemberManagement();
  };
  header.onToggleFavourite = [weak] {
    if (auto self = weak.lock()) self->toggleFavourite();
  };
  updateTable(oldMemberRows);
  updateHeaderLayout();
}

// Changes the rows in place instead of reloading the table each time the store changes. Only
// section 1 can change its number of rows, so it alone needs inserts and deletes. The first call
// has no earlier rows to compare with and reloads everything.
void GroupSettingsViewController::updateTable(int oldMemberRows) {
  if (!didRender_) {
    tableView_->reloadData();
    didRender_ = true;
    return;
  }
  const int newMemberRows = memberRowCount();
  UIView::performWithoutAnimation([&] {
    tableView_->performBatchUpdates([&] {
      std::vector<NSIndexPath> rows;
      // At most one of the two loops does anything. Going from 3 rows to 5 inserts rows 3 and 4;
      // going from 8 to 6 deletes rows 6 and 7. The data source must already report the new
      // number, or the table's check of the update fails.
      for (int row = oldMemberRows; row < newMemberRows; ++row) rows.push_back({1, row});
      if (!rows.empty()) tableView_->insertRows(rows, UITableViewRowAnimation::none);
      rows.clear();
      for (int row = newMemberRows; row < oldMemberRows; ++row) rows.push_back({1, row});
      if (!rows.empty()) tableView_->deleteRows(rows, UITableViewRowAnimation::none);
    });
    // Rows that stayed may still have new texts. Those off screen need nothing here, since
    // cellForRowAt() fills them when they scroll in.
    for (const NSIndexPath& path : tableView_->indexPathsForVisibleRows()) {
      auto cell =
          std::dynamic_pointer_cast<GroupSettingsDetailCell>(tableView_->cellForRowAt(path));
      if (cell) configureCell(*cell, path);
    }
    tableView_->layoutIfNeeded();
  });
}

// The fixed counts go with the row switches in rowTexts() and didSelectRowAt() and the key and
// icon arrays in configureCell(); a new row has to be added to all of them.
int GroupSettingsViewController::numberOfRowsInSection(UITableView&, int section) {
  switch (section) {
    case 0:
      return 5;
    case 1:
      return memberRowCount();
    case 2:
      return 4;
    default:
      return 0;
  }
}

std::optional<std::string> GroupSettingsViewController::titleForHeaderInSection(UITableView&,
                                                                                int section) {
  switch (section) {
    case 0:
      return "群组设置";
    case 1:
      return "群成员";
    case 2:
      return "操作";
    default:
      return std::nullopt;
  }
}

std::shared_ptr<UITableViewCell> GroupSettingsViewController::cellForRowAt(UITableView& table,
                                                                           const NSIndexPath& row) {
  auto cell = table.dequeueReusableCell(GroupSettingsDetailCell::kReuseIdentifier, row);
  if (auto detail = std::dynamic_pointer_cast<GroupSettingsDetailCell>(cell)) {
    configureCell(*detail, row);
  }
  return cell;
}

// An id that is blank after trimming gives the unknown text even if there is an alias. Otherwise a
// non-blank alias goes before the store's display name.
std::string GroupSettingsViewController::memberText(const QuorvelGroupMember& member) {
  const std::string id = QuorvelTrimmed(member.memberUserId.value_or(""));
  if (id.empty()) return "未知成员";
  const std::string alias = QuorvelTrimmed(member.alias.value_or(""));
  return alias.empty() ? store()->displayNameForUser(id) : alias;
}

// A muted manager with the id "u1" reads "u1 · 管理员 · 禁言"; without an id the role stands alone.
std::string GroupSettingsViewController::memberSecondaryText(
    const QuorvelGroupMember& member) const {
  const std::string id = QuorvelTrimmed(member.memberUserId.value_or(""));
  std::string role = member.memberType == kSettingsOwner     ? "群主"
                     : member.memberType == kSettingsManager ? "管理员"
                                                             : "成员";
  if (member.muted) role += " · 禁言";
  return id.empty() ? role : id + " · " + role;
}

std::pair<std::string, std::string> GroupSettingsViewController::rowTexts(const NSIndexPath& row) {
  const bool mayManage = store()->canManageGroup(conversation_.targetId);
  const std::string managersOnly = mayManage ? "" : kManagersOnly;
  if (row.section == 0) {
    switch (row.row) {
      case 0: {
        // Without a record, mute-all reads as off and the join rule as 0, so an ordinary member
        // sees "禁言 关闭 · 加群 不限 · 仅管理员可修改".
        const bool muted = groupInfo_ && groupInfo_->mute == 1;
        return {"群状态", std::string("禁言 ") + (muted ? "开启" : "关闭") + " · 加群 " +
                              JoinRuleText(groupInfo_ ? groupInfo_->joinType : 0) + managersOnly};
      }
      case 1:
        // The field works in reverse: 1 forbids private chats, and anything else, or no record,
        // reads as allowed.
        return {"成员私聊",
                std::string(groupInfo_ && groupInfo_->privateChat == 1 ? "不允许成员私聊"
                                                                       : "允许成员私聊") +
                    managersOnly};
      case 2:
        return {"收藏", isFavourite_ ? "已收藏" : "未收藏"};
      case 3:
        return {"群名称", groupName() + managersOnly};
      case 4:
        return {"群成员昵称", hidesMemberNames_ ? "已隐藏" : "显示成员昵称"};
    }
  } else if (row.section == 1) {
    // Catches the placeholder row of an empty list, and keeps any row past the end from indexing
    // the members.
    if (groupMembers_.empty() || row.row >= int(groupMembers_.size())) {
      return {"暂无成员信息", "请点右上角“刷新”读取群资料"};
    }
    const QuorvelGroupMember& member = *groupMembers_[row.row];
    return {memberText(member), memberSecondaryText(member)};
  } else if (row.section == 2) {
    switch (row.row) {
      case 0:
        return {"搜索消息", "查找当前群聊中的聊天记录"};
      case 1:
        return {"进入聊天", ""};
      case 2:
        return {"成员管理", "查看成员并管理成员权限"};
      case 3:
        return {store()->isGroupOwner(conversation_.targetId) ? "解散群聊" : "退出群聊", ""};
    }
  }
  return {"", ""};
}

void GroupSettingsViewController::configureCell(GroupSettingsDetailCell& cell,
                                                const NSIndexPath& row) {
  // updateTable() also calls this on cells already showing, so the former accessory, icon and
  // label must go first.
  cell.reset();
  const auto [text, secondary] = rowTexts(row);
  if (row.section == 0) {
    static const char* const kKeys[] = {"groupStatus", "memberPrivateChat", "favourite",
                                        "groupName", "memberNicknameVisibility"};
    static const char* const kIcons[] = {"icon_settings", "icon_message_circle", "icon_pending",
                                         "icon_edit", "icon_user"};
    // Checked before the row indexes the arrays; a row out of range stays blank.
    if (row.row < 0 || row.row > 4) return;
    const UIColor tint = row.row == 2   ? Theme::warning()
                         : row.row == 4 ? Theme::accentSecondary()
                                        : Theme::accent();
    cell.setIcon(kIcons[row.row], tint);
    cell.setTexts(text, Theme::textPrimary(), secondary);
    cell.setAccessibilityIdentifier(std::string("groupSetting.") + kKeys[row.row]);
    cell.setAccessibilityLabel(text + "，" + secondary);
    // The same three rows whose texts carry the managers-only note. The arrow shows only to those
    // who may change them.
    const bool managed = row.row == 0 || row.row == 1 || row.row == 3;
    if (managed && store()->canManageGroup(conversation_.targetId)) {
      cell.setAccessoryType(UITableViewCellAccessoryType::disclosureIndicator);
    }
  } else if (row.section == 1) {
    // Only the highlight is off: a tap on a member still reaches didSelectRowAt() and opens the
    // member management.
    cell.setSelectionStyle(UITableViewCellSelectionStyle::none);
    cell.setTexts(text, Theme::textPrimary(), secondary);
  } else if (row.section == 2) {
    static const char* const kKeys[] = {"messageSearch", "openChat", "memberManagement",
                                        "lifecycle"};
    static const char* const kIcons[] = {"icon_search_broken", "icon_message_circle", "icon_users",
                                         "icon_trash"};
    if (row.row < 0 || row.row > 3) return;
    const UIColor color = row.row == 0   ? Theme::textPrimary()
                          : row.row == 3 ? Theme::danger()
                                         : Theme::accent();
    cell.setIcon(kIcons[row.row], row.row == 3 ? Theme::danger() : Theme::accent());
    cell.setTexts(text, color, secondary);
    cell.setAccessibilityIdentifier(std::string("groupAction.") + kKeys[row.row]);
    if (row.row == 0) cell.setAccessoryType(UITableViewCellAccessoryType::disclosureIndicator);
  }
}

// Rows are not blocked by rights here; the actions for managers check them and answer with a
// toast. Any row of the member section, the placeholder included, opens the member management.
void GroupSettingsViewController::didSelectRowAt(UITableView& table, const NSIndexPath& row) {
  table.deselectRowAt(row, true);
  if (row.section == 0) {
    switch (row.row) {
      case 0:
        return showGroupStatusSheet();
      case 1:
        return togglePrivateChat();
      case 2:
        return toggleFavourite();
      case 3:
        return showRenameAlert();
      case 4:
        return toggleMemberNamesHidden();
    }
  } else if (row.section == 1) {
    openMemberManagement();
  } else if (row.section == 2) {
    switch (row.row) {
      case 0:
        // Without a navigation controller or a maker for the search screen the tap does nothing.
        if (navigationController() != nullptr && makers_.messageSearch) {
          navigationController()->pushViewController(makers_.messageSearch(store(), conversation_),
                                                     true);
        }
        return;
      case 1:
        return openChat();
      case 2:
        return openMemberManagement();
      case 3:
        return confirmLeaveGroup();
    }
  }
}
