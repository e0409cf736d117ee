/*
 * Matches the search text against conversations, contacts and groups, shows the rows in one table
 * and hands the tapped one to a callback. updateSearch rebuilds results_ through
 * performLocalSearch and schedules startRemoteSearches; each current answer then appends its rows,
 * is counted by answerCounted and drawn by renderResults. Matching reads the public query member,
 * while the text passed to updateSearch goes to the server, so both must hold the same string
 * before the call. Code that changes results_ has to end in a table reload, because the table
 * reads its row count and cells straight from that vector.
 */
#include "Quorvel/ConversationList/MainSearchViewController.h"

#include <set>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/ConversationList/ConversationListViews.h"
#include "Quorvel/SessionStore/QuorvelLocalizedText.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;
using SearchResult = MainSearchViewController::SearchResult;
using Kind = SearchResult::Kind;

namespace {

constexpr double kMainSearchRowHeight = 74;
constexpr double kSectionHeaderHeight = 8;
constexpr int32_t kUserSearchMode = 0;

bool Matches(const std::string& field, const std::string& query) {
  return QuorvelContainsIgnoringCase(field, query);
}

// Takes the target id of each item whatever its conversation type, so callers can ask with one
// lookup whether a conversation with that id exists.
std::set<std::string> ConversationTargets(const std::vector<QuorvelConversationItem>& items) {
  std::set<std::string> targets;
  for (const QuorvelConversationItem& item : items) targets.insert(item.targetId);
  return targets;
}

}  // namespace

// The two selection callbacks may be empty; a tap then only deselects the row.
MainSearchViewController::MainSearchViewController(
    std::shared_ptr<QuorvelSessionStore> store,
    std::function<void(const QuorvelConversationItem&)> onSelectConversation,
    std::function<void()> onAddFriend, std::function<void()> onCreateGroup,
    std::function<void(const QuorvelChannelItem&)> onSelectChannel)
    : BaseViewController(std::move(store)),
      onSelectConversation_(std::move(onSelectConversation)),
      onAddFriend_(std::move(onAddFriend)),
      onCreateGroup_(std::move(onCreateGroup)),
      onSelectChannel_(std::move(onSelectChannel)) {}

// The waiting task holds only a weak reference, so it could not reach a destroyed controller
// anyway; cancelling spares the queue a pointless run.
MainSearchViewController::~MainSearchViewController() { remoteSearchTask_.Cancel(); }

void MainSearchViewController::makeViews() {
  // Made with the first search rather than with the list that owns the
  // search: most starts never search.
  if (tableView_) return;
  // Both views are made in the same call, so a set tableView_ also tells that emptyView_ exists.
  // Searches and store changes can come before viewDidLoad, which is why the methods that touch
  // these views call makeViews first.
  tableView_ = Constrained(std::make_shared<UITableView>(UITableViewStyle::insetGrouped));
  emptyView_ = QuorvelSearchEmptyView::make();
}

void MainSearchViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  makeViews();
  // Needs the controller to be held by a shared_ptr already. The table gets weak references
  // because the controller owns it, and strong ones would form a cycle that keeps both alive.
  auto self = std::static_pointer_cast<MainSearchViewController>(shared_from_this());
  UIView& root = *view();
  root.setBackgroundColor(Theme::background());
  UITableView& table = *tableView_;
  table.setAccessibilityIdentifier(kTableIdentifier);
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(self));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(self));
  table.setBackgroundColor(Theme::background());
  table.setSeparatorStyleNone(true);
  table.setRowHeight(kMainSearchRowHeight);
  table.setKeyboardDismissMode(UIScrollViewKeyboardDismissMode::onDrag);
  table.registerClass<QuorvelSearchResultCell>(QuorvelSearchResultCell::kReuseIdentifier);
  // The current inset is read and written back so that only the top side changes.
  UIEdgeInsets inset = table.contentInset();
  inset.top = 8;
  table.setContentInset(inset);
  root.addSubview(tableView_);
  // Over the table rather than as its background view: the toolkit's
  // background views take no touches, and the prompt card's buttons must.
  emptyView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  root.addSubview(emptyView_);
  UIView& empty = *emptyView_;
  NSLayoutConstraint::activateConstraints({
      table.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      table.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      table.topAnchor().constraintEqualToAnchor(root.topAnchor()),
      table.bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
      empty.leadingAnchor().constraintEqualToAnchor(table.leadingAnchor()),
      empty.trailingAnchor().constraintEqualToAnchor(table.trailingAnchor()),
      empty.topAnchor().constraintEqualToAnchor(table.topAnchor()),
      empty.bottomAnchor().constraintEqualToAnchor(table.bottomAnchor()),
  });
  showEmptyView(false);
}

