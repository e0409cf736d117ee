/*
 * Builds the contacts tab from the session store: contacts, group chats, conversations and
 * channels become titled sections in a table with a header, an empty state and a letter index, and
 * taps push the screens they lead to. Each render copies the old sections, rebuilds sections_ from
 * the store and the search text, then compares the two to choose between refilling visible cells,
 * a batch of row edits and a full reload. The table callbacks, the index and the cell filling all
 * read sections_, so it must hold the new rows before the table hears of a change. The views come
 * from loadView and are configured in viewDidLoad, so rendering waits until the view is loaded.
 * Queued work holds the controller weakly and checks its state again when it runs.
 */
#include "Quorvel/Contacts/ContactsViewController.h"

#include <algorithm>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/AppShell/ThemeIcon.h"
#include "Quorvel/Contacts/AddFriendViewController.h"
#include "Quorvel/Contacts/ContactsIcons.h"
#include "Quorvel/Contacts/ContactsRootView.h"
#include "Quorvel/Contacts/ContactsRowDifference.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "Quorvel/Contacts/FriendDetailViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "core/log/qlogger.h"
#include "platform/dispatch/global_queues.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/stack_view.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/window.h"

using namespace platform::uikit;

namespace {

constexpr double kRowHeight = 68;
constexpr double kSectionHeaderHeight = 28;

// The switch has no default, so a compiler can point out a category added later without an icon.
// The return after it catches a value outside the named ones.
ThemeIcon CategoryIcon(std::optional<ContactsList::Category> category) {
  if (!category) return ThemeIcon::searchBroken;
  switch (*category) {
    case ContactsList::Category::user:
      return ThemeIcon::user;
    case ContactsList::Category::robot:
      return ThemeIcon::robot;
    case ContactsList::Category::group:
      return ThemeIcon::users;
    case ContactsList::Category::chatroom:
      return ThemeIcon::group;
    case ContactsList::Category::channel:
      return ThemeIcon::browser;
  }
  return ThemeIcon::searchBroken;
}

// An empty optional compares unequal to every category, so a section without one needs no test of
// its own and ends at the accent colour, as users and channels do.
UIColor CategoryTint(std::optional<ContactsList::Category> category) {
  if (category == ContactsList::Category::robot) return Theme::warning();
  if (category == ContactsList::Category::group) return Theme::accentSecondary();
  if (category == ContactsList::Category::chatroom) return Theme::success();
  return Theme::accent();
}

// Returns the trimmed name, not the one passed in, and the placeholder when trimming leaves
// nothing.
std::string NameOrUnnamed(const std::string& name) {
  std::string trimmed = QuorvelTrimmed(name);
  return trimmed.empty() ? "未命名联系人" : trimmed;
}

// Keeps the order of the rows, so a position in the result is also the row's position in its
// section, which the row difference relies on.
std::vector<std::string> RowIds(const std::vector<ContactsList::Row>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) ids.push_back(ContactsList::rowId(row));
  return ids;
}

// The table change a render applied, for whoever reads the log after a
// report of a list that jumped or flickered.
void LogTableChange(const std::string& change) {
  qdebug("Contacts") << "Contacts list: " << change;
}

}  // namespace

// Only stores its arguments. The view members stay null until loadView, which is why
// reloadContacts, applySearchQuery and updateIndex test isViewLoaded before they touch them.
ContactsViewController::ContactsViewController(std::shared_ptr<QuorvelSessionStore> store,
                                               ContactsScreenMakers makers)
    : BaseViewController(std::move(store)), makers_(std::move(makers)) {}

void ContactsViewController::loadView() {
  // The tab is made at the start but shown later, if at all: its views are
  // made with its root view.
  tableView_ = std::make_shared<UITableView>(UITableViewStyle::plain);
  headerView_ = QuorvelContactsHeaderView::make();
  emptyStateView_ = std::make_shared<UIView>();
  emptyStateTitleLabel_ = std::make_shared<UILabel>();
  emptyStateSubtitleLabel_ = std::make_shared<UILabel>();
  emptyStateButton_ = UIButton::make(UIButtonType::system);
  indexBar_ = ContactsIndexBar::make();
  // shared_from_this works only once a shared_ptr owns the controller, so the view must not be
  // loaded from the constructor.
  auto root = ContactsRootView::reportingTo(shared_from_this());
  root->setFrame(UIWindow::kDefaultFrame);
  setView(root);
}

void ContactsViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  navigationItem().setTitle("通讯录");
  setTitle("通讯录");
  configureSearchController();
  configureTableView();
  // The channel list is read afresh once, and every screen of the store
  // hears of it.
  QuorvelSessionStore& s = *store();
  // Set before the post, so a screen that reads the store on hearing of the change finds the new
  // list.
  s.channels.set(s.nativeIM().loadChannels(true));
  s.postStateDidChange();
  configureNavigationItem();
  // Runs after the table has its data source and cell class. While sections_ is still empty,
  // applySectionChanges answers with a full reload.
  reloadContacts();
}

void ContactsViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Renders before the screen shows, so that it does not appear with rows from before it was
  // covered.
  reloadContacts();
}

void ContactsViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  reloadContacts();
  std::weak_ptr<UIViewController> weak = weak_from_this();
  platform::dispatch::StartMainActorTask([weak]() -> platform::dispatch::Async<void> {
    std::shared_ptr<QuorvelSessionStore> store;
    // The strong reference to the controller ends with this statement. Across the wait below only
    // the store is kept alive, so a closed screen can go away while the stories load.
    if (auto self = weak.lock()) store = static_cast<ContactsViewController&>(*self).store();
    if (!store) co_return;
    co_await store->refreshStories();
    auto self = std::static_pointer_cast<ContactsViewController>(weak.lock());
    // The wait may outlast the screen, so both its life and its place in a window are checked
    // again here.
    if (self && self->isInWindow()) {
      self->reloadContacts();
      self->reloadTable();
    }
  });
  // Does not wait for the stories: the list is reloaded on a later turn of the main queue, and
  // once more when the task above finishes.
  scheduleWindowReload();
}

void ContactsViewController::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  // The header is sized first because its height is the top edge of the empty state below.
  sizeHeaderToFit();
  const CGRect table = tableView_->bounds();
  const double top = headerView_->frame().height;
  // The empty state fills what the header leaves, but never less than 200 points: with a table 600
  // high, a header of 250 leaves 350, while a header of 500 would leave 100 and gets 200, reaching
  // past the table's bottom edge.
  emptyStateView_->setFrame({0, top, table.width, std::max(table.height - top, 200.0)});
}

void ContactsViewController::storeDidChange() {
  reloadContacts();
  scheduleWindowReload();
}

// Queues a render followed by a full table reload. The window is tested when the block runs, not
// when it is queued, so a screen that has left the window by then does nothing.
void ContactsViewController::scheduleWindowReload() {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  platform::dispatch::MainQueue().Async([weak] {
    auto self = std::static_pointer_cast<ContactsViewController>(weak.lock());
    if (!self || !self->isInWindow()) return;
    self->reloadContacts();
    self->reloadTable();
  });
}

bool ContactsViewController::isInWindow() const {
  // viewIfLoaded rather than view, so that asking the question does not itself load the view. A
  // view not yet loaded counts as outside a window.
  std::shared_ptr<UIView> view = viewIfLoaded();
  return view && view->window() != nullptr;
}

// Set-up.

void ContactsViewController::configureSearchController() {
  // Without a results controller of its own the search shows its matches in this same table, which
  // is why the background must not be obscured below.
  searchController_ = std::make_shared<UISearchController>(nullptr);
  searchController_->setSearchResultsUpdater(std::weak_ptr<UISearchResultsUpdating>(
      std::static_pointer_cast<ContactsViewController>(shared_from_this())));
  searchController_->searchBar()->setPlaceholder("搜索");
  searchController_->searchBar()->setAccessibilityIdentifier("contacts.searchBar");
  searchController_->setObscuresBackgroundDuringPresentation(false);
  navigationItem().setSearchController(searchController_);
  navigationItem().setHidesSearchBarWhenScrolling(false);
}

void ContactsViewController::configureTableView() {
  // shared_from_this yields the base controller type, so it is cast to this class before it can
  // convert to the data source and delegate interfaces.
  auto self = std::static_pointer_cast<ContactsViewController>(shared_from_this());
  UITableView& table = *tableView_;
  table.setAccessibilityIdentifier("contactsList");
  table.setBackgroundColor(Theme::background());
  table.setRowHeight(kRowHeight);
  table.setSeparatorColor(Theme::separator());
  table.setSeparatorInset({0, 16, 0, 0});
  table.setKeyboardDismissMode(UIScrollViewKeyboardDismissMode::onDrag);
  table.registerClass<QuorvelContactCell>(QuorvelContactCell::kReuseIdentifier);
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(self));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(self));

  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Wraps a maker into a tap callback. The controller is looked up at the tap, and the maker runs
  // only if there is a navigation controller to push on. A maker that is not set gives a null
  // screen, which pushScreen ignores.
  const auto push = [weak](auto make) {
    return [weak, make] {
      auto screen = std::static_pointer_cast<ContactsViewController>(weak.lock());
      if (screen && screen->navigationController() != nullptr) screen->pushScreen(make(*screen));
    };
  };
  headerView_->onOpenFriendRequests = push([](ContactsViewController& s) {
    return s.makers_.friendRequests ? s.makers_.friendRequests(s.store()) : nullptr;
  });
  headerView_->onOpenGroupChats = push([](ContactsViewController& s) {
    return s.makers_.groupChats ? s.makers_.groupChats(s.store()) : nullptr;
  });
  headerView_->onOpenChannels = push([](ContactsViewController& s) {
    return s.makers_.channelList ? s.makers_.channelList(s.store()) : nullptr;
  });
  headerView_->onOpenAddFriend = push([](ContactsViewController& s) {
    return std::static_pointer_cast<UIViewController>(
        std::make_shared<AddFriendViewController>(s.store(), s.makers_));
  });
  // While the table has no width yet this leaves the header's frame alone; viewDidLayoutSubviews
  // sizes it again once the layout is known.
  sizeHeaderToFit();
  table.setTableHeaderView(headerView_);
  configureEmptyState();
  // Below the header on the table's own plane rather than as its background
  // view: the toolkit's background views take no touches, and the empty
  // state's button must.
  table.addSubview(emptyStateView_);

  UIView& root = *view();
  table.setTranslatesAutoresizingMaskIntoConstraints(false);
  root.addSubview(tableView_);
  indexBar_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The section returned is not used here: what matters is the scroll that sectionForIndexTitle
  // queues.
  indexBar_->onSelect = [weak](const std::string& title, int position) {
    if (auto screen = std::static_pointer_cast<ContactsViewController>(weak.lock())) {
      screen->sectionForIndexTitle(title, position);
    }
  };
  // Added after the table so that it lies above it and receives the touches. Both must be in the
  // root before the constraints that tie them together are activated.
  root.addSubview(indexBar_);
  // The table's top keeps to the safe area, while its bottom runs to the edge of the root. The
  // index bar takes its top and bottom from the table and so follows it.
  NSLayoutConstraint::activateConstraints({
      table.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      table.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      table.topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      table.bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
      indexBar_->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -2),
      indexBar_->widthAnchor().constraintEqualToConstant(ContactsIndexBar::kWidth),
      indexBar_->topAnchor().constraintEqualToAnchor(table.topAnchor()),
      indexBar_->bottomAnchor().constraintEqualToAnchor(table.bottomAnchor()),
  });
}

