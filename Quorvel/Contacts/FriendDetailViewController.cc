/*
 * Keeps a small snapshot of one user (kind, verification, online state, display name) and builds a
 * two-section table from it. readUserKind and reloadContent refresh the snapshot at load and on
 * store changes, and the table callbacks then read it row by row. A tapped action is turned back
 * into a row id by actionRow, and that id picks the operation. Alias, block and delete requests go
 * to the store with a weak pointer to the screen, and their results return through
 * deliverOnMainThread to end in a toast. A successful block change is also remembered in
 * blockedOverride_.
 */
#include "Quorvel/Contacts/FriendDetailViewController.h"

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsIcons.h"
#include "Quorvel/Contacts/ContactsMainThread.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "Quorvel/Contacts/FriendDetailCells.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;
using Result = QuorvelIMResult<QuorvelNothing>;

namespace {

// These ids tie three places together: actionRow hands them out, didSelectRowAt dispatches on
// them, and cellForRowAt appends them to "friendDetail." as the cell's accessibility identifier,
// which the tests look up.
constexpr char kConversationRow[] = "conversation";
constexpr char kStartRow[] = "start";
constexpr char kAliasRow[] = "alias";
constexpr char kBlockedRow[] = "blocked";
constexpr char kDeleteRow[] = "delete";

// Gives a row one spoken label, with a full-width comma between its parts: "在线状态" and "在线" become
// "在线状态，在线". An empty subtitle yields the title alone, so no comma is left dangling.
std::string JoinedLabel(const std::string& title, const std::string& subtitle) {
  return subtitle.empty() ? title : title + "，" + subtitle;
}

// Picks the number shown in the failure toasts. A failed result may carry no error object, and
// kLocalRefusal then takes its place, so error is not dereferenced when empty.
int32_t FailureCode(const Result& result) {
  return result.error ? result.error->code : QuorvelNativeIMError::kLocalRefusal;
}

}  // namespace

// The table is created here and not in setUpTable, so tableView_ is non-null from construction on
// and reloadContent can use it without a check.
FriendDetailViewController::FriendDetailViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                       std::string userId,
                                                       ContactsScreenMakers makers)
    : BaseViewController(std::move(store)),
      userId_(std::move(userId)),
      makers_(std::move(makers)),
      tableView_(std::make_shared<UITableView>(UITableViewStyle::plain)) {}

// The order matters: readUserKind comes first because the title and the row count depend on
// isRobot_, and setUpTable registers the cells and the data source before reloadContent asks for
// rows.
void FriendDetailViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  installBackButton("friendDetailBackButton");
  readUserKind();
  // The bridge's info refresh: the IM service fetches the user anew, and
  // a change reaches this screen as a store change.
  if (QuorvelIMServiceInterface* im = store()->nativeIM().imService()) {
    // The true argument asks for the refresh; the lookups in readUserKind and editAlias pass
    // false.
    im->getUserInfo(QuorvelTrimmed(userId_), true);
  }
  applyTitle();
  setUpTable();
  store()->refreshOnlineStatus(userId_);
  reloadContent();
}

// Also runs when the user comes back from a pushed chat or search, where viewDidLoad does not run
// again, so the status is requested anew each time the screen appears.
void FriendDetailViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  store()->refreshOnlineStatus(userId_);
}

// The kind has to be re-read before the reload, since it decides between three and four action
// rows and the wording inside them.
void FriendDetailViewController::storeDidChange() {
  const bool wasRobot = isRobot_;
  readUserKind();
  if (isRobot_ != wasRobot) applyTitle();
  reloadContent();
}

// Without an IM service or a known user both flags become false, so such a user is shown as an
// unverified friend until a later store change brings the info.
void FriendDetailViewController::readUserKind() {
  std::shared_ptr<QuorvelUserInfo> info;
  if (QuorvelIMServiceInterface* im = store()->nativeIM().imService()) {
    info = im->getUserInfo(userId_, false);
  }
  isRobot_ = info && info->userType == 1;
  isVerified_ = info && info->verified;
}

