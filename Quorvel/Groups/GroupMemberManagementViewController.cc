/*
 * Shows a group's members in a table and turns taps into requests on the shared store. Data flows
 * one way: reloadMembers reads the list from the IM service, lays pending aliases over it,
 * replaces groupMembers_ and has renderMembers bring the table into line. A tap goes through
 * didSelectRowAt to showMemberActions, which fixes a Target and builds a sheet whose handlers call
 * the action methods. Their requests end in the callback built by finish, which on success starts
 * the reload again. Handlers that can outlive the screen hold it weakly, so a late answer is
 * dropped.
 */
#include "Quorvel/Groups/GroupMemberManagementViewController.h"

#include <algorithm>

#include "Quorvel/AppShell/BaseNavigationController.h"
#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/GroupsLayout.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "Quorvel/Groups/QuorvelGroupMemberManagementCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;
using groups::Constrained;
using groups::FailureText;

namespace {

// These are compared with memberType; any value other than these two is treated as a plain member.
constexpr int64_t kManager = 1;
constexpr int64_t kOwner = 2;

// An empty list still takes one row, which shows the empty state. Both the data source and the row
// diff must count through this function, or the table's batch updates would disagree with its row
// count: 0 members give 1 row, 3 give 3.
int RowCount(size_t members) { return std::max(1, int(members)); }

}  // namespace

GroupMemberManagementViewController::GroupMemberManagementViewController(
    std::shared_ptr<QuorvelSessionStore> store, QuorvelConversationItem conversation,
    GroupsScreenMakers makers)
    : BaseViewController(std::move(store)),
      conversation_(std::move(conversation)),
      makers_(std::move(makers)),
      tableView_(Constrained(std::make_shared<UITableView>(UITableViewStyle::plain))) {}

// shared_from_this yields the base type, hence the cast. The object must already be owned by a
// shared_ptr, so this can't be called from the constructor.
std::weak_ptr<GroupMemberManagementViewController> GroupMemberManagementViewController::weakSelf() {
  return std::static_pointer_cast<GroupMemberManagementViewController>(shared_from_this());
}

void GroupMemberManagementViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("成员管理");
  navigationItem().setTitle("成员管理");
  auto weak = weakSelf();
  // The controller's own navigation item keeps this button, so a strong capture in the handler
  // would form a cycle and keep the screen alive.
  auto add = UIBarButtonItem::withImage(groups::TemplateImage("person.badge.plus", true), [weak] {
    if (auto self = weak.lock()) self->addMember();
  });
  add->setAccessibilityIdentifier("groupMemberManagement.add");
  add->setAccessibilityLabel("添加群成员");
  navigationItem().setRightBarButtonItem(add);
  configureTable();
  const std::string& groupId = conversation_.targetId;
  store()->refreshGroupInfo(groupId);
  if (QuorvelIMServiceInterface* im = store()->nativeIM().imService()) {
    // The result of this call is dropped on purpose: rows come from the read with false in
    // reloadMembers, which runs once below and again whenever the store reports a change.
    im->getGroupMembers(groupId, true);
  }
  reloadMembers();
}

void GroupMemberManagementViewController::configureTable() {
  // The table is owned by this controller, so it is given itself back only as weak references for
  // data source and delegate.
  auto me = std::static_pointer_cast<GroupMemberManagementViewController>(shared_from_this());
  UITableView& table = *tableView_;
  table.setAccessibilityIdentifier("groupMemberManagementTable");
  table.setRowHeight(72);
  table.setSeparatorColor(Theme::separator());
  table.setSeparatorInset({0, 72, 0, 0});
  table.setBackgroundColor(Theme::background());
  table.setContentInset({4, 0, 20, 0});
  table.setVerticalScrollIndicatorInsets({4, 0, 20, 0});
  table.setShowsVerticalScrollIndicator(false);
  table.registerClass<QuorvelGroupMemberManagementCell>(
      QuorvelGroupMemberManagementCell::kReuseIdentifier);
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(me));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(me));
  UIView& root = *view();
  // The table has to be in the root view before it is pinned, because constraints between two
  // views need a common ancestor.
  root.addSubview(tableView_);
  groups::PinBelowSafeArea(table, root);
}

