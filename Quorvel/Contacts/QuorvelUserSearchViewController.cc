/*
 * Turns the text typed in the search field into a delayed user search and shows the hits as table
 * rows. A text event goes through query(), which trims it and drops repeats, to scheduleSearch(),
 * which empties the list and starts a cancellable main-actor task; the answer to that task's store
 * request comes back on the main thread and refills results_. searchKeyword_ is the shared judge:
 * it decides whether an answer still counts and which text render() puts on an empty list. The
 * table reads its rows straight from results_, so a change to that list has to be followed by
 * render().
 */
#include "Quorvel/Contacts/QuorvelUserSearchViewController.h"

#include <chrono>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Contacts/ContactsMainThread.h"
#include "Quorvel/Contacts/ContactsStack.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;

namespace {

// scheduleSearch() cancels the earlier task, so each new keyword starts this wait afresh: "a" and
// then "ab" 200 ms later give one request, 300 ms after "ab".
constexpr auto kSearchDelay = std::chrono::milliseconds(300);

// Folds a missing value and a blank one into the same empty string, so that refined() needs a
// single test for both.
std::string TrimmedQuery(const std::optional<std::string>& text) {
  return text ? QuorvelTrimmed(*text) : std::string();
}

}  // namespace

// Members are initialised in the order the class declares them. The callbacks of avatar_ take
// their weak pointers from avatarView_ during construction, so avatarView_ must stay declared
// before avatar_.
QuorvelUserSearchCell::QuorvelUserSearchCell(UITableViewCellStyle style,
                                             std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)),
      avatarView_(ContactsConstrained(std::make_shared<UIImageView>())),
      titleLabel_(std::make_shared<UILabel>()),
      subtitleLabel_(std::make_shared<UILabel>()),
      stateLabel_(ContactsConstrained(std::make_shared<UILabel>())),
      avatar_({
          [avatar = std::weak_ptr<UIImageView>(avatarView_)] {
            auto view = avatar.lock();
            return view && view->image() != nullptr;
          },
          [this] { avatarView_->setImage(placeholder_); },
          [avatar = std::weak_ptr<UIImageView>(avatarView_)](
              const QuorvelRemoteImageLoader::Image& image) {
            // An image that arrives after the view is gone is dropped.
            if (auto view = avatar.lock()) view->setImage(image);
          },
      }) {
  setBackgroundColor(Theme::surface());
  avatarView_->setContentMode(UIViewContentMode::scaleAspectFill);
  avatarView_->setClipsToBounds(true);
  // Half of the 44-point side set below, which makes the picture a circle.
  avatarView_->setCornerRadius(22);
  titleLabel_->setFont(Theme::semibold16());
  titleLabel_->setTextColor(Theme::textPrimary());
  subtitleLabel_->setFont(Theme::regular13());
  subtitleLabel_->setTextColor(Theme::textSecondary());
  stateLabel_->setFont(Theme::medium12());
  stateLabel_->setTextAlignment(NSTextAlignment::right);
  auto texts = ContactsConstrained(
      ContactsStack({titleLabel_, subtitleLabel_}, UILayoutConstraintAxis::vertical, 4));
  // The text column lets touches through, so a tap on a name selects the row.
  texts->setUserInteractionEnabled(false);
  UIView& content = *contentView();
  for (const std::shared_ptr<UIView>& view :
       std::vector<std::shared_ptr<UIView>>{avatarView_, texts, stateLabel_}) {
    content.addSubview(view);
  }
  // The text column meets the state label through an inequality: a short name leaves a gap, and a
  // long one stops 12 points before the label.
  NSLayoutConstraint::activateConstraints({
      avatarView_->leadingAnchor().constraintEqualToAnchor(content.leadingAnchor(), 16),
      avatarView_->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      avatarView_->widthAnchor().constraintEqualToConstant(44),
      avatarView_->heightAnchor().constraintEqualToConstant(44),
      texts->leadingAnchor().constraintEqualToAnchor(avatarView_->trailingAnchor(), 12),
      texts->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
      texts->trailingAnchor().constraintLessThanOrEqualToAnchor(stateLabel_->leadingAnchor(), -12),
      stateLabel_->trailingAnchor().constraintEqualToAnchor(content.trailingAnchor(), -16),
      stateLabel_->centerYAnchor().constraintEqualToAnchor(content.centerYAnchor()),
  });
}

void QuorvelUserSearchCell::setAvatar(const std::optional<std::string>& url,
                                      std::shared_ptr<UIImage> placeholder) {
  // Stored before show() is called, because the binding's placeholder callback reads placeholder_
  // and would otherwise put up the previous row's picture.
  placeholder_ = std::move(placeholder);
  avatarView_->setImage(placeholder_);
  avatar_.show(url, QuorvelRemoteImageBinding::Variant::restart);
}

void QuorvelUserSearchCell::prepareForReuse() {
  UITableViewCell::prepareForReuse();
  // The binding is reset before the image is cleared, so the cell leaves here without a picture
  // whatever the reset did to the view.
  avatar_.reset();
  avatarView_->setImage(nullptr);
}

