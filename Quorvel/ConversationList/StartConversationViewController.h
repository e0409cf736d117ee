// Opens a one-to-one conversation: by a user id typed into the header card,
// by one of the contacts listed below it (the first eight, or those matching
// the typed text), or through the user search. The conversation screen then
// takes this screen's place on the navigation stack. While the field has
// the focus the list is not reloaded, only the count follows each edit; the
// table always shows (and taps always open) the contacts of its last reload.
#ifndef QUORVEL_CONVERSATIONLIST_STARTCONVERSATIONVIEWCONTROLLER_H_
#define QUORVEL_CONVERSATIONLIST_STARTCONVERSATIONVIEWCONTROLLER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/ConversationList/ConversationViewController.h"
#include "Quorvel/ConversationList/QuorvelStartConversationHeaderView.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "platform/uikit/table_view.h"

class StartConversationViewController : public BaseViewController,
                                        public platform::uikit::UITableViewDataSource,
                                        public platform::uikit::UITableViewDelegate {
 public:
  static constexpr char kTableIdentifier[] = "startConversationList";
  static constexpr size_t kUnfilteredCount = 8;

  StartConversationViewController(std::shared_ptr<QuorvelSessionStore> store,
                                  ConversationListScreens screens);

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void storeDidChange() override;

  void applyFilter(const std::string& text);
  // |userId| none: the id typed into the header.
  void openConversation(const std::optional<std::string>& userId);
  void openUserSearch();
  void updateHeaderLayout();

  const std::vector<QuorvelContactItem>& filteredContacts() const { return filteredContacts_; }
  // What the table shows: the filtered contacts as of its last reload.
  const std::vector<QuorvelContactItem>& shownContacts() const { return shownContacts_; }
  const std::string& searchText() const { return searchText_; }
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  const std::shared_ptr<QuorvelStartConversationHeaderView>& headerView() const {
    return headerView_;
  }

  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& row) override;
  void didSelectRowAt(platform::uikit::UITableView& table,
                      const platform::uikit::NSIndexPath& row) override;
  std::shared_ptr<platform::uikit::UIView> viewForHeaderInSection(platform::uikit::UITableView&,
                                                                  int section) override;
  std::optional<double> heightForHeaderInSection(platform::uikit::UITableView&,
                                                 int section) override;

 private:
  void buildTable();
  void connectHeader();
  void reloadTable();
  void push(const ConversationListScreens::Screen& screen);

  const ConversationListScreens screens_;
  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::shared_ptr<QuorvelStartConversationHeaderView> headerView_;
  std::vector<QuorvelContactItem> filteredContacts_;
  std::vector<QuorvelContactItem> shownContacts_;
  std::string searchText_;
};

#endif  // QUORVEL_CONVERSATIONLIST_STARTCONVERSATIONVIEWCONTROLLER_H_
