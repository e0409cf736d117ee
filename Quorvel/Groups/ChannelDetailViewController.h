// One channel: a header card (avatar, name, state, description), its facts
// (status, id, owner) and what the user can do with it: search its
// messages, enter its conversation, listen or stop listening and, for the
// owner, edit its name and description or destroy it. It shows the store's
// newest record of the channel and changes it only through the store; a
// request started from a row is not started again while it runs.
#ifndef QUORVEL_GROUPS_CHANNELDETAILVIEWCONTROLLER_H_
#define QUORVEL_GROUPS_CHANNELDETAILVIEWCONTROLLER_H_

#include <memory>
#include <string>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Groups/ChannelScreens.h"
#include "Quorvel/Groups/QuorvelChannelHeaderView.h"
#include "Quorvel/NativeBridge/QuorvelChannelItem.h"
#include "platform/uikit/table_view.h"

class ChannelDetailViewController : public BaseViewController,
                                    public platform::uikit::UITableViewDataSource,
                                    public platform::uikit::UITableViewDelegate {
 public:
  static constexpr char kTableIdentifier[] = "channelDetailTable";

  ChannelDetailViewController(std::shared_ptr<QuorvelSessionStore> store,
                              const QuorvelChannelItem& channel, ChannelScreens screens);

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  // The store's first record with the shown id replaces the shown one; with
  // none, the last record stays.
  void storeDidChange() override;

  const QuorvelChannelItem& channel() const { return channel_; }
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  const std::shared_ptr<QuorvelChannelHeaderView>& headerView() const { return headerView_; }

  void render();
  void openConversation();
  void toggleListening();
  void editChannelInfo();
  // The edit alert's fields, as typed: the new name, then the description.
  void saveChannelInfo(const std::string& name, const std::string& description);
  void confirmDestroy();
  void destroy();

  // Table.
  int numberOfSections(platform::uikit::UITableView&) override { return 2; }
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& path) override;
  std::optional<double> heightForRowAt(platform::uikit::UITableView&,
                                       const platform::uikit::NSIndexPath&) override {
    return 68;
  }
  std::optional<double> heightForHeaderInSection(platform::uikit::UITableView&, int) override {
    return 30;
  }
  std::shared_ptr<platform::uikit::UIView> viewForHeaderInSection(platform::uikit::UITableView&,
                                                                  int section) override;
  void didSelectRowAt(platform::uikit::UITableView& table,
                      const platform::uikit::NSIndexPath& path) override;

 private:
  void configureTable();
  void configureCell(platform::uikit::UITableViewCell& cell,
                     const platform::uikit::NSIndexPath& path) const;
  void handleSelection(const platform::uikit::NSIndexPath& path);
  // Marks the request behind |flag| as running or over; its row shows it.
  void setBusy(bool& flag, bool busy);
  void push(std::shared_ptr<platform::uikit::UIViewController> screen);
  std::shared_ptr<ChannelDetailViewController> self();

  QuorvelChannelItem channel_;
  const std::shared_ptr<platform::uikit::UITableView> tableView_;
  const std::shared_ptr<QuorvelChannelHeaderView> headerView_;
  const ChannelScreens screens_;
  // Requests under way, each started from its row, which takes no tap
  // meanwhile.
  bool listening_ = false;
  bool saving_ = false;
  bool destroying_ = false;
};

#endif  // QUORVEL_GROUPS_CHANNELDETAILVIEWCONTROLLER_H_
