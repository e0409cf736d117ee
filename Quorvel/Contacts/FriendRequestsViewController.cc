/*
 * Shows friend requests as a two-section table that mirrors the session store. Each store change
 * runs renderRequests, which splits the store's list by direction, updates the header and the
 * empty state, then hands the old and new lists to applyRequestChanges so that the table changes
 * as little as possible. Cells hold no request logic: configureCell gives them closures that lead
 * to respondToRequest, as the action sheet's buttons do. An answer goes to the store, comes back
 * on the main thread and ends in handleResponse. In between, respondingUserIds_ holds the user's
 * id, which keeps that row's buttons disabled.
 */
#include "Quorvel/Contacts/FriendRequestsViewController.h"

#include <algorithm>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/AddFriendViewController.h"
#include "Quorvel/Contacts/ContactsIcons.h"
#include "Quorvel/Contacts/ContactsMainThread.h"
#include "Quorvel/Contacts/ContactsRootView.h"
#include "Quorvel/Contacts/ContactsRowDifference.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/window.h"

using namespace platform::uikit;

namespace {

constexpr double kRequestRowHeight = 76;
// The header's container within it, and its row within the container.
constexpr double kOuterInset = 12;
// Together with kRowInset this puts 8 + 4 = 12 points above and below the row. sizeThatFits and
// layoutSubviews must use the same insets, or the row gets a different height from the one
// measured.
constexpr double kOuterVerticalInset = 8;
constexpr double kRowInset = 4;

UIButtonConfiguration TintedLook(const std::string& title, const UIColor& color) {
  UIButtonConfiguration look = UIButtonConfiguration::tintedButtonConfiguration();
  look.title = title;
  look.baseForegroundColor = color;
  look.cornerStyle = UIButtonConfiguration::CornerStyle::medium;
  return look;
}

void StyleActionButton(UIButton& button, const std::string& title, const UIColor& color) {
  button.setConfiguration(TintedLook(title, color));
  button.setFont(Theme::medium12());
  button.setAccessibilityLabel(title);
}

// The keys follow list order and carry nothing but id(). A change that leaves id() as it was is
// therefore not seen by the row difference and has to reach the screen through refreshVisibleRows.
std::vector<std::string> RowKeys(const std::vector<QuorvelFriendRequestItem>& items) {
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const QuorvelFriendRequestItem& item : items) keys.push_back(item.id());
  return keys;
}

// The one test for whether a request can still be answered: it decides the row's buttons, the
// header's pending count and the sheet's accept and refuse actions, so the three agree.
bool IsOpenReceived(const QuorvelFriendRequestItem& item) {
  return item.direction == 1 && item.status == 0;
}

// Direction matters only while the status is 0. The text for an open received request is set on
// the label but not seen, since configureCell hides the label and shows the buttons in its place.
// A status outside 0 to 2 reads as unknown.
std::string DetailText(const QuorvelFriendRequestItem& item) {
  switch (item.status) {
    case 0:
      return item.direction == 1 ? "待处理" : "等待对方处理";
    case 1:
      return "已接受";
    case 2:
      return "已拒绝";
    default:
      return "状态未知";
  }
}

}  // namespace

// row_ and container_ stay null until build runs, and both sizing and layout dereference them, so
// a header has to come from here and not from the bare constructor.
std::shared_ptr<QuorvelFriendRequestsHeaderView> QuorvelFriendRequestsHeaderView::make() {
  auto header = std::make_shared<QuorvelFriendRequestsHeaderView>();
  header->build();
  return header;
}

QuorvelFriendRequestsHeaderView::QuorvelFriendRequestsHeaderView()
    : titleLabel_(std::make_shared<UILabel>()),
      subtitleLabel_(std::make_shared<UILabel>()),
      addButton_(UIButton::make(UIButtonType::system)) {}

