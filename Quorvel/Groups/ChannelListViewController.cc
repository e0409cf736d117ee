/*
 * Shows the store's channels, or the server's finds while the search bar holds text, in one table.
 * Store changes and search answers both end in renderChannels(), which picks the source, keeps the
 * previous rows and lets applyChannelChanges() turn the difference into table updates. Typing goes
 * through scheduleSearch(), where each new text cancels the waiting task, and an answer is checked
 * against the current text before it is shown. The displayed list is replaced before the table is
 * told, since the table asks this class for its row count and cells.
 */
#include "Quorvel/Groups/ChannelListViewController.h"

#include <algorithm>
#include <chrono>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Groups/ChannelDetailViewController.h"
#include "Quorvel/Groups/CreateChannelViewController.h"
#include "Quorvel/Groups/GroupsViewParts.h"
#include "Quorvel/Groups/QuorvelChannelCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/graphics/image.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;
using platform::dispatch::Async;

namespace {

// Keeps the order of the channels, since the comparison of two renders depends on position as well
// as on identity.
std::vector<std::string> IdsOf(const std::vector<QuorvelChannelItem>& channels) {
  std::vector<std::string> ids;
  ids.reserve(channels.size());
  for (const QuorvelChannelItem& channel : channels) ids.push_back(channel.channelId);
  return ids;
}

}  // namespace

ChannelListViewController::ChannelListViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                     ChannelScreens screens)
    : BaseViewController(std::move(store)),
      screens_(std::move(screens)),
      tableView_(std::make_shared<UITableView>(UITableViewStyle::plain)),
      searchController_(std::make_shared<UISearchController>()) {}

ChannelListViewController::~ChannelListViewController() { searchTask_.cancel(); }

// Needs a shared_ptr to own the screen already, so it cannot be used from the constructor;
// viewDidLoad is the earliest use here.
std::shared_ptr<ChannelListViewController> ChannelListViewController::self() {
  return std::static_pointer_cast<ChannelListViewController>(shared_from_this());
}

void ChannelListViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  navigationItem().setTitle("频道");
  // The screen holds the buttons through its navigation item, so a strong capture in their
  // handlers would keep the screen alive for good.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  auto create = UIBarButtonItem::withImage(UIImage::systemImageNamed("plus"), [weak] {
    if (auto screen = std::static_pointer_cast<ChannelListViewController>(weak.lock())) {
      screen->createChannel();
    }
  });
  create->setAccessibilityIdentifier("createChannelNavigationButton");
  create->setAccessibilityLabel("创建频道");
  navigationItem().setRightBarButtonItem(create);
  installRefreshButton("channelList.refreshButton", [weak] {
    if (auto screen = std::static_pointer_cast<ChannelListViewController>(weak.lock())) {
      screen->refreshData();
    }
  });
  configureSearchController();
  configureTable();
  // Shows what the store already holds before the channels are loaded; the post below then renders
  // the loaded list.
  renderChannels();
  QuorvelSessionStore& s = *store();
  s.channels.set(s.nativeIM().loadChannels(true));
  s.postStateDidChange();
}

void ChannelListViewController::configureSearchController() {
  UISearchBar& bar = *searchController_->searchBar();
  bar.setPlaceholder("搜索公开频道");
  bar.searchTextField()->setAutocapitalizationType(UITextAutocapitalizationType::none);
  bar.searchTextField()->setAutocorrectionType(UITextAutocorrectionType::no);
  bar.setAccessibilityIdentifier("channelSearchField");
  // The updater, like the data source and delegate below, is passed weakly because this screen
  // owns the objects that call it.
  searchController_->setSearchResultsUpdater(std::weak_ptr<UISearchResultsUpdating>(self()));
  navigationItem().setSearchController(searchController_);
  navigationItem().setHidesSearchBarWhenScrolling(false);
}