void ContactsViewController::configureNavigationItem() {
  navigationItem().setTitle("通讯录");
  auto button = UIButton::make(UIButtonType::system);
  button->setImage(ContactsTemplateIcon(ThemeIcon::addUser));
  button->setAccessibilityLabel("添加联系人");
  button->setAccessibilityIdentifier("contacts.addContactNavigationButton");
  button->setFrame({0, 0, 32, 32});
  // The navigation item belongs to the controller and holds the button, so a strong capture in the
  // button's action would form a cycle and keep the screen alive.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  button->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<ContactsViewController>(weak.lock())) {
      self->openEmptyStateAddFriend();
    }
  });
  navigationItem().setRightBarButtonItem(UIBarButtonItem::withCustomView(button));
}

void ContactsViewController::configureEmptyState() {
  emptyStateView_->setBackgroundColor(UIColor::clear());
  // Hidden until a render has looked at the sections; updateEmptyState alone decides after that.
  // The frame comes from viewDidLayoutSubviews, and the constraints below only place the content
  // inside it.
  emptyStateView_->setHidden(true);

  auto circle = std::make_shared<UIView>();
  circle->setBackgroundColor(Theme::accent().withAlphaComponent(0.11));
  // Half of the 56 point side set in the constraints below, which makes the square a circle.
  // Change the two together.
  circle->setCornerRadius(28);
  auto symbol = std::make_shared<UIImageView>(UIImage::systemImageNamed("person.2.fill"));
  symbol->setTintColor(Theme::accent());
  symbol->setContentMode(UIViewContentMode::scaleAspectFit);
  symbol->setTranslatesAutoresizingMaskIntoConstraints(false);
  circle->addSubview(symbol);

  emptyStateTitleLabel_->setAccessibilityIdentifier("contacts.emptyStateTitle");
  emptyStateTitleLabel_->setFont(Theme::semibold18());
  emptyStateTitleLabel_->setTextColor(Theme::textPrimary());
  emptyStateTitleLabel_->setTextAlignment(NSTextAlignment::center);
  emptyStateSubtitleLabel_->setAccessibilityIdentifier("contacts.emptyStateSubtitle");
  emptyStateSubtitleLabel_->setFont(Theme::regular12());
  emptyStateSubtitleLabel_->setTextColor(Theme::textSecondary());
  emptyStateSubtitleLabel_->setTextAlignment(NSTextAlignment::center);
  // Zero means no limit, so a long subtitle wraps within the side margins set below.
  emptyStateSubtitleLabel_->setNumberOfLines(0);

  UIButtonConfiguration look = UIButtonConfiguration::tintedButtonConfiguration();
  look.title = "添加好友";
  look.cornerStyle = UIButtonConfiguration::CornerStyle::medium;
  look.baseForegroundColor = Theme::accent();
  emptyStateButton_->setConfiguration(look);
  emptyStateButton_->setImage(ContactsTemplateIcon(ThemeIcon::addUser));
  emptyStateButton_->setAccessibilityIdentifier("contacts.emptyAddFriendButton");
  std::weak_ptr<UIViewController> weak = weak_from_this();
  emptyStateButton_->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<ContactsViewController>(weak.lock())) {
      self->openEmptyStateAddFriend();
    }
  });

  auto stack =
      ContactsStack({circle, emptyStateTitleLabel_, emptyStateSubtitleLabel_, emptyStateButton_},
                    UILayoutConstraintAxis::vertical, 10, UIStackViewAlignment::center);
  stack->setTranslatesAutoresizingMaskIntoConstraints(false);
  emptyStateView_->addSubview(stack);
  // The stack is centred and its side margins are minimums, so it stays as narrow as its content:
  // in a view 390 wide it may grow to 390 - 64 = 326 before the labels must wrap or shorten.
  NSLayoutConstraint::activateConstraints({
      circle->widthAnchor().constraintEqualToConstant(56),
      circle->heightAnchor().constraintEqualToConstant(56),
      symbol->widthAnchor().constraintEqualToConstant(25),
      symbol->heightAnchor().constraintEqualToConstant(25),
      symbol->centerXAnchor().constraintEqualToAnchor(circle->centerXAnchor()),
      symbol->centerYAnchor().constraintEqualToAnchor(circle->centerYAnchor()),
      stack->centerXAnchor().constraintEqualToAnchor(emptyStateView_->centerXAnchor()),
      stack->centerYAnchor().constraintEqualToAnchor(emptyStateView_->centerYAnchor()),
      stack->leadingAnchor().constraintGreaterThanOrEqualToAnchor(emptyStateView_->leadingAnchor(),
                                                                  32),
      stack->trailingAnchor().constraintLessThanOrEqualToAnchor(emptyStateView_->trailingAnchor(),
                                                                -32),
  });
}

// Rendering.

std::string ContactsViewController::searchText() const {
  // Before viewDidLoad has made the search controller this is an empty query. The text is returned
  // untrimmed, so callers that ask whether a search is on trim it themselves.
  return searchController_ ? searchController_->searchBar()->text() : std::string();
}

