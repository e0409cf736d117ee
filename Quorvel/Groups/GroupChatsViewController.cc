/*
 * Turns the store's groups into table rows and keeps the two in step. reloadGroupChats is the
 * centre: it copies the groups, settles their titles, sorts them into groupChats_, then updates
 * the empty state, the header and the rows, and asks for group information. The data source
 * methods read groupChats_, so it has to be replaced before the table hears of a change. Requests
 * are held back by the dates in groupInfoRequestDateById_, which refreshData clears. Taps lead out
 * through makers_ to a chat, or to the creation form.
 */
#include "Quorvel/Groups/GroupChatsViewController.h"

#include <algorithm>
#include <set>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/ConversationList/ConversationListDifference.h"
#include "Quorvel/Groups/CreateGroupChatViewController.h"
#include "Quorvel/Groups/GroupsLayout.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "Quorvel/Groups/QuorvelGroupChatCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/run_loop.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;
using groups::Constrained;

namespace {

// Rows are matched by conversation id alone, so a new title, preview or timestamp does not make a
// row a different one.
std::vector<std::string> KeysOf(const std::vector<QuorvelConversationItem>& items) {
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const QuorvelConversationItem& item : items) keys.push_back(item.id());
  return keys;
}

// Below the table header (title, count and button: about 86 points high).
constexpr double kEmptyStateTop = 96;

// Read from the main queue's clock, so moving that clock by hand moves the retry interval with it.
platform::dispatch::TimePoint Now() { return platform::dispatch::MainQueue().clock().Now(); }

}  // namespace

// The views exist from construction on, so the getters never return null; viewDidLoad and the
// build methods only dress and place them.
GroupChatsViewController::GroupChatsViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                   GroupsScreenMakers makers)
    : BaseViewController(std::move(store)),
      makers_(std::move(makers)),
      tableView_(Constrained(std::make_shared<UITableView>(UITableViewStyle::plain))),
      headerView_(QuorvelGroupChatsHeaderView::make()),
      emptyStateView_(Constrained(std::make_shared<UIView>())),
      emptyStateTitleLabel_(groups::Label("还没有群聊", Theme::semibold16(), Theme::textPrimary())),
      emptyStateSubtitleLabel_(groups::Label("创建一个群聊，开始和朋友交流", Theme::regular13(),
                                             Theme::textSecondary(), 0)),
      emptyStateButton_(UIButton::make(UIButtonType::system)) {}

void GroupChatsViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("群聊");
  navigationItem().setTitle("群聊");
  view()->setBackgroundColor(Theme::background());
  // The button's action holds the screen weakly, since a strong pointer kept by the screen's own
  // button would keep the screen alive for good. The base class hands out a pointer to
  // UIViewController, hence the cast inside.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  installRefreshButton("groupChats.refreshButton", [weak] {
    if (auto screen = std::static_pointer_cast<GroupChatsViewController>(weak.lock())) {
      screen->refreshData();
    }
  });
  // The order matters: the empty state is constrained to the table's anchors and must lie above
  // it, and the reload fills both.
  buildTable();
  buildEmptyState();
  reloadGroupChats();
  requestGroupInfoIfNeeded();
}

void GroupChatsViewController::updateHeaderLayout() {
  groups::FitTableHeader(*tableView_, headerView_);
}

void GroupChatsViewController::buildTable() {
  // shared_from_this needs a shared_ptr to own the screen already, so this cannot be done in the
  // constructor.
  auto me = std::static_pointer_cast<GroupChatsViewController>(shared_from_this());
  UITableView& table = *tableView_;
  table.setAccessibilityIdentifier("groupChatsList");
  table.setBackgroundColor(Theme::background());
  table.setRowHeight(72);
  table.setSeparatorColor(Theme::separator());
  table.setSeparatorInset({0, 76, 0, 0});
  table.setContentInset({4, 0, 20, 0});
  table.setVerticalScrollIndicatorInsets({4, 0, 20, 0});
  table.setShowsVerticalScrollIndicator(false);
  table.registerClass<QuorvelGroupChatCell>(QuorvelGroupChatCell::kReuseIdentifier);
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(me));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(me));
  // The header view belongs to the screen, so its callback must not own the screen in return.
  std::weak_ptr<GroupChatsViewController> weak = me;
  headerView_->onCreateGroup = [weak] {
    if (auto self = weak.lock()) self->pushCreateGroup();
  };
  updateHeaderLayout();
  UIView& root = *view();
  root.addSubview(tableView_);
  groups::PinBelowSafeArea(table, root);
}