// Called on every reload as well, so any right bar buttons set elsewhere on this navigation item
// are cleared again.
void FriendDetailViewController::applyTitle() {
  const std::string title = isRobot_ ? "机器人详情" : "好友详情";
  setTitle(title);
  navigationItem().setTitle(title);
  navigationItem().setRightBarButtonItems({});
}

void FriendDetailViewController::setUpTable() {
  // shared_from_this needs a shared_ptr that already owns the controller, so this set-up cannot
  // move into the constructor.
  auto self = std::static_pointer_cast<FriendDetailViewController>(shared_from_this());
  UITableView& table = *tableView_;
  table.setAccessibilityIdentifier("friendDetailTable");
  // The controller owns the table, so the table gets weak pointers back; strong ones would form a
  // cycle and keep both alive.
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(self));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(self));
  table.setBackgroundColor(Theme::background());
  table.setSeparatorColor(Theme::separator());
  table.setSeparatorInset({0, 16, 0, 0});
  table.setContentInset({8, 0, 20, 0});
  table.setVerticalScrollIndicatorInsets({8, 0, 20, 0});
  table.setShowsVerticalScrollIndicator(false);
  table.registerClass<FriendDetailProfileCell>(FriendDetailProfileCell::kReuseIdentifier);
  table.registerClass<FriendDetailInfoCell>(FriendDetailInfoCell::kReuseIdentifier);
  table.registerClass<FriendDetailActionCell>(FriendDetailActionCell::kReuseIdentifier);
  UIView& root = *view();
  ContactsFillBelowSafeArea(root, tableView_);
}

// Reads the status and the name once per reload, so the profile row and the alias row show the
// same name. It does not refresh isRobot_ or isVerified_; callers run readUserKind first when
// those may have changed.
void FriendDetailViewController::reloadContent() {
  currentOnlineStatus_ = store()->isUserOnline(userId_);
  displayNameCache_ = store()->displayNameForUser(userId_);
  applyTitle();
  tableView_->reloadData();
}

bool FriendDetailViewController::isBlocked() const {
  // A value confirmed by setBlocked on this screen takes precedence; while there is none, the
  // store's answer is used.
  return blockedOverride_.value_or(store()->isUserBlocked(userId_));
}

int FriendDetailViewController::numberOfRowsInSection(UITableView&, int section) {
  // The four rows are profile, online status, display name and message search. cellForRowAt,
  // heightForRowAt and didSelectRowAt rely on that order, so a new row means changing them
  // together.
  return section == 0 ? 4 : actionRowCount();
}

std::optional<std::string> FriendDetailViewController::titleForHeaderInSection(UITableView&,
                                                                               int section) {
  // makeCaptionHeader draws the same two captions in its own view; keep the wording in step.
  return section == 0 ? "资料" : "操作";
}

std::optional<double> FriendDetailViewController::heightForRowAt(UITableView&,
                                                                 const NSIndexPath& path) {
  if (path.section == 0) return path.row == 0 ? 104 : 72;
  return 60;
}

std::shared_ptr<UIView> FriendDetailViewController::viewForHeaderInSection(UITableView&,
                                                                           int section) {
  return makeCaptionHeader(section);
}

// Pins the label to the bottom edge, 8 points up, with no top constraint, so extra header height
// becomes space above the caption.
std::shared_ptr<UIView> FriendDetailViewController::makeCaptionHeader(int section) {
  auto header = std::make_shared<UIView>();
  header->setBackgroundColor(Theme::background());
  auto label = std::make_shared<UILabel>();
  label->setText(section == 0 ? "资料" : "操作");
  label->setFont(Theme::medium12());
  label->setTextColor(Theme::textSecondary());
  // Constraints derived from the autoresizing mask would conflict with the explicit ones activated
  // below.
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  header->addSubview(label);
  NSLayoutConstraint::activateConstraints({
      label->leadingAnchor().constraintEqualToAnchor(header->leadingAnchor(), 16),
      label->trailingAnchor().constraintEqualToAnchor(header->trailingAnchor(), -16),
      label->bottomAnchor().constraintEqualToAnchor(header->bottomAnchor(), -8),
  });
  return header;
}

