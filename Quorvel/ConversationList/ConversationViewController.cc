/*
 * Runs the first tab's conversation list: a connection bar, the table, a search bar and a sheet of
 * quick actions. render reads the store and passes its conversations to applyConversations, which
 * compares them with renderedConversations_ and changes the table to match. The table's callbacks
 * read renderedConversations_ and not the store, so row numbers agree with what was last applied.
 * Row taps, search results, the empty state's button and the sheet all run a maker from screens_
 * and push the screen it returns; an unset maker makes the action do nothing.
 */
#include "Quorvel/ConversationList/ConversationViewController.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/ConversationList/ConversationListViews.h"
#include "Quorvel/ConversationList/MainSearchViewController.h"
#include "Quorvel/ConversationList/QuorvelConversationCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "core/log/qlogger.h"
#include "platform/dispatch/global_queues.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/stack_view.h"

using namespace platform::uikit;

namespace {

constexpr double kRowHeight = 76;
constexpr double kBarHeight = 24;

// One key per item in row order, with duplicates kept. ConversationListDifference answers in
// positions of these lists, so position i must stay row i.
std::vector<std::string> KeysOf(const std::vector<QuorvelConversationItem>& items) {
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const QuorvelConversationItem& item : items) keys.push_back(item.id());
  return keys;
}

}  // namespace

// The bar, table and labels exist from construction on, but the search controller and the empty
// state are made later, so code that uses those two checks them for null.
ConversationViewController::ConversationViewController(std::shared_ptr<QuorvelSessionStore> store,
                                                       ConversationListScreens screens)
    : BaseViewController(std::move(store)),
      screens_(std::move(screens)),
      connectionBarView_(Constrained(std::make_shared<UIView>())),
      tableView_(Constrained(std::make_shared<UITableView>(UITableViewStyle::plain))),
      connectionLabel_(std::make_shared<UILabel>()),
      userIdLabel_(std::make_shared<UILabel>()),
      connectionStatusDotView_(Constrained(std::make_shared<UIView>())) {}

// Needs a shared_ptr that already owns the controller, so it can't be called from the constructor.
std::shared_ptr<ConversationViewController> ConversationViewController::self() {
  return std::static_pointer_cast<ConversationViewController>(shared_from_this());
}

void ConversationViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("消息");
  navigationItem().setTitle("消息");
  // The button belongs to this screen's navigation item; a strong capture in its action would keep
  // the screen alive in a cycle.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  std::shared_ptr<UIImage> plus = UIImage::imageNamed("icon_plus");
  auto more = UIBarButtonItem::withImage(
      plus ? plus->withRenderingMode(UIImageRenderingMode::alwaysTemplate) : nullptr, [weak] {
        if (auto screen = weak.lock()) {
          static_cast<ConversationViewController&>(*screen).showQuickActions();
        }
      });
  more->setAccessibilityIdentifier("conversation.moreActions");
  more->setAccessibilityLabel("更多操作");
  navigationItem().setRightBarButtonItem(more);
  // The bar comes first because buildTable pins the table's top to the bar's bottom. render comes
  // last, since it fills the views built here.
  buildConnectionBar();
  buildTable();
  buildSearch();
  render();
}

// Runs on each appearance, so coming back from a pushed chat also refreshes the list. It only asks
// the store to reload; drawing is left to render.
void ConversationViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  store()->reloadSocialState(false, false);
}

