/*
 * Lets the user choose a conversation and confirm it before it is handed on. allConversations
 * holds the store's conversations in display order, and visibleConversations the part that matches
 * the search text. Loading and typing both end in applySearchText, which keeps the table and the
 * empty label in step with that second list. A tapped row goes to confirm, and onSelect is called
 * only from the alert's forward action, just before the picker closes.
 */
#include "Quorvel/Conversation/Support/QuorvelForwardConversationPickerViewController.h"

#include <algorithm>

#include "Quorvel/AppShell/Loaders/QuorvelText.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Conversation/Support/QuorvelForwardConversationCell.h"
#include "Quorvel/SessionStore/QuorvelLocalizedText.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/foundation/localized_text.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/layout_constraint.h"

using namespace platform::uikit;

// Within the initialiser's parentheses store means the parameter, which is moved into the member
// of the same name. The methods below use the member.
QuorvelForwardConversationPickerViewController::QuorvelForwardConversationPickerViewController(
    std::shared_ptr<QuorvelSessionStore> store)
    : store(std::move(store)),
      searchBar(std::make_shared<UISearchBar>()),
      tableView(std::make_shared<UITableView>(UITableViewStyle::plain)),
      emptyLabel(std::make_shared<UILabel>()) {}

void QuorvelForwardConversationPickerViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  // This needs a shared_ptr that already owns the controller, so it cannot be done in the
  // constructor. The close button gets the weak pointer to avoid a cycle through the navigation
  // item.
  auto self =
      std::static_pointer_cast<QuorvelForwardConversationPickerViewController>(shared_from_this());
  std::weak_ptr<QuorvelForwardConversationPickerViewController> weak = self;
  UIView& root = *view();
  root.setBackgroundColor(Theme::background());
  navigationItem().setTitle("转发到");

  auto closeItem = UIBarButtonItem::withSystemItem(UIBarButtonSystemItem::close, [weak] {
    if (auto picker = weak.lock()) picker->close();
  });
  closeItem->setAccessibilityIdentifier("forwardConversationPickerClose");
  navigationItem().setLeftBarButtonItem(closeItem);

  searchBar->setTranslatesAutoresizingMaskIntoConstraints(false);
  searchBar->setSearchBarStyle(UISearchBarStyle::minimal);
  searchBar->setPlaceholder("搜索会话");
  searchBar->setAccessibilityIdentifier("forwardConversationSearch");
  searchBar->setDelegate(std::weak_ptr<UISearchBarDelegate>(self));

  UITableView& table = *tableView;
  table.setTranslatesAutoresizingMaskIntoConstraints(false);
  table.setBackgroundColor(UIColor::clear());
  table.setRowHeight(72);
  table.setSeparatorColor(Theme::separator());
  // Insets run top, left, bottom, right: the separator starts 72 points in and stops 16 short of
  // the other edge.
  table.setSeparatorInset({0, 72, 0, 16});
  table.setContentInset({4, 0, 16, 0});
  table.setAccessibilityIdentifier("forwardConversationPicker");
  table.registerClass<QuorvelForwardConversationCell>(
      QuorvelForwardConversationCell::kReuseIdentifier);
  table.setDataSource(std::weak_ptr<UITableViewDataSource>(self));
  table.setDelegate(std::weak_ptr<UITableViewDelegate>(self));

  emptyLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
  emptyLabel->setText("暂无可转发的会话");
  emptyLabel->setFont(Theme::regular13());
  emptyLabel->setTextColor(Theme::textSecondary());
  emptyLabel->setTextAlignment(NSTextAlignment::center);
  emptyLabel->setAccessibilityIdentifier("forwardConversationPickerEmpty");
  // Hidden until applySearchText has counted the matches.
  emptyLabel->setHidden(true);

  // The views join root before the constraints are activated, since both ends of a constraint need
  // a common ancestor. The label comes last so that it lies above the table it is centred on.
  root.addSubview(searchBar);
  root.addSubview(tableView);
  root.addSubview(emptyLabel);
  UIView& safeArea = root.safeAreaLayoutGuide();
  // The table starts 4 + 44 + 4 = 52 points below the top of the safe area.
  NSLayoutConstraint::activateConstraints({
      searchBar->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 12),
      searchBar->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -12),
      searchBar->topAnchor().constraintEqualToAnchor(safeArea.topAnchor(), 4),
      searchBar->heightAnchor().constraintEqualToConstant(44),
      table.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
      table.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
      table.topAnchor().constraintEqualToAnchor(searchBar->bottomAnchor(), 4),
      table.bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
      emptyLabel->centerXAnchor().constraintEqualToAnchor(root.centerXAnchor()),
      emptyLabel->centerYAnchor().constraintEqualToAnchor(table.centerYAnchor()),
  });
  // Comes last because it ends in a reload and sets the label, so the table needs its data source
  // and cell class by now.
  loadConversations();
}

