/*
 * Keeps two copies of the store's contacts: applyFilter rebuilds the filtered one, and reloadTable
 * hands it over to the table, whose data source methods read the handed-over copy. The first load,
 * edits of the field and store changes all pass through applyFilter and differ in whether a reload
 * must follow. A typed id, a tapped row and a search result end in openConversation, which puts
 * the chat on the stack. Callbacks given to other objects hold the screen weakly and do nothing
 * once it is gone.
 */
#include "Quorvel/ConversationList/StartConversationViewController.h"

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsRootView.h"
#include "Quorvel/ConversationList/ConversationListViews.h"
#include "Quorvel/ConversationList/StartConversationContactCell.h"
#include "Quorvel/SessionStore/QuorvelLocalizedText.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/window.h"

using namespace platform::uikit;

namespace {

constexpr double kStartConversationRowHeight = 64;
constexpr double kStartConversationSectionHeaderHeight = 8;

// The cast is unchecked, so Screen must be the real type behind the pointer; callers here pass one
// taken from their own weak_from_this(). Null once the screen is gone.
template <class Screen>
std::shared_ptr<Screen> Lock(const std::weak_ptr<UIViewController>& weak) {
  return std::static_pointer_cast<Screen>(weak.lock());
}

}  // namespace

StartConversationViewController::StartConversationViewController(
    std::shared_ptr<QuorvelSessionStore> store, ConversationListScreens screens)
    : BaseViewController(std::move(store)),
      screens_(std::move(screens)),
      tableView_(Constrained(std::make_shared<UITableView>(UITableViewStyle::plain))),
      headerView_(QuorvelStartConversationHeaderView::make()) {}

// The toolkit tells a screen nothing of its layouts; the header's height
// follows the table's width at each of them.
void StartConversationViewController::loadView() {
  // shared_from_this() needs a shared_ptr that already owns the screen, so this could not be done
  // in the constructor.
  auto root = ContactsRootView::reportingTo(shared_from_this());
  root->setFrame(UIWindow::kDefaultFrame);
  setView(root);
}

void StartConversationViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("发起聊天");
  navigationItem().setTitle("发起聊天");
  std::weak_ptr<UIViewController> weak = weak_from_this();
  auto search = UIBarButtonItem::withTitle("搜索用户", [weak] {
    if (auto self = Lock<StartConversationViewController>(weak)) self->openUserSearch();
  });
  search->setStyle(UIBarButtonItemStyle::plain);
  search->setAccessibilityIdentifier("startConversationSearchButton");
  navigationItem().setRightBarButtonItem(search);
  // Comes before the filter, which may reload the table at once: by then the data source, the cell
  // class and the header must be in place.
  buildTable();
  applyFilter(searchText_);
  updateHeaderLayout();
  reloadTable();
}

void StartConversationViewController::buildTable() {
  auto self = std::static_pointer_cast<StartConversationViewController>(shared_from_this());
  UITableView& table = *tableView_;
  table.setAccessibilityIdentifier(kTableIdentifier);
  // The screen owns the table, so the table gets weak pointers back; strong ones would keep both
  // alive in a cycle.
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(self));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(self));
  table.setBackgroundColor(Theme::background());
  table.setSeparatorStyleNone(true);
  table.setRowHeight(kStartConversationRowHeight);
  table.setKeyboardDismissMode(UIScrollViewKeyboardDismissMode::onDrag);
  table.setContentInset({4, 0, 20, 0});
  table.setVerticalScrollIndicatorInsets({4, 0, 20, 0});
  table.setShowsVerticalScrollIndicator(false);
  table.registerClass<StartConversationContactCell>(StartConversationContactCell::kReuseIdentifier);
  table.setTableHeaderView(headerView_);
  connectHeader();

  UIView& root = *view();
  root.addSubview(tableView_);
  // The top stops at the safe area while the bottom runs to the view's edge; the bottom inset of
  // 20 set above leaves room past the last row.
  NSLayoutConstraint::activateConstraints({
      table.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      table.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      table.bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
      table.topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
  });
}

// The header belongs to the screen and stores these closures, so a strong capture would be a
// cycle.
void StartConversationViewController::connectHeader() {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  headerView_->onStartConversation = [weak] {
    if (auto self = Lock<StartConversationViewController>(weak)) {
      // Without an id, openConversation reads the field at the moment of the tap.
      self->openConversation(std::nullopt);
    }
  };
  headerView_->onAddFriend = [weak] {
    auto self = Lock<StartConversationViewController>(weak);
    // A screen factory that was left unset makes its button do nothing.
    if (self && self->screens_.addFriend) self->push(self->screens_.addFriend(self->store()));
  };
  headerView_->onCreateGroup = [weak] {
    auto self = Lock<StartConversationViewController>(weak);
    if (self && self->screens_.createGroup) self->push(self->screens_.createGroup(self->store()));
  };
  headerView_->onTextChanged = [weak](const std::string& text) {
    if (auto self = Lock<StartConversationViewController>(weak)) self->applyFilter(text);
  };
}

void StartConversationViewController::viewDidLayoutSubviews() {
  BaseViewController::viewDidLayoutSubviews();
  updateHeaderLayout();
}

void StartConversationViewController::storeDidChange() {
  // Passing searchText_ back in filters the new contacts by the same text; it is trimmed already,
  // so trimming it again changes nothing.
  applyFilter(searchText_);
  updateHeaderLayout();
  // Reloads whatever has the focus, since applyFilter holds its own reload back while the user
  // types.
  reloadTable();
}