// Sets up the fixed look and the layout only; the dot's colour and both texts come from render.
void ConversationViewController::buildConnectionBar() {
  UIView& bar = *connectionBarView_;
  bar.setBackgroundColor(Theme::background());
  // Half of the 7-point width and height set below, which makes the dot a circle.
  connectionStatusDotView_->setCornerRadius(3.5);
  connectionLabel_->setFont(Theme::regular12());
  connectionLabel_->setTextColor(Theme::textSecondary());
  connectionLabel_->setBackgroundColor(UIColor::clear());
  connectionLabel_->setAccessibilityIdentifier("connectionState");
  userIdLabel_->setFont(UIFont::monospacedDigitSystemFont(12, UIFontWeight::regular));
  userIdLabel_->setTextColor(Theme::textSecondary());
  userIdLabel_->setTextAlignment(NSTextAlignment::right);
  userIdLabel_->setAccessibilityIdentifier("conversation.userId");

  auto stack = Constrained(std::make_shared<UIStackView>());
  stack->setAxis(UILayoutConstraintAxis::horizontal);
  stack->setAlignment(UIStackViewAlignment::center);
  stack->setSpacing(6);
  // The plain view in third place has no content of its own, so it takes up the spare width: the
  // dot and state stay at the left and the user id at the right.
  for (const std::shared_ptr<UIView>& view : std::vector<std::shared_ptr<UIView>>{
           connectionStatusDotView_, connectionLabel_, std::make_shared<UIView>(), userIdLabel_}) {
    stack->addArrangedSubview(view);
  }
  auto hairline = Constrained(std::make_shared<UIView>());
  hairline->setBackgroundColor(Theme::separator());
  bar.addSubview(stack);
  bar.addSubview(hairline);

  UIView& root = *view();
  root.addSubview(connectionBarView_);
  // The hairline is one device pixel: at scale 3 its height is a third of a point. A scale of 0
  // falls back to 1, which avoids dividing by zero.
  const double scale = UIScreen::main().scale();
  NSLayoutConstraint::activateConstraints({
      bar.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      bar.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      bar.topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      bar.heightAnchor().constraintEqualToConstant(kBarHeight),
      connectionStatusDotView_->widthAnchor().constraintEqualToConstant(7),
      connectionStatusDotView_->heightAnchor().constraintEqualToConstant(7),
      stack->leadingAnchor().constraintEqualToAnchor(bar.leadingAnchor(), 16),
      stack->trailingAnchor().constraintEqualToAnchor(bar.trailingAnchor(), -16),
      stack->topAnchor().constraintEqualToAnchor(bar.topAnchor()),
      stack->bottomAnchor().constraintEqualToAnchor(bar.bottomAnchor()),
      hairline->leadingAnchor().constraintEqualToAnchor(bar.leadingAnchor()),
      hairline->trailingAnchor().constraintEqualToAnchor(bar.trailingAnchor()),
      hairline->bottomAnchor().constraintEqualToAnchor(bar.bottomAnchor()),
      hairline->heightAnchor().constraintEqualToConstant(1.0 / (scale > 0 ? scale : 1.0)),
  });
}

void ConversationViewController::buildTable() {
  auto me = self();
  UITableView& table = *tableView_;
  table.setAccessibilityIdentifier(kTableIdentifier);
  table.setRowHeight(kRowHeight);
  table.setSeparatorColor(Theme::separator());
  // The first value that isn't zero is the left inset, a horizontal distance. It equals kRowHeight
  // in number only, so the two can change separately.
  table.setSeparatorInset({0, 76, 0, 0});
  table.setKeyboardDismissMode(UIScrollViewKeyboardDismissMode::onDrag);
  table.setBackgroundColor(Theme::background());
  // cellForRowAt dequeues with this same identifier, so the class has to be registered before the
  // table first asks for a cell.
  table.registerClass<QuorvelConversationCell>(QuorvelConversationCell::kReuseIdentifier);
  // The table is owned by this controller, so its links back are weak to avoid a cycle.
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(me));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(me));

  UIView& root = *view();
  root.addSubview(tableView_);
  NSLayoutConstraint::activateConstraints({
      table.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      table.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      table.bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
      table.topAnchor().constraintEqualToAnchor(connectionBarView_->bottomAnchor()),
  });
}

