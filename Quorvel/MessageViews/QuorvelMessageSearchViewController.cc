/*
 * Runs a message search within one conversation as the user types. The search bar reports each
 * change to this controller, performSearch() replaces |results| with the store's answer and
 * reloads the table, and the table then reads its row count and cells from that same list. The
 * rows keep the order in which the store returned them. The label behind the table shows the
 * prompt or the no-match line while the list is empty. A tapped row goes out through
 * onSelectMessage, if one is set.
 */
#include "Quorvel/MessageViews/QuorvelMessageSearchViewController.h"

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/MessageViews/QuorvelMessageSearchResultCell.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;

// Only creates the views. They are wired up in viewDidLoad(), since the delegates need a shared
// pointer to this object and none exists yet during construction.
QuorvelMessageSearchViewController::QuorvelMessageSearchViewController(
    std::shared_ptr<QuorvelSessionStore> store, QuorvelConversationItem conversation)
    : BaseViewController(std::move(store)),
      conversation(std::move(conversation)),
      searchBar(std::make_shared<UISearchBar>()),
      tableView(std::make_shared<UITableView>(UITableViewStyle::plain)),
      emptyLabel(std::make_shared<UILabel>()) {}

void QuorvelMessageSearchViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  navigationItem().setTitle("搜索消息");
  // Needs the controller to be owned by a shared_ptr already by the time its view loads.
  auto self = std::static_pointer_cast<QuorvelMessageSearchViewController>(shared_from_this());
  UIView& root = *view();

  searchBar->setTranslatesAutoresizingMaskIntoConstraints(false);
  searchBar->setPlaceholder("搜索聊天记录");
  searchBar->setSearchBarStyle(UISearchBarStyle::minimal);
  searchBar->setTintColor(Theme::accent());
  searchBar->searchTextField()->setAutocapitalizationType(UITextAutocapitalizationType::none);
  searchBar->searchTextField()->setAutocorrectionType(UITextAutocorrectionType::no);
  searchBar->setAccessibilityIdentifier("messageSearchField");
  // Held weakly: the controller owns the bar and the table, so strong references back would keep
  // all of them alive in a cycle.
  searchBar->setDelegate(std::weak_ptr<UISearchBarDelegate>(self));

  UITableView& table = *tableView;
  table.setTranslatesAutoresizingMaskIntoConstraints(false);
  // Each row is sized by its cell's constraints; 78 is only the estimate used until a row is
  // measured.
  table.setRowHeight(UITableView::kAutomaticDimension);
  table.setEstimatedRowHeight(78);
  table.setBackgroundColor(Theme::background());
  table.setSeparatorColor(Theme::separator());
  table.setSeparatorInset({0, 76, 0, 0});
  table.setContentInset({8, 0, 20, 0});
  table.setVerticalScrollIndicatorInsets({8, 0, 20, 0});
  table.setAccessibilityIdentifier("messageSearchResults");
  // The class must be registered under this identifier before cellForRowAt() can dequeue it.
  table.registerClass<QuorvelMessageSearchResultCell>(
      QuorvelMessageSearchResultCell::kReuseIdentifier);
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(self));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(self));

  emptyLabel->setText(kPromptText);
  emptyLabel->setTextColor(Theme::textSecondary());
  emptyLabel->setFont(Theme::medium13());
  emptyLabel->setTextAlignment(NSTextAlignment::center);
  emptyLabel->setNumberOfLines(0);
  emptyLabel->setAccessibilityIdentifier("messageSearchEmptyState");
  // As the background view it lies behind the rows and is sized by the table, so it needs no
  // constraints of its own. It starts out visible with the prompt, as no search has run yet.
  table.setBackgroundView(emptyLabel);

  root.addSubview(searchBar);
  root.addSubview(tableView);
  UIView& safeArea = root.safeAreaLayoutGuide();
  // Only the bar keeps to the safe area. The table runs on to the bottom edge of the screen, and
  // its content inset of 20 leaves room below the last row.
  NSLayoutConstraint::activateConstraints({
      searchBar->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 8),
      searchBar->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -8),
      searchBar->topAnchor().constraintEqualToAnchor(safeArea.topAnchor()),
      searchBar->heightAnchor().constraintEqualToConstant(54),
      table.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      table.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      table.topAnchor().constraintEqualToAnchor(searchBar->bottomAnchor()),
      table.bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
  });
}

// The store answers in the call itself, so |results|, the table and the label change together
// before this returns. Blanks around the word are dropped, so " he " searches for "he".
void QuorvelMessageSearchViewController::performSearch(const std::string& text) {
  const std::string keyword = QuorvelTrimmed(text);
  // A blank text is no search: the store would find nothing, and the screen
  // shows the prompt, never "nothing found".
  results = keyword.empty() ? std::vector<QuorvelDisplayMessage>()
                            : store()->searchMessages(conversation, keyword);
  // Must follow the assignment, because the table asks for its rows from |results|.
  tableView->reloadData();
  if (keyword.empty()) {
    emptyLabel->setText(kPromptText);
  } else if (results.empty()) {
    emptyLabel->setText(kNoResultText);
  }
  // With matches the label keeps its old text and is just hidden; the next empty list sets the
  // text again before showing it.
  emptyLabel->setHidden(!results.empty());
}

void QuorvelMessageSearchViewController::searchBarTextDidChange(UISearchBar&,
                                                                const std::string& text) {
  performSearch(text);
}

// Only puts the keyboard away: the results already match the text, which was searched as it
// changed.
void QuorvelMessageSearchViewController::searchBarSearchButtonClicked(UISearchBar& bar) {
  bar.searchTextField()->resignFirstResponder();
}

int QuorvelMessageSearchViewController::numberOfRowsInSection(UITableView&, int) {
  return static_cast<int>(results.size());
}

std::shared_ptr<UITableViewCell> QuorvelMessageSearchViewController::cellForRowAt(
    UITableView& table, const NSIndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<QuorvelMessageSearchResultCell>(
      table.dequeueReusableCell(QuorvelMessageSearchResultCell::kReuseIdentifier, indexPath));
  // A row outside the list gets a plain empty cell, because the table must be given some cell and
  // indexing |results| would be out of range.
  if (!cell || indexPath.row < 0 || indexPath.row >= static_cast<int>(results.size())) {
    return std::make_shared<UITableViewCell>();
  }
  cell->configure(results[indexPath.row]);
  return cell;
}

void QuorvelMessageSearchViewController::didSelectRowAt(UITableView& table,
                                                        const NSIndexPath& indexPath) {
  // Comes before the callback, which may leave this screen, and also clears the highlight when no
  // callback is set.
  table.deselectRowAt(indexPath, true);
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(results.size())) return;
  // A copy: the opener may pop this screen, and its list with it.
  const QuorvelDisplayMessage chosen = results[indexPath.row];
  // Calling an empty std::function would throw, hence the check.
  if (onSelectMessage) onSelectMessage(chosen);
}
