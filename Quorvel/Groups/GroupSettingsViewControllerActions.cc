// The group settings screen's actions: the changes it starts through the
// store, their results, and the screens it opens.
#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/Groups/GroupChatsViewController.h"
#include "Quorvel/Groups/GroupMemberManagementViewController.h"
#include "Quorvel/Groups/GroupSettingsViewController.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;
using groups::FailureText;

namespace {

constexpr char kManagersOnlyToast[] = "仅群主和管理员可修改群设置";

}  // namespace

// Does nothing when the screen is not inside a navigation controller. The makers are handed on to
// the new screen.
void GroupSettingsViewController::openMemberManagement() {
  if (UINavigationController* navigation = navigationController()) {
    navigation->pushViewController(
        std::make_shared<GroupMemberManagementViewController>(store(), conversation_, makers_),
        true);
  }
}

void GroupSettingsViewController::openChat() {
  if (UINavigationController* navigation = navigationController()) {
    makers_.showChat(*navigation, store(), conversation_);
  }
}

void GroupSettingsViewController::toggleFavourite() {
  // Fixed before the request, so the toast names what was asked for even if a render changes
  // isFavourite_ meanwhile. The field is not set on success: render() reads the mark again from
  // the service.
  const bool favourite = !isFavourite_;
  store()->setGroupFavorite(conversation_.targetId, favourite,
                            [weak = weakSelf(), favourite](int64_t code, bool failed) {
                              auto self = weak.lock();
                              if (!self) return;
                              if (failed)
                                return self->showToast(FailureText("收藏操作失败（", code));
                              self->showToast(favourite ? "已收藏群聊" : "已取消收藏");
                              self->render();
                            });
}

void GroupSettingsViewController::toggleMemberNamesHidden() {
  const bool hidden = !hidesMemberNames_;
  store()->setGroupMemberNamesHidden(
      conversation_.targetId, hidden, [weak = weakSelf(), hidden](int64_t code, bool failed) {
        auto self = weak.lock();
        if (!self) return;
        if (failed) return self->showToast(FailureText("昵称显示设置失败（", code));
        self->hidesMemberNames_ = hidden;
        self->showToast(hidden ? "已隐藏群成员昵称" : "已显示群成员昵称");
        self->render();
      });
}

// Rights are checked before the sheet is built, so others get only the toast. Each button carries
// the value it will send and goes through changeGroupSetting().
void GroupSettingsViewController::showGroupStatusSheet() {
  if (!store()->canManageGroup(conversation_.targetId)) return showToast(kManagersOnlyToast);
  auto sheet = UIAlertController::make("群组设置", "选择要修改的群级设置",
                                       UIAlertControllerStyle::actionSheet);
  auto weak = weakSelf();
  const bool muted = groupInfo_ && groupInfo_->mute == 1;
  // Chosen together with the button's title and kept by its action. If mute is 1 when the sheet
  // opens, the button says "关闭群禁言" and sends "0", whatever the record becomes while the sheet is
  // up.
  const std::string muteValue = muted ? "0" : "1";
  sheet->addAction(UIAlertAction::make(
      muted ? "关闭群禁言" : "开启群禁言", UIAlertActionStyle::defaultStyle,
      [weak, muteValue](UIAlertAction&) {
        if (auto self = weak.lock()) {
          self->changeGroupSetting(GroupSettingPendingValues::kMuteAll, muteValue,
                                   muteValue == "1" ? "已开启群禁言" : "已关闭群禁言");
        }
      }));
  const char* const kRules[] = {"不限", "成员邀请", "仅管理员"};
  // The index is itself the value sent: "仅管理员" at index 2 goes out as "2", which JoinRuleText()
  // turns back into the same text.
  for (int rule = 0; rule < 3; ++rule) {
    sheet->addAction(
        UIAlertAction::make(std::string("加群规则：") + kRules[rule],
                            UIAlertActionStyle::defaultStyle, [weak, rule](UIAlertAction&) {
                              if (auto self = weak.lock()) {
                                self->changeGroupSetting(GroupSettingPendingValues::kJoinRule,
                                                         std::to_string(rule), "已更新加群规则");
                              }
                            }));
  }
  sheet->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  present(sheet, true);
}