// Once built, the view is kept and only hidden or shown. Passing false while a build is queued
// doesn't cancel it; the queued turn looks at the lists itself and decides then.
void ConversationViewController::showEmptyState(bool shown) {
  if (emptyStateView_) {
    emptyStateView_->setHidden(!shown);
    return;
  }
  // The pending flag keeps repeated renders of an empty list from queueing a second build.
  if (!shown || emptyStateBuildPending_) return;
  // Built on the main queue's next turn, still before any frame: the first
  // render comes before the store has read its list, and a list that lands
  // meanwhile is rendered by the change the store announced, so a start
  // with conversations never builds it.
  emptyStateBuildPending_ = true;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  platform::dispatch::MainQueue().Async([weak] {
    auto self = std::static_pointer_cast<ConversationViewController>(weak.lock());
    if (!self) return;
    // Cleared before the checks, so that returning early still lets a later render queue another
    // build.
    self->emptyStateBuildPending_ = false;
    // Both lists are checked because the store may already hold conversations that no render has
    // applied yet.
    if (self->emptyStateView_ || !self->renderedConversations_.empty() ||
        !self->store()->conversations.get().empty()) {
      return;
    }
    self->buildEmptyState();
  });
}

// Called only from the turn queued by showEmptyState, which has made sure that no view exists yet.
// The new view isn't hidden here, so it shows at once.
void ConversationViewController::buildEmptyState() {
  emptyStateView_ = ConversationEmptyStateView::make();
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The view is owned by this controller and stores this callback, hence the weak capture.
  emptyStateView_->onStartConversation = [weak] {
    auto screen = std::static_pointer_cast<ConversationViewController>(weak.lock());
    if (screen && screen->screens_.startConversation) {
      screen->push(screen->screens_.startConversation(screen->store()));
    }
  };
  UIView& root = *view();
  UITableView& table = *tableView_;
  // Over the table rather than as its background view: the toolkit's
  // background views take no touches, and the start button must. Right
  // above it, under whatever came onto the screen since.
  emptyStateView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The position is worked out from the current subviews: with the bar at 0 and the table at 1,
  // the view goes in at 2 and anything already there moves up. If the table isn't found, the view
  // is added at the end.
  const std::vector<std::shared_ptr<UIView>>& subviews = root.subviews();
  const auto tableAt = std::find(subviews.begin(), subviews.end(), tableView_);
  root.insertSubview(emptyStateView_, tableAt == subviews.end()
                                          ? subviews.size()
                                          : size_t(tableAt - subviews.begin()) + 1);
  UIView& empty = *emptyStateView_;
  // Pinned to the table and not to the root, so the connection bar above stays uncovered.
  NSLayoutConstraint::activateConstraints({
      empty.leadingAnchor().constraintEqualToAnchor(table.leadingAnchor()),
      empty.trailingAnchor().constraintEqualToAnchor(table.trailingAnchor()),
      empty.topAnchor().constraintEqualToAnchor(table.topAnchor()),
      empty.bottomAnchor().constraintEqualToAnchor(table.bottomAnchor()),
  });
}

