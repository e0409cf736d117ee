/*
 * Draws one chatroom as a header above a two-section table and carries out its actions. What is
 * shown comes from chatroom_, which starts as the item handed in and is replaced as a whole when
 * the server load begun in viewDidLoad() succeeds; render() then redraws from it. A tap on an
 * action row either pushes a screen built by a maker in screens_ or goes through confirmQuit() to
 * quit(). The quitting_ flag holds back a second quit and dims the quit row until the answer
 * comes.
 */
#include "Quorvel/Groups/ChatroomDetailViewController.h"

#include <string>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/ChatroomDisplay.h"
#include "Quorvel/Groups/DetailTableParts.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "Quorvel/Groups/PopShowingToast.h"
#include "Quorvel/Groups/QuorvelDetailCardCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;

ChatroomDetailViewController::ChatroomDetailViewController(
    std::shared_ptr<QuorvelSessionStore> store, const QuorvelChatroomItem& chatroom,
    ChannelScreens screens)
    : BaseViewController(std::move(store)),
      chatroom_(chatroom),
      tableView_(std::make_shared<UITableView>(UITableViewStyle::plain)),
      headerView_(QuorvelChatroomHeaderView::make()),
      screens_(std::move(screens)) {}

// Needs a shared_ptr to own the screen already, so it can't be used from the constructor; that is
// why the table is wired up in viewDidLoad().
std::shared_ptr<ChatroomDetailViewController> ChatroomDetailViewController::self() {
  return std::static_pointer_cast<ChatroomDetailViewController>(shared_from_this());
}

void ChatroomDetailViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  installBackButton("chatroomDetailBackButton");
  navigationItem().setTitle(ChatroomDisplayTitle(chatroom_));
  configureTable();
  // The item handed in is on screen before the request goes out, so a slow or failed load never
  // leaves the page blank.
  render();
  refresh();
}

void ChatroomDetailViewController::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  // render() fits the header when its content changes, and this fits it when the layout does.
  FitDetailTableHeader(*tableView_, headerView_);
}

void ChatroomDetailViewController::configureTable() {
  auto me = self();
  tableView_->setAccessibilityIdentifier(kTableIdentifier);
  tableView_->setSeparatorStyleNone(true);
  InstallDetailTable(tableView_, *view(), headerView_, 4, std::weak_ptr<UITableViewDataSource>(me),
                     std::weak_ptr<UITableViewDelegate>(me));
}

void ChatroomDetailViewController::render() {
  navigationItem().setTitle(ChatroomDisplayTitle(chatroom_));
  headerView_->configure(chatroom_);
  tableView_->reloadData();
  FitDetailTableHeader(*tableView_, headerView_);
}

void ChatroomDetailViewController::refresh() {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  store()->nativeIM().loadChatroom(
      chatroom_.chatroomId, 0, [weak](QuorvelIMResult<QuorvelChatroomItem> loaded) {
        // The weak pointer was made from this class's own object, so the static cast holds. An
        // answer that arrives after the screen has gone is dropped.
        auto screen = std::static_pointer_cast<ChatroomDetailViewController>(weak.lock());
        if (!screen || !loaded.ok()) return;
        screen->chatroom_ = *loaded.value;
        screen->render();
      });
}

std::shared_ptr<UIView> ChatroomDetailViewController::viewForHeaderInSection(UITableView&,
                                                                             int section) {
  return MakeDetailSectionHeader(section == 0 ? "聊天室资料" : "操作");
}