// Tells whether the search is open, not whether anything is typed: an open search with an empty
// field already turns the letter index off.
bool ContactsViewController::isSearchActive() const {
  return searchController_ && searchController_->isActive();
}

void ContactsViewController::reloadContacts() {
  // Its views are made at load, which renders the sections from scratch.
  if (!isViewLoaded()) {
    // The badge sits on the tab bar, not in this screen's view, so it must be kept up even while
    // the tab has never been opened.
    updateTabBadge();
    return;
  }
  // Shown, or about to be: the contacts' sections cannot wait for later.
  store()->readDeferredContacts();
  // A copy, taken before rebuildSections replaces sections_. It describes what the table still
  // shows, and the comparison below needs both states.
  const std::vector<Section> oldSections = sections_;
  const std::string query = searchText();
  rebuildSections(query);
  updateEmptyState(query);
  updateHeaderCounts();
  applySectionChanges(oldSections, sections_);
  updateIndex();
  updateTabBadge();
}

// The lighter render for typing. A query changes which rows match but not the store, so the
// deferred contacts, the header counts and the badge are left alone.
void ContactsViewController::applySearchQuery() {
  if (!isViewLoaded()) return;
  const std::vector<Section> oldSections = sections_;
  const std::string query = searchText();
  rebuildSections(query);
  updateEmptyState(query);
  applySectionChanges(oldSections, sections_);
  updateIndex();
}

void ContactsViewController::rebuildSections(const std::string& query) {
  const QuorvelSessionStore& s = *store();
  // Filters with the query as typed and gives both the flat list of matches and the sections.
  // sections_ must be assigned before the index titles are asked for, because sectionIndexTitles
  // reads it.
  ContactsList::Listing listing = ContactsList::rebuildSections(
      {s.contacts.get(), s.groupChats.get(), s.conversations.get(), s.channels.get()}, query);
  filteredRows_ = std::move(listing.filteredRows);
  sections_ = std::move(listing.sections);
  // Before the rows are filled: they keep the index's room free.
  indexBar_->setTitles(sectionIndexTitles().value_or(std::vector<std::string>{}));
}

void ContactsViewController::updateEmptyState(const std::string& query) {
  // all_of is true for an empty range, so having no sections and having only sections without rows
  // both count as empty.
  const bool empty = std::all_of(sections_.begin(), sections_.end(),
                                 [](const Section& s) { return s.rows.empty(); });
  emptyStateView_->setHidden(!empty);
  // A query of spaces alone is no search: the screen then shows the no-friends text and keeps the
  // add button, which a real search hides.
  const bool searching = !QuorvelTrimmed(query).empty();
  emptyStateTitleLabel_->setText(searching ? "没有匹配的联系人" : "还没有好友");
  emptyStateSubtitleLabel_->setText(searching ? "换个关键词试试" : "添加好友后，他们会出现在这里");
  emptyStateButton_->setHidden(searching);
}

// Takes the totals from the store, not from sections_, so the header's numbers do not shrink while
// a search filters the list.
void ContactsViewController::updateHeaderCounts() {
  const QuorvelSessionStore& s = *store();
  headerView_->updateCounts(s.friendRequestUnreadCount.get(),
                            static_cast<int64_t>(s.groupChats.get().size()),
                            static_cast<int64_t>(s.contacts.get().size()));
}

// Picks the smallest update that is still correct, testing in order: an empty side, changed
// section titles, a row that changed section, unchanged row ids, and last a batch of row edits.
// Each step relies on the ones before it having been ruled out.
void ContactsViewController::applySectionChanges(const std::vector<Section>& oldSections,
                                                 const std::vector<Section>& newSections) {
  // Going to or from an empty list takes the full path through reloadTable, which also hides
  // contact cells left over when nothing remains.
  if (oldSections.empty() || newSections.empty()) {
    reloadTable();
    return;
  }
  // Starts from the section counts, so the loop reads oldSections[i] only when both lists are
  // equally long. The later steps that index both lists depend on this too.
  bool sameTitles = oldSections.size() == newSections.size();
  for (size_t i = 0; sameTitles && i < newSections.size(); ++i) {
    sameTitles = oldSections[i].title == newSections[i].title;
  }
  if (!sameTitles) {
    LogTableChange("reloaded, the sections changed");
    tableView_->reloadData();
    return;
  }
  // Row edits are worked out one section at a time, so a move across sections would look like a
  // removal in one and an insertion in the other. A row found in section 0 before and section 1
  // now therefore reloads the table; rows that are only new or only gone do not.
  const auto before = ContactsList::sectionIndexByRowId(oldSections);
  const auto after = ContactsList::sectionIndexByRowId(newSections);
  for (const auto& [id, section] : after) {
    auto old = before.find(id);
    if (old != before.end() && old->second != section) {
      LogTableChange("reloaded, a row changed its section");
      tableView_->reloadData();
      return;
    }
  }
  bool sameRows = true;
  for (size_t i = 0; sameRows && i < newSections.size(); ++i) {
    sameRows = ContactsList::hasSameRowIds(oldSections[i].rows, newSections[i].rows);
  }
  // No row has to move, but a name, picture or presence may have changed, so the cells on screen
  // are refilled in place and the scroll position stays.
  if (sameRows) {
    reconfigureVisibleCells();
    return;
  }
  applyRowChangesWithoutAnimation(oldSections, newSections);
}