void ConversationViewController::buildSearch() {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Gives the controller, or null once it is gone. The controller owns the search controller,
  // which owns the results and these callbacks, so a strong capture would form a cycle.
  const auto screen = [weak] {
    return std::static_pointer_cast<ConversationViewController>(weak.lock());
  };
  auto results = std::make_shared<MainSearchViewController>(
      store(),
      [screen](const QuorvelConversationItem& item) {
        auto self = screen();
        if (!self || !self->screens_.chat) return;
        // The store, the maker and the item are copied into the closure because it runs after the
        // delay, when the reference passed to the callback may no longer be valid.
        self->openFromSearch(
            [store = self->store(), chat = self->screens_.chat, item] { return chat(store, item); },
            kSearchResultOpenDelay);
      },
      [screen] {
        auto self = screen();
        if (!self || !self->screens_.addFriend) return;
        // With a delay of 0 the screen is made and pushed within this call, unlike the chat and
        // channel results, which wait for kSearchResultOpenDelay.
        self->openFromSearch(
            [store = self->store(), make = self->screens_.addFriend] { return make(store); }, 0);
      },
      [screen] {
        auto self = screen();
        if (!self || !self->screens_.createGroup) return;
        self->openFromSearch(
            [store = self->store(), make = self->screens_.createGroup] { return make(store); }, 0);
      },
      [screen](const QuorvelChannelItem& channel) {
        auto self = screen();
        if (!self || !self->screens_.channelDetail) return;
        self->openFromSearch([store = self->store(), make = self->screens_.channelDetail,
                              channel] { return make(store, channel); },
                             kSearchResultOpenDelay);
      });
  searchController_ = std::make_shared<UISearchController>(results);
  searchController_->setSearchResultsUpdater(std::weak_ptr<UISearchResultsUpdating>(self()));
  UISearchBar& bar = *searchController_->searchBar();
  bar.setPlaceholder("搜索");
  bar.setAccessibilityIdentifier("conversation.searchBar");
  searchController_->setObscuresBackgroundDuringPresentation(false);
  // The empty text shows the prompt card with its shortcuts.
  searchController_->setShowsSearchResultsController(true);
  navigationItem().setSearchController(searchController_);
  navigationItem().setHidesSearchBarWhenScrolling(false);
  // Search results are then presented within this screen's own context, so they don't stay on top
  // of a screen pushed from here.
  setDefinesPresentationContext(true);
}

// Closes the search first, then makes and pushes the screen, either at once or on the main queue
// after the delay.
void ConversationViewController::openFromSearch(
    std::function<ConversationListScreens::Screen()> make, double delay) {
  if (searchController_) searchController_->setActive(false);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  const auto open = [weak, make = std::move(make)] {
    auto self = std::static_pointer_cast<ConversationViewController>(weak.lock());
    // push checks the navigation stack too, but only after its argument has been made. Checking
    // here keeps the maker from building a screen that couldn't be shown.
    if (self && self->navigationController() != nullptr) self->push(make());
  };
  if (delay <= 0) {
    open();
  } else {
    platform::dispatch::MainQueue().AsyncAfter(platform::dispatch::Seconds(delay), open);
  }
}

// Called by the search controller through the weak updater set in buildSearch. The trimmed text is
// both stored as the query and searched for, so the two can't differ by surrounding spaces.
void ConversationViewController::updateSearchResults(UISearchController& controller) {
  auto search =
      std::dynamic_pointer_cast<MainSearchViewController>(controller.searchResultsController());
  if (!search) return;
  const std::string text = QuorvelTrimmed(controller.searchBar()->text());
  search->query = text;
  search->updateSearch(text);
}

// Matches the store's state text exactly. Four states of a connection in progress share one label,
// so "正在重连" shows "尝试连接" in the warning colour; any other text, the empty one included, counts as
// disconnected.
ConversationViewController::BarAppearance ConversationViewController::connectionBarAppearance(
    const std::string& connectionState) {
  if (connectionState == "正常连接") return {"已连接", Theme::success()};
  if (connectionState == "尝试连接" || connectionState == "正在登录" ||
      connectionState == "正在连接" || connectionState == "正在重连") {
    return {"尝试连接", Theme::warning()};
  }
  return {"连接已断开", Theme::danger()};
}

// Redraws everything from the store and can be run at any time after viewDidLoad has built the
// views.
void ConversationViewController::render() {
  QuorvelSessionStore& s = *store();
  const BarAppearance bar = connectionBarAppearance(s.connectionState.get());
  connectionStatusDotView_->setBackgroundColor(bar.dotColor);
  connectionLabel_->setText(bar.text);
  connectionLabel_->setTextColor(Theme::textSecondary());
  connectionLabel_->setBackgroundColor(UIColor::clear());
  const std::optional<QuorvelLoginSession>& session = s.loginSession.get();
  // Without a login session the label is emptied, so no earlier user's id stays on screen.
  userIdLabel_->setText(session ? session->userId : "");

  // Names change only with the store, which renders again.
  rowTitles_.clear();
  // Both caches must be dropped before applyConversations, which configures cells through rowTitle
  // and would otherwise show old names. The group names are fetched again when the next group
  // title is needed.
  groupNames_.reset();
  applyConversations(s.conversations.get());
  // Goes by the list applyConversations has just stored, so it has to follow that call.
  showEmptyState(renderedConversations_.empty());
}