void MainSearchViewController::updateSearch(const std::string& text) {
  // The new generation must exist before anything else happens: answers to requests already sent
  // carry the old number and are then refused. With "a" as generation 1 and "ab" as generation 2,
  // a late answer for "a" arrives with 1 and is dropped. Cancelling the task covers the other
  // case, where "a" was still waiting and had not been sent.
  ++searchGeneration_;
  remoteSearchTask_.Cancel();
  remoteSearchTask_ = {};
  // Set before performLocalSearch, which renders at once: with no local match the empty view then
  // says that the search is running instead of that nothing was found.
  isRemoteSearchInFlight_ = !text.empty();
  performLocalSearch();
  if (text.empty()) {
    remoteSearchRemaining_ = 0;
    return;
  }
  // One for the user search and one for the channel search of startRemoteSearches. A further
  // remote search there needs this number raised, or the in-flight state ends before its answer is
  // in.
  remoteSearchRemaining_ = 2;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The task captures its own copy of the text and the generation at scheduling time, so both
  // answers can be checked against the search that asked for them.
  remoteSearchTask_ = platform::dispatch::MainQueue().AsyncAfter(
      platform::dispatch::Seconds(kRemoteSearchDelay),
      [weak, text, generation = searchGeneration_] {
        auto self = std::static_pointer_cast<MainSearchViewController>(weak.lock());
        if (self) self->startRemoteSearches(generation, text);
      });
}

void MainSearchViewController::startRemoteSearches(int64_t generation, const std::string& text) {
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Both requests go out together and may be answered in either order. Each answer finds the
  // controller through the weak reference and does nothing if it is gone.
  store()->searchUsers(text, kUserSearchMode, 0, [weak, generation, text](const Users& answer) {
    auto self = std::static_pointer_cast<MainSearchViewController>(weak.lock());
    if (self) self->handleRemoteAnswer(generation, text, answer);
  });
  store()->searchChannels(text, [weak, generation, text](const Channels& answer) {
    auto self = std::static_pointer_cast<MainSearchViewController>(weak.lock());
    if (self) self->handleRemoteAnswer(generation, text, answer);
  });
}

// The generation refuses answers from before the latest updateSearch, even if the same text was
// entered again. The text check also covers query being changed directly, before updateSearch has
// raised the generation.
bool MainSearchViewController::acceptsAnswer(int64_t generation, const std::string& text) const {
  return generation == searchGeneration_ && text == query;
}

void MainSearchViewController::handleRemoteAnswer(int64_t generation, const std::string& text,
                                                  const Users& answer) {
  // A refused answer must leave before answerCounted. Otherwise a late answer of the previous
  // search would lower the new count from 2 to 1, and the search would look finished while one
  // answer is still due.
  if (!acceptsAnswer(generation, text)) return;
  // A failed answer adds no rows but is still counted, or the empty view would go on saying that
  // the search is running.
  if (answer.ok()) appendUserResults(*answer.value);
  answerCounted();
}

void MainSearchViewController::handleRemoteAnswer(int64_t generation, const std::string& text,
                                                  const Channels& answer) {
  if (!acceptsAnswer(generation, text)) return;
  if (answer.ok()) appendChannelResults(*answer.value);
  answerCounted();
}

// The first answer takes the count from 2 to 1 and the search stays in flight; the second takes it
// to 0 and ends it. The append methods do not reload the table, so the render here is what makes
// their rows visible.
void MainSearchViewController::answerCounted() {
  --remoteSearchRemaining_;
  isRemoteSearchInFlight_ = remoteSearchRemaining_ > 0;
  renderResults();
}

