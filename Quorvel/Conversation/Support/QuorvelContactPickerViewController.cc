/*
 * Two lists drive the picker: contacts, copied from the store at the end of viewDidLoad, and
 * filteredContacts, the part of it that the table shows. Typing in the search bar reaches
 * updateSearchResults, which hands the text to applySearchText; that filters the full list again
 * and reloads the table. The row methods index filteredContacts alone, so a change to it has to be
 * followed by a reload. A tap on a contact's row calls onSelect and then dismisses.
 */
#include "Quorvel/Conversation/Support/QuorvelContactPickerViewController.h"

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/Conversation/Support/QuorvelContactPickerCell.h"
#include "Quorvel/SessionStore/QuorvelLocalizedText.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;

QuorvelContactPickerViewController::QuorvelContactPickerViewController(
    std::shared_ptr<QuorvelSessionStore> store)
    : BaseViewController(std::move(store)),
      tableView(std::make_shared<UITableView>(UITableViewStyle::insetGrouped)) {}

void QuorvelContactPickerViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  // shared_from_this needs a shared_ptr that already owns the controller, so this setup cannot
  // move to the constructor. The close button's closure takes the weak pointer: a strong one would
  // make a cycle through the controller's own navigation item.
  auto self = std::static_pointer_cast<QuorvelContactPickerViewController>(shared_from_this());
  std::weak_ptr<QuorvelContactPickerViewController> weak = self;
  navigationItem().setTitle("选择联系人");

  auto closeItem = UIBarButtonItem::withSystemItem(UIBarButtonSystemItem::close, [weak] {
    if (auto picker = weak.lock()) picker->close();
  });
  closeItem->setAccessibilityIdentifier("contactPickerClose");
  navigationItem().setLeftBarButtonItem(closeItem);

  // Without a results controller the matches appear in this controller's own table, which is why
  // the search must not obscure the background below.
  searchController = std::make_shared<UISearchController>(nullptr);
  searchController->setSearchResultsUpdater(std::weak_ptr<UISearchResultsUpdating>(self));
  searchController->searchBar()->setPlaceholder("搜索联系人");
  searchController->searchBar()->setAccessibilityIdentifier("contactPickerSearch");
  searchController->setObscuresBackgroundDuringPresentation(false);
  navigationItem().setSearchController(searchController);
  navigationItem().setHidesSearchBarWhenScrolling(false);
  setDefinesPresentationContext(true);

  UIView& root = *view();
  UITableView& table = *tableView;
  table.setTranslatesAutoresizingMaskIntoConstraints(false);
  table.setAccessibilityIdentifier("contactPicker");
  table.setRowHeight(68);
  table.registerClass<QuorvelContactPickerCell>(QuorvelContactPickerCell::kReuseIdentifier);
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(self));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(self));
  root.addSubview(tableView);
  NSLayoutConstraint::activateConstraints({
      table.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      table.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      table.topAnchor().constraintEqualToAnchor(root.safeAreaLayoutGuide().topAnchor()),
      table.bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
  });

  // Both lists are filled before the reload, which counts rows from filteredContacts.
  contacts = store()->contacts.get();
  filteredContacts = contacts;
  table.reloadData();
}

std::vector<QuorvelContactItem> QuorvelContactPickerViewController::matching(
    const std::vector<QuorvelContactItem>& contacts, const std::string& text) {
  const std::string keyword = QuorvelTrimmed(text);
  if (keyword.empty()) return contacts;
  std::vector<QuorvelContactItem> found;
  for (const QuorvelContactItem& contact : contacts) {
    // A contact that matches by both name and id is still added once, and the matches keep the
    // order of the input.
    if (QuorvelContainsIgnoringCase(contact.displayName, keyword) ||
        QuorvelContainsIgnoringCase(contact.userId, keyword)) {
      found.push_back(contact);
    }
  }
  return found;
}

void QuorvelContactPickerViewController::applySearchText(const std::string& text) {
  // Filters the full list and not the last result, so that shortening the text brings contacts
  // back.
  filteredContacts = matching(contacts, text);
  tableView->reloadData();
}

void QuorvelContactPickerViewController::close() { dismiss(true); }

int QuorvelContactPickerViewController::numberOfRowsInSection(UITableView&, int) {
  // With no match the count is still 1, and row 0 then lies outside the empty filteredContacts.
  // That is how the two methods below recognise the placeholder.
  return std::max(1, static_cast<int>(filteredContacts.size()));
}

std::shared_ptr<UITableViewCell> QuorvelContactPickerViewController::cellForRowAt(
    UITableView& table, const NSIndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<QuorvelContactPickerCell>(
      table.dequeueReusableCell(QuorvelContactPickerCell::kReuseIdentifier, indexPath));
  if (!cell) return std::make_shared<UITableViewCell>();
  if (indexPath.row >= 0 && indexPath.row < static_cast<int>(filteredContacts.size())) {
    cell->configure(filteredContacts[indexPath.row]);
  } else {
    cell->configurePlaceholder();
  }
  return cell;
}

void QuorvelContactPickerViewController::didSelectRowAt(UITableView& table,
                                                        const NSIndexPath& indexPath) {
  table.deselectRowAt(indexPath, true);
  // On the placeholder the size is 0, so row 0 returns here and the picker stays open.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(filteredContacts.size())) return;
  // A copy, because a handler that led to a new filteredContacts would leave a reference dangling.
  const QuorvelContactItem picked = filteredContacts[indexPath.row];
  if (onSelect) onSelect(picked);
  dismiss(true);
}

void QuorvelContactPickerViewController::updateSearchResults(UISearchController& controller) {
  applySearchText(controller.searchBar()->text());
}