// The role comes first and the mute mark is added to it, so a muted member of type 1 reads "管理员 ·
// 禁言".
std::string GroupMemberManagementViewController::roleText(const QuorvelGroupMember& member) {
  std::string role = member.memberType == kOwner     ? "群主"
                     : member.memberType == kManager ? "管理员"
                                                     : "成员";
  if (member.muted) role += " · 禁言";
  return role;
}

// Counts records, not rows: with no members the title says 0 while the table still has its one
// empty-state row. Records without a user id are counted too.
std::string GroupMemberManagementViewController::sectionTitle() const {
  return "群成员  ·  " + std::to_string(groupMembers_.size());
}

// The alias wins only if something is left after trimming, so " 小王 " is shown as "小王" and an alias
// of blanks falls back to the store's display name. A missing id is looked up as an empty string.
std::string GroupMemberManagementViewController::shownName(const QuorvelGroupMember& member) {
  std::string alias = QuorvelTrimmed(member.alias.value_or(""));
  if (!alias.empty()) return alias;
  return store()->displayNameForUser(member.memberUserId.value_or(""));
}

void GroupMemberManagementViewController::reloadMembers() {
  // Taken before groupMembers_ is replaced, since renderMembers needs the number of rows the table
  // currently believes it has.
  const int oldRowCount = RowCount(groupMembers_.size());
  // Stays empty when there is no IM service, so the pending aliases are then applied to an empty
  // list.
  std::vector<std::shared_ptr<QuorvelGroupMember>> members;
  if (QuorvelIMServiceInterface* im = store()->nativeIM().imService()) {
    members = im->getGroupMembers(conversation_.targetId, false);
  }
  groupMembers_ =
      store()->applyPendingGroupMemberAliases(std::move(members), conversation_.targetId);
  renderMembers(oldRowCount);
}

// Expects groupMembers_ to hold the new list already and oldRowCount to describe the previous one.
// The first call does a full reload, because the table has no earlier rows to update from; later
// calls send only the difference.
void GroupMemberManagementViewController::renderMembers(int oldRowCount) {
  if (!didRender_) {
    tableView_->reloadData();
    didRender_ = true;
    return;
  }
  // Rows are matched by position, not by member: the tail grows or shrinks and the shared front is
  // reloaded. From 3 to 10 members, rows 3 to 9 are inserted and 0 to 2 reloaded. From 10 to none,
  // the new count is 1, so rows 1 to 9 are deleted and row 0 is reloaded as the empty state. Since
  // changes happen only at the tail, the front rows keep the same index before and after the
  // update.
  const int newRowCount = RowCount(groupMembers_.size());
  std::vector<NSIndexPath> inserted;
  std::vector<NSIndexPath> deleted;
  std::vector<NSIndexPath> refreshed;
  for (int row = oldRowCount; row < newRowCount; ++row) inserted.push_back({0, row});
  for (int row = newRowCount; row < oldRowCount; ++row) deleted.push_back({0, row});
  for (int row = 0; row < std::min(oldRowCount, newRowCount); ++row) refreshed.push_back({0, row});
  // The three edits go into one batch, as the table checks its row count against the data source
  // when the batch ends; separate calls could be checked against a half-applied change. Layout is
  // forced inside the block so that it is not animated either.
  UIView::performWithoutAnimation([&] {
    tableView_->performBatchUpdates([&] {
      if (!inserted.empty()) tableView_->insertRows(inserted, UITableViewRowAnimation::none);
      if (!deleted.empty()) tableView_->deleteRows(deleted, UITableViewRowAnimation::none);
      if (!refreshed.empty()) tableView_->reloadRows(refreshed, UITableViewRowAnimation::none);
    });
    tableView_->layoutIfNeeded();
  });
}

// Must match what renderMembers inserted and deleted, which holds because both use RowCount on the
// same list.
int GroupMemberManagementViewController::numberOfRowsInSection(UITableView&, int) {
  return RowCount(groupMembers_.size());
}