// Takes one of three ways: a full reload when the old list was empty, a refresh of the visible
// cells when the keys are unchanged, and a batch of row changes otherwise. lastTableChange_
// records which one was taken.
void ConversationViewController::applyConversations(
    std::vector<QuorvelConversationItem> conversations) {
  // The new list is in place before the table is touched, because the table asks
  // numberOfRowsInSection for the count after the update and that count has to match the deletions
  // and insertions.
  std::vector<QuorvelConversationItem> old = std::move(renderedConversations_);
  renderedConversations_ = std::move(conversations);
  if (old.empty()) {
    lastTableChange_ = {};
    lastTableChange_.reloaded = true;
    UIView::performWithoutAnimation([this] {
      tableView_->reloadData();
      tableView_->layoutIfNeeded();
    });
    return;
  }
  const std::vector<std::string> oldKeys = KeysOf(old);
  const std::vector<std::string> newKeys = KeysOf(renderedConversations_);
  // The same keys in the same order can still carry new previews or titles, so the visible cells
  // are filled again without any row change. Rows out of view get the new data when they are next
  // dequeued.
  if (oldKeys == newKeys) {
    lastTableChange_ = {};
    refreshVisibleRows();
    return;
  }
  lastTableChange_ = ConversationListDifference(oldKeys, newKeys);
  const ConversationListChange& change = lastTableChange_;
  qinfo("ConversationList") << "Conversation list: " + std::to_string(change.moves.size()) +
                                   " moved, " + std::to_string(change.deletions.size()) +
                                   " deleted, " + std::to_string(change.insertions.size()) +
                                   " inserted";
  // The toolkit's batch has no moves: a moved row leaves its old place and
  // is inserted at its new one within the same update.
  std::vector<NSIndexPath> deletions;
  // Deletions are numbered by rows of the old list and insertions by rows of the new one.
  std::vector<NSIndexPath> insertions;
  // For example, from A B C to C A B only C moves, from 2 to 0: row 2 is deleted and row 0
  // inserted, while A and B keep their cells.
  for (const auto& [from, to] : change.moves) {
    deletions.push_back({0, from});
    insertions.push_back({0, to});
  }
  for (int row : change.deletions) deletions.push_back({0, row});
  for (int row : change.insertions) insertions.push_back({0, row});
  // Sorting through reverse iterators puts the highest row first, so 0, 2, 1 becomes 2, 1, 0. The
  // moves were added ahead of the plain deletions and insertions, so neither list is in order
  // before this.
  std::sort(deletions.rbegin(), deletions.rend());
  std::sort(insertions.begin(), insertions.end());
  UIView::performWithoutAnimation([&] {
    tableView_->performBatchUpdates([&] {
      if (!deletions.empty()) tableView_->deleteRows(deletions, UITableViewRowAnimation::none);
      if (!insertions.empty()) tableView_->insertRows(insertions, UITableViewRowAnimation::none);
    });
    // Rows the batch left in place still show their old contents, so they are filled again from
    // the new list.
    refreshVisibleRows();
    tableView_->layoutIfNeeded();
  });
}

// Shared by cellForRowAt and refreshVisibleRows. The title comes from the cache, while the online
// and typing states are read from the store on each call.
void ConversationViewController::configureCell(UITableViewCell& cell,
                                               const QuorvelConversationItem& item) {
  auto* row = dynamic_cast<QuorvelConversationCell*>(&cell);
  // The blank cell that cellForRowAt returns for a bad row is of another class and is left as it
  // is.
  if (row == nullptr) return;
  QuorvelSessionStore& s = *store();
  row->configure(item, rowTitle(item), ConversationListOnlineState(s, item.targetId),
                 s.isTypingInConversation(item));
}