void ContactsViewController::applyRowChangesWithoutAnimation(
    const std::vector<Section>& oldSections, const std::vector<Section>& newSections) {
  UIView::performWithoutAnimation([&] {
    // sections_ already holds the new rows here, as a batch needs: afterwards the data source must
    // report the old count less the removals plus the insertions. With 5 rows, 2 removed and 1
    // inserted, it has to answer 4.
    tableView_->performBatchUpdates([&] { applyRowDifferences(oldSections, newSections); });
    // Inside the same block, so that the layout the batch asks for is also done without animation
    // rather than in a later pass.
    tableView_->layoutIfNeeded();
  });
}

// Pairs old and new sections by position, so both lists must have the same length and order;
// applySectionChanges has checked this. Must run inside a batch update, so that the edits of all
// sections count as one change.
void ContactsViewController::applyRowDifferences(const std::vector<Section>& oldSections,
                                                 const std::vector<Section>& newSections) {
  size_t moved = 0;
  size_t deleted = 0;
  size_t inserted = 0;
  for (size_t s = 0; s < newSections.size(); ++s) {
    const int section = static_cast<int>(s);
    const ContactsRowDifference difference =
        ContactsRowDifference::between(RowIds(oldSections[s].rows), RowIds(newSections[s].rows));
    difference.applyToSection(*tableView_, section);
    moved += difference.moves.size();
    deleted += difference.removals.size();
    inserted += difference.insertions.size();
  }
  LogTableChange(std::to_string(moved) + " moved, " + std::to_string(deleted) + " deleted, " +
                 std::to_string(inserted) + " inserted");
  // The difference compares ids only. A row that kept its id may still show old content, so the
  // visible cells are filled again.
  reconfigureVisibleCells();
}

void ContactsViewController::reloadTable() {
  tableView_->setDataSource(std::weak_ptr<UITableViewDataSource>(
      std::static_pointer_cast<ContactsViewController>(shared_from_this())));
  LogTableChange("reloaded");
  tableView_->reloadData();
  // Makes the table lay out its cells now, so that the search for leftover cells below sees the
  // result of the reload.
  tableView_->layoutIfNeeded();
  if (!sections_.empty()) return;
  hideStaleContactCells();
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Looks once more after the current turn, for cells still there after the first pass. sections_
  // is tested again because rows may have arrived meanwhile, and hiding would then hit real ones.
  platform::dispatch::MainQueue().Async([weak] {
    auto self = std::static_pointer_cast<ContactsViewController>(weak.lock());
    if (!self || !self->sections_.empty()) return;
    self->tableView_->layoutIfNeeded();
    self->hideStaleContactCells();
  });
}

// Hides contact cells that remain in an emptied table and takes them out of accessibility. They
// can still be reused: cellForRowAt and configureCell show a cell again when it gets a row.
void ContactsViewController::hideStaleContactCells() {
  const auto hide = [](UIView& view) {
    view.setHidden(true);
    view.setIsAccessibilityElement(false);
    view.setAccessibilityIdentifier("");
  };
  // Looks through the subviews as well as the visible cells, since a leftover cell may be in one
  // list only. The cast matters because the empty state is a subview of the table too and must
  // stay visible.
  for (const auto& view : tableView_->subviews()) {
    if (auto* cell = dynamic_cast<QuorvelContactCell*>(view.get())) hide(*cell);
  }
  for (const auto& cell : tableView_->visibleCells()) {
    if (dynamic_cast<QuorvelContactCell*>(cell.get()) != nullptr) hide(*cell);
  }
}

void ContactsViewController::reconfigureVisibleCells() {
  // The paths come from the table and the rows from sections_. Where the two disagree, rowAt finds
  // nothing and the cell is left as it is.
  for (const NSIndexPath& path : tableView_->indexPathsForVisibleRows()) {
    std::optional<Row> row = rowAt(path);
    if (!row) continue;
    auto cell = std::dynamic_pointer_cast<QuorvelContactCell>(tableView_->cellForRowAt(path));
    if (cell) configureCell(*cell, *row);
  }
}

std::optional<ContactsViewController::Row> ContactsViewController::rowAt(
    const NSIndexPath& indexPath) const {
  // Negative values are ruled out before the casts to size_t, which would turn -1 into a huge
  // index. The row is returned as a copy, so it stays valid if sections_ is rebuilt while the
  // caller uses it.
  if (indexPath.section < 0 || indexPath.section >= static_cast<int>(sections_.size())) {
    return std::nullopt;
  }
  const auto& rows = sections_[static_cast<size_t>(indexPath.section)].rows;
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(rows.size())) return std::nullopt;
  return rows[static_cast<size_t>(indexPath.row)];
}