// Fills a dequeued cell by section and row. The action rows must keep the order that
// didSelectRowAt() switches on, and the row count of 3 in the header covers both sections.
std::shared_ptr<UITableViewCell> ChatroomDetailViewController::cellForRowAt(
    UITableView& table, const NSIndexPath& path) {
  auto cell = table.dequeueReusableCell(QuorvelDetailCardCell::kReuseIdentifier, path);
  auto* row = dynamic_cast<QuorvelDetailCardCell*>(cell.get());
  // A cell of another type is handed back unfilled rather than dereferenced.
  if (row == nullptr) return cell;
  const QuorvelChatroomItem& c = chatroom_;
  if (path.section == 0) {
    // Cells are reused, so this one may last have been the quit row at alpha 0.5; full alpha is
    // set again for the facts.
    row->setAlpha(1);
    row->setAccessibilityIdentifier("chatroomInfo." + std::to_string(path.row));
    switch (path.row) {
      case 0:
        row->fillNormal("checkmark.seal", ChatroomStateColor(c.status), "状态",
                        ChatroomStateText(c.status), false);
        break;
      case 1:
        row->fillNormal("person.2", Theme::accent(), "成员", ChatroomMemberText(c), false);
        break;
      default:
        row->fillNormal("number", Theme::accentSecondary(), "聊天室 ID", c.chatroomId, false);
        break;
    }
    return cell;
  }
  row->setAccessibilityIdentifier("chatroomAction." + std::to_string(path.row));
  switch (path.row) {
    case 0:
      row->fillNormal("magnifyingglass", Theme::accent(), "搜索消息", "查找当前聊天室中的聊天记录",
                      true);
      break;
    case 1:
      row->fillNormal("bubble.left.and.bubble.right", Theme::accent(), "进入聊天室", "查看实时消息",
                      true);
      break;
    default:
      row->fillDestructive("rectangle.portrait.and.arrow.right", "退出聊天室",
                           "停止接收聊天室新消息");
      break;
  }
  // The quit row takes no tap while a quit runs, and shows it.
  row->setAlpha(path.row == 2 && quitting_ ? 0.5 : 1);
  return cell;
}

void ChatroomDetailViewController::didSelectRowAt(UITableView& table, const NSIndexPath& path) {
  // Done before the section check, so a tapped fact row does not stay highlighted either.
  table.deselectRowAt(path, true);
  if (path.section != 1) return;
  switch (path.row) {
    case 0:
      // Calling an empty std::function would throw, so each maker is tested first.
      if (screens_.messageSearch) {
        push(screens_.messageSearch(store(), ChatroomConversation(chatroom_)));
      }
      break;
    case 1:
      if (screens_.chat)
        push(screens_.chat(store(), ChatroomConversation(chatroom_), std::nullopt));
      break;
    default:
      confirmQuit();
      break;
  }
}

// Does nothing when the maker returned null or this screen is in no navigation stack.
void ChatroomDetailViewController::push(std::shared_ptr<UIViewController> screen) {
  if (screen && navigationController() != nullptr) {
    navigationController()->pushViewController(std::move(screen), true);
  }
}

void ChatroomDetailViewController::confirmQuit() {
  if (quitting_) return;
  auto alert = UIAlertController::make("退出聊天室", "退出后将不再接收该聊天室的新消息。",
                                       UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  // The alert's action holds the screen weakly, so an open alert does not keep it alive, and
  // confirming after it has gone does nothing.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  alert->addAction(UIAlertAction::make("退出", UIAlertActionStyle::destructive, [weak](auto&) {
    if (auto screen = std::static_pointer_cast<ChatroomDetailViewController>(weak.lock())) {
      screen->quit();
    }
  }));
  present(alert, true);
}

// Checks the flag again because it is public and can be called without the alert.
void ChatroomDetailViewController::quit() {
  if (quitting_) return;
  // Set before the reload, since cellForRowAt() reads it to dim the row, and before the request,
  // so that its answer is what clears it last.
  quitting_ = true;
  tableView_->reloadData();
  std::weak_ptr<UIViewController> weak = weak_from_this();
  store()->quitChatroom(chatroom_.chatroomId, [weak](QuorvelIMResult<QuorvelNothing> result) {
    auto screen = std::static_pointer_cast<ChatroomDetailViewController>(weak.lock());
    if (!screen) return;
    // Cleared for both outcomes before they part, so after a failure the row is bright again and
    // the quit can be retried.
    screen->quitting_ = false;
    screen->tableView_->reloadData();
    if (!result.ok()) {
      screen->showToast(groups::FailureText("退出聊天室失败（", result.error->code));
      return;
    }
    PopShowingToast(*screen, "已退出聊天室");
  });
}
