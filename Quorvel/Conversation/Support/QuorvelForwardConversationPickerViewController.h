// Where a message is forwarded to: every conversation the store knows, newest
// first, narrowed by a search over title, target id and last message; a tap
// asks for confirmation, then hands the conversation to the opener and
// closes. The list is read once, when the screen loads.
#ifndef QUORVEL_CONVERSATION_SUPPORT_QUORVELFORWARDCONVERSATIONPICKERVIEWCONTROLLER_H_
#define QUORVEL_CONVERSATION_SUPPORT_QUORVELFORWARDCONVERSATIONPICKERVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "platform/uikit/label.h"
#include "platform/uikit/search_bar.h"
#include "platform/uikit/table_view.h"
#include "platform/uikit/view_controller.h"

class QuorvelSessionStore;

class QuorvelForwardConversationPickerViewController
    : public platform::uikit::UIViewController,
      public platform::uikit::UISearchBarDelegate,
      public platform::uikit::UITableViewDataSource,
      public platform::uikit::UITableViewDelegate {
 public:
  explicit QuorvelForwardConversationPickerViewController(
      std::shared_ptr<QuorvelSessionStore> store);

  void viewDidLoad() override;

  // Newer first; at equal times by title in the file-name order of the
  // locale; otherwise the given order.
  static std::vector<QuorvelConversationItem> pickerOrder(
      std::vector<QuorvelConversationItem> conversations);
  // Those of |conversations| whose title, target id or last message holds
  // |text| trimmed, case ignored; all of them for a blank text.
  static std::vector<QuorvelConversationItem> matching(
      const std::vector<QuorvelConversationItem>& conversations, const std::string& text);

  void loadConversations();
  void applySearchText(const std::string& text);
  // The close button: dismisses without a choice.
  void close();

  // Search bar.
  void searchBarTextDidChange(platform::uikit::UISearchBar&, const std::string& text) override;

  // Table.
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& indexPath) override;
  void didSelectRowAt(platform::uikit::UITableView& table,
                      const platform::uikit::NSIndexPath& indexPath) override;

  // Called with the confirmed conversation, before the picker closes.
  std::function<void(const QuorvelConversationItem&)> onSelect;
  const std::shared_ptr<QuorvelSessionStore> store;
  const std::shared_ptr<platform::uikit::UISearchBar> searchBar;
  const std::shared_ptr<platform::uikit::UITableView> tableView;
  const std::shared_ptr<platform::uikit::UILabel> emptyLabel;
  std::vector<QuorvelConversationItem> allConversations;
  std::vector<QuorvelConversationItem> visibleConversations;

 private:
  void confirm(const QuorvelConversationItem& conversation);
};

#endif  // QUORVEL_CONVERSATION_SUPPORT_QUORVELFORWARDCONVERSATIONPICKERVIEWCONTROLLER_H_