void GroupSettingsViewController::togglePrivateChat() {
  if (!store()->canManageGroup(conversation_.targetId)) return showToast(kManagersOnlyToast);
  // 1 means forbidden, so a tap then sends "0" to allow private chats. Without a record they count
  // as allowed, and the tap sends "1".
  const bool forbidden = groupInfo_ && groupInfo_->privateChat == 1;
  changeGroupSetting(GroupSettingPendingValues::kPrivateChat, forbidden ? "0" : "1",
                     forbidden ? "已允许成员私聊" : "已禁止成员私聊");
}

void GroupSettingsViewController::showRenameAlert() {
  if (!store()->canManageGroup(conversation_.targetId)) {
    return showToast("仅群主和管理员可修改群名称");
  }
  auto alert = UIAlertController::make("修改群名称", std::nullopt, UIAlertControllerStyle::alert);
  // groupInfo_ already has pending values laid over it, so a name just accepted is what the field
  // starts with. The conversation's title is used only when there is no record at all.
  const std::string current = groupInfo_ ? groupInfo_->name.value_or("") : conversation_.title;
  alert->addTextField([current](UITextField& field) {
    field.setText(current);
    field.setPlaceholder("输入群名称");
  });
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  // The alert owns this action, so the action holds the alert weakly; a strong pointer would keep
  // the alert alive after it closes.
  std::weak_ptr<UIAlertController> weakAlert = alert;
  alert->addAction(UIAlertAction::make(
      "保存", UIAlertActionStyle::defaultStyle, [weak = weakSelf(), weakAlert](UIAlertAction&) {
        auto self = weak.lock();
        auto shown = weakAlert.lock();
        if (!self || !shown || shown->textFields().empty()) return;
        // Trimmed before the check, so a name of spaces alone is refused and nothing is sent.
        const std::string name = QuorvelTrimmed(shown->textFields().front()->text());
        if (name.empty()) return self->showToast("群名称不能为空");
        self->changeGroupSetting(GroupSettingPendingValues::kName, name, "群名称已更新");
      }));
  present(alert, true);
}

// The common way out for all four group-level settings. Type, value and success text travel with
// the callback, so several changes may be under way at once without mixing up their results. If
// the screen is gone by then, the result is dropped.
void GroupSettingsViewController::changeGroupSetting(int32_t type, const std::string& value,
                                                     const std::string& success) {
  store()->modifyGroupInfo(conversation_.targetId, type, value,
                           [weak = weakSelf(), type, value, success](int64_t code, bool failed) {
                             if (auto self = weak.lock()) {
                               self->finishGroupSettingChange(type, value, success, code, failed);
                             }
                           });
}

