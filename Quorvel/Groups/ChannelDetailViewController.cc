/*
 * Shows one channel in a two-section table and runs the actions offered there. The screen keeps
 * its own copy of the record, which render draws; storeDidChange replaces it when the store's list
 * holds the same id. A tap goes from didSelectRowAt through handleSelection to one method per
 * action. Listening, saving and destroying each set a busy flag, send a request through the store
 * and clear the flag in the reply. Replies hold the screen weakly, so one that arrives after the
 * screen is gone does nothing.
 */
#include "Quorvel/Groups/ChannelDetailViewController.h"

#include <vector>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/ChannelDisplay.h"
#include "Quorvel/Groups/DetailTableParts.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "Quorvel/Groups/PopShowingToast.h"
#include "Quorvel/Groups/QuorvelDetailCardCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;

namespace {

// The rows of the actions section, in their order; the owner's two last.
enum ActionRow { kSearch = 0, kEnter, kListen, kEdit, kDestroy };

}  // namespace

ChannelDetailViewController::ChannelDetailViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                         const QuorvelChannelItem& channel,
                                                         ChannelScreens screens)
    : BaseViewController(std::move(store)),
      channel_(channel),
      tableView_(std::make_shared<UITableView>(UITableViewStyle::plain)),
      headerView_(QuorvelChannelHeaderView::make()),
      screens_(std::move(screens)) {}

// Needs a shared_ptr that already owns the controller, so it must not be called from the
// constructor.
std::shared_ptr<ChannelDetailViewController> ChannelDetailViewController::self() {
  return std::static_pointer_cast<ChannelDetailViewController>(shared_from_this());
}

void ChannelDetailViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  installBackButton("channelDetailBackButton");
  navigationItem().setTitle(ChannelDisplayName(channel_));
  configureTable();
  // The record passed in is drawn first, so the screen has content before the channel list is read
  // again. The new list must be in the store before the change is posted, because storeDidChange
  // reads it from there.
  render();
  QuorvelSessionStore& s = *store();
  s.channels.set(s.nativeIM().loadChannels(true));
  s.postStateDidChange();
}

void ChannelDetailViewController::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  // The header's fit is renewed on each layout pass, since the view's size may have changed.
  FitDetailTableHeader(*tableView_, headerView_);
}

void ChannelDetailViewController::configureTable() {
  auto me = self();
  tableView_->setAccessibilityIdentifier(kTableIdentifier);
  // The controller owns the table, so the table gets it as data source and delegate only through
  // weak pointers.
  InstallDetailTable(tableView_, *view(), headerView_, 8, std::weak_ptr<UITableViewDataSource>(me),
                     std::weak_ptr<UITableViewDelegate>(me));
  tableView_->setSeparatorColor(Theme::separator());
  tableView_->setSeparatorInset({0, 64, 0, 0});
}

// Redraws everything that depends on channel_, so it must follow a change to the record. The
// header is fitted last, after it has been given its new content.
void ChannelDetailViewController::render() {
  navigationItem().setTitle(ChannelDisplayName(channel_));
  headerView_->configure(channel_);
  tableView_->reloadData();
  FitDetailTableHeader(*tableView_, headerView_);
}

void ChannelDetailViewController::storeDidChange() {
  for (const QuorvelChannelItem& item : store()->channels.get()) {
    // Records of other channels are passed over. Without a match the loop ends with no redraw.
    if (item.channelId != channel_.channelId) continue;
    channel_ = item;
    render();
    return;
  }
}

int ChannelDetailViewController::numberOfRowsInSection(UITableView&, int section) {
  if (section == 0) return 3;
  // The owner's rows come last in ActionRow, so the count alone hides them: with 3 rows the
  // indexes stop at kListen, and kEdit and kDestroy are not asked for.
  return channel_.isOwned ? 5 : 3;
}

std::shared_ptr<UIView> ChannelDetailViewController::viewForHeaderInSection(UITableView&,
                                                                            int section) {
  return MakeDetailSectionHeader(section == 0 ? "频道资料" : "操作");
}

std::shared_ptr<UITableViewCell> ChannelDetailViewController::cellForRowAt(
    UITableView& table, const NSIndexPath& path) {
  auto cell = table.dequeueReusableCell(QuorvelDetailCardCell::kReuseIdentifier, path);
  if (cell) configureCell(*cell, path);
  return cell;
}