// The search controller gets no results controller of its own: the hits appear in this screen's
// table.
QuorvelUserSearchViewController::QuorvelUserSearchViewController(
    std::shared_ptr<QuorvelSessionStore> store)
    : BaseViewController(std::move(store)),
      tableView_(std::make_shared<UITableView>(UITableViewStyle::plain)),
      searchController_(std::make_shared<UISearchController>(nullptr)),
      emptyLabel_(std::make_shared<UILabel>()) {}

// The task holds only a weak pointer during its wait, so a pending search does not keep the screen
// alive and this can run in the middle of one.
QuorvelUserSearchViewController::~QuorvelUserSearchViewController() {
  if (searchTask_) searchTask_->cancel();
}

void QuorvelUserSearchViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle("搜索用户");
  navigationItem().setTitle("搜索用户");
  auto self = std::static_pointer_cast<QuorvelUserSearchViewController>(shared_from_this());

  // The screen owns the search controller and the table, so both get weak pointers back to it;
  // strong ones would form a cycle.
  searchController_->setSearchResultsUpdater(std::weak_ptr<UISearchResultsUpdating>(self));
  UISearchBar& bar = *searchController_->searchBar();
  bar.setPlaceholder("搜索 Quorvel ID、昵称或登录名");
  bar.setAccessibilityIdentifier("userSearchField");
  // The hits lie in the same screen as the field, so dimming it during a search would cover them.
  searchController_->setObscuresBackgroundDuringPresentation(false);
  navigationItem().setSearchController(searchController_);
  navigationItem().setHidesSearchBarWhenScrolling(false);

  UIView& root = *view();
  UITableView& table = *tableView_;
  table.setBackgroundColor(Theme::background());
  table.setSeparatorStyleNone(true);
  table.setRowHeight(76);
  table.setKeyboardDismissMode(UIScrollViewKeyboardDismissMode::onDrag);
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(self));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(self));
  table.setAccessibilityIdentifier("userSearchResults");
  // cellForRowAt() casts the dequeued cell without a check, which relies on this identifier being
  // registered with exactly this class.
  table.registerClass<QuorvelUserSearchCell>(QuorvelUserSearchCell::kReuseIdentifier);
  emptyLabel_->setTextAlignment(NSTextAlignment::center);
  emptyLabel_->setNumberOfLines(0);
  emptyLabel_->setFont(Theme::regular13());
  emptyLabel_->setTextColor(Theme::textSecondary());
  emptyLabel_->setAccessibilityIdentifier("userSearchEmptyLabel");
  table.setBackgroundView(emptyLabel_);
  ContactsFillBelowSafeArea(root, tableView_);
  render();
}

void QuorvelUserSearchViewController::updateSearchResults(UISearchController& controller) {
  query(controller.searchBar()->text());
}

void QuorvelUserSearchViewController::query(const std::string& text) {
  const std::string keyword = QuorvelTrimmed(text);
  // The comparison is made on trimmed text, so going from "ab" to "ab " neither restarts the wait
  // nor clears the hits. Blanks typed into a fresh field equal the initial empty keyword and stop
  // here too.
  if (keyword == searchKeyword_) return;
  searchKeyword_ = keyword;
  scheduleSearch(keyword);
}

// Expects searchKeyword_ to be the new keyword already, since render() chooses its text by it. The
// no-match text therefore stands while the wait and the request are still running.
void QuorvelUserSearchViewController::scheduleSearch(const std::string& keyword) {
  if (searchTask_) searchTask_->cancel();
  searchTask_.reset();
  results_.clear();
  render();
  // An emptied field ends here, with the old task cancelled, the rows gone and the prompt showing.
  if (keyword.empty()) return;
  searchTask_ = runSearch(
      std::static_pointer_cast<QuorvelUserSearchViewController>(shared_from_this()), keyword);
}

// Static and with parameters taken by value: the coroutine keeps its own copies across the
// suspension and has no pointer to a screen that may be destroyed meanwhile.
platform::dispatch::MainActorTask QuorvelUserSearchViewController::runSearch(
    std::weak_ptr<QuorvelUserSearchViewController> weak, std::string keyword) {
  const platform::dispatch::SleepOutcome slept = co_await platform::dispatch::Sleep(kSearchDelay);
  const platform::dispatch::MainActorTask self = co_await platform::dispatch::CurrentTask();
  // A cancel may show as an interrupted sleep or as the task's own flag; either one ends the
  // search before a request is sent.
  if (slept == platform::dispatch::SleepOutcome::kCancelled || self.isCancelled()) co_return;
  std::shared_ptr<QuorvelUserSearchViewController> screen = weak.lock();
  if (!screen) co_return;
  using Result = QuorvelIMResult<std::vector<QuorvelUserSearchItem>>;
  // The request gets no handle to the task, so cancelling searchTask_ has no effect on it from
  // here on. The keyword travels with the callback for that reason.
  screen->store()->searchUsers(keyword, 0, 0, [weak, keyword](Result result) {
    deliverOnMainThread<QuorvelUserSearchViewController, Result>(
        std::move(result), weak,
        [keyword](QuorvelUserSearchViewController& s, const Result& answer) {
          // An answer for a keyword the user has typed past is stale.
          if (keyword != s.searchKeyword_) return;
          // Two requests can both match the current keyword: search "a", then "ab", then "a"
          // again. Clearing first makes the second "a" answer replace the first instead of
          // doubling the rows.
          s.results_.clear();
          if (answer.ok()) {
            for (const QuorvelUserSearchItem& hit : *answer.value) {
              s.results_.push_back(s.refined(hit));
            }
          }
          s.render();
        });
  });
}