std::vector<QuorvelConversationItem> QuorvelForwardConversationPickerViewController::pickerOrder(
    std::vector<QuorvelConversationItem> conversations) {
  // Newest first, with equal times ordered by title: C at 50, B at 90 and A at 90 become A, B, C.
  // The sort is stable, so conversations equal in both keep the order they came in. The vector is
  // taken by value, so the caller's list is not reordered.
  std::stable_sort(conversations.begin(), conversations.end(),
                   [](const QuorvelConversationItem& a, const QuorvelConversationItem& b) {
                     if (a.timestamp != b.timestamp) return a.timestamp > b.timestamp;
                     return platform::foundation::LocalizedStandardCompare(a.title, b.title) < 0;
                   });
  return conversations;
}

std::vector<QuorvelConversationItem> QuorvelForwardConversationPickerViewController::matching(
    const std::vector<QuorvelConversationItem>& conversations, const std::string& text) {
  const std::string keyword = QuorvelTrimmed(text);
  if (keyword.empty()) return conversations;
  std::vector<QuorvelConversationItem> found;
  for (const QuorvelConversationItem& conversation : conversations) {
    // The last message's line counts too, so "bob" also finds a conversation that only mentions
    // Bob there. One that matches in several fields is added once.
    if (QuorvelContainsIgnoringCase(conversation.title, keyword) ||
        QuorvelContainsIgnoringCase(conversation.targetId, keyword) ||
        QuorvelContainsIgnoringCase(conversation.preview, keyword)) {
      found.push_back(conversation);
    }
  }
  return found;
}

void QuorvelForwardConversationPickerViewController::loadConversations() {
  // Sorting happens here and not in the filter: matching keeps the order of its input, so search
  // results come out sorted as well. Passing on the search bar's current text keeps a search in
  // force when the list is loaded again.
  allConversations = pickerOrder(store->conversations.get());
  applySearchText(searchBar->text());
}

void QuorvelForwardConversationPickerViewController::applySearchText(const std::string& text) {
  // Starts from the full list, so that a shorter text can bring back what a longer one left out.
  visibleConversations = matching(allConversations, text);
  // The label shows whenever no row is left, whether there are no conversations at all or none
  // that match.
  emptyLabel->setHidden(!visibleConversations.empty());
  tableView->reloadData();
}

void QuorvelForwardConversationPickerViewController::close() { dismiss(true); }

void QuorvelForwardConversationPickerViewController::searchBarTextDidChange(
    UISearchBar&, const std::string& text) {
  applySearchText(text);
}

int QuorvelForwardConversationPickerViewController::numberOfRowsInSection(UITableView&, int) {
  // There is no placeholder row here: an empty list gives 0 rows and the label takes over.
  return static_cast<int>(visibleConversations.size());
}

std::shared_ptr<UITableViewCell> QuorvelForwardConversationPickerViewController::cellForRowAt(
    UITableView& table, const NSIndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<QuorvelForwardConversationCell>(
      table.dequeueReusableCell(QuorvelForwardConversationCell::kReuseIdentifier, indexPath));
  // The table has to be given a cell in any case, so an unexpected cell type or a row outside the
  // list gets a plain one.
  if (!cell || indexPath.row < 0 ||
      indexPath.row >= static_cast<int>(visibleConversations.size())) {
    return std::make_shared<UITableViewCell>();
  }
  cell->configure(visibleConversations[indexPath.row]);
  return cell;
}

void QuorvelForwardConversationPickerViewController::didSelectRowAt(UITableView& table,
                                                                    const NSIndexPath& indexPath) {
  table.deselectRowAt(indexPath, false);
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(visibleConversations.size())) return;
  // Puts the search keyboard away before the alert comes up.
  view()->endEditing(true);
  confirm(visibleConversations[indexPath.row]);
}

void QuorvelForwardConversationPickerViewController::confirm(
    const QuorvelConversationItem& conversation) {
  auto alert = UIAlertController::make("确认转发", "将消息转发到“" + conversation.title + "”吗？",
                                       UIAlertControllerStyle::alert);
  // Without a handler, cancelling only closes the alert; the picker stays open with its search as
  // it was.
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  std::weak_ptr<QuorvelForwardConversationPickerViewController> weak =
      std::static_pointer_cast<QuorvelForwardConversationPickerViewController>(shared_from_this());
  // The conversation is captured by value, because the parameter refers to an element of
  // visibleConversations and would dangle once that list is replaced. The picker is captured
  // weakly, and if it is gone by the time of the tap nothing is forwarded.
  alert->addAction(UIAlertAction::make("转发", UIAlertActionStyle::defaultStyle,
                                       [weak, conversation](UIAlertAction&) {
                                         auto picker = weak.lock();
                                         if (!picker) return;
                                         // The handler runs before the dismissal starts, and
                                         // without one the picker still closes.
                                         if (picker->onSelect) picker->onSelect(conversation);
                                         picker->dismiss(true);
                                       }));
  present(alert, true);
}