void QuorvelFriendRequestsHeaderView::build() {
  setBackgroundColor(UIColor::clear());
  titleLabel_->setFont(Theme::semibold20());
  titleLabel_->setTextColor(Theme::textPrimary());
  subtitleLabel_->setFont(Theme::regular13());
  subtitleLabel_->setTextColor(Theme::textSecondary());
  // Zero lifts the line limit, so a long count line wraps. The header's height then depends on its
  // width, which is why sizeThatFits measures the row at the real width.
  subtitleLabel_->setNumberOfLines(0);

  UIButtonConfiguration look = TintedLook("添加", Theme::accent());
  look.imagePadding = 5;
  addButton_->setConfiguration(look);
  addButton_->setImage(ContactsTemplateIcon(ThemeIcon::addUser));
  addButton_->setTintColor(Theme::accent());
  addButton_->setFont(Theme::medium14());
  addButton_->setAccessibilityIdentifier("friendRequests.addFriendButton");
  addButton_->setAccessibilityLabel("添加好友");
  // The header owns the button, so a shared pointer to the header in this closure would form a
  // cycle. onAddFriend is read at the time of the tap, so it may be assigned after build, as
  // configureTable does.
  addButton_->addAction(UIControlEventTouchUpInside, [this] {
    if (onAddFriend) onAddFriend();
  });

  auto texts = ContactsStack({titleLabel_, subtitleLabel_}, UILayoutConstraintAxis::vertical, 4);
  row_ = ContactsStack({texts, addButton_}, UILayoutConstraintAxis::horizontal, 12,
                       UIStackViewAlignment::center);
  container_ = std::make_shared<UIView>();
  container_->addSubview(row_);
  addSubview(container_);
  // Only the button is sized by constraints; the container and the row get frames in
  // layoutSubviews. The 38 here is also the least row height in sizeThatFits, so the button fits
  // beside short text.
  NSLayoutConstraint::activateConstraints({
      addButton_->heightAnchor().constraintEqualToConstant(38),
      addButton_->widthAnchor().constraintEqualToConstant(84),
  });
}

// The table fits its header by this size: the toolkit's fitting does not
// reach through the nested stacks.
CGSize QuorvelFriendRequestsHeaderView::sizeThatFits(CGSize size) const {
  // For a width of 390 the row gets 390 - 2 * (12 + 4) = 358. A measured row height of 30 is
  // raised to 38, giving 38 + 24 = 62 in all, while 45 gives 69. The 1e6 stands for unlimited
  // height, so wrapped text is not cut short in the measurement.
  const double rowWidth = std::max(0.0, size.width - 2 * (kOuterInset + kRowInset));
  const double rowHeight = std::max(38.0, row_->sizeThatFits({rowWidth, 1e6}).height);
  return {size.width, rowHeight + 2 * (kOuterVerticalInset + kRowInset)};
}

// Applies the insets in two steps. Bounds of 390 by 62 give a container of 366 by 46 and a row of
// 358 by 38, the size that sizeThatFits reckoned with. The clamps keep sizes from going negative
// while the header has no real bounds yet.
void QuorvelFriendRequestsHeaderView::layoutSubviews() {
  UIView::layoutSubviews();
  const CGRect b = bounds();
  container_->setFrame({kOuterInset, kOuterVerticalInset, std::max(0.0, b.width - 2 * kOuterInset),
                        std::max(0.0, b.height - 2 * kOuterVerticalInset)});
  // Read after the container's frame is set, since the row is placed within the container's new
  // size.
  const CGRect c = container_->bounds();
  row_->setFrame({kRowInset, kRowInset, std::max(0.0, c.width - 2 * kRowInset),
                  std::max(0.0, c.height - 2 * kRowInset)});
}