void ChannelDetailViewController::configureCell(UITableViewCell& cell,
                                                const NSIndexPath& path) const {
  auto* row = dynamic_cast<QuorvelDetailCardCell*>(&cell);
  // A cell of another type is left as it is.
  if (row == nullptr) return;
  const QuorvelChannelItem& c = channel_;
  if (path.section == 0) {
    // Cells are reused: without this, one dimmed to 0.5 as a busy action row could come back as a
    // dimmed fact row.
    row->setAlpha(1);
    row->setAccessibilityIdentifier("channelInfo." + std::to_string(path.row));
    switch (path.row) {
      case 0:
        row->fillNormal("checkmark.seal", c.isListened ? Theme::success() : Theme::textSecondary(),
                        "频道状态", ChannelStatusText(c.status), false);
        break;
      case 1:
        row->fillNormal("number", Theme::accent(), "频道 ID", c.channelId, false);
        break;
      default:
        row->fillNormal("person", Theme::accentSecondary(), "所有者",
                        c.ownerUserId.empty() ? "未知" : c.ownerUserId, false);
        break;
    }
    return;
  }
  row->setAccessibilityIdentifier("channelAction." + std::to_string(path.row));
  switch (path.row) {
    case kSearch:
      row->fillNormal("magnifyingglass", Theme::accent(), "搜索消息", "查找当前频道中的聊天记录",
                      true);
      break;
    case kEnter:
      row->fillNormal("bubble.left.and.bubble.right", Theme::accent(), "进入频道聊天",
                      "查看频道消息", true);
      break;
    case kListen:
      // The row names what a tap will do, the opposite of the current state.
      if (c.isListened) {
        row->fillNormal("bell.slash", Theme::accent(), "取消收听频道", "停止接收频道新消息", true);
      } else {
        row->fillNormal("bell", Theme::accent(), "收听频道", "接收频道新消息", true);
      }
      break;
    case kEdit:
      row->fillNormal("pencil", Theme::accent(), "编辑频道资料", "修改名称与简介", true);
      break;
    default:
      row->fillDestructive("trash", "销毁频道", "永久删除当前频道");
      break;
  }
  // A row whose request runs shows that it takes no tap.
  const bool busy = (path.row == kListen && listening_) || (path.row == kEdit && saving_) ||
                    (path.row == kDestroy && destroying_);
  row->setAlpha(busy ? 0.5 : 1);
}

// The flag is one of the three busy members, passed by reference. It has to change before the
// reload, because configureCell reads the flags to choose each row's opacity.
void ChannelDetailViewController::setBusy(bool& flag, bool busy) {
  flag = busy;
  tableView_->reloadData();
}

void ChannelDetailViewController::didSelectRowAt(UITableView& table, const NSIndexPath& path) {
  table.deselectRowAt(path, true);
  handleSelection(path);
}

void ChannelDetailViewController::handleSelection(const NSIndexPath& path) {
  // Section 0 holds plain facts, so its rows react to no tap beyond being deselected.
  if (path.section != 1) return;
  switch (path.row) {
    case kSearch:
      // An entry in screens_ may be empty, in which case the tap does nothing.
      if (screens_.messageSearch) {
        push(screens_.messageSearch(store(), ChannelConversation(channel_)));
      }
      break;
    case kEnter:
      openConversation();
      break;
    case kListen:
      toggleListening();
      break;
    case kEdit:
      editChannelInfo();
      break;
    case kDestroy:
      confirmDestroy();
      break;
    default:
      break;
  }
}

// Does nothing when the factory gave no screen or when this controller is not inside a navigation
// controller.
void ChannelDetailViewController::push(std::shared_ptr<UIViewController> screen) {
  if (screen && navigationController() != nullptr) {
    navigationController()->pushViewController(std::move(screen), true);
  }
}

void ChannelDetailViewController::openConversation() {
  // An owner may enter without listening; anyone else must listen first. An owned channel with
  // isListened false therefore opens, while the same channel seen by another user gives only the
  // toast.
  if (!channel_.isOwned && !channel_.isListened) {
    showToast("请先收听频道，再查看频道消息");
    return;
  }
  if (screens_.chat) push(screens_.chat(store(), ChannelConversation(channel_), channel_.isOwned));
}

void ChannelDetailViewController::toggleListening() {
  // The dimmed row still delivers taps, so this check is what stops a second request while one
  // runs.
  if (listening_) return;
  setBusy(listening_, true);
  // The wanted state is fixed at the tap and carried into the reply. Reading channel_ again there
  // could give another answer, because storeDidChange may have replaced the record meanwhile.
  const bool listen = !channel_.isListened;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  store()->setChannelListened(
      channel_.channelId, listen, [weak, listen](QuorvelIMResult<QuorvelNothing> result) {
        auto screen = std::static_pointer_cast<ChannelDetailViewController>(weak.lock());
        if (!screen) return;
        // Cleared before the result is looked at, so a failure also frees the row. The record is
        // then unchanged, and another tap asks for the same state again.
        screen->setBusy(screen->listening_, false);
        if (!result.ok()) {
          screen->showToast(groups::FailureText("收听操作失败（", result.error->code));
          return;
        }
        // The store's list need not hold a channel the user neither owns nor
        // listens to any more: the shown record takes the new state itself,
        // so the next tap asks for the opposite.
        screen->channel_.isListened = listen;
        screen->render();
        screen->showToast(listen ? "已收听频道" : "已取消收听");
      });
}

