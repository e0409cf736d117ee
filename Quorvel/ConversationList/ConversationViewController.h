// The first tab: every conversation of the signed-in user as one row, in the
// store's order (pinned first, then most recent), under a thin bar telling
// the connection state and the user's id. Each store change re-renders the
// list by row difference, without animation; only a list that was empty is
// reloaded whole. Rows offer pin, silence, mark read and delete by context
// menu and swipes; every change goes through a store operation. The search
// bar's text goes to the global search, which hands back what to open; the
// quick actions open the screens of starting a conversation, groups,
// chatrooms and friend requests.
#ifndef QUORVEL_CONVERSATIONLIST_CONVERSATIONVIEWCONTROLLER_H_
#define QUORVEL_CONVERSATIONLIST_CONVERSATIONVIEWCONTROLLER_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/ConversationList/ConversationEmptyStateView.h"
#include "Quorvel/ConversationList/ConversationListDifference.h"
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "Quorvel/NativeBridge/QuorvelConversationItem.h"
#include "Quorvel/NativeBridge/QuorvelUserSearchItem.h"
#include "platform/uikit/color.h"
#include "platform/uikit/label.h"
#include "platform/uikit/search_controller.h"
#include "platform/uikit/table_view.h"

// The screens this one opens, made by the app so that each family can land
// on its own; an unset maker opens nothing.
struct ConversationListScreens {
  using Screen = std::shared_ptr<platform::uikit::UIViewController>;
  using Store = std::shared_ptr<QuorvelSessionStore>;
  std::function<Screen(Store, const QuorvelConversationItem&)> chat;
  std::function<Screen(Store)> startConversation;
  std::function<Screen(Store)> groupChats;
  std::function<Screen(Store)> chatroomJoin;
  std::function<Screen(Store)> friendRequests;
  std::function<Screen(Store)> addFriend;
  std::function<Screen(Store)> createGroup;
  std::function<Screen(Store, const QuorvelChannelItem&)> channelDetail;
  // Calls |onSelect| at most once, for the row chosen, and then pops itself.
  std::function<Screen(Store, std::function<void(const QuorvelUserSearchItem&)> onSelect)>
      userSearch;
};

class ConversationViewController : public BaseViewController,
                                   public platform::uikit::UITableViewDataSource,
                                   public platform::uikit::UITableViewDelegate,
                                   public platform::uikit::UISearchResultsUpdating {
 public:
  static constexpr char kTableIdentifier[] = "conversation.list";
  // After the search has gone, before a result opens.
  static constexpr double kSearchResultOpenDelay = 0.35;

  ConversationViewController(std::shared_ptr<QuorvelSessionStore> store,
                             ConversationListScreens screens);

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void storeDidChange() override { render(); }

  struct BarAppearance {
    std::string text;
    platform::uikit::UIColor dotColor;
  };
  static BarAppearance connectionBarAppearance(const std::string& connectionState);

  // The store's row of |key|, else an item made from the key alone; none
  // for a malformed key or an unknown type.
  std::optional<QuorvelConversationItem> conversationItemForKey(const std::string& key) const;
  std::string displayTitle(const QuorvelConversationItem& item) const;

  void render();
  void showQuickActions();
  // The search bar's text, trimmed, goes to the global search.
  void updateSearchResults(platform::uikit::UISearchController& controller) override;

  // Row actions.
  void togglePinned(const QuorvelConversationItem& item);
  void toggleSilent(const QuorvelConversationItem& item);
  // Whether the conversation has no unread messages afterwards; failures
  // are toasted, success only when |toastSuccess|.
  bool markRead(const QuorvelConversationItem& item, bool toastSuccess);
  void confirmDelete(const QuorvelConversationItem& item);
  void deleteConversation(const QuorvelConversationItem& item);

  const std::vector<QuorvelConversationItem>& renderedConversations() const {
    return renderedConversations_;
  }
  // How the last render changed the table.
  const ConversationListChange& lastTableChange() const { return lastTableChange_; }
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  // Made the first time the list is empty when the main queue gets to it;
  // none before.
  const std::shared_ptr<ConversationEmptyStateView>& emptyStateView() const {
    return emptyStateView_;
  }
  const std::shared_ptr<platform::uikit::UISearchController>& searchController() const {
    return searchController_;
  }

  // Table data source and delegate.
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& row) override;
  void didSelectRowAt(platform::uikit::UITableView& table,
                      const platform::uikit::NSIndexPath& row) override;
  std::optional<platform::uikit::UIContextMenuConfiguration> contextMenuConfigurationForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& row) override;
  std::optional<platform::uikit::UISwipeActionsConfiguration>
  leadingSwipeActionsConfigurationForRowAt(platform::uikit::UITableView& table,
                                           const platform::uikit::NSIndexPath& row) override;
  std::optional<platform::uikit::UISwipeActionsConfiguration>
  trailingSwipeActionsConfigurationForRowAt(platform::uikit::UITableView& table,
                                            const platform::uikit::NSIndexPath& row) override;

 private:
  void buildConnectionBar();
  void buildTable();
  void buildSearch();
  void showEmptyState(bool shown);
  void buildEmptyState();
  // Ends the search, then pushes |make|'s screen after |delay| seconds (at
  // once for 0) while this screen is there.
  void openFromSearch(std::function<ConversationListScreens::Screen()> make, double delay);
  void applyConversations(std::vector<QuorvelConversationItem> conversations);
  void configureCell(platform::uikit::UITableViewCell& cell, const QuorvelConversationItem& item);
  void refreshVisibleRows();
  // The display title, found once per row between renders.
  const std::string& rowTitle(const QuorvelConversationItem& item);
  // |groupNames|: the bridge's group names, fetched on the first group row.
  std::string titleOf(const QuorvelConversationItem& item,
                      std::optional<std::map<std::string, std::string>>& groupNames) const;
  void push(const ConversationListScreens::Screen& screen);
  std::shared_ptr<ConversationViewController> self();
  // The row's item, copied when the menu or swipe starts.
  std::optional<QuorvelConversationItem> itemAt(const platform::uikit::NSIndexPath& row) const;

  const ConversationListScreens screens_;
  std::shared_ptr<platform::uikit::UIView> connectionBarView_;
  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::shared_ptr<ConversationEmptyStateView> emptyStateView_;
  std::shared_ptr<platform::uikit::UILabel> connectionLabel_;
  std::shared_ptr<platform::uikit::UILabel> userIdLabel_;
  std::shared_ptr<platform::uikit::UIView> connectionStatusDotView_;
  std::shared_ptr<platform::uikit::UISearchController> searchController_;
  std::vector<QuorvelConversationItem> renderedConversations_;
  ConversationListChange lastTableChange_;
  std::unordered_map<std::string, std::string> rowTitles_;
  std::optional<std::map<std::string, std::string>> groupNames_;
  bool emptyStateBuildPending_ = false;
};

#endif  // QUORVEL_CONVERSATIONLIST_CONVERSATIONVIEWCONTROLLER_H_