// Matches keep the store's order. Without text at most eight contacts are taken (ten give eight,
// three give three); with text there is no such limit, so ten matches give ten rows.
void StartConversationViewController::applyFilter(const std::string& text) {
  searchText_ = QuorvelTrimmed(text);
  const std::vector<QuorvelContactItem>& contacts = store()->contacts.get();
  filteredContacts_.clear();
  if (searchText_.empty()) {
    // The smaller of the two keeps the end iterator inside a list shorter than eight.
    const size_t count = std::min(contacts.size(), kUnfilteredCount);
    filteredContacts_.assign(contacts.begin(), contacts.begin() + count);
  } else {
    for (const QuorvelContactItem& contact : contacts) {
      // One condition for name and id, so a contact matching in both is added once.
      if (QuorvelContainsIgnoringCase(contact.displayName, searchText_) ||
          QuorvelContainsIgnoringCase(contact.userId, searchText_)) {
        filteredContacts_.push_back(contact);
      }
    }
  }
  headerView_->updateResultCount(int(filteredContacts_.size()));
  if (!headerView_->userIdField()->isFirstResponder()) reloadTable();
}

// The copy may change only together with a reload. Row counts, cells and taps index it, and a
// filter that shrank from three to one under a table still showing three rows would leave the
// third tap without a contact.
void StartConversationViewController::reloadTable() {
  shownContacts_ = filteredContacts_;
  tableView_->reloadData();
}

void StartConversationViewController::updateHeaderLayout() {
  headerView_->setNeedsLayout();
  headerView_->layoutIfNeeded();
  const double width = tableView_->bounds().width;
  // Before the first layout the table has no width to fit; viewDidLayoutSubviews calls again when
  // it has one.
  if (width <= 0) return;
  const CGSize fitted = headerView_->sizeThatFits({width, 0});
  const CGRect frame = headerView_->frame();
  // Ends the cycle: setting the header can cause another layout, which comes back here and finds
  // nothing to change.
  if (frame.width == width && frame.height == fitted.height) return;
  headerView_->setFrame({0, 0, width, fitted.height});
  // As in UIKit, the table takes over a header's new height when the header is assigned again.
  tableView_->setTableHeaderView(headerView_);
}

void StartConversationViewController::openConversation(const std::optional<std::string>& userId) {
  // Trimmed for both sources, so " stranger " opens "stranger" and a field of blanks counts as
  // empty.
  const std::string id = QuorvelTrimmed(userId ? *userId : headerView_->userIdField()->text());
  if (id.empty()) {
    showToast("请输入用户 ID 或选择联系人");
    return;
  }
  const QuorvelConversationItem item = PrivateConversationItem(*store(), id);
  UINavigationController* navigation = navigationController();
  if (navigation == nullptr || !screens_.chat) return;
  std::vector<std::shared_ptr<UIViewController>> stack = navigation->viewControllers();
  // Turns [list, this] into [list, chat], so going back skips this screen. If another screen is on
  // top, nothing is removed and the chat goes above it.
  if (!stack.empty() && stack.back().get() == this) stack.pop_back();
  stack.push_back(screens_.chat(store(), item));
  navigation->setViewControllers(std::move(stack), true);
}

void StartConversationViewController::openUserSearch() {
  if (!screens_.userSearch || navigationController() == nullptr) return;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The search pops itself right after telling its choice; the conversation
  // opens on the next turn, once that pop is done, or the pop would take
  // the new conversation off the stack instead.
  auto search = screens_.userSearch(store(), [weak](const QuorvelUserSearchItem& user) {
    // The id is copied, since |user| is a reference and the block runs after this callback has
    // returned.
    platform::dispatch::MainQueue().Async([weak, userId = user.userId] {
      if (auto self = Lock<StartConversationViewController>(weak)) self->openConversation(userId);
    });
  });
  push(search);
}

void StartConversationViewController::push(const ConversationListScreens::Screen& screen) {
  if (screen && navigationController() != nullptr) {
    navigationController()->pushViewController(screen, true);
  }
}

int StartConversationViewController::numberOfRowsInSection(UITableView&, int) {
  return int(shownContacts_.size());
}

std::shared_ptr<UITableViewCell> StartConversationViewController::cellForRowAt(
    UITableView& table, const NSIndexPath& row) {
  std::shared_ptr<UITableViewCell> cell =
      table.dequeueReusableCell(StartConversationContactCell::kReuseIdentifier, row);
  auto contactCell = std::dynamic_pointer_cast<StartConversationContactCell>(cell);
  // A row past the last reload's contacts gets a blank cell instead of an index out of range.
  if (!contactCell || row.row < 0 || row.row >= int(shownContacts_.size())) {
    return std::make_shared<UITableViewCell>();
  }
  const QuorvelContactItem& contact = shownContacts_[row.row];
  // The online state is looked up as the cell is filled, so a row follows a change of it through
  // the next reload.
  contactCell->configure(contact, ConversationListOnlineState(*store(), contact.userId));
  return cell;
}

void StartConversationViewController::didSelectRowAt(UITableView& table, const NSIndexPath& row) {
  table.deselectRowAt(row, true);
  if (row.row < 0 || row.row >= int(shownContacts_.size())) return;
  openConversation(shownContacts_[row.row].userId);
}

// A clear view that merely holds the gap of 8 points between the header card and the first row.
std::shared_ptr<UIView> StartConversationViewController::viewForHeaderInSection(UITableView&, int) {
  auto spacer = std::make_shared<UIView>();
  spacer->setBackgroundColor(UIColor::clear());
  return spacer;
}

std::optional<double> StartConversationViewController::heightForHeaderInSection(UITableView&, int) {
  return kStartConversationSectionHeaderHeight;
}