// Cells are reused between contacts, conversations and channels, so every branch must set or clear
// whatever another kind of row may have left behind. A property set in one branch needs its
// counterpart in the others.
void ContactsViewController::configureCell(QuorvelContactCell& cell, const Row& row) {
  // Whatever the row shows, the texts are placed anew once it is filled.
  struct Relayout {
    QuorvelContactCell& cell;
    // As a destructor it runs at each return, including the early ones of the contact and
    // conversation branches, and after all the texts are set.
    ~Relayout() { cell.relayoutTexts(); }
  } relayout{cell};
  // Keeps the text clear of the index bar while it shows. This reads the bar's present state, so
  // rebuildSections sets the bar's titles before any cell is filled.
  cell.setTrailingInset(indexBar_->isHidden() ? 0 : ContactsIndexBar::kWidth);
  cell.setHidden(false);
  cell.setIsAccessibilityElement(true);
  QuorvelSessionStore& s = *store();
  // Undoes a ring left by a contact that used this cell before. Contact rows do not call it, as
  // applyStoryRing sets their ring.
  const auto plainRing = [&cell] {
    cell.storyRingView()->setHidden(true);
    cell.storyRingView()->setBorderWidth(0);
    cell.storyRingView()->setBorderColor(Theme::separator());
    cell.storyGradientLayer()->setHidden(true);
  };
  const auto setSubtitle = [&cell](const std::string& text) {
    const std::string trimmed = QuorvelTrimmed(text);
    cell.subtitleLabel()->setText(trimmed);
    cell.subtitleLabel()->setHidden(trimmed.empty());
  };
  cell.typeIconImageView()->setHidden(false);
  cell.presenceDotView()->setBackgroundColor(Theme::success());

  if (const auto* contact = std::get_if<QuorvelContactItem>(&row)) {
    cell.setAccessibilityIdentifier("contacts.contact." + contact->userId);
    cell.configureAvatar(contact->avatarURL, Theme::defaultAvatarImage(contact->userId));
    const std::string name = NameOrUnnamed(contact->displayName);
    cell.nameLabel()->setText(name);
    cell.subtitleLabel()->setText("");
    cell.subtitleLabel()->setHidden(true);
    const bool robot = contact->isRobot;
    cell.typeIconImageView()->setImage(
        ContactsTemplateIcon(robot ? ThemeIcon::robot : ThemeIcon::user));
    cell.typeIconImageView()->setTintColor(robot ? Theme::accent() : Theme::textSecondary());
    cell.typeIconImageView()->setAccessibilityLabel(robot ? "机器人" : "用户");
    // Stays false when there is no IM service or it has no information on the user. The badge
    // further needs a robot, so a verified ordinary user shows none.
    bool verified = false;
    if (QuorvelIMServiceInterface* im = s.nativeIM().imService()) {
      std::shared_ptr<QuorvelUserInfo> info = im->getUserInfo(contact->userId, false);
      verified = info && info->verified;
    }
    cell.verifiedBadgeImageView()->setHidden(!(robot && verified));
    cell.verifiedBadgeImageView()->setAccessibilityValue(verified ? "已认证机器人" : "");
    cell.setAccessibilityLabel(std::string(robot ? "机器人" : "用户") + "，" + name +
                               (robot && verified ? "，已认证" : ""));
    // Any answer other than online hides the dot, so a state that is not known does not pass for
    // presence.
    cell.presenceDotView()->setHidden(s.isUserOnline(contact->userId) !=
                                      QuorvelSessionStore::OnlineState::online);
    bool hasStories = false;
    bool unviewed = false;
    // Goes through all stories, since one not yet viewed may come after viewed ones. A contact
    // with one viewed and one unviewed story ends with both flags true and is read out as having
    // unread stories.
    for (const QuorvelStory& story : s.stories.get()) {
      if (story.userId != contact->userId) continue;
      hasStories = true;
      unviewed = unviewed || !story.viewed;
    }
    cell.applyStoryRing(hasStories, unviewed);
    cell.setAccessibilityValue(!hasStories ? "" : unviewed ? "有未读 Stories" : "有 Stories");
    return;
  }
  // From here on the row is no contact, so the marks that only contacts carry are cleared for both
  // remaining kinds.
  cell.verifiedBadgeImageView()->setHidden(true);
  cell.verifiedBadgeImageView()->setAccessibilityValue("");
  cell.presenceDotView()->setHidden(true);
  cell.setAccessibilityValue("");
  plainRing();
  if (const auto* conversation = std::get_if<QuorvelConversationItem>(&row)) {
    // Type 2 is shown as a chatroom; every other type that reaches this list is shown as a group.
    const bool chatroom = conversation->conversationType == 2;
    cell.setAccessibilityIdentifier("contacts.conversation." + conversation->id());
    cell.configureAvatar(conversation->avatarURL,
                         Theme::defaultAvatarImage(conversation->targetId));
    const std::string name = NameOrUnnamed(conversation->title);
    cell.nameLabel()->setText(name);
    setSubtitle(!conversation->preview.empty() ? conversation->preview
                : chatroom                     ? "聊天室"
                                               : "群聊");
    cell.typeIconImageView()->setImage(
        ContactsTemplateIcon(chatroom ? ThemeIcon::group : ThemeIcon::users));
    cell.typeIconImageView()->setTintColor(Theme::textSecondary());
    cell.typeIconImageView()->setAccessibilityLabel(chatroom ? "聊天室" : "群组");
    cell.setAccessibilityLabel(std::string(chatroom ? "聊天室" : "群组") + "，" + name);
    return;
  }
  // std::get throws if the row holds anything else, so a new kind of row needs its own branch
  // above this line.
  const auto& channel = std::get<QuorvelChannelItem>(row);
  cell.setAccessibilityIdentifier("contacts.channel." + channel.channelId);
  cell.configureAvatar(channel.avatarURL, Theme::defaultAvatarImage(channel.channelId));
  // A channel without a name goes by its id: an empty name with the id "c7" shows "c7". The
  // placeholder is left for when the chosen text trims to nothing.
  const std::string name = NameOrUnnamed(channel.name.empty() ? channel.channelId : channel.name);
  cell.nameLabel()->setText(name);
  std::string subtitle = channel.channelDescription;
  if (subtitle.empty()) {
    subtitle = channel.status == 0   ? "公开频道"
               : channel.status == 1 ? "私有频道"
               : channel.status == 2 ? "已停用"
                                     : "频道";
  }
  setSubtitle(subtitle);
  cell.typeIconImageView()->setImage(ContactsTemplateIcon(ThemeIcon::browser));
  cell.typeIconImageView()->setTintColor(Theme::textSecondary());
  cell.typeIconImageView()->setAccessibilityLabel("频道");
  cell.setAccessibilityLabel("频道，" + name);
}