void GroupChatsViewController::buildEmptyState() {
  UIView& empty = *emptyStateView_;
  empty.setBackgroundColor(UIColor::clear());
  // Stays hidden until reloadGroupChats knows that the list is empty.
  empty.setHidden(true);
  empty.setAccessibilityIdentifier("groupChats.emptyState");

  auto tile = Constrained(std::make_shared<UIView>());
  tile->setBackgroundColor(Theme::accent().withAlphaComponent(0.11));
  tile->setCornerRadius(24);
  auto icon = Constrained(std::make_shared<UIImageView>(groups::TemplateImage("icon_group")));
  icon->setContentMode(UIViewContentMode::scaleAspectFit);
  icon->setTintColor(Theme::accent());
  tile->addSubview(icon);
  emptyStateTitleLabel_->setTextAlignment(NSTextAlignment::center);
  emptyStateSubtitleLabel_->setTextAlignment(NSTextAlignment::center);

  UIButtonConfiguration look = UIButtonConfiguration::tintedButtonConfiguration();
  look.title = "创建群聊";
  look.imagePadding = 6;
  look.cornerStyle = UIButtonConfiguration::CornerStyle::medium;
  look.baseForegroundColor = Theme::accent();
  emptyStateButton_->setConfiguration(look);
  emptyStateButton_->setImage(groups::TemplateImage("icon_plus"));
  emptyStateButton_->setTintColor(Theme::accent());
  emptyStateButton_->setAccessibilityIdentifier("groupChats.emptyCreateButton");
  std::weak_ptr<GroupChatsViewController> weak =
      std::static_pointer_cast<GroupChatsViewController>(shared_from_this());
  emptyStateButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = weak.lock()) self->openEmptyStateCreateGroup();
  });

  auto stack = Constrained(
      groups::Stack({tile, emptyStateTitleLabel_, emptyStateSubtitleLabel_, emptyStateButton_},
                    UILayoutConstraintAxis::vertical, 8, UIStackViewAlignment::center));
  empty.addSubview(stack);
  // Over the table below its header rather than as its background view: the
  // toolkit's background views take no touches, and the button must. The
  // header keeps its own button free.
  UIView& root = *view();
  // Added after the table, so it lies above it and gets the touches.
  root.addSubview(emptyStateView_);
  // The stack is centred, so its leading margin of 32 holds on both sides. A 320 wide table leaves
  // it 256; a 390 wide one would leave 326, and there the limit of 280 takes over.
  NSLayoutConstraint::activateConstraints({
      empty.leadingAnchor().constraintEqualToAnchor(tableView_->leadingAnchor()),
      empty.trailingAnchor().constraintEqualToAnchor(tableView_->trailingAnchor()),
      empty.topAnchor().constraintEqualToAnchor(tableView_->topAnchor(), kEmptyStateTop),
      empty.bottomAnchor().constraintEqualToAnchor(tableView_->bottomAnchor()),
      tile->widthAnchor().constraintEqualToConstant(48),
      tile->heightAnchor().constraintEqualToConstant(48),
      icon->widthAnchor().constraintEqualToConstant(25),
      icon->heightAnchor().constraintEqualToConstant(25),
      icon->centerXAnchor().constraintEqualToAnchor(tile->centerXAnchor()),
      icon->centerYAnchor().constraintEqualToAnchor(tile->centerYAnchor()),
      stack->centerXAnchor().constraintEqualToAnchor(empty.centerXAnchor()),
      stack->centerYAnchor().constraintEqualToAnchor(empty.centerYAnchor(), -40),
      stack->leadingAnchor().constraintGreaterThanOrEqualToAnchor(empty.leadingAnchor(), 32),
      stack->widthAnchor().constraintLessThanOrEqualToConstant(280),
      emptyStateSubtitleLabel_->widthAnchor().constraintLessThanOrEqualToConstant(280),
      emptyStateButton_->heightAnchor().constraintEqualToConstant(36),
      emptyStateButton_->widthAnchor().constraintEqualToConstant(120),
  });
}

