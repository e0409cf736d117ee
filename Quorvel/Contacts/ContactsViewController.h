// The contacts tab: the shortcut header, the user's contacts, robots,
// chatrooms and channels in sections by kind with a letter index, a search
// over them (groups included) as one result section, and an empty state.
// Every render compares row identities so that an unchanged shape only
// refills the visible cells and a changed one becomes one batch of row
// moves, deletions and insertions; only a change of sections reloads all.
#ifndef QUORVEL_CONTACTS_CONTACTSVIEWCONTROLLER_H_
#define QUORVEL_CONTACTS_CONTACTSVIEWCONTROLLER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Contacts/ContactsIndexBar.h"
#include "Quorvel/Contacts/ContactsList.h"
#include "Quorvel/Contacts/ContactsScreenMakers.h"
#include "Quorvel/Contacts/QuorvelContactCell.h"
#include "Quorvel/Contacts/QuorvelContactsHeaderView.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/search_controller.h"
#include "platform/uikit/table_view.h"

class ContactsViewController : public BaseViewController,
                               public platform::uikit::UITableViewDataSource,
                               public platform::uikit::UITableViewDelegate,
                               public platform::uikit::UISearchResultsUpdating {
 public:
  using Category = ContactsList::Category;
  using Row = ContactsList::Row;
  using Section = ContactsList::Section;

  ContactsViewController(std::shared_ptr<QuorvelSessionStore> store, ContactsScreenMakers makers);

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void storeDidChange() override;

  // Table data source and delegate.
  int numberOfSections(platform::uikit::UITableView&) override;
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView&, const platform::uikit::NSIndexPath& indexPath) override;
  std::shared_ptr<platform::uikit::UIView> viewForHeaderInSection(platform::uikit::UITableView&,
                                                                  int section) override;
  std::optional<double> heightForHeaderInSection(platform::uikit::UITableView&,
                                                 int section) override;
  void didSelectRowAt(platform::uikit::UITableView&,
                      const platform::uikit::NSIndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::uikit::UIScrollView&) override;

  // Search.
  void updateSearchResults(platform::uikit::UISearchController&) override;
  void applySearchQuery();

  // Pull to refresh: the store reloads everything, asking the servers.
  void refreshData();
  void openEmptyStateAddFriend();

  // What the screen shows.
  const std::vector<Section>& sections() const { return sections_; }
  const std::vector<Row>& filteredRows() const { return filteredRows_; }
  // Index titles; none while searching or without rows.
  std::optional<std::vector<std::string>> sectionIndexTitles() const;
  // The section a tap on the index's |title| (at |position|) goes to; the
  // scroll to its first row follows on the main queue.
  int sectionForIndexTitle(const std::string& title, int position);
  std::shared_ptr<platform::uikit::UIView> makeSectionHeaderView(int section) const;
  // The views below are made when the view loads; none before.
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  const std::shared_ptr<QuorvelContactsHeaderView>& headerView() const { return headerView_; }
  const std::shared_ptr<platform::uikit::UISearchController>& searchController() const {
    return searchController_;
  }

 private:
  void configureTableView();
  void configureSearchController();
  void configureNavigationItem();
  void configureEmptyState();

  void reloadContacts();
  // The main-queue pass after a change and an appearance: a full reload
  // while the screen is in a window.
  void scheduleWindowReload();
  void rebuildSections(const std::string& query);
  void updateEmptyState(const std::string& query);
  void updateHeaderCounts();
  void applySectionChanges(const std::vector<Section>& oldSections,
                           const std::vector<Section>& newSections);
  void applyRowChangesWithoutAnimation(const std::vector<Section>& oldSections,
                                       const std::vector<Section>& newSections);
  void applyRowDifferences(const std::vector<Section>& oldSections,
                           const std::vector<Section>& newSections);
  void reloadTable();
  void hideStaleContactCells();
  void reconfigureVisibleCells();
  std::optional<Row> rowAt(const platform::uikit::NSIndexPath& indexPath) const;
  void configureCell(QuorvelContactCell& cell, const Row& row);
  void openConversation(const QuorvelConversationItem& item);
  void updateIndex();
  void updateTabBadge();
  void sizeHeaderToFit();
  void pushScreen(std::shared_ptr<platform::uikit::UIViewController> screen);

  std::string searchText() const;
  bool isSearchActive() const;
  bool isInWindow() const;

  ContactsScreenMakers makers_;
  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::shared_ptr<QuorvelContactsHeaderView> headerView_;
  std::shared_ptr<platform::uikit::UIView> emptyStateView_;
  std::shared_ptr<platform::uikit::UILabel> emptyStateTitleLabel_;
  std::shared_ptr<platform::uikit::UILabel> emptyStateSubtitleLabel_;
  std::shared_ptr<platform::uikit::UIButton> emptyStateButton_;
  std::vector<Section> sections_;
  std::vector<Row> filteredRows_;
  std::shared_ptr<platform::uikit::UISearchController> searchController_;
  std::shared_ptr<ContactsIndexBar> indexBar_;
};

#endif  // QUORVEL_CONTACTS_CONTACTSVIEWCONTROLLER_H_