void MainSearchViewController::performLocalSearch() {
  makeViews();
  if (query.empty()) {
    results_.clear();
    emptyView_->configure("输入关键词搜索", "可搜索联系人、会话，也可以直接发起新的动作",
                          "添加好友", "发起群聊");
    // The two buttons belong to the empty-query prompt; renderResults clears these actions again
    // for the other states.
    emptyView_->onPrimaryAction = onAddFriend_;
    emptyView_->onSecondaryAction = onCreateGroup_;
    showEmptyView(true);
    tableView_->reloadData();
    return;
  }
  QuorvelSessionStore& s = *store();
  const std::vector<QuorvelConversationItem>& conversations = s.conversations.get();
  // Rows are gathered in display order: conversations, contacts, then groups. The finished list
  // replaces results_ as a whole, so user and channel rows from earlier answers vanish unless the
  // caller puts them back, as storeDidChange does.
  std::vector<SearchResult> rows;
  for (const QuorvelConversationItem& item : conversations) {
    if (Matches(item.title, query) || Matches(item.targetId, query) ||
        Matches(item.preview, query)) {
      rows.push_back(SearchResult::conversation(item));
    }
  }
  // Whoever already has a conversation is found as that conversation.
  const std::set<std::string> targets = ConversationTargets(conversations);
  for (const QuorvelContactItem& contact : s.contacts.get()) {
    if (targets.count(contact.userId) != 0) continue;
    if (Matches(contact.displayName, query) || Matches(contact.userId, query)) {
      rows.push_back(SearchResult::contact(contact));
    }
  }
  // The bridge has already matched these groups against the query, so only those with a
  // conversation are filtered out here.
  for (QuorvelConversationItem& group : s.nativeIM().searchGroups(query)) {
    if (targets.count(group.targetId) == 0) rows.push_back(SearchResult::group(std::move(group)));
  }
  results_ = std::move(rows);
  renderResults();
}

void MainSearchViewController::appendUserResults(const std::vector<QuorvelUserSearchItem>& users) {
  // Leaves out people who have a conversation or already stand in the list as a contact or user.
  // If contact "u7" is shown and the server also returns "u7", no second row is added; both would
  // have the row id "user:u7".
  std::set<std::string> excluded = ConversationTargets(store()->conversations.get());
  for (const SearchResult& row : results_) {
    if (row.kind == Kind::contact)
      excluded.insert(std::get<QuorvelContactItem>(row.payload).userId);
    if (row.kind == Kind::user)
      excluded.insert(std::get<QuorvelUserSearchItem>(row.payload).userId);
  }
  for (const QuorvelUserSearchItem& user : users) {
    if (excluded.count(user.userId) == 0) results_.push_back(SearchResult::user(user));
  }
}

void MainSearchViewController::appendChannelResults(
    const std::vector<QuorvelChannelItem>& channels) {
  std::set<std::string> excluded;
  for (const QuorvelConversationItem& item : store()->conversations.get()) {
    // Only conversations of type 3 can hide a channel. A conversation of another type whose
    // targetId happens to equal the channel id does not.
    if (item.conversationType == 3) excluded.insert(item.targetId);
  }
  for (const SearchResult& row : results_) {
    if (row.kind == Kind::channel) {
      excluded.insert(std::get<QuorvelChannelItem>(row.payload).channelId);
    }
  }
  for (const QuorvelChannelItem& channel : channels) {
    if (excluded.count(channel.channelId) == 0) results_.push_back(SearchResult::channel(channel));
  }
}

void MainSearchViewController::storeDidChange() {
  if (query.empty()) {
    performLocalSearch();
    return;
  }
  // performLocalSearch is about to replace results_, and the server is not asked again on a store
  // change, so the user and channel rows are saved first. The generation and the count stay
  // untouched, which lets answers still on their way be accepted.
  std::vector<QuorvelUserSearchItem> users;
  std::vector<QuorvelChannelItem> channels;
  for (const SearchResult& row : results_) {
    if (row.kind == Kind::user) users.push_back(std::get<QuorvelUserSearchItem>(row.payload));
    if (row.kind == Kind::channel) channels.push_back(std::get<QuorvelChannelItem>(row.payload));
  }
  performLocalSearch();
  std::set<std::string> shownUsers, shownChannels;
  for (const SearchResult& row : results_) {
    if (row.kind == Kind::user)
      shownUsers.insert(std::get<QuorvelUserSearchItem>(row.payload).userId);
    if (row.kind == Kind::channel) {
      shownChannels.insert(std::get<QuorvelChannelItem>(row.payload).channelId);
    }
  }
  for (QuorvelUserSearchItem& user : users) {
    if (shownUsers.count(user.userId) == 0) results_.push_back(SearchResult::user(std::move(user)));
  }
  for (QuorvelChannelItem& channel : channels) {
    if (shownChannels.count(channel.channelId) == 0) {
      results_.push_back(SearchResult::channel(std::move(channel)));
    }
  }
  // performLocalSearch has rendered the local rows only. This second render shows the restored
  // ones and hides the empty view if they are all there is.
  renderResults();
}

