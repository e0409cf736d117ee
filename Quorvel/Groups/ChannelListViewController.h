// The channels the user owns or listens to, in the store's order, or, while
// the search bar holds text, the public channels the server finds for it
// (searched 0.3 s after the last change of the trimmed text; only the
// answer for the current text is shown). A row opens the channel's detail;
// the bar button opens channel creation. Each store change re-renders the
// list by row identity, without animation.
#ifndef QUORVEL_GROUPS_CHANNELLISTVIEWCONTROLLER_H_
#define QUORVEL_GROUPS_CHANNELLISTVIEWCONTROLLER_H_

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/ConversationList/ConversationListDifference.h"
#include "Quorvel/Groups/ChannelScreens.h"
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "platform/dispatch/main_actor_task.h"
#include "platform/uikit/search_controller.h"
#include "platform/uikit/table_view.h"

class ChannelListViewController : public BaseViewController,
                                  public platform::uikit::UITableViewDataSource,
                                  public platform::uikit::UITableViewDelegate,
                                  public platform::uikit::UISearchResultsUpdating {
 public:
  static constexpr char kTableIdentifier[] = "channelList";
  static constexpr double kSearchDelaySeconds = 0.3;

  ChannelListViewController(std::shared_ptr<QuorvelSessionStore> store, ChannelScreens screens);
  ~ChannelListViewController() override;

  void viewDidLoad() override;
  void storeDidChange() override { renderChannels(); }

  // Reads the channels again, asking the server, and searches the current
  // text again. The toolkit has no pull-to-refresh control: this is what a
  // pull would run.
  void refreshData();
  void createChannel();
  void updateSearchResults(platform::uikit::UISearchController& controller) override;

  const std::vector<QuorvelChannelItem>& displayedChannels() const { return displayedChannels_; }
  // How the last render changed the table; none when it reloaded it whole.
  const std::optional<ConversationListChange>& lastRowChange() const { return lastRowChange_; }
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::uikit::UISearchController>& searchController() const {
    return searchController_;
  }

  // Table.
  int numberOfRowsInSection(platform::uikit::UITableView&, int) override {
    return int(displayedChannels_.size());
  }
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& path) override;
  void didSelectRowAt(platform::uikit::UITableView& table,
                      const platform::uikit::NSIndexPath& path) override;

 private:
  void configureSearchController();
  void configureTable();
  void renderChannels();
  void applyChannelChanges(const std::vector<QuorvelChannelItem>& old);
  void refreshVisibleRows();
  void scheduleSearch(const std::string& keyword);
  std::shared_ptr<ChannelListViewController> self();

  const ChannelScreens screens_;
  const std::shared_ptr<platform::uikit::UITableView> tableView_;
  const std::shared_ptr<platform::uikit::UISearchController> searchController_;
  std::vector<QuorvelChannelItem> displayedChannels_;
  std::vector<QuorvelChannelItem> searchResults_;
  std::string searchKeyword_;
  platform::dispatch::MainActorTask searchTask_;
  std::optional<ConversationListChange> lastRowChange_;
};

#endif  // QUORVEL_GROUPS_CHANNELLISTVIEWCONTROLLER_H_