// Builds the views and their constraints once per cell; what depends on a request is filled in by
// configureCell on each reuse. The buttons look up onAccept and onReject when tapped, so swapping
// those two is enough to point a reused cell at another request.
QuorvelFriendRequestCell::QuorvelFriendRequestCell(UITableViewCellStyle style,
                                                   std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      avatarImageView_(ContactsConstrained(std::make_shared<UIImageView>())),
      titleLabel_(std::make_shared<UILabel>()),
      subtitleLabel_(std::make_shared<UILabel>()),
      statusLabel_(std::make_shared<UILabel>()),
      detailLabel_(ContactsConstrained(std::make_shared<UILabel>())),
      actionStack_(std::make_shared<UIStackView>()),
      acceptButton_(ContactsConstrained(UIButton::make(UIButtonType::system))),
      rejectButton_(ContactsConstrained(UIButton::make(UIButtonType::system))),
      cardView_(ContactsConstrained(std::make_shared<UIView>())) {
  // The card fills the content view, which an accessory narrows: the cell
  // underneath has the card's colour, so no strip of the page shows beside
  // the accessory.
  setBackgroundColor(Theme::surface());
  contentView()->setBackgroundColor(UIColor::clear());
  cardView_->setBackgroundColor(Theme::surface());

  avatarImageView_->setContentMode(UIViewContentMode::scaleAspectFill);
  avatarImageView_->setClipsToBounds(true);
  // Half of the 48-point side set below, which makes the avatar a circle. The status pill's radius
  // of 9 is half of its height of 18 in the same way.
  avatarImageView_->setCornerRadius(24);
  titleLabel_->setFont(Theme::semibold16());
  titleLabel_->setTextColor(Theme::textPrimary());
  subtitleLabel_->setFont(Theme::regular12());
  subtitleLabel_->setTextColor(Theme::textSecondary());
  statusLabel_->setFont(Theme::medium11());
  statusLabel_->setTextColor(Theme::accent());
  statusLabel_->setBackgroundColor(Theme::background());
  statusLabel_->setTextAlignment(NSTextAlignment::center);
  statusLabel_->setCornerRadius(9);
  statusLabel_->setClipsToBounds(true);
  detailLabel_->setFont(Theme::regular11());
  detailLabel_->setTextColor(Theme::textSecondary());
  detailLabel_->setTextAlignment(NSTextAlignment::right);

  StyleActionButton(*acceptButton_, "接受", Theme::accent());
  StyleActionButton(*rejectButton_, "拒绝", Theme::danger());
  acceptButton_->addAction(UIControlEventTouchUpInside, [this] {
    if (onAccept) onAccept();
  });
  rejectButton_->addAction(UIControlEventTouchUpInside, [this] {
    if (onReject) onReject();
  });
  actionStack_->setAxis(UILayoutConstraintAxis::horizontal);
  actionStack_->setSpacing(6);
  actionStack_->setAlignment(UIStackViewAlignment::center);
  actionStack_->addArrangedSubview(acceptButton_);
  actionStack_->addArrangedSubview(rejectButton_);
  // Hidden until configureCell finds an open received request, so a new cell shows no buttons
  // before it has one.
  actionStack_->setHidden(true);
  ContactsConstrained(actionStack_);

  // The pill is as wide as its text, left-aligned under the name.
  auto pillRow = ContactsStack({statusLabel_, std::make_shared<UIView>()},
                               UILayoutConstraintAxis::horizontal, 0);
  // The empty view beside the status label takes up the rest of the pill row's width, so the label
  // need not stretch with the texts.
  auto texts = ContactsConstrained(
      ContactsStack({titleLabel_, subtitleLabel_, pillRow}, UILayoutConstraintAxis::vertical, 4));
  // Taps on the texts pass through to the row and reach didSelectRowAt.
  texts->setUserInteractionEnabled(false);

  contentView()->addSubview(cardView_);
  // The vector's type is spelled out because the four pointers have different types and need
  // converting to a common one.
  for (const std::shared_ptr<UIView>& view :
       std::vector<std::shared_ptr<UIView>>{avatarImageView_, texts, detailLabel_, actionStack_}) {
    cardView_->addSubview(view);
  }
  UIView& content = *contentView();
  // The detail label and the buttons share the trailing edge, and configureCell shows one of them
  // at a time, so the texts are kept clear of both. The buttons take 44 + 6 + 44 = 94 points,
  // close to the detail label's limit of 96. With the 12-point margin and gap, texts in a
  // 390-point card start at 16 + 48 + 12 = 76 and end by 390 - 118 = 272 on account of the
  // buttons.
  NSLayoutConstraint::activateConstraints({
      cardView_->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor()),
      cardView_->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor()),
      cardView_->topAnchor().constraintEqualToAnchor(content.topAnchor()),
      cardView_->bottomAnchor().constraintEqualToAnchor(content.bottomAnchor()),
      avatarImageView_->leadingAnchor().constraintEqualToAnchor(cardView_->leadingAnchor(), 16),
      avatarImageView_->centerYAnchor().constraintEqualToAnchor(cardView_->centerYAnchor()),
      avatarImageView_->widthAnchor().constraintEqualToConstant(48),
      avatarImageView_->heightAnchor().constraintEqualToConstant(48),
      texts->leadingAnchor().constraintEqualToAnchor(avatarImageView_->trailingAnchor(), 12),
      texts->centerYAnchor().constraintEqualToAnchor(cardView_->centerYAnchor()),
      texts->trailingAnchor().constraintLessThanOrEqualToAnchor(actionStack_->leadingAnchor(), -12),
      texts->trailingAnchor().constraintLessThanOrEqualToAnchor(detailLabel_->leadingAnchor(), -12),
      statusLabel_->heightAnchor().constraintEqualToConstant(18),
      detailLabel_->trailingAnchor().constraintEqualToAnchor(cardView_->trailingAnchor(), -12),
      detailLabel_->centerYAnchor().constraintEqualToAnchor(cardView_->centerYAnchor()),
      detailLabel_->widthAnchor().constraintLessThanOrEqualToConstant(96),
      actionStack_->trailingAnchor().constraintEqualToAnchor(cardView_->trailingAnchor(), -12),
      actionStack_->centerYAnchor().constraintEqualToAnchor(cardView_->centerYAnchor()),
      acceptButton_->widthAnchor().constraintEqualToConstant(44),
      acceptButton_->heightAnchor().constraintEqualToConstant(28),
      rejectButton_->widthAnchor().constraintEqualToConstant(44),
      rejectButton_->heightAnchor().constraintEqualToConstant(28),
  });
}

