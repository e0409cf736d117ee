// Picks one of the user's friends for whoever opened it (a contact card to
// send, a member to add): the friends as the store lists them when the
// screen loads, narrowed by name or user id; a tap hands the friend over
// and closes. It does not follow the store while open.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELCONTACTPICKERVIEWCONTROLLER_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELCONTACTPICKERVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/NativeBridge/QuorvelContactItem.h"
#include "platform/uikit/search_controller.h"
#include "platform/uikit/table_view.h"

class QuorvelContactPickerViewController : public BaseViewController,
                                           public platform::uikit::UITableViewDataSource,
                                           public platform::uikit::UITableViewDelegate,
                                           public platform::uikit::UISearchResultsUpdating {
 public:
  explicit QuorvelContactPickerViewController(std::shared_ptr<QuorvelSessionStore> store);

  void viewDidLoad() override;

  // Those of |contacts| whose name, or else user id, holds |text| trimmed,
  // case ignored; all of them for a blank text.
  static std::vector<QuorvelContactItem> matching(const std::vector<QuorvelContactItem>& contacts,
                                                  const std::string& text);
  void applySearchText(const std::string& text);
  // The close button: dismisses without a choice.
  void close();

  // Table: at least one row, the placeholder when nobody is listed.
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& indexPath) override;
  void didSelectRowAt(platform::uikit::UITableView& table,
                      const platform::uikit::NSIndexPath& indexPath) override;

  // Search.
  void updateSearchResults(platform::uikit::UISearchController& controller) override;

  // Called with the picked friend, before the picker closes.
  std::function<void(const QuorvelContactItem&)> onSelect;
  const std::shared_ptr<platform::uikit::UITableView> tableView;
  std::vector<QuorvelContactItem> contacts;
  std::vector<QuorvelContactItem> filteredContacts;
  std::shared_ptr<platform::uikit::UISearchController> searchController;
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELCONTACTPICKERVIEWCONTROLLER_H_