// Works on a copy of the hit and takes the first usable name, in this order: local alias, local
// nickname, the bridge's display name, the hit's nickname, local user name, the hit's user name.
// If none is usable, the hit keeps the nickname it came with.
QuorvelUserSearchItem QuorvelUserSearchViewController::refined(
    const QuorvelUserSearchItem& hit) const {
  QuorvelNativeIMBridgeInterface& bridge = store()->nativeIM();
  const std::string id = QuorvelTrimmed(hit.userId);
  std::shared_ptr<QuorvelUserInfo> user;
  if (QuorvelIMServiceInterface* im = bridge.imService(); im != nullptr && !id.empty()) {
    user = im->getUserInfo(id, false);
  }
  const std::string displayName = bridge.userDisplayName(hit.userId);
  std::vector<std::optional<std::string>> candidates;
  // This assignment replaces the whole list, so it must come before the push_back calls.
  if (user) candidates = {user->friendAlias, user->nickname};
  candidates.push_back(displayName);
  candidates.push_back(hit.nickname);
  if (user) candidates.push_back(user->username);
  candidates.push_back(hit.username);
  QuorvelUserSearchItem item = hit;
  for (const std::optional<std::string>& candidate : candidates) {
    const std::string name = TrimmedQuery(candidate);
    // The bridge names the signed-in user "你", which is no nickname.
    if (name.empty() || name == hit.userId || name == "你") continue;
    item.nickname = name;
    break;
  }
  // Local values win only when they are not blank, so a sparse local record does not erase what
  // the hit already carries.
  if (user) {
    if (std::string username = TrimmedQuery(user->username); !username.empty())
      item.username = username;
    if (std::string avatar = TrimmedQuery(user->avatar); !avatar.empty()) item.avatar = avatar;
  }
  return item;
}

void QuorvelUserSearchViewController::storeDidChange() {
  if (results_.empty()) return;
  // The items are rewritten in place, so the number of rows and their order stay as they were.
  for (QuorvelUserSearchItem& item : results_) item = refined(item);
  render();
}

void QuorvelUserSearchViewController::render() {
  tableView_->reloadData();
  if (searchKeyword_.empty()) {
    emptyLabel_->setText(kPromptText);
  } else {
    emptyLabel_->setText(results_.empty() ? kNoMatchText : "");
  }
  emptyLabel_->setHidden(!results_.empty());
}

std::shared_ptr<UITableViewCell> QuorvelUserSearchViewController::cellForRowAt(
    UITableView& table, const NSIndexPath& indexPath) {
  auto cell = std::static_pointer_cast<QuorvelUserSearchCell>(
      table.dequeueReusableCell(QuorvelUserSearchCell::kReuseIdentifier, indexPath));
  // The index is valid because the table takes its row count from results_ and is reloaded after
  // each change to it.
  const QuorvelUserSearchItem& hit = results_[static_cast<size_t>(indexPath.row)];
  const std::string title = hit.title();
  cell->titleLabel()->setText(title);
  // A user without a user name is often given the id in its place.
  const bool hasUsername = !hit.username.empty() && hit.username != hit.userId;
  // User u1 named "lee" gives "u1 · lee"; u4 whose user name is also "u4" gives just "u4".
  cell->subtitleLabel()->setText(hasUsername ? hit.userId + " · " + hit.username : hit.userId);
  cell->stateLabel()->setText(hit.isFriend ? "已是好友" : "添加好友");
  cell->stateLabel()->setTextColor(hit.isFriend ? Theme::textSecondary() : Theme::accent());
  cell->setAccessibilityIdentifier("userSearchResult." + hit.userId);
  cell->setAccessibilityLabel(title + "，" + hit.userId);
  cell->setAvatar(hit.avatar, Theme::defaultAvatarImage(hit.userId));
  return cell;
}

void QuorvelUserSearchViewController::didSelectRowAt(UITableView& table,
                                                     const NSIndexPath& indexPath) {
  table.deselectRowAt(indexPath, true);
  if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= results_.size()) return;
  // A copy, because the callback may lead to a change of results_, which would leave a reference
  // dangling.
  const QuorvelUserSearchItem item = results_[static_cast<size_t>(indexPath.row)];
  // The opener is told once: the screen is closing.
  if (auto chosen = std::move(onSelect)) {
    // A moved-from std::function is in an unspecified state, so it is emptied explicitly. This
    // happens before the call, so a second tap finds nothing to call.
    onSelect = nullptr;
    chosen(item);
  }
  if (UINavigationController* navigation = navigationController()) {
    navigation->popViewControllerAnimated(true);
  }
}