// Only creates the views. Wiring them up waits for viewDidLoad, because shared_from_this cannot be
// used before a shared pointer owns the screen.
FriendRequestsViewController::FriendRequestsViewController(
    std::shared_ptr<QuorvelSessionStore> store, ContactsScreenMakers makers)
    : BaseViewController(std::move(store)),
      makers_(std::move(makers)),
      tableView_(std::make_shared<UITableView>(UITableViewStyle::plain)),
      headerView_(QuorvelFriendRequestsHeaderView::make()),
      emptyStateView_(std::make_shared<UIView>()) {}

void FriendRequestsViewController::loadView() {
  auto root = ContactsRootView::reportingTo(shared_from_this());
  root->setFrame(UIWindow::kDefaultFrame);
  setView(root);
}

// The table is configured before the first render, which needs the data source and the registered
// cell class in place. On that render the old lists are empty, so it ends in a full reload.
void FriendRequestsViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("好友申请");
  navigationItem().setTitle("好友申请");
  configureTable();
  renderRequests();
}

void FriendRequestsViewController::configureTable() {
  UIView& root = *view();
  UITableView& table = *tableView_;
  table.setBackgroundColor(Theme::background());
  table.setRowHeight(kRequestRowHeight);
  table.setSeparatorColor(Theme::separator());
  // 76 is where the cell's texts begin: 16 of margin, 48 of avatar and 12 of gap. The separators
  // line up with the names, so this has to change along with those constraints.
  table.setSeparatorInset({0, 76, 0, 0});
  table.setContentInset({0, 0, 20, 0});
  table.setShowsVerticalScrollIndicator(false);
  table.setAccessibilityIdentifier("friendRequestsTable");
  // cellForRowAt casts the dequeued cell to this class without a check, so the identifier must
  // stay registered to it.
  table.registerClass<QuorvelFriendRequestCell>(QuorvelFriendRequestCell::kReuseIdentifier);
  auto self = std::static_pointer_cast<FriendRequestsViewController>(shared_from_this());
  // The screen owns the table, so the table gets weak pointers back; strong ones would keep both
  // alive for good.
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(self));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(self));
  table.setTableHeaderView(headerView_);
  configureEmptyState();
  // The empty state lies behind the rows as the table's background, and renderRequests only
  // switches its visibility.
  table.setBackgroundView(emptyStateView_);
  ContactsFillBelowSafeArea(root, tableView_);

  // The header and the refresh button are held by the screen's own views, so their closures take
  // the screen weakly and do nothing once it is gone.
  std::weak_ptr<FriendRequestsViewController> weak = self;
  headerView_->onAddFriend = [weak] {
    if (auto screen = weak.lock()) screen->openAddFriend();
  };
  // The desktop has no pull gesture to refresh with: the same refresh sits
  // in the navigation bar.
  auto refresh = UIButton::make(UIButtonType::system);
  refresh->setTitle("刷新");
  refresh->setTintColor(Theme::accent());
  refresh->setAccessibilityIdentifier("friendRequests.refreshButton");
  refresh->setFrame({0, 0, 44, 32});
  refresh->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto screen = weak.lock()) screen->refreshData();
  });
  navigationItem().setRightBarButtonItems({UIBarButtonItem::withCustomView(refresh)});
}