// Builds the row afresh from the current kind and block state, so text and tint follow each
// reload. The id of the block row stays "blocked" in both states; only its title and colour
// change.
FriendDetailActionRow FriendDetailViewController::actionRow(int row) const {
  const bool blocked = isBlocked();
  const std::string who = isRobot_ ? "机器人" : "好友";
  switch (row) {
    case 0:
      if (isRobot_)
        return {kStartRow, "Start", "开始与机器人会话", ThemeIcon::play, Theme::accent()};
      return {kConversationRow, "打开会话", "进入与好友的聊天窗口", ThemeIcon::messageCircle,
              Theme::accent()};
    case 1:
      return {kAliasRow, "编辑备注", "修改" + who + "在本机的显示名称", ThemeIcon::edit,
              Theme::accent()};
    case 2:
      return {kBlockedRow, blocked ? "移出黑名单" : "加入黑名单",
              "控制是否接收该" + who + "的新消息", ThemeIcon::shield,
              blocked ? Theme::accent() : Theme::danger()};
    // Stands for row 3, which the table requests only for a friend, because actionRowCount returns
    // 3 for a robot and its rows end at 2.
    default:
      return {kDeleteRow, "删除好友", "从联系人中移除该好友", ThemeIcon::trash, Theme::danger()};
  }
}

// Sets both the dot and the icon on every call, because a reused cell still carries the state of
// its previous row. An icon wins over a dot: if both are given, the dot is hidden. With neither,
// as for the alias row, both are hidden.
void FriendDetailViewController::configureInfoCell(FriendDetailInfoCell& cell,
                                                   const std::string& title,
                                                   const std::string& subtitle,
                                                   std::optional<UIColor> dotColor,
                                                   std::optional<ThemeIcon> iconKind) {
  cell.titleLabel->setText(title);
  cell.subtitleLabel->setText(subtitle);
  cell.setAccessibilityLabel(JoinedLabel(title, subtitle));
  cell.statusDotView->setHidden(iconKind.has_value() || !dotColor.has_value());
  if (dotColor) cell.statusDotView->setBackgroundColor(*dotColor);
  cell.iconImageView->setImage(iconKind ? ContactsTemplateIcon(*iconKind) : nullptr);
  cell.iconImageView->setHidden(!iconKind.has_value());
  cell.iconImageView->setTintColor(Theme::accent());
}

std::shared_ptr<UITableViewCell> FriendDetailViewController::cellForRowAt(UITableView& table,
                                                                          const NSIndexPath& path) {
  if (path.section == 0 && path.row == 0) {
    // The static cast holds only because setUpTable registered this class under this identifier;
    // the same goes for the two other cell types below.
    auto cell = std::static_pointer_cast<FriendDetailProfileCell>(
        table.dequeueReusableCell(FriendDetailProfileCell::kReuseIdentifier, path));
    cell->setAccessibilityIdentifier("friendDetail.profile");
    // A user without a display name is shown by id, so the headline is not blank.
    cell->nameLabel->setText(displayNameCache_.empty() ? userId_ : displayNameCache_);
    cell->idLabel->setText("Quorvel ID · " + userId_);
    cell->avatarImageView->setImage(Theme::defaultAvatarImage(userId_));
    cell->verifiedImageView->setHidden(!isVerified_);
    return cell;
  }
  if (path.section == 0) {
    auto cell = std::static_pointer_cast<FriendDetailInfoCell>(
        table.dequeueReusableCell(FriendDetailInfoCell::kReuseIdentifier, path));
    if (path.row == 1) {
      using State = QuorvelSessionStore::OnlineState;
      const bool online = currentOnlineStatus_ == State::online;
      cell->setAccessibilityIdentifier("friendDetail.onlineStatus");
      // Anything other than online or offline reads as loading. The dot does not tell offline from
      // loading, as both use the secondary colour; the subtitle does.
      configureInfoCell(*cell, "在线状态",
                        online                                   ? "在线"
                        : currentOnlineStatus_ == State::offline ? "离线"
                                                                 : "加载中",
                        online ? Theme::success() : Theme::textSecondary(), std::nullopt);
    } else if (path.row == 2) {
      cell->setAccessibilityIdentifier("friendDetail.aliasInfo");
      configureInfoCell(*cell, "备注名", displayNameCache_, std::nullopt, std::nullopt);
    } else {
      cell->setAccessibilityIdentifier("friendDetail.messageSearch");
      configureInfoCell(*cell, "搜索消息", "查找当前会话中的聊天记录", std::nullopt,
                        ThemeIcon::searchBroken);
    }
    return cell;
  }
  auto cell = std::static_pointer_cast<FriendDetailActionCell>(
      table.dequeueReusableCell(FriendDetailActionCell::kReuseIdentifier, path));
  const FriendDetailActionRow action = actionRow(path.row);
  cell->setAccessibilityIdentifier("friendDetail." + action.id);
  cell->titleLabel->setText(action.title);
  cell->titleLabel->setTextColor(action.tint);
  cell->subtitleLabel->setText(action.subtitle);
  cell->setAccessibilityLabel(JoinedLabel(action.title, action.subtitle));
  cell->iconImageView->setImage(ContactsTemplateIcon(action.iconKind));
  cell->iconImageView->setTintColor(action.tint);
  return cell;
}