// Works out a title once per item id and reuses it until the next render. The reference points
// into rowTitles_, so it is good only until render clears the map; copy it to keep it longer.
const std::string& ConversationViewController::rowTitle(const QuorvelConversationItem& item) {
  std::string key = item.id();
  auto known = rowTitles_.find(key);
  if (known == rowTitles_.end()) {
    known = rowTitles_.emplace(std::move(key), titleOf(item, groupNames_)).first;
  }
  return known->second;
}

void ConversationViewController::refreshVisibleRows() {
  for (const NSIndexPath& path : tableView_->indexPathsForVisibleRows()) {
    // A path may lie beyond the end of the current list; it is skipped, not read.
    if (path.row < 0 || path.row >= int(renderedConversations_.size())) continue;
    if (auto cell = tableView_->cellForRowAt(path)) {
      configureCell(*cell, renderedConversations_[path.row]);
    }
  }
}

// Starts with no group names, so a group's title is looked up afresh and the row caches are
// neither read nor changed.
std::string ConversationViewController::displayTitle(const QuorvelConversationItem& item) const {
  std::optional<std::map<std::string, std::string>> groupNames;
  return titleOf(item, groupNames);
}

// The conversation type decides where the name comes from, and the item's own title is the
// fallback for groups and channels. groupNames is in and out: the first group fills it and later
// ones reuse it, so a list of 20 groups asks the native layer once per render.
std::string ConversationViewController::titleOf(
    const QuorvelConversationItem& item,
    std::optional<std::map<std::string, std::string>>& groupNames) const {
  QuorvelSessionStore& s = *store();
  switch (item.conversationType) {
    case 3:
      for (const QuorvelChannelItem& channel : s.channels.get()) {
        if (channel.channelId == item.targetId) {
          // A channel without a name shows its id; the item's title is used only when the store
          // doesn't list the channel.
          return channel.name.empty() ? channel.channelId : channel.name;
        }
      }
      return item.title;
    case 1: {
      if (!groupNames) groupNames = s.nativeIM().groupNamesById();
      auto name = groupNames->find(item.targetId);
      return name == groupNames->end() || name->second.empty() ? item.title : name->second;
    }
    case 0:
      return s.displayNameForUser(item.targetId);
    default:
      return item.title;
  }
}

// A conversation in the store's list wins, with everything it carries. Otherwise the key is read
// as type, colon, target and a bare item is built from what the store knows: "1:g42" gives type 1
// and target "g42".
std::optional<QuorvelConversationItem> ConversationViewController::conversationItemForKey(
    const std::string& key) const {
  QuorvelSessionStore& s = *store();
  for (const QuorvelConversationItem& item : s.conversations.get()) {
    if (item.id() == key) return item;
  }
  // Only the first colon splits the key, so a target may hold colons itself: "0:a:b" has the
  // target "a:b". A key with nothing before or after that colon, such as ":x" or "3:", is refused.
  const size_t colon = key.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= key.size()) return std::nullopt;
  const std::string typeText = key.substr(0, colon);
  // Only digits pass, which rules out a minus sign, and at most nine of them: 999999999 still fits
  // a 32-bit int, so atoi can't overflow.
  if (typeText.find_first_not_of("0123456789") != std::string::npos || typeText.size() > 9) {
    return std::nullopt;
  }
  QuorvelConversationItem item;
  item.conversationType = std::atoi(typeText.c_str());
  item.targetId = key.substr(colon + 1);
  switch (item.conversationType) {
    case 0:
      item.title = s.displayNameForUser(item.targetId);
      item.avatarURL = s.nativeIM().userAvatarURL(item.targetId);
      break;
    case 1: {
      std::shared_ptr<QuorvelGroupInfo> info = s.groupInfo(item.targetId);
      // Missing group info, a missing name and an empty name all fall back to the group's id.
      item.title = info && info->name && !info->name->empty() ? *info->name : item.targetId;
      if (info) item.avatarURL = info->avatar;
      break;
    }
    case 2:
      item.title = item.targetId;
      break;
    case 3:
      // The id stands as the title unless the loop finds the channel with a name.
      item.title = item.targetId;
      for (const QuorvelChannelItem& channel : s.channels.get()) {
        if (channel.channelId == item.targetId) {
          item.title = channel.name.empty() ? channel.channelId : channel.name;
          break;
        }
      }
      break;
    // A type above 3 can't be built from its key alone, though a listed conversation of such a
    // type was already returned by the loop at the top.
    default:
      return std::nullopt;
  }
  return item;
}