void FriendRequestsViewController::configureEmptyState() {
  emptyStateView_->setBackgroundColor(UIColor::clear());
  // Starts hidden, so the message cannot appear before renderRequests has looked at the store's
  // list.
  emptyStateView_->setHidden(true);
  auto badge = ContactsConstrained(std::make_shared<UIView>());
  badge->setBackgroundColor(Theme::accent().withAlphaComponent(0.1));
  badge->setCornerRadius(24);
  auto icon = ContactsConstrained(std::make_shared<UIImageView>(ContactsTemplateIcon("icon_pen")));
  icon->setTintColor(Theme::accent());
  icon->setContentMode(UIViewContentMode::scaleAspectFit);
  badge->addSubview(icon);
  auto title = std::make_shared<UILabel>();
  title->setText("暂无好友申请");
  title->setFont(Theme::semibold16());
  title->setTextColor(Theme::textPrimary());
  title->setTextAlignment(NSTextAlignment::center);
  auto hint = std::make_shared<UILabel>();
  hint->setText("添加好友后，新的申请会显示在这里");
  hint->setFont(Theme::regular13());
  hint->setTextColor(Theme::textSecondary());
  hint->setTextAlignment(NSTextAlignment::center);
  hint->setNumberOfLines(0);
  auto stack = ContactsConstrained(ContactsStack(
      {badge, title, hint}, UILayoutConstraintAxis::vertical, 8, UIStackViewAlignment::center));
  emptyStateView_->addSubview(stack);
  UIView& empty = *emptyStateView_;
  // The stack sits 24 points above the centre. The side limits of 32 points keep the hint off the
  // edges, and since it has no line limit it can wrap on a narrow screen.
  NSLayoutConstraint::activateConstraints({
      badge->widthAnchor().constraintEqualToConstant(48),
      badge->heightAnchor().constraintEqualToConstant(48),
      icon->widthAnchor().constraintEqualToConstant(22),
      icon->heightAnchor().constraintEqualToConstant(22),
      icon->centerXAnchor().constraintEqualToAnchor(badge->centerXAnchor()),
      icon->centerYAnchor().constraintEqualToAnchor(badge->centerYAnchor()),
      stack->centerXAnchor().constraintEqualToAnchor(empty.centerXAnchor()),
      stack->centerYAnchor().constraintEqualToAnchor(empty.centerYAnchor(), -24),
      stack->leadingAnchor().constraintGreaterThanOrEqualToAnchor(empty.leadingAnchor(), 32),
      stack->trailingAnchor().constraintLessThanOrEqualToAnchor(empty.trailingAnchor(), -32),
  });
}

void FriendRequestsViewController::storeDidChange() { renderRequests(); }

// The previous lists are moved aside to serve as the old side of the comparison. The new ones must
// be complete before applyRequestChanges runs, because the table asks the data source for counts
// and rows while it updates.
void FriendRequestsViewController::renderRequests() {
  std::vector<QuorvelFriendRequestItem> oldIncoming = std::move(incomingRequests_);
  std::vector<QuorvelFriendRequestItem> oldOutgoing = std::move(outgoingRequests_);
  incomingRequests_.clear();
  outgoingRequests_.clear();
  // Any direction other than 1 counts as sent. Within each section the rows keep the store's
  // order.
  for (const QuorvelFriendRequestItem& item : store()->friendRequests.get()) {
    (item.direction == 1 ? incomingRequests_ : outgoingRequests_).push_back(item);
  }
  updateHeader(incomingRequests_.size(), outgoingRequests_.size());
  emptyStateView_->setHidden(!incomingRequests_.empty() || !outgoingRequests_.empty());
  applyRequestChanges(oldIncoming, oldOutgoing);
}