void ChannelListViewController::configureTable() {
  auto me = self();
  UITableView& table = *tableView_;
  table.setAccessibilityIdentifier(kTableIdentifier);
  table.setBackgroundColor(Theme::background());
  table.setRowHeight(72);
  table.setSeparatorColor(Theme::separator());
  table.setSeparatorInset({0, 72, 0, 0});
  table.setContentInset({8, 0, 20, 0});
  table.setVerticalScrollIndicatorInsets({8, 0, 20, 0});
  table.setShowsVerticalScrollIndicator(false);
  table.registerClass<QuorvelChannelCell>(QuorvelChannelCell::kReuseIdentifier);
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(me));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(me));
  // Without this the table's autoresizing mask would add constraints of its own that conflict with
  // the four below.
  table.setTranslatesAutoresizingMaskIntoConstraints(false);
  UIView& root = *view();
  // The table must be in the hierarchy before the constraints are activated, because they tie it
  // to its parent.
  root.addSubview(tableView_);
  NSLayoutConstraint::activateConstraints({
      table.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      table.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      table.topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      table.bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
  });
}

void ChannelListViewController::refreshData() {
  QuorvelSessionStore& s = *store();
  s.channels.set(s.nativeIM().loadChannels(true));
  s.postStateDidChange();
  // During a search the post above renders the old results again; fresh ones follow once the delay
  // has passed and the server has answered.
  if (!searchKeyword_.empty()) scheduleSearch(searchKeyword_);
}

void ChannelListViewController::createChannel() {
  UINavigationController* navigation = navigationController();
  if (navigation == nullptr) return;
  navigation->pushViewController(std::make_shared<CreateChannelViewController>(store(), screens_),
                                 true);
}

void ChannelListViewController::updateSearchResults(UISearchController& controller) {
  // Stored untrimmed, so text made of blanks alone still counts as a search and hides the user's
  // own channels.
  searchKeyword_ = controller.searchBar()->text();
  scheduleSearch(searchKeyword_);
}

void ChannelListViewController::renderChannels() {
  // The old rows are set aside before the new ones are chosen, because the difference needs both
  // lists.
  std::vector<QuorvelChannelItem> old = std::move(displayedChannels_);
  displayedChannels_ = searchKeyword_.empty() ? store()->channels.get() : searchResults_;
  applyChannelChanges(old);
}

void ChannelListViewController::applyChannelChanges(const std::vector<QuorvelChannelItem>& old) {
  // With no earlier rows there is nothing to compare, so the table reloads whole and
  // lastRowChange_ stays empty to say so.
  if (old.empty()) {
    lastRowChange_.reset();
    UIView::performWithoutAnimation([this] { tableView_->reloadData(); });
    return;
  }
  const std::vector<std::string> oldIds = IdsOf(old);
  const std::vector<std::string> newIds = IdsOf(displayedChannels_);
  // The same channels in the same order can still carry new contents, such as a changed listening
  // state, so the visible cells are filled again without touching rows.
  if (oldIds == newIds) {
    lastRowChange_ = ConversationListChange{};
    refreshVisibleRows();
    return;
  }
  // Deletions count rows in the old list and insertions in the new one. From c-bare, c-news to
  // c-news, c-new this gives deletion 0 and insertion 1; c-news slides up by itself and is no
  // move.
  lastRowChange_ = ConversationListDifference(oldIds, newIds);
  // The toolkit's batch has no moves: a moved row leaves its old place and
  // is inserted at its new one within the same update.
  std::vector<NSIndexPath> deletions;
  std::vector<NSIndexPath> insertions;
  for (const auto& [from, to] : lastRowChange_->moves) {
    deletions.push_back({0, from});
    insertions.push_back({0, to});
  }
  for (int row : lastRowChange_->deletions) deletions.push_back({0, row});
  for (int row : lastRowChange_->insertions) insertions.push_back({0, row});
  // Sorting through reverse iterators leaves the deletions in descending order, while the
  // insertions ascend. Taken one by one in that order, no step shifts the index of a later one.
  std::sort(deletions.rbegin(), deletions.rend());
  std::sort(insertions.begin(), insertions.end());
  UIView::performWithoutAnimation([&] {
    // displayedChannels_ already holds the new list here, so the old count minus deletions plus
    // insertions must equal its size, as in 2 - 1 + 1 = 2.
    tableView_->performBatchUpdates([&] {
      if (!deletions.empty()) tableView_->deleteRows(deletions, UITableViewRowAnimation::none);
      if (!insertions.empty()) tableView_->insertRows(insertions, UITableViewRowAnimation::none);
    });
    // Rows that stayed in place are not asked for again by the batch, so their new contents have
    // to be written into the existing cells.
    refreshVisibleRows();
    tableView_->layoutIfNeeded();
  });
}