void GroupSettingsViewController::finishGroupSettingChange(int32_t type, const std::string& value,
                                                           const std::string& success, int64_t code,
                                                           bool failed) {
  // A refused change leaves pending_ as it was, so an earlier accepted value of the same type goes
  // on showing.
  if (failed) return showToast(FailureText("群组设置失败（", code));
  const std::string& groupId = conversation_.targetId;
  platform::dispatch::RunLoop& main = platform::dispatch::MainQueue();
  // The record as it stands now, before the refresh below: what the value
  // is measured against until the refreshed record arrives.
  std::shared_ptr<QuorvelGroupInfo> before = store()->groupInfo(groupId);
  pending_.record(type, value, before.get(), main.clock().Now());
  // Only the log line depends on this service; without it the change is still shown and refreshed.
  if (QuorvelNetworkServiceInterface* network = store()->nativeIM().networkService()) {
    network->writeLogMessage(
        "[Quorvel] Quorvel/GroupSettingsViewController:" + std::to_string(__LINE__) +
        " Group settings UI applied: groupId=" + groupId + ", type=" + std::to_string(type) +
        ", value=" + value);
  }
  showToast(success);
  store()->refreshGroupInfo(groupId);
  // Shows the accepted value at once through the entry recorded above. With mute still 0 in the
  // record and "1" accepted, the row already reads "禁言 开启".
  render();
  // Once it has expired, a value the record never took goes from the screen
  // even when nothing else changes meanwhile.
  main.AsyncAfter(platform::dispatch::Seconds(GroupSettingPendingValues::kExpirySeconds),
                  [weak = weakSelf()] {
                    // The entry was stamped before this delay began, so it has reached the expiry
                    // by now. A newer change of the same type is not cut short: with changes at 0
                    // and 3 seconds, the render at 5 finds an entry only 2 seconds old, and the
                    // one at 8 ends it.
                    if (auto self = weak.lock()) self->render();
                  });
}

void GroupSettingsViewController::confirmLeaveGroup() {
  // Asked once and kept for the button, so the action carried out is the one the alert described,
  // even if the ownership changes while it is open.
  const bool owner = store()->isGroupOwner(conversation_.targetId);
  const std::string title = owner ? "解散群聊" : "退出群聊";
  auto alert = UIAlertController::make(title,
                                       owner ? "解散后所有成员都将退出，且无法恢复。确认继续吗？"
                                             : "退出后将不再接收本群消息。确认继续吗？",
                                       UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  alert->addAction(UIAlertAction::make(title, UIAlertActionStyle::destructive,
                                       [weak = weakSelf(), owner](UIAlertAction&) {
                                         if (auto self = weak.lock()) self->leaveGroup(owner);
                                       }));
  present(alert, true);
}

void GroupSettingsViewController::leaveGroup(bool owner) {
  // One callback serves both dismissing and quitting. On failure the conversation and the screen
  // stay as they are.
  auto done = [weak = weakSelf(), owner](int64_t code, bool failed) {
    // This strong pointer keeps the screen alive to the end of the callback, though the pops below
    // may release the navigation's hold on it.
    auto self = weak.lock();
    if (!self) return;
    if (failed) return self->showToast(FailureText("群聊操作失败（", code));
    // Done only after the server agreed, so a failed request does not lose the local conversation.
    self->store()->deleteConversation(self->conversation_, true);
    const std::string toast = owner ? "群聊已解散" : "已退出群聊";
    UINavigationController* navigation = self->navigationController();
    if (navigation != nullptr) {
      // Looks for the group list among the screens beneath this one, to return there and not all
      // the way to the root.
      for (const auto& shown : navigation->viewControllers()) {
        auto list = std::dynamic_pointer_cast<GroupChatsViewController>(shown);
        if (!list) continue;
        // The loop is left right after this, since the pop changes the very stack it walks.
        navigation->popToViewController(list, true);
        std::weak_ptr<GroupChatsViewController> weakList = list;
        // Put off to a later turn of the main queue, after the pop has been started, and shown by
        // the list because this screen is going away. The weak pointer drops the toast if the list
        // has gone too.
        platform::dispatch::MainQueue().Async([weakList, toast] {
          if (auto shownList = weakList.lock()) shownList->showToast(toast);
        });
        return;
      }
    }
    // No group list in the stack, or no navigation at all: this screen shows the toast itself, and
    // goes back to the root if it can.
    self->showToast(toast);
    if (navigation != nullptr) navigation->popToRootViewControllerAnimated(true);
  };
  // Uses the answer given when the alert was built and does not ask the store again.
  if (owner) {
    store()->dismissGroup(conversation_.targetId, std::move(done));
  } else {
    store()->quitGroup(conversation_.targetId, std::move(done));
  }
}