// The two totals come in as arguments, but the pending count is taken from incomingRequests_, so
// this has to run after that list is refilled.
void FriendRequestsViewController::updateHeader(size_t received, size_t sent) {
  headerView_->titleLabel()->setText("好友申请");
  // What still waits for the user: the received requests that are open, not
  // those already answered.
  size_t open = 0;
  for (const QuorvelFriendRequestItem& item : incomingRequests_) open += IsOpenReceived(item);
  std::string subtitle =
      "收到 " + std::to_string(received) + " 条 · 发出 " + std::to_string(sent) + " 条";
  // Three received with one still open and two sent gives "收到 3 条 · 发出 2 条 · 1 条待处理". With nothing
  // received the last part is left out; with all received ones answered it stays and shows 0.
  if (received > 0) subtitle += " · " + std::to_string(open) + " 条待处理";
  headerView_->subtitleLabel()->setText(subtitle);
  // The new subtitle may wrap to a different number of lines, so the table is laid out again to
  // give its header the right height.
  tableView_->setNeedsLayout();
}

// Picks one of three ways to update: a reload when nothing was listed before, a refill of the
// visible cells when both sections keep their rows and order, and otherwise a batch of row
// changes. Old keys a, b against new keys b, c lead to the batch even if the other section is
// unchanged.
void FriendRequestsViewController::applyRequestChanges(
    const std::vector<QuorvelFriendRequestItem>& oldIncoming,
    const std::vector<QuorvelFriendRequestItem>& oldOutgoing) {
  if (oldIncoming.empty() && oldOutgoing.empty()) {
    tableView_->reloadData();
    return;
  }
  const ContactsRowDifference incoming =
      ContactsRowDifference::between(RowKeys(oldIncoming), RowKeys(incomingRequests_));
  const ContactsRowDifference outgoing =
      ContactsRowDifference::between(RowKeys(oldOutgoing), RowKeys(outgoingRequests_));
  // Equal keys do not mean equal requests: a status may have gone from open to accepted. Refilling
  // the visible cells shows that, and rows off screen are filled by cellForRowAt when they scroll
  // in.
  if (incoming.empty() && outgoing.empty()) {
    refreshVisibleRows();
    return;
  }
  UIView::performWithoutAnimation([&] {
    // The lists already hold the new requests here, so the row changes must account exactly for
    // the gap between the table's old counts and what numberOfRowsInSection now returns. The
    // section numbers must match that method: 0 received, 1 sent.
    tableView_->performBatchUpdates([&] {
      incoming.applyToSection(*tableView_, 0);
      outgoing.applyToSection(*tableView_, 1);
      // The keys say nothing of new content in rows that stay, so the visible ones are refilled as
      // well.
      refreshVisibleRows();
    });
    // Done inside the block without animation, so that the layout following the batch does not
    // animate either.
    tableView_->layoutIfNeeded();
  });
}

// Refills cells in place, without a reload. It serves changed request data as well as changes to
// respondingUserIds_, which is why respondToRequest and handleResponse call it too.
void FriendRequestsViewController::refreshVisibleRows() {
  for (const std::shared_ptr<UITableViewCell>& cell : tableView_->visibleCells()) {
    auto* row = dynamic_cast<QuorvelFriendRequestCell*>(cell.get());
    if (row == nullptr) continue;
    const std::optional<NSIndexPath> path = tableView_->indexPathForCell(*row);
    if (!path) continue;
    const auto& list = path->section == 1 ? outgoingRequests_ : incomingRequests_;
    // The lists may already be shorter than the rows the table still shows: with a third row at
    // index 2 and two requests left, the cell is skipped. The test for a negative row comes first
    // because the cast would turn it into a huge index.
    if (path->row < 0 || static_cast<size_t>(path->row) >= list.size()) continue;
    configureCell(*row, list[static_cast<size_t>(path->row)]);
  }
}

int FriendRequestsViewController::numberOfRowsInSection(UITableView&, int section) {
  if (section == 0) return static_cast<int>(incomingRequests_.size());
  if (section == 1) return static_cast<int>(outgoingRequests_.size());
  return 0;
}

