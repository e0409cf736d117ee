/*
 * Shows the store's blocked ids as table rows and turns the add dialog, the row sheet and the
 * delete swipe into block or unblock requests. These all end in applyBlockChange, which checks the
 * id, hands it to the store and reports the outcome as a toast. Rows are not touched there: they
 * change when storeDidChange runs render, which copies the store's list and reloads the table.
 * Callbacks that may outlive the page hold it weakly and do nothing once it is gone.
 */
#include "Quorvel/Profile/BlockedUsersViewController.h"

#include <algorithm>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/whitespace.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/bar_button_item.h"

using namespace platform::uikit;
using platform::foundation::TrimmingWhitespaceAndNewlines;

namespace {

using Page = BlockedUsersViewController;

constexpr double kRowHeight = 68;
constexpr double kIconSide = 40;

// The cast is unchecked, so the weak pointer has to come from a BlockedUsersViewController. The
// result is null once the page is gone, and callers test for that.
std::shared_ptr<Page> Lock(const std::weak_ptr<UIViewController>& weak) {
  return std::static_pointer_cast<Page>(weak.lock());
}

}  // namespace

BlockedUserCell::BlockedUserCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      icon_(std::make_shared<UIImageView>()),
      title_(std::make_shared<UILabel>()),
      subtitle_(std::make_shared<UILabel>()) {
  icon_->setContentMode(UIViewContentMode::scaleAspectFit);
  title_->setFont(Theme::medium15());
  title_->setTextColor(Theme::textPrimary());
  subtitle_->setFont(Theme::regular12());
  subtitle_->setTextColor(Theme::textSecondary());
  contentView()->addSubview(icon_);
  contentView()->addSubview(title_);
  contentView()->addSubview(subtitle_);
}

void BlockedUserCell::configure(const std::shared_ptr<UIImage>& image, const std::string& text,
                                const std::string& secondaryText) {
  icon_->setImage(image);
  title_->setText(text);
  subtitle_->setText(secondaryText);
  // layoutSubviews measures both texts to place them, so a cell given new texts has to be laid out
  // again.
  setNeedsLayout();
}

std::string BlockedUserCell::displayedText() const { return title_->text(); }

void BlockedUserCell::layoutSubviews() {
  UITableViewCell::layoutSubviews();
  const CGRect b = contentView()->bounds();
  icon_->setFrame({16, (b.height - kIconSide) / 2, kIconSide, kIconSide});
  // The texts start at 16 + 40 + 12 = 68 and end 16 short of the right edge: 236 wide in a cell
  // 320 wide, and clamped to 0 below 84. Title, 3 point gap and subtitle are centred as one block;
  // heights of 18 and 15 in a height of 68 give a top of 16.
  const double x = 16 + kIconSide + 12;
  const double w = std::max(0.0, b.width - 16 - x);
  const double titleHeight = title_->sizeThatFits({w, 100}).height;
  const double subtitleHeight = subtitle_->sizeThatFits({w, 100}).height;
  const double top = (b.height - titleHeight - 3 - subtitleHeight) / 2;
  title_->setFrame({x, top, w, titleHeight});
  subtitle_->setFrame({x, top + titleHeight + 3, w, subtitleHeight});
}

Page::BlockedUsersViewController(std::shared_ptr<QuorvelSessionStore> store)
    : BaseViewController(std::move(store)),
      tableView_(std::make_shared<UITableView>(UITableViewStyle::plain)) {}

void Page::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("黑名单");
  navigationItem().setTitle("黑名单");
  std::weak_ptr<UIViewController> weak = weak_from_this();
  auto add = UIBarButtonItem::withImage(UIImage::systemImageNamed("person.badge.plus"), [weak] {
    if (auto self = Lock(weak)) self->addBlockedUser();
  });
  add->setAccessibilityIdentifier("addBlockedUserButton");
  add->setAccessibilityLabel("加入黑名单");
  navigationItem().setRightBarButtonItem(add);
  installRefreshButton("blockedUsers.refreshButton", [weak] {
    if (auto self = Lock(weak)) self->refreshData();
  });

  // The table takes shared pointers to its data source and delegate, so the page must already be
  // owned by a shared pointer when its view loads.
  auto self = Lock(weak);
  tableView_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
  tableView_->registerClass<BlockedUserCell>(kCellIdentifier);
  tableView_->setBackgroundColor(Theme::background());
  tableView_->setSeparatorStyleNone(true);
  tableView_->setRowHeight(kRowHeight);
  tableView_->setContentInset({8, 0, 20, 0});
  tableView_->setVerticalScrollIndicatorInsets({8, 0, 20, 0});
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setAccessibilityIdentifier("blockedUserList");
  tableView_->setFrame(view()->bounds());
  tableView_->setAutoresizingMask(UIViewAutoresizingFill);
  view()->addSubview(tableView_);
  // The ids the store already holds go up first; loadList then replaces them with what the server
  // refresh returns.
  render();
  loadList();
}

void Page::storeDidChange() { render(); }

void Page::render() {
  userIds_ = store()->blockedUserIds.get();
  tableView_->reloadData();
}

// The loaded ids pass through applyBlockedUserOverrides before they are stored, so the store has
// its say over what the IM side returned. The list must be set before the notification is posted,
// because render reads it from the store in answer to that notification.
void Page::loadList() {
  QuorvelSessionStore& store = *this->store();
  store.blockedUserIds.set(
      store.applyBlockedUserOverrides(store.nativeIM().loadBlockedUserIds(true)));
  store.postStateDidChange();
}

void Page::refreshData() { loadList(); }

int Page::numberOfRowsInSection(UITableView&, int) {
  return std::max<int>(1, int(userIds_.size()));
}