void MainSearchViewController::renderResults() {
  // The text below is set even while the view is hidden, so it is already right when the rows
  // disappear.
  showEmptyView(results_.empty());
  if (isRemoteSearchInFlight_) {
    emptyView_->configure("正在搜索…", "查找用户、群聊和联系人", std::nullopt, std::nullopt);
  } else {
    emptyView_->configure("没有找到结果", "试试用户名、Quorvel ID 或群名称", std::nullopt,
                          std::nullopt);
  }
  emptyView_->onPrimaryAction = nullptr;
  emptyView_->onSecondaryAction = nullptr;
  tableView_->reloadData();
}

void MainSearchViewController::showEmptyView(bool shown) {
  makeViews();
  emptyView_->setHidden(!shown);
}

int MainSearchViewController::numberOfRowsInSection(UITableView&, int) {
  return int(results_.size());
}

std::shared_ptr<UITableViewCell> MainSearchViewController::cellForRowAt(UITableView& table,
                                                                        const NSIndexPath& row) {
  std::shared_ptr<UITableViewCell> cell =
      table.dequeueReusableCell(QuorvelSearchResultCell::kReuseIdentifier, row);
  auto resultCell = std::dynamic_pointer_cast<QuorvelSearchResultCell>(cell);
  // An index outside results_ gets a blank cell instead of a read past the end of the vector.
  if (!resultCell || row.row < 0 || row.row >= int(results_.size())) {
    return std::make_shared<UITableViewCell>();
  }
  const SearchResult& result = results_[row.row];
  QuorvelSearchResultCell::Content content;
  content.title = result.title();
  content.subtitle = result.subtitle();
  content.badge = result.badge();
  content.avatarSeed = result.avatarSeed();
  content.avatarURL = result.avatarURL();
  content.rowId = result.rowId();
  if (std::optional<std::string> person = result.presenceUserId()) {
    content.online = ConversationListOnlineState(*store(), *person);
  }
  resultCell->configure(content);
  return cell;
}

void MainSearchViewController::didSelectRowAt(UITableView& table, const NSIndexPath& row) {
  table.deselectRowAt(row, true);
  if (row.row < 0 || row.row >= int(results_.size())) return;
  // A copy, since a callback that leads back to updateSearch or storeDidChange replaces results_
  // and would leave a reference dangling.
  const SearchResult result = results_[row.row];
  switch (result.kind) {
    case Kind::conversation:
    case Kind::group:
      if (onSelectConversation_) {
        onSelectConversation_(std::get<QuorvelConversationItem>(result.payload));
      }
      return;
    case Kind::channel:
      if (onSelectChannel_) onSelectChannel_(std::get<QuorvelChannelItem>(result.payload));
      return;
    case Kind::contact:
    case Kind::user: {
      const std::string userId = result.kind == Kind::contact
                                     ? std::get<QuorvelContactItem>(result.payload).userId
                                     : std::get<QuorvelUserSearchItem>(result.payload).userId;
      // Contacts and users carry no conversation item, so one is built from the user id for the
      // same callback that conversations and groups use.
      if (onSelectConversation_) onSelectConversation_(PrivateConversationItem(*store(), userId));
      return;
    }
  }
}

std::shared_ptr<UIView> MainSearchViewController::viewForHeaderInSection(UITableView&, int) {
  // The clear view and the fixed height of 8 leave a plain gap above the rows.
  auto spacer = std::make_shared<UIView>();
  spacer->setBackgroundColor(UIColor::clear());
  return spacer;
}

std::optional<double> MainSearchViewController::heightForHeaderInSection(UITableView&, int) {
  return kSectionHeaderHeight;
}