std::shared_ptr<UIView> GroupMemberManagementViewController::viewForHeaderInSection(UITableView&,
                                                                                    int) {
  auto header = std::make_shared<UIView>();
  header->setBackgroundColor(Theme::background());
  // The label is added to the header before its constraints are activated, for they refer to the
  // header's anchors.
  auto label =
      Constrained(groups::Label(sectionTitle(), Theme::medium12(), Theme::textSecondary()));
  label->setAccessibilityIdentifier("groupMemberManagement.sectionTitle");
  header->addSubview(label);
  NSLayoutConstraint::activateConstraints({
      label->leadingAnchor().constraintEqualToAnchor(header->leadingAnchor(), 16),
      label->trailingAnchor().constraintEqualToAnchor(header->trailingAnchor(), -16),
      label->bottomAnchor().constraintEqualToAnchor(header->bottomAnchor(), -8),
  });
  return header;
}

std::shared_ptr<UITableViewCell> GroupMemberManagementViewController::cellForRowAt(
    UITableView& table, const NSIndexPath& row) {
  auto cell = table.dequeueReusableCell(QuorvelGroupMemberManagementCell::kReuseIdentifier, row);
  if (cell) configureCell(*cell, row.row);
  return cell;
}

void GroupMemberManagementViewController::configureCell(UITableViewCell& cell, int row) {
  auto* memberCell = dynamic_cast<QuorvelGroupMemberManagementCell*>(&cell);
  if (memberCell == nullptr) return;
  // The placeholder row lies outside the list when it is empty: row 0 of 0 members gives null here
  // instead of an invalid access.
  std::shared_ptr<QuorvelGroupMember> member =
      row >= 0 && row < int(groupMembers_.size()) ? groupMembers_[row] : nullptr;
  // A record without an id is drawn like the empty state. An id of blanks is still an id, so it
  // gets an ordinary row, and showMemberActions turns the tap away.
  if (!member || !member->memberUserId) {
    memberCell->showEmptyState();
    return;
  }
  const std::string& id = *member->memberUserId;
  const std::string name = shownName(*member);
  const std::string role = roleText(*member);
  cell.setAccessibilityIdentifier("groupMember." + id);
  memberCell->nameLabel->setText(name);
  memberCell->detailLabel->setText(id);
  if (role == "群主") {
    memberCell->setRole(role, Theme::danger(), Theme::danger().withAlphaComponent(0.1));
  } else if (role == "管理员") {
    memberCell->setRole(role, Theme::accent(), Theme::accent().withAlphaComponent(0.1));
  } else {
    memberCell->setRole(role, Theme::textSecondary(), Theme::background());
  }
  cell.setAccessibilityLabel(name + "，" + role + "，" + id);
  memberCell->configureAvatar(store()->nativeIM().userAvatarURL(id), Theme::defaultAvatarImage(id));
  cell.setAccessoryType(UITableViewCellAccessoryType::none);
}

void GroupMemberManagementViewController::didSelectRowAt(UITableView& table,
                                                         const NSIndexPath& row) {
  table.deselectRowAt(row, true);
  // The placeholder row can be tapped too. It has no member behind it, so a fresh record is passed
  // on, and showMemberActions returns quietly for a record without an id.
  std::shared_ptr<QuorvelGroupMember> member = row.row >= 0 && row.row < int(groupMembers_.size())
                                                   ? groupMembers_[row.row]
                                                   : std::make_shared<QuorvelGroupMember>();
  showMemberActions(member);
}