std::shared_ptr<UITableViewCell> Page::cellForRowAt(UITableView& table,
                                                    const NSIndexPath& indexPath) {
  auto cell = std::static_pointer_cast<BlockedUserCell>(
      table.dequeueReusableCell(kCellIdentifier, indexPath));
  // numberOfRowsInSection returns at least 1, so with no ids row 0 lies past the end of userIds_
  // and becomes the placeholder. The sign is tested before the cast, since a negative row would
  // turn into a huge size_t.
  if (indexPath.row < 0 || size_t(indexPath.row) >= userIds_.size()) {
    auto shield = UIImage::systemImageNamed("checkmark.shield");
    cell->iconImageView()->setTintColor(Theme::success());
    cell->configure(shield, "暂无黑名单用户", "点击右上角添加需要屏蔽的用户");
    cell->setAccessibilityIdentifier("blockedUser.emptyState");
    cell->setAccessibilityLabel("暂无黑名单用户，点击右上角添加需要屏蔽的用户");
    cell->setSelectionStyle(UITableViewCellSelectionStyle::none);
    return cell;
  }
  const std::string& userId = userIds_[size_t(indexPath.row)];
  const std::string name = store()->displayNameForUser(userId);
  // Cells are reused, so the green tint a placeholder may have left behind is cleared here. Both
  // branches set the same properties for that reason.
  cell->iconImageView()->setTintColor(std::nullopt);
  cell->configure(Theme::defaultAvatarImage(userId), name, userId);
  cell->setAccessibilityIdentifier("blockedUser." + userId);
  cell->setAccessibilityLabel(name + "，" + userId);
  cell->setSelectionStyle(UITableViewCellSelectionStyle::defaultStyle);
  return cell;
}

std::optional<UISwipeActionsConfiguration> Page::trailingSwipeActionsConfigurationForRowAt(
    UITableView&, const NSIndexPath& indexPath) {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  const int row = indexPath.row;
  auto remove = UIContextualAction::make(
      UIContextualActionStyle::destructive, "删除",
      [weak, row](UIContextualAction&, UIView&, UIContextualAction::Completion done) {
        auto self = Lock(weak);
        // The placeholder row offers this action too, so the row is checked against the list when
        // the button is pressed, not when the swipe opens. Without a user there, no request is
        // made and the completion receives false.
        const bool onUser = self && row >= 0 && size_t(row) < self->userIds_.size();
        if (onUser) self->applyBlockChange(self->userIds_[size_t(row)], false);
        if (done) done(onUser);
      });
  return UISwipeActionsConfiguration{{remove}};
}

void Page::didSelectRowAt(UITableView& table, const NSIndexPath& indexPath) {
  table.deselectRowAt(indexPath, true);
  if (indexPath.row < 0 || size_t(indexPath.row) >= userIds_.size()) return;
  confirmRemoval(userIds_[size_t(indexPath.row)]);
}

void Page::confirmRemoval(const std::string& userId) {
  auto sheet = UIAlertController::make(store()->displayNameForUser(userId), userId,
                                       UIAlertControllerStyle::actionSheet);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The action captures the id by value instead of the row, so it applies to the user named in the
  // sheet even if the list changes while the sheet is open.
  sheet->addAction(
      UIAlertAction::make("移出黑名单", UIAlertActionStyle::destructive, [weak, userId](auto&) {
        if (auto self = Lock(weak)) self->applyBlockChange(userId, false);
      }));
  sheet->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  present(sheet, true);
}

void Page::addBlockedUser() {
  auto alert =
      UIAlertController::make("加入黑名单", "输入用户 ID 后，该用户将无法继续向你发送新消息。",
                              UIAlertControllerStyle::alert);
  alert->addTextField([](UITextField& field) {
    field.setPlaceholder("用户 ID");
    field.setAutocapitalizationType(UITextAutocapitalizationType::none);
    field.setAutocorrectionType(UITextAutocorrectionType::no);
    field.setAccessibilityIdentifier("blockedUserIdField");
  });
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The field belongs to the alert, which lets go of it once dismissed.
  std::shared_ptr<UITextField> field = alert->textFields().front();
  alert->addAction(
      UIAlertAction::make("加入", UIAlertActionStyle::destructive, [weak, field](auto&) {
        // Trimming comes before the checks in applyBlockChange, so an input of blanks and line
        // breaks is refused as empty.
        if (auto self = Lock(weak))
          self->applyBlockChange(TrimmingWhitespaceAndNewlines(field->text()), true);
      }));
  present(alert, true);
}

// An empty id is refused first, then the signed-in user's own id; without a session the second
// check is skipped. Ids are compared exactly as given, so typed text must arrive trimmed. The
// store's answer comes through the callback, which is dropped if the page has gone by then.
void Page::applyBlockChange(const std::string& userId, bool block) {
  if (userId.empty()) return showToast("请输入用户 ID");
  const std::optional<QuorvelLoginSession>& session = store()->loginSession.get();
  if (session && userId == session->userId) return showToast("不能将自己加入黑名单");
  std::weak_ptr<UIViewController> weak = weak_from_this();
  store()->setUserBlocked(userId, block, [weak, block](QuorvelIMResult<QuorvelNothing> result) {
    auto self = Lock(weak);
    if (!self) return;
    if (result.ok()) return self->showToast(block ? "已加入黑名单" : "已移出黑名单");
    // A failure that carries no error is shown as -1; one with code -3 reads "黑名单操作失败（-3）".
    const int64_t code = result.error ? result.error->code : -1;
    self->showToast("黑名单操作失败（" + std::to_string(code) + "）");
  });
}
