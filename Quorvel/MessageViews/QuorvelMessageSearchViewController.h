// The search inside one conversation: each change of the typed text asks the
// store for the conversation's messages holding it and lists them newest
// first; a tap on one hands it to whoever opened the screen. Until a word
// is typed, and whenever nothing matches, a line of text takes the list's
// place.
#ifndef QUORVEL_MESSAGEVIEWS_QUORVELMESSAGESEARCHVIEWCONTROLLER_H_
#define QUORVEL_MESSAGEVIEWS_QUORVELMESSAGESEARCHVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/NativeBridge/QuorvelDisplayMessage.h"
#include "platform/uikit/label.h"
#include "platform/uikit/search_bar.h"
#include "platform/uikit/table_view.h"

class QuorvelMessageSearchViewController : public BaseViewController,
                                           public platform::uikit::UISearchBarDelegate,
                                           public platform::uikit::UITableViewDataSource,
                                           public platform::uikit::UITableViewDelegate {
 public:
  static constexpr char kPromptText[] = "输入关键词搜索聊天记录";
  static constexpr char kNoResultText[] = "没有找到相关消息";

  QuorvelMessageSearchViewController(std::shared_ptr<QuorvelSessionStore> store,
                                     QuorvelConversationItem conversation);

  void viewDidLoad() override;

  // Searches for |text| trimmed and shows what the store found.
  void performSearch(const std::string& text);

  // Search bar.
  void searchBarTextDidChange(platform::uikit::UISearchBar&, const std::string& text) override;
  void searchBarSearchButtonClicked(platform::uikit::UISearchBar& bar) override;

  // Table.
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& indexPath) override;
  void didSelectRowAt(platform::uikit::UITableView& table,
                      const platform::uikit::NSIndexPath& indexPath) override;

  const QuorvelConversationItem conversation;
  const std::shared_ptr<platform::uikit::UISearchBar> searchBar;
  const std::shared_ptr<platform::uikit::UITableView> tableView;
  const std::shared_ptr<platform::uikit::UILabel> emptyLabel;
  std::vector<QuorvelDisplayMessage> results;
  // Set by the opener; called with the chosen match. Only the conversation
  // screen sets it: from elsewhere a tap just clears the row's highlight.
  std::function<void(const QuorvelDisplayMessage&)> onSelectMessage;
};

#endif  // QUORVEL_MESSAGEVIEWS_QUORVELMESSAGESEARCHVIEWCONTROLLER_H_