// Rights are worked out when the sheet opens. Someone who can't manage the group gets a sheet only
// for their own row, holding just the nickname action. A manager tapping the owner also gets only
// the nickname, as the other actions need a target that isn't of the owner type.
void GroupMemberManagementViewController::showMemberActions(
    const std::shared_ptr<QuorvelGroupMember>& member) {
  if (!member || !member->memberUserId) return;
  // A member whose id is blank cannot be acted on: every request would name
  // nobody, so no sheet offers one.
  if (QuorvelTrimmed(*member->memberUserId).empty()) return;
  const std::string& groupId = conversation_.targetId;
  const std::string id = *member->memberUserId;
  const std::optional<QuorvelLoginSession>& session = store()->loginSession.get();
  const std::string userId = session ? session->userId : "";
  // Without a session nobody counts as self; the session test keeps the empty userId from being
  // compared as if it were a real one.
  const bool isSelf = session && id == userId;
  const bool mayManage = store()->canManageGroup(groupId);
  if (!mayManage && !isSelf) {
    showToast("仅群主和管理员可管理其他成员");
    return;
  }
  // The id and name are copied, so the handlers keep working on this member even if the list is
  // reloaded and rows move while the sheet is open. The record itself is shared, not copied.
  const Target target{member, id, shownName(*member)};
  auto sheet = UIAlertController::make(target.name, "成员 ID  ·  " + id,
                                       UIAlertControllerStyle::actionSheet);
  auto weak = weakSelf();
  // Builds one action from a member function pointer. The handler copies target and action, since
  // it runs long after this function's locals are gone, and does nothing if the screen has been
  // released.
  auto add = [&](const std::string& title, UIAlertActionStyle style,
                 void (GroupMemberManagementViewController::*action)(const Target&)) {
    sheet->addAction(UIAlertAction::make(title, style, [weak, target, action](UIAlertAction&) {
      if (auto self = weak.lock()) ((*self).*action)(target);
    }));
  };
  add("修改群昵称", UIAlertActionStyle::defaultStyle,
      &GroupMemberManagementViewController::promptAlias);
  if (mayManage && member->memberType != kOwner) {
    add(member->muted ? "解除禁言" : "禁言成员",
        member->muted ? UIAlertActionStyle::defaultStyle : UIAlertActionStyle::destructive,
        &GroupMemberManagementViewController::toggleMemberMute);
    const bool manager = member->memberType == kManager;
    add(manager ? "取消管理员" : "设为管理员",
        manager ? UIAlertActionStyle::destructive : UIAlertActionStyle::defaultStyle,
        &GroupMemberManagementViewController::toggleManager);
    add("移出群聊", UIAlertActionStyle::destructive,
        &GroupMemberManagementViewController::confirmRemoveMember);
    std::shared_ptr<QuorvelGroupInfo> info = store()->groupInfo(groupId);
    // Handing over the group takes more than management rights: the group record must name the
    // signed-in user as owner. If the record or its owner id is absent, the action is left out.
    if (info && info->ownerUserId && session && *info->ownerUserId == userId) {
      add("转让群主", UIAlertActionStyle::defaultStyle,
          &GroupMemberManagementViewController::confirmTransferOwnership);
    }
  }
  sheet->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  present(sheet, true);
}

std::function<void(int64_t, bool)> GroupMemberManagementViewController::finish(
    std::string failurePrefix, std::string success) {
  // The failed flag alone decides the outcome; code serves only as text for the failure toast.
  // Prefixes are passed with an open bracket, so "转让群主失败（" with code 7 becomes "转让群主失败（7）". A
  // failure leaves the list as it is.
  return [weak = weakSelf(), failurePrefix, success](int64_t code, bool failed) {
    auto self = weak.lock();
    if (!self) return;
    if (failed) {
      self->showToast(FailureText(failurePrefix, code));
      return;
    }
    self->showToast(success);
    self->reloadMembers();
  };
}

void GroupMemberManagementViewController::promptAlias(const Target& target) {
  if (target.id.empty()) return;
  auto alert = UIAlertController::make("修改群昵称", "留空后保存，将恢复显示用户昵称。",
                                       UIAlertControllerStyle::alert);
  const std::string current = target.member->alias.value_or("");
  // The field starts with the alias as stored, not with the shown name, so a member without an
  // alias gets an empty field instead of the fallback name.
  alert->addTextField([current](UITextField& field) {
    field.setPlaceholder("群昵称");
    field.setText(current);
  });
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  // The alert owns its actions, so a handler holding the alert strongly would keep both alive.
  std::weak_ptr<UIAlertController> weakAlert = alert;
  alert->addAction(UIAlertAction::make(
      "保存", UIAlertActionStyle::defaultStyle,
      [weak = weakSelf(), weakAlert, id = target.id](UIAlertAction&) {
        auto self = weak.lock();
        if (!self) return;
        std::string alias;
        if (auto shown = weakAlert.lock(); shown && !shown->textFields().empty()) {
          // Trimming makes a text of blanks equal to an empty one, which asks for the alias to be
          // removed and selects the matching success text below.
          alias = QuorvelTrimmed(shown->textFields().front()->text());
        }
        self->store()->setGroupMemberAlias(
            self->conversation_.targetId, id, alias,
            self->finish("群昵称更新失败（", alias.empty() ? "已恢复用户昵称" : "群昵称已更新"));
      }));
  present(alert, true);
}