void ChannelDetailViewController::editChannelInfo() {
  // Checked here although the row is hidden from others: the method is public, and the record may
  // have changed since the table was drawn.
  if (!channel_.isOwned) {
    showToast("仅频道所有者可以修改频道资料");
    return;
  }
  if (saving_) return;
  auto alert = UIAlertController::make("编辑频道", std::nullopt, UIAlertControllerStyle::alert);
  // The fields start from a copy of the record as it is when the alert is built.
  const QuorvelChannelItem shown = channel_;
  alert->addTextField([&shown](UITextField& field) {
    field.setPlaceholder("频道名称");
    field.setText(shown.name);
    field.setAccessibilityIdentifier("editChannelNameField");
  });
  alert->addTextField([&shown](UITextField& field) {
    field.setPlaceholder("频道简介");
    field.setText(shown.channelDescription);
    field.setAccessibilityIdentifier("editChannelDescriptionField");
  });
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The alert owns its action, so a strong capture of the alert inside that action would keep it
  // alive for good.
  std::weak_ptr<UIAlertController> weakAlert = alert;
  alert->addAction(
      UIAlertAction::make("保存", UIAlertActionStyle::defaultStyle, [weak, weakAlert](auto&) {
        auto screen = std::static_pointer_cast<ChannelDetailViewController>(weak.lock());
        auto shownAlert = weakAlert.lock();
        if (!screen || !shownAlert) return;
        const auto& fields = shownAlert->textFields();
        // The fields come in the order they were added: name, then description. A missing field
        // counts as empty text, and an empty name is refused by saveChannelInfo.
        screen->saveChannelInfo(fields.size() > 0 ? fields[0]->text() : "",
                                fields.size() > 1 ? fields[1]->text() : "");
      }));
  present(alert, true);
}

// Sends two requests one after the other: the description goes out only once the name has been
// accepted. If the second fails, the new name stays in place and the toast reports the failure.
// channel_ is not written here; the new texts reach it only through storeDidChange.
void ChannelDetailViewController::saveChannelInfo(const std::string& typedName,
                                                  const std::string& typedDescription) {
  const std::string name = QuorvelTrimmed(typedName);
  const std::string description = QuorvelTrimmed(typedDescription);
  // Tests the trimmed name, not the typed one. An empty description is allowed and is sent as it
  // is.
  if (name.empty()) {
    showToast("频道名称不能为空");
    return;
  }
  if (saving_) return;
  // Stays set across both requests, so no other save can start between them. Each path that ends
  // the chain with the screen still alive has to clear it.
  setBusy(saving_, true);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  store()->modifyChannelInfo(
      channel_.channelId, 0, name, [weak, description](QuorvelIMResult<QuorvelNothing> named) {
        auto screen = std::static_pointer_cast<ChannelDetailViewController>(weak.lock());
        if (!screen) return;
        if (!named.ok()) {
          // The chain stops here, and the description is not sent.
          screen->setBusy(screen->saving_, false);
          screen->showToast(groups::FailureText("频道资料更新失败（", named.error->code));
          return;
        }
        screen->showToast("频道名称已更新");
        // The description was captured by value, as the strings of saveChannelInfo are gone by the
        // time this reply arrives.
        screen->store()->modifyChannelInfo(
            screen->channel_.channelId, 2, description,
            [weak](QuorvelIMResult<QuorvelNothing> described) {
              auto screen = std::static_pointer_cast<ChannelDetailViewController>(weak.lock());
              if (!screen) return;
              screen->setBusy(screen->saving_, false);
              screen->showToast(described.ok() ? "频道简介已更新"
                                               : groups::FailureText("频道资料更新失败（",
                                                                     described.error->code));
            });
      });
}

// Only asks; the request is sent by destroy once the destructive button is pressed. Cancelling
// leaves no state behind, because the busy flag is not set until then.
void ChannelDetailViewController::confirmDestroy() {
  if (!channel_.isOwned) {
    showToast("仅频道所有者可以销毁频道");
    return;
  }
  if (destroying_) return;
  auto alert = UIAlertController::make("销毁频道", "销毁后频道将无法继续使用，确定继续吗？",
                                       UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  std::weak_ptr<UIViewController> weak = weak_from_this();
  alert->addAction(UIAlertAction::make("销毁", UIAlertActionStyle::destructive, [weak](auto&) {
    if (auto screen = std::static_pointer_cast<ChannelDetailViewController>(weak.lock())) {
      screen->destroy();
    }
  }));
  present(alert, true);
}

void ChannelDetailViewController::destroy() {
  // Tested again after confirmDestroy, since a request may have started while the alert was up,
  // and destroy can also be called directly.
  if (destroying_) return;
  setBusy(destroying_, true);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  store()->destroyChannel(channel_.channelId, [weak](QuorvelIMResult<QuorvelNothing> result) {
    auto screen = std::static_pointer_cast<ChannelDetailViewController>(weak.lock());
    if (!screen) return;
    // Cleared on both outcomes, so after a failure the row is at full opacity and the user can try
    // again.
    screen->setBusy(screen->destroying_, false);
    if (!result.ok()) {
      screen->showToast(groups::FailureText("频道销毁失败（", result.error->code));
      return;
    }
    // Only success leaves the screen. The local shared_ptr keeps the controller alive until this
    // callback ends, even if the pop drops the navigation stack's reference.
    PopShowingToast(*screen, "频道已销毁");
  });
}