// Dispatches on the id and not on the row number, since action row 0 is "start" for a robot and
// "conversation" for a friend. In the first section only row 3, the message search, reacts.
void FriendDetailViewController::didSelectRowAt(UITableView& table, const NSIndexPath& path) {
  table.deselectRowAt(path, true);
  if (path.section == 0) {
    if (path.row == 3) openMessageSearch();
    return;
  }
  const std::string id = actionRow(path.row).id;
  if (id == kConversationRow || id == kStartRow) {
    openChat();
  } else if (id == kAliasRow) {
    editAlias();
  } else if (id == kBlockedRow) {
    toggleBlocked();
  } else if (id == kDeleteRow) {
    confirmDeleteFriend();
  }
}

// Describes the one-to-one chat with this user: type 0 with the user id as target, so "bob" gives
// the conversation id "0:bob". The name is read from the store at call time, not from
// displayNameCache_.
QuorvelConversationItem FriendDetailViewController::privateConversation() const {
  QuorvelConversationItem item;
  item.conversationType = 0;
  item.targetId = userId_;
  item.title = store()->displayNameForUser(userId_);
  item.avatarURL = store()->nativeIM().userAvatarURL(userId_);
  return item;
}

// Public, and also the target of both "start" and "conversation". Outside a navigation controller
// it does nothing.
void FriendDetailViewController::openChat() {
  if (UINavigationController* navigation = navigationController()) {
    makers_.showChat(*navigation, store(), privateConversation());
  }
}

void FriendDetailViewController::openMessageSearch() {
  UINavigationController* navigation = navigationController();
  // The search maker is optional; without one, or without a navigation controller, the tap has no
  // effect.
  if (navigation == nullptr || !makers_.messageSearch) return;
  navigation->pushViewController(makers_.messageSearch(store(), privateConversation()), true);
}

void FriendDetailViewController::editAlias() {
  auto alert =
      UIAlertController::make("编辑备注", "修改好友显示名称", UIAlertControllerStyle::alert);
  // Prefills the field with the alias itself, not the display name. It stays empty when the user
  // or the alias is unknown.
  std::string alias;
  if (QuorvelIMServiceInterface* im = store()->nativeIM().imService()) {
    if (auto info = im->getUserInfo(QuorvelTrimmed(userId_), false); info && info->friendAlias) {
      alias = QuorvelTrimmed(*info->friendAlias);
    }
  }
  alert->addTextField([alias](UITextField& field) {
    field.setPlaceholder("备注名");
    field.setText(alias);
  });
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  std::weak_ptr<FriendDetailViewController> weak =
      std::static_pointer_cast<FriendDetailViewController>(shared_from_this());
  // The alert owns its action and the action owns this closure, so a strong pointer to the alert
  // would be a cycle that keeps it alive.
  std::weak_ptr<UIAlertController> weakAlert = alert;
  alert->addAction(
      UIAlertAction::make("保存", UIAlertActionStyle::defaultStyle, [weak, weakAlert](auto&) {
        auto self = weak.lock();
        auto shown = weakAlert.lock();
        if (!self || !shown || shown->textFields().empty()) return;
        // There is no check for empty text: a field of spaces is trimmed to "" and sent as such.
        const std::string text = QuorvelTrimmed(shown->textFields().front()->text());
        // Only a toast follows the result. A new name appears with the next reloadContent, for
        // example the one run by storeDidChange.
        self->store()->setFriendAlias(self->userId_, text, [weak](Result result) {
          deliverOnMainThread<FriendDetailViewController, Result>(
              std::move(result), weak, [](FriendDetailViewController& screen, const Result& r) {
                screen.showToast(r.ok() ? "备注已更新"
                                        : "备注更新失败（" + std::to_string(FailureCode(r)) + "）");
              });
        });
      }));
  present(alert, true);
}