// The path must name a row the lists currently hold, as there is no range check. The reference
// points into a list that the next renderRequests replaces, so whatever outlives the call has to
// copy the request, as the closures do.
const QuorvelFriendRequestItem& FriendRequestsViewController::requestAt(
    const NSIndexPath& indexPath) const {
  const auto& list = indexPath.section == 1 ? outgoingRequests_ : incomingRequests_;
  return list[static_cast<size_t>(indexPath.row)];
}

std::shared_ptr<UITableViewCell> FriendRequestsViewController::cellForRowAt(
    UITableView& table, const NSIndexPath& indexPath) {
  auto cell = std::static_pointer_cast<QuorvelFriendRequestCell>(
      table.dequeueReusableCell(QuorvelFriendRequestCell::kReuseIdentifier, indexPath));
  configureCell(*cell, requestAt(indexPath));
  return cell;
}

// Cells are reused, so everything that depends on the request is set on each call, including the
// hidden and enabled states. A property set for only some requests would keep the value of the
// cell's previous row.
void FriendRequestsViewController::configureCell(QuorvelFriendRequestCell& cell,
                                                 const QuorvelFriendRequestItem& item) {
  cell.onAccept = nullptr;
  cell.onReject = nullptr;
  const bool open = IsOpenReceived(item);
  // Keyed by user id like the set itself, so a re-render while an answer is on its way leaves the
  // buttons disabled.
  const bool responding = respondingUserIds_.count(item.targetUserId) != 0;
  cell.avatarImageView()->setImage(Theme::defaultAvatarImage(item.targetUserId));
  cell.titleLabel()->setText(item.displayName);
  cell.subtitleLabel()->setText(item.reason.empty() ? "无备注" : item.reason);
  // The spaces around the text act as side padding in the pill, whose width follows its text.
  cell.statusLabel()->setText(item.direction == 1 ? " 收到的申请 " : " 发出的申请 ");
  cell.detailLabel()->setText(DetailText(item));
  cell.detailLabel()->setHidden(open);
  cell.actionStack()->setHidden(!open);
  cell.acceptButton()->setEnabled(!responding);
  cell.rejectButton()->setEnabled(!responding);
  cell.setAccessibilityIdentifier("friendRequest." + item.displayName);
  // Cleared for rows without buttons, so a reused cell does not keep the identifier of an earlier
  // request.
  cell.acceptButton()->setAccessibilityIdentifier(open ? "friendRequest.accept." + item.targetUserId
                                                       : "");
  cell.rejectButton()->setAccessibilityIdentifier(open ? "friendRequest.reject." + item.targetUserId
                                                       : "");
  std::weak_ptr<FriendRequestsViewController> weak =
      std::static_pointer_cast<FriendRequestsViewController>(shared_from_this());
  // The request is copied into the closure, since the list it came from may be refilled before the
  // tap. The weak pointer avoids a cycle from screen to table to cell and back.
  cell.onAccept = [weak, item] {
    if (auto screen = weak.lock()) screen->respondToRequest(item, true);
  };
  cell.onReject = [weak, item] {
    if (auto screen = weak.lock()) screen->respondToRequest(item, false);
  };
  // The toolkit's cells have no information button: the rows that open a
  // sheet of details show the disclosure mark instead.
  cell.setAccessoryType(open ? UITableViewCellAccessoryType::none
                             : UITableViewCellAccessoryType::disclosureIndicator);
}

std::shared_ptr<UIView> FriendRequestsViewController::viewForHeaderInSection(UITableView&,
                                                                             int section) {
  if (section != 0 && section != 1) return nullptr;
  auto header = std::make_shared<UIView>();
  auto label = ContactsConstrained(std::make_shared<UILabel>());
  label->setText(section == 0 ? "收到的申请" : "发出的申请");
  label->setFont(Theme::medium12());
  label->setTextColor(Theme::textSecondary());
  header->addSubview(label);
  NSLayoutConstraint::activateConstraints({
      label->leadingAnchor().constraintEqualToAnchor(header->leadingAnchor(), 20),
      label->trailingAnchor().constraintEqualToAnchor(header->trailingAnchor(), -20),
      label->bottomAnchor().constraintEqualToAnchor(header->bottomAnchor(), -6),
  });
  return header;
}