int ConversationViewController::numberOfRowsInSection(UITableView&, int) {
  return int(renderedConversations_.size());
}

std::shared_ptr<UITableViewCell> ConversationViewController::cellForRowAt(UITableView& table,
                                                                          const NSIndexPath& row) {
  std::shared_ptr<UITableViewCell> cell =
      table.dequeueReusableCell(QuorvelConversationCell::kReuseIdentifier, row);
  // A row outside the list, or a cell of another class, gets a blank cell, so the list is never
  // read out of range.
  if (!std::dynamic_pointer_cast<QuorvelConversationCell>(cell) || row.row < 0 ||
      row.row >= int(renderedConversations_.size())) {
    return std::make_shared<UITableViewCell>();
  }
  configureCell(*cell, renderedConversations_[row.row]);
  return cell;
}

// Returns a copy, so the item stays valid even if a later render replaces the list.
std::optional<QuorvelConversationItem> ConversationViewController::itemAt(
    const NSIndexPath& row) const {
  if (row.row < 0 || row.row >= int(renderedConversations_.size())) return std::nullopt;
  return renderedConversations_[row.row];
}

void ConversationViewController::didSelectRowAt(UITableView& table, const NSIndexPath& row) {
  // Done before the checks, so the highlight goes away even when no chat opens.
  table.deselectRowAt(row, true);
  std::optional<QuorvelConversationItem> item = itemAt(row);
  if (!item || navigationController() == nullptr || !screens_.chat) return;
  push(screens_.chat(store(), *item));
}

// Does nothing for a null screen, so a maker may return none, or when the controller isn't on a
// navigation stack.
void ConversationViewController::push(const ConversationListScreens::Screen& screen) {
  if (screen && navigationController() != nullptr) {
    navigationController()->pushViewController(screen, true);
  }
}

void ConversationViewController::showQuickActions() {
  auto sheet =
      UIAlertController::make("更多操作", std::nullopt, UIAlertControllerStyle::actionSheet);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Takes a pointer to a member of ConversationListScreens, so one lambda serves all the actions
  // that open a screen. The maker is looked up when the action is tapped, not when the sheet is
  // built.
  const auto open =
      [weak](std::function<ConversationListScreens::Screen(ConversationListScreens::Store)>
                 ConversationListScreens::*maker) {
        return [weak, maker](UIAlertAction&) {
          auto screen = std::static_pointer_cast<ConversationViewController>(weak.lock());
          if (!screen) return;
          const auto& make = screen->screens_.*maker;
          // With an unset maker the tap opens nothing.
          if (make) screen->push(make(screen->store()));
        };
      };
  sheet->addAction(UIAlertAction::make("发起聊天", UIAlertActionStyle::defaultStyle,
                                       open(&ConversationListScreens::startConversation)));
  sheet->addAction(UIAlertAction::make("群聊", UIAlertActionStyle::defaultStyle,
                                       open(&ConversationListScreens::groupChats)));
  sheet->addAction(UIAlertAction::make("聊天室", UIAlertActionStyle::defaultStyle,
                                       open(&ConversationListScreens::chatroomJoin)));
  sheet->addAction(UIAlertAction::make("新朋友", UIAlertActionStyle::defaultStyle,
                                       open(&ConversationListScreens::friendRequests)));
  sheet->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  present(sheet, true);
}