// Table data source and delegate.

int ContactsViewController::numberOfSections(UITableView&) {
  return static_cast<int>(sections_.size());
}

int ContactsViewController::numberOfRowsInSection(UITableView&, int section) {
  if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
  return static_cast<int>(sections_[static_cast<size_t>(section)].rows.size());
}

std::shared_ptr<UITableViewCell> ContactsViewController::cellForRowAt(UITableView& table,
                                                                      const NSIndexPath& path) {
  auto cell = std::dynamic_pointer_cast<QuorvelContactCell>(
      table.dequeueReusableCell(QuorvelContactCell::kReuseIdentifier, path));
  // The table must be given a cell for every path it asks about, so a failed dequeue yields a
  // blank one instead of null.
  if (!cell) return std::make_shared<UITableViewCell>();
  // A path without a row still gets its cell, but hidden and without an identifier, as
  // hideStaleContactCells leaves them.
  if (std::optional<Row> row = rowAt(path)) {
    cell->setHidden(false);
    configureCell(*cell, *row);
  } else {
    cell->setHidden(true);
    cell->setIsAccessibilityElement(false);
    cell->setAccessibilityIdentifier("");
  }
  return cell;
}

std::shared_ptr<UIView> ContactsViewController::viewForHeaderInSection(UITableView&, int section) {
  return makeSectionHeaderView(section);
}

std::optional<double> ContactsViewController::heightForHeaderInSection(UITableView&, int section) {
  // Must agree with makeSectionHeaderView, which gives no view for the same sections: an untitled
  // section gets height 0 and so leaves no gap.
  const bool titled = section >= 0 && section < static_cast<int>(sections_.size()) &&
                      !sections_[static_cast<size_t>(section)].title.empty();
  return titled ? kSectionHeaderHeight : 0;
}