void GroupChatsViewController::reloadGroupChats() {
  // A copy, so titles and order can be changed without touching the store.
  std::vector<QuorvelConversationItem> rows = store()->groupChats.get();
  // Written into the row itself, so a tap hands the chat the same title that the list settled on.
  for (QuorvelConversationItem& row : rows) row.title = groupDisplayTitle(row);
  // Stable, so groups with equal timestamps keep the store's order: times 5, 9, 5 for a, b, c give
  // b, a, c. Ties that swapped between reloads would move rows for nothing.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const QuorvelConversationItem& a, const QuorvelConversationItem& b) {
                     return a.timestamp > b.timestamp;
                   });
  // The old rows are kept for the comparison, while groupChats_ gets the new ones first, because
  // the table asks for its row count during the update.
  std::vector<QuorvelConversationItem> previous = std::move(groupChats_);
  groupChats_ = std::move(rows);
  emptyStateView_->setHidden(!groupChats_.empty());
  const int64_t count = int64_t(groupChats_.size());
  headerView_->configure("群聊", "共有 " + std::to_string(count) + " 个群聊", count);
  applyRowChanges(previous);
  // The header's text has just been set and may need another height.
  updateHeaderLayout();
  // A group that has just joined the list has no date yet and is asked for at once, even while the
  // others are within their interval.
  requestGroupInfoIfNeeded();
}

// Takes the first usable name out of the group's record, the bridge's name cache and the item's
// own title. Usable means not blank after trimming and not merely the group's id. For g2 with a
// record named "g2", no cached name and an item title, the title wins.
std::string GroupChatsViewController::groupDisplayTitle(const QuorvelConversationItem& item) const {
  QuorvelSessionStore& s = *store();
  const std::string& id = item.targetId;
  std::shared_ptr<QuorvelGroupInfo> info = s.groupInfo(id);
  std::string bridged;
  {
    // Held in a local, so the iterator found below has a map that outlives it; the block drops the
    // copy before the loop.
    const std::map<std::string, std::string> names = s.nativeIM().groupNamesById();
    auto cached = names.find(id);
    // A missing or empty cached name becomes the id, which the loop then passes over.
    bridged = cached != names.end() && !cached->second.empty() ? cached->second : id;
  }
  // No record and a record without a name both come in as an empty string and are skipped.
  for (const std::string& candidate :
       {info && info->name ? *info->name : std::string(), bridged, item.title}) {
    std::string trimmed = QuorvelTrimmed(candidate);
    if (!trimmed.empty() && trimmed != id) return trimmed;
  }
  return "群聊";
}

void GroupChatsViewController::requestGroupInfoIfNeeded() {
  // A set, so several rows with the same target lead to one request.
  std::set<std::string> ids;
  for (const QuorvelConversationItem& row : groupChats_) ids.insert(row.targetId);
  const platform::dispatch::TimePoint now = Now();
  const auto interval = platform::dispatch::Seconds(kGroupInfoRetryInterval);
  for (const std::string& id : ids) {
    auto last = groupInfoRequestDateById_.find(id);
    // With a request at 0 s, a call at 7.9 s skips the group and one at 8 s or later asks again.
    if (last != groupInfoRequestDateById_.end() && now - last->second < interval) continue;
    // Noted before the request goes out: should the refresh change the store and lead back here,
    // the id already has its date and is not asked for twice.
    groupInfoRequestDateById_[id] = now;
    store()->refreshGroupInfo(id);
  }
}

void GroupChatsViewController::refreshData() {
  // Cleared before the reload, so whichever comes first, a store change set off by it or the call
  // below, asks for every listed group, and the other finds fresh dates.
  groupInfoRequestDateById_.clear();
  store()->reloadSocialState(false, false);
  requestGroupInfoIfNeeded();
}