// An open request can be answered from the sheet as well as by its row buttons; for other requests
// the sheet only shows name and reason.
void FriendRequestsViewController::didSelectRowAt(UITableView& table,
                                                  const NSIndexPath& indexPath) {
  table.deselectRowAt(indexPath, true);
  showRequestActions(requestAt(indexPath));
}

// Nothing is rendered here. Whatever changes in the store as a result comes in through
// storeDidChange.
void FriendRequestsViewController::refreshData() { store()->markFriendRequestsRead(); }

// Without a navigation controller there is nothing to push onto, and the tap does nothing. The new
// screen works on the same store.
void FriendRequestsViewController::openAddFriend() {
  UINavigationController* navigation = navigationController();
  if (navigation == nullptr) return;
  navigation->pushViewController(std::make_shared<AddFriendViewController>(store(), makers_), true);
}

void FriendRequestsViewController::respondToRequest(QuorvelFriendRequestItem item, bool accept) {
  // One answer at a time per request: a quick second tap would send the
  // same answer twice.
  if (!respondingUserIds_.insert(item.targetUserId).second) return;
  // The id is in the set by now, so configureCell disables the row's buttons at once, before the
  // store has replied.
  refreshVisibleRows();
  std::weak_ptr<FriendRequestsViewController> weak =
      std::static_pointer_cast<FriendRequestsViewController>(shared_from_this());
  using Result = QuorvelIMResult<QuorvelNothing>;
  // The callback holds the screen weakly, so a pending answer does not keep a closed screen alive.
  // Success and failure both go on to handleResponse, the only place that takes the id out of the
  // set again.
  store()->respondToFriendRequest(item.targetUserId, accept, [weak, item, accept](Result result) {
    deliverOnMainThread<FriendRequestsViewController, Result>(
        std::move(result), weak,
        [item, accept](FriendRequestsViewController& screen, const Result& r) {
          std::optional<int64_t> failure;
          // A failed result that carries no error object still needs a code, and gets
          // kLocalRefusal. An empty optional means success.
          if (!r.ok()) failure = r.error ? r.error->code : QuorvelNativeIMError::kLocalRefusal;
          screen.handleResponse(item, accept, failure);
        });
  });
}

// The id is erased before the refill, or configureCell would disable the buttons again. The lists
// are left alone: the row shows its new status only when the store changes, and after a failure it
// can be answered again.
void FriendRequestsViewController::handleResponse(const QuorvelFriendRequestItem& item, bool accept,
                                                  std::optional<int64_t> failureCode) {
  respondingUserIds_.erase(item.targetUserId);
  refreshVisibleRows();
  // Tests whether a code is present, not its value, so a code of 0 would also be reported as a
  // failure.
  if (failureCode) {
    showAlert("处理好友申请失败（" + std::to_string(*failureCode) + "）");
    return;
  }
  showToast(accept ? "已接受好友申请" : "已拒绝好友申请");
}

void FriendRequestsViewController::showAlert(const std::string& message) {
  auto alert = UIAlertController::make("Quorvel", message, UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("确定", UIAlertActionStyle::defaultStyle));
  present(alert, true);
}

void FriendRequestsViewController::showRequestActions(const QuorvelFriendRequestItem& item) {
  auto sheet =
      UIAlertController::make(item.displayName, item.reason, UIAlertControllerStyle::actionSheet);
  // Other requests get only the cancel button. The answers take the same route as the row's
  // buttons, so the set also stops a choice made here while an answer from the row is on its way.
  if (IsOpenReceived(item)) {
    std::weak_ptr<FriendRequestsViewController> weak =
        std::static_pointer_cast<FriendRequestsViewController>(shared_from_this());
    sheet->addAction(
        UIAlertAction::make("接受", UIAlertActionStyle::defaultStyle, [weak, item](UIAlertAction&) {
          if (auto screen = weak.lock()) screen->respondToRequest(item, true);
        }));
    sheet->addAction(
        UIAlertAction::make("拒绝", UIAlertActionStyle::destructive, [weak, item](UIAlertAction&) {
          if (auto screen = weak.lock()) screen->respondToRequest(item, false);
        }));
  }
  sheet->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  present(sheet, true);
}