std::shared_ptr<UIView> ContactsViewController::makeSectionHeaderView(int section) const {
  if (section < 0 || section >= static_cast<int>(sections_.size())) return nullptr;
  const Section& s = sections_[static_cast<size_t>(section)];
  if (s.title.empty()) return nullptr;
  auto header = std::make_shared<UIView>();
  header->setBackgroundColor(Theme::background());
  auto icon = std::make_shared<UIImageView>(ContactsTemplateIcon(CategoryIcon(s.category)));
  icon->setContentMode(UIViewContentMode::scaleAspectFit);
  icon->setTintColor(CategoryTint(s.category));
  auto title = std::make_shared<UILabel>();
  title->setText(s.title);
  title->setAccessibilityIdentifier("contacts.section." + s.title);
  title->setFont(Theme::medium12());
  title->setTextColor(Theme::textSecondary());
  auto count = std::make_shared<UILabel>();
  // Counts the rows of the section as listed, so during a search it is the number of matches. The
  // same text serves the label and the accessibility label.
  const std::string rows = std::to_string(s.rows.size());
  count->setText(rows);
  count->setFont(Theme::medium11());
  count->setTextColor(Theme::textTertiary());
  count->setTextAlignment(NSTextAlignment::right);
  // The list needs a single element type, hence the conversions to UIView. Each view must be in
  // the header before the constraints below refer to it.
  for (const std::shared_ptr<UIView>& view :
       {std::shared_ptr<UIView>(icon), std::shared_ptr<UIView>(title),
        std::shared_ptr<UIView>(count)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    header->addSubview(view);
  }
  // The title's trailing edge is only a limit, 8 points before the count, so a long title is cut
  // short and does not run over the number.
  NSLayoutConstraint::activateConstraints({
      icon->leadingAnchor().constraintEqualToAnchor(header->leadingAnchor(), 16),
      icon->centerYAnchor().constraintEqualToAnchor(header->centerYAnchor()),
      icon->widthAnchor().constraintEqualToConstant(14),
      icon->heightAnchor().constraintEqualToConstant(14),
      title->leadingAnchor().constraintEqualToAnchor(icon->trailingAnchor(), 6),
      title->centerYAnchor().constraintEqualToAnchor(header->centerYAnchor()),
      title->trailingAnchor().constraintLessThanOrEqualToAnchor(count->leadingAnchor(), -8),
      count->trailingAnchor().constraintEqualToAnchor(header->trailingAnchor(), -18),
      count->centerYAnchor().constraintEqualToAnchor(header->centerYAnchor()),
  });
  header->setAccessibilityLabel(s.title + "，" + rows + " 项");
  return header;
}

void ContactsViewController::didSelectRowAt(UITableView& table, const NSIndexPath& path) {
  // Done first, so that the row does not stay highlighted whichever way the method returns.
  table.deselectRowAt(path, true);
  std::optional<Row> row = rowAt(path);
  if (!row) return;
  if (const auto* contact = std::get_if<QuorvelContactItem>(&*row)) {
    // pushScreen would ignore the screen without a navigation controller, but testing here avoids
    // building one for nothing.
    if (navigationController() == nullptr) return;
    pushScreen(std::make_shared<FriendDetailViewController>(store(), contact->userId, makers_));
  } else if (const auto* conversation = std::get_if<QuorvelConversationItem>(&*row)) {
    openConversation(*conversation);
  } else if (const auto* channel = std::get_if<QuorvelChannelItem>(&*row)) {
    if (navigationController() == nullptr || !makers_.channelDetail) return;
    pushScreen(makers_.channelDetail(store(), *channel));
  }
}

void ContactsViewController::scrollViewWillBeginDragging(UIScrollView&) {
  // Only gives up the keyboard: the search stays active and its text keeps filtering the list.
  if (searchController_) searchController_->searchBar()->searchTextField()->resignFirstResponder();
}

void ContactsViewController::openConversation(const QuorvelConversationItem& item) {
  if (UINavigationController* navigation = navigationController()) {
    // The makers must supply showChat: it is called without a test, unlike the makers that return
    // a screen. It also gets the navigation controller and does the showing itself, so nothing is
    // pushed here.
    makers_.showChat(*navigation, store(), item);
  }
}

void ContactsViewController::pushScreen(std::shared_ptr<UIViewController> screen) {
  UINavigationController* navigation = navigationController();
  // The common end of the push paths: a null screen or a missing navigation controller makes it do
  // nothing, so callers may pass on a maker's empty result.
  if (navigation != nullptr && screen) navigation->pushViewController(std::move(screen), true);
}

void ContactsViewController::refreshData() { store()->reloadSocialState(true, true); }

// Serves both the empty state's button and the add button in the navigation bar.
void ContactsViewController::openEmptyStateAddFriend() {
  if (navigationController() == nullptr) return;
  pushScreen(std::make_shared<AddFriendViewController>(store(), makers_));
}

// Search.

void ContactsViewController::updateSearchResults(UISearchController&) { applySearchQuery(); }

// The letter index.

std::optional<std::vector<std::string>> ContactsViewController::sectionIndexTitles() const {
  // No index while searching, with no sections, or when no section offers a letter. Callers get
  // nullopt in all three cases, never an empty list.
  if (isSearchActive() || sections_.empty()) return std::nullopt;
  std::vector<std::string> titles = ContactsList::availableIndexTitles(sections_);
  if (titles.empty()) return std::nullopt;
  return titles;
}

// Maps a touched letter to a section and queues the scroll to it. indexTarget picks the available
// title to use, and the first entry with that key gives the place.
int ContactsViewController::sectionForIndexTitle(const std::string& title, int position) {
  const std::vector<std::string> titles = ContactsList::availableIndexTitles(sections_);
  if (std::optional<std::string> target = ContactsList::indexTarget(titles, title)) {
    for (const auto& [key, path] : ContactsList::indexEntries(sections_)) {
      if (key != *target) continue;
      std::weak_ptr<UITableView> table = tableView_;
      // The scroll waits for a later turn of the main queue and holds the table weakly. The path
      // is copied into the block, because the loop's own reference is gone by then.
      platform::dispatch::MainQueue().Async([table, path = path] {
        if (auto t = table.lock()) t->scrollToRowAt(path, UITableViewScrollPosition::top, false);
      });
      return path.section;
    }
  }
  // Must come before the clamp, whose upper bound would be -1 for an empty list, below its lower
  // bound of 0, which std::clamp does not allow.
  if (sections_.empty()) return 0;
  // Without a matching title the position itself is used, held within range: with 3 sections, 7
  // becomes 2 and -1 becomes 0.
  return std::clamp(position, 0, static_cast<int>(sections_.size()) - 1);
}

void ContactsViewController::updateIndex() {
  // The index letters of titles in other scripts need the transliteration,
  // which a screen not yet loaded (the tab made at the start) must not wait
  // for: its viewDidLoad sets the index.
  if (!isViewLoaded()) return;
  if (isSearchActive()) {
    // Cleared rather than left, since the letters of the full list would be wrong for the filtered
    // one, and the index bar has no titles during a search either.
    tableView_->setAccessibilityValue("");
    return;
  }
  const std::vector<std::string> available = ContactsList::availableIndexTitles(sections_);
  if (available.empty()) {
    tableView_->setAccessibilityValue("暂无联系人索引");
    return;
  }
  std::string value = "可用字母索引：";
  // The separator goes before each title but the first, so A and B give "可用字母索引：A、B".
  for (size_t i = 0; i < available.size(); ++i) value += (i ? "、" : "") + available[i];
  tableView_->setAccessibilityValue(value);
}

void ContactsViewController::updateTabBadge() {
  UITabBarController* tabs = tabBarController();
  // The badge goes on the second tab by position, so the order of the tabs must keep contacts
  // there. With fewer than two tabs there is no place for it.
  if (tabs == nullptr || tabs->viewControllers().size() < 2) return;
  const int64_t pending = store()->friendRequestUnreadCount.get();
  // A count of 3 shows "3". Zero or less passes nullopt, which takes the badge away instead of
  // showing "0".
  tabs->viewControllers()[1]->tabBarItem()->setBadgeValue(
      pending >= 1 ? std::optional<std::string>(std::to_string(pending)) : std::nullopt);
}

void ContactsViewController::sizeHeaderToFit() {
  headerView_->layoutIfNeeded();
  const double width = tableView_->bounds().width;
  // Fitting to no width would give a meaningless height, so the header waits for a layout pass
  // that has one.
  if (width <= 0) return;
  const CGSize fitted = headerView_->sizeThatFits({width, 0});
  const CGRect frame = headerView_->frame();
  // Ends the cycle: assigning the header causes another layout pass, which calls this method again
  // through viewDidLayoutSubviews. The second time the frame already matches and nothing is
  // assigned.
  if (frame.width == width && frame.height == fitted.height) return;
  headerView_->setFrame({0, 0, width, fitted.height});
  // The table takes up a header's height when the header is assigned, so changing the frame alone
  // would leave the rows where they were.
  tableView_->setTableHeaderView(headerView_);
}