// Picks the smallest update that will do: a full reload when there were no rows, new contents for
// the visible cells when the keys are the same, and otherwise a batch of deletions and insertions.
void GroupChatsViewController::applyRowChanges(
    const std::vector<QuorvelConversationItem>& previous) {
  if (previous.empty()) {
    UIView::performWithoutAnimation([this] {
      tableView_->reloadData();
      tableView_->layoutIfNeeded();
    });
    return;
  }
  const std::vector<std::string> oldKeys = KeysOf(previous);
  const std::vector<std::string> newKeys = KeysOf(groupChats_);
  // Same groups in the same order, so only their contents can differ. Rows out of sight are
  // configured by cellForRowAt when they scroll in.
  if (oldKeys == newKeys) {
    refreshVisibleCells();
    return;
  }
  const ConversationListChange change = ConversationListDifference(oldKeys, newKeys);
  // True when the old keys are a prefix of the new ones, as from a, b to a, b, c. The size test
  // has to come first, because std::equal reads as many new keys as there are old ones.
  const bool appended = newKeys.size() >= oldKeys.size() &&
                        std::equal(oldKeys.begin(), oldKeys.end(), newKeys.begin());
  // The toolkit's batch has no moves: a moved row leaves its old place and
  // is inserted at its new one within the same update.
  std::vector<NSIndexPath> deletions;
  // Deleted rows are counted in the old list, inserted ones in the new.
  std::vector<NSIndexPath> insertions;
  if (!appended) {
    for (const auto& [from, to] : change.moves) {
      deletions.push_back({0, from});
      insertions.push_back({0, to});
    }
    for (int row : change.deletions) deletions.push_back({0, row});
  }
  for (int row : change.insertions) insertions.push_back({0, row});
  // Deletions run from the highest row down and insertions from the lowest up, so no step shifts a
  // later one: with rows 0 and 2 to delete, removing 2 first leaves 0 where it was.
  std::sort(deletions.rbegin(), deletions.rend());
  std::sort(insertions.begin(), insertions.end());
  UIView::performWithoutAnimation([&] {
    // Old count less deletions plus insertions must equal the size of groupChats_, which already
    // holds the new rows.
    tableView_->performBatchUpdates([&] {
      if (!deletions.empty()) tableView_->deleteRows(deletions, UITableViewRowAnimation::none);
      if (!insertions.empty()) tableView_->insertRows(insertions, UITableViewRowAnimation::none);
    });
    // The batch leaves rows that kept their place untouched, so their new titles and previews are
    // set here.
    refreshVisibleCells();
    tableView_->layoutIfNeeded();
  });
}

void GroupChatsViewController::refreshVisibleCells() {
  for (const NSIndexPath& path : tableView_->indexPathsForVisibleRows()) {
    if (path.row < 0 || path.row >= int(groupChats_.size())) continue;
    auto cell = std::dynamic_pointer_cast<QuorvelGroupChatCell>(tableView_->cellForRowAt(path));
    if (cell) cell->configure(groupChats_[path.row], groupChats_[path.row].title);
  }
}

int GroupChatsViewController::numberOfRowsInSection(UITableView&, int) {
  return int(groupChats_.size());
}

std::shared_ptr<UITableViewCell> GroupChatsViewController::cellForRowAt(UITableView& table,
                                                                        const NSIndexPath& row) {
  auto cell = table.dequeueReusableCell(QuorvelGroupChatCell::kReuseIdentifier, row);
  auto groupCell = std::dynamic_pointer_cast<QuorvelGroupChatCell>(cell);
  if (groupCell && row.row >= 0 && row.row < int(groupChats_.size())) {
    const QuorvelConversationItem& item = groupChats_[row.row];
    // Worked out anew rather than read from the row, so a name learned since the last reload shows
    // as the row scrolls in.
    groupCell->configure(item, groupDisplayTitle(item));
  }
  return cell;
}

void GroupChatsViewController::didSelectRowAt(UITableView& table, const NSIndexPath& row) {
  // Deselected before the range check, so the highlight goes even when the row no longer exists.
  table.deselectRowAt(row, true);
  if (row.row < 0 || row.row >= int(groupChats_.size())) return;
  openConversation(groupChats_[row.row]);
}

void GroupChatsViewController::openConversation(const QuorvelConversationItem& item) {
  // Outside a navigation stack the tap has no effect.
  if (UINavigationController* navigation = navigationController()) {
    makers_.showChat(*navigation, store(), item);
  }
}

void GroupChatsViewController::openEmptyStateCreateGroup() { pushCreateGroup(); }

// Both the header's button and the empty state's end here; the form gets the same store and makers
// as this screen.
void GroupChatsViewController::pushCreateGroup() {
  UINavigationController* navigation = navigationController();
  if (navigation == nullptr) return;
  navigation->pushViewController(std::make_shared<CreateGroupChatViewController>(store(), makers_),
                                 true);
}