void ChannelListViewController::refreshVisibleRows() {
  for (const NSIndexPath& path : tableView_->indexPathsForVisibleRows()) {
    // Skips a path the table still reports that lies outside the current list.
    if (path.row < 0 || path.row >= int(displayedChannels_.size())) continue;
    if (auto cell = std::dynamic_pointer_cast<QuorvelChannelCell>(tableView_->cellForRowAt(path))) {
      cell->configure(displayedChannels_[path.row]);
    }
  }
}

std::shared_ptr<UITableViewCell> ChannelListViewController::cellForRowAt(UITableView& table,
                                                                         const NSIndexPath& path) {
  auto cell = table.dequeueReusableCell(QuorvelChannelCell::kReuseIdentifier, path);
  auto row = std::dynamic_pointer_cast<QuorvelChannelCell>(cell);
  if (row && path.row >= 0 && path.row < int(displayedChannels_.size())) {
    row->configure(displayedChannels_[path.row]);
    // Set here and not in refreshVisibleRows(), which gives a cell new contents for the same
    // channel id.
    row->setAccessibilityIdentifier("channelRow." + displayedChannels_[path.row].channelId);
  }
  return cell;
}

void ChannelListViewController::didSelectRowAt(UITableView& table, const NSIndexPath& path) {
  // Deselecting comes first, so the row is not left highlighted when the detail is closed or when
  // nothing can be pushed.
  table.deselectRowAt(path, true);
  if (path.row < 0 || path.row >= int(displayedChannels_.size())) return;
  UINavigationController* navigation = navigationController();
  if (navigation == nullptr) return;
  navigation->pushViewController(std::make_shared<ChannelDetailViewController>(
                                     store(), displayedChannels_[path.row], screens_),
                                 true);
}

void ChannelListViewController::scheduleSearch(const std::string& keyword) {
  // Cancelling the waiting task restarts the delay with each change, so quick typing leads to a
  // single request.
  searchTask_.cancel();
  const std::string trimmed = QuorvelTrimmed(keyword);
  // Blank text needs no request and takes effect without the delay. An empty field brings back the
  // store's channels, while "   " shows an empty list.
  if (trimmed.empty()) {
    searchResults_.clear();
    renderChannels();
    return;
  }
  std::weak_ptr<UIViewController> weak = weak_from_this();
  searchTask_ = platform::dispatch::StartMainActorTask([weak, trimmed]() -> Async<void> {
    const auto delay = std::chrono::duration_cast<platform::dispatch::Duration>(
        std::chrono::duration<double>(kSearchDelaySeconds));
    if (co_await platform::dispatch::Sleep(delay) == platform::dispatch::SleepOutcome::kCancelled) {
      co_return;
    }
    // Locked after the wait, so the delay does not keep a closed screen alive.
    auto screen = std::static_pointer_cast<ChannelListViewController>(weak.lock());
    if (!screen) co_return;
    screen->store()->searchChannels(
        trimmed, [weak, trimmed](QuorvelIMResult<std::vector<QuorvelChannelItem>> found) {
          auto screen = std::static_pointer_cast<ChannelListViewController>(weak.lock());
          // Drops an answer the user has typed past: one for "tech" is ignored once the field
          // reads "tech x", but still counts for "tech " because both sides are trimmed.
          if (!screen || QuorvelTrimmed(screen->searchKeyword_) != trimmed) return;
          if (found.ok()) {
            screen->searchResults_ = std::move(*found.value);
            screen->renderChannels();
            return;
          }
          // Old results would pass for finds of the failed text, so the list is emptied before the
          // toast names the code.
          screen->searchResults_.clear();
          screen->renderChannels();
          screen->showToast(groups::FailureText("频道搜索失败（", found.error->code));
        });
  });
}