// Only blocking asks for confirmation; unblocking sends its request at once.
void FriendDetailViewController::toggleBlocked() {
  if (isBlocked()) {
    setBlocked(false);
    return;
  }
  auto alert = UIAlertController::make("加入黑名单", "加入后将屏蔽该用户的新消息，确定继续吗？",
                                       UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  std::weak_ptr<FriendDetailViewController> weak =
      std::static_pointer_cast<FriendDetailViewController>(shared_from_this());
  alert->addAction(UIAlertAction::make("加入", UIAlertActionStyle::destructive, [weak](auto&) {
    if (auto self = weak.lock()) self->setBlocked(true);
  }));
  present(alert, true);
}

// Nothing on screen changes until the result arrives. A failure shows its code and leaves the row
// as it was.
void FriendDetailViewController::setBlocked(bool blocked) {
  std::weak_ptr<FriendDetailViewController> weak =
      std::static_pointer_cast<FriendDetailViewController>(shared_from_this());
  store()->setUserBlocked(userId_, blocked, [weak, blocked](Result result) {
    deliverOnMainThread<FriendDetailViewController, Result>(
        std::move(result), weak, [blocked](FriendDetailViewController& screen, const Result& r) {
          if (!r.ok()) {
            screen.showToast("黑名单操作失败（" + std::to_string(FailureCode(r)) + "）");
            return;
          }
          // Has to be set before reloadContent, because actionRow reads it through isBlocked while
          // the table rebuilds the row.
          screen.blockedOverride_ = blocked;
          screen.reloadContent();
          screen.showToast(blocked ? "已加入黑名单" : "已移出黑名单");
        });
  });
}

// The request is sent only from the destructive action; cancelling leaves the friend untouched.
// The weak pointer keeps the alert from extending the screen's life.
void FriendDetailViewController::confirmDeleteFriend() {
  auto alert = UIAlertController::make("删除好友", "删除后将从联系人中移除。",
                                       UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  std::weak_ptr<FriendDetailViewController> weak =
      std::static_pointer_cast<FriendDetailViewController>(shared_from_this());
  alert->addAction(UIAlertAction::make("删除", UIAlertActionStyle::destructive, [weak](auto&) {
    if (auto self = weak.lock()) self->deleteFriend();
  }));
  present(alert, true);
}

// Success shows the toast and then leaves the screen; a failure shows its code and stays, so the
// user can try again.
void FriendDetailViewController::deleteFriend() {
  std::weak_ptr<FriendDetailViewController> weak =
      std::static_pointer_cast<FriendDetailViewController>(shared_from_this());
  store()->deleteFriend(userId_, [weak](Result result) {
    deliverOnMainThread<FriendDetailViewController, Result>(
        std::move(result), weak, [](FriendDetailViewController& screen, const Result& r) {
          if (!r.ok()) {
            screen.showToast("删除好友失败（" + std::to_string(FailureCode(r)) + "）");
            return;
          }
          screen.showToast("好友已删除");
          if (UINavigationController* navigation = screen.navigationController()) {
            navigation->popViewControllerAnimated(true);
          }
        });
  });
}