void GroupMemberManagementViewController::toggleMemberMute(const Target& target) {
  if (target.id.empty()) return;
  // The request carries the wanted state, the opposite of the record's: a muted member sends
  // false. The success text follows the same flag.
  const bool mute = !target.member->muted;
  store()->muteGroupMembers(conversation_.targetId, {target.id}, mute,
                            finish("成员禁言设置失败（", mute ? "已禁言成员" : "已解除成员禁言"));
}

void GroupMemberManagementViewController::toggleManager(const Target& target) {
  // Only a member of the manager type is demoted; any other type is promoted. The sheet has
  // already kept owners away from this method.
  const bool set = target.member->memberType != kManager;
  store()->setGroupManagers(conversation_.targetId, set, {target.id},
                            finish("群管理更新失败（", set ? "已设为管理员" : "已取消管理员"));
}

void GroupMemberManagementViewController::confirmRemoveMember(const Target& target) {
  auto alert = UIAlertController::make("移出群聊", "确认将 " + target.name + " 移出当前群聊？",
                                       UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  alert->addAction(UIAlertAction::make(
      "移出", UIAlertActionStyle::destructive, [weak = weakSelf(), id = target.id](UIAlertAction&) {
        auto self = weak.lock();
        if (!self) return;
        self->store()->removeGroupMembers(self->conversation_.targetId, {id},
                                          self->finish("移出群聊失败（", "已移出群聊"));
      }));
  present(alert, true);
}

void GroupMemberManagementViewController::confirmTransferOwnership(const Target& target) {
  auto alert = UIAlertController::make(
      "转让群主", "确认将群主转让给 " + target.name + "？转让后你将不再拥有群主管理权限。",
      UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  alert->addAction(UIAlertAction::make(
      "转让", UIAlertActionStyle::destructive, [weak = weakSelf(), target](UIAlertAction&) {
        auto self = weak.lock();
        if (!self) return;
        self->store()->transferGroupOwner(
            self->conversation_.targetId, target.id,
            self->finish("转让群主失败（", "群主已转让给 " + target.name));
      }));
  present(alert, true);
}

void GroupMemberManagementViewController::addMember() {
  // The add button is there for every viewer, so the right is checked at the tap and refused with
  // a toast.
  if (!store()->canManageGroup(conversation_.targetId)) {
    showToast("仅群主和管理员可添加成员");
    return;
  }
  // The picker's maker may be unset, and calling an empty std::function would throw.
  if (!makers_.contactPicker) return;
  auto picker =
      makers_.contactPicker(store(), [weak = weakSelf()](const QuorvelContactItem& contact) {
        if (auto self = weak.lock()) self->addMembers(contact);
      });
  auto sheet = std::make_shared<BaseNavigationController>(std::move(picker));
  sheet->setModalPresentationStyle(UIModalPresentationStyle::pageSheet);
  // UIKit supplies this controller only for sheet styles, so the page sheet style has to be set
  // first. If it is null, the picker is still presented, just without these settings.
  if (UISheetPresentationController* presentation = sheet->sheetPresentationController()) {
    presentation->detents = {UISheetDetent::medium, UISheetDetent::large};
    presentation->prefersGrabberVisible = true;
    presentation->preferredCornerRadius = 24;
  }
  present(sheet, true);
}

void GroupMemberManagementViewController::addMembers(const QuorvelContactItem& contact) {
  // Compares with the list as it stands when the contact is picked, by exact id. Records without
  // an id can't match and are skipped.
  for (const auto& member : groupMembers_) {
    if (member && member->memberUserId && *member->memberUserId == contact.userId) {
      showToast("该联系人已经在群内");
      return;
    }
  }
  store()->addGroupMembers(conversation_.targetId, {contact.userId},
                           finish("添加成员失败（", "已添加群成员"));
}
