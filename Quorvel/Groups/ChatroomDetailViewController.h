// One chatroom: a header card (title, state, description), its facts
// (state, member count, id) and its actions: search its messages, enter it,
// quit it. It asks the server once for fresh info when it loads and keeps
// the item it was made with when that fails; it does not follow the
// store's changes. A quit is not started again while one runs.
#ifndef QUORVEL_GROUPS_CHATROOMDETAILVIEWCONTROLLER_H_
#define QUORVEL_GROUPS_CHATROOMDETAILVIEWCONTROLLER_H_

#include <memory>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Groups/ChannelScreens.h"
#include "Quorvel/Groups/QuorvelChatroomHeaderView.h"
#include "Quorvel/NativeBridge/QuorvelChatroomItem.h"
#include "platform/uikit/table_view.h"

class ChatroomDetailViewController : public BaseViewController,
                                     public platform::uikit::UITableViewDataSource,
                                     public platform::uikit::UITableViewDelegate {
 public:
  static constexpr char kTableIdentifier[] = "chatroomDetailTable";

  ChatroomDetailViewController(std::shared_ptr<QuorvelSessionStore> store,
                               const QuorvelChatroomItem& chatroom, ChannelScreens screens);

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  const QuorvelChatroomItem& chatroom() const { return chatroom_; }
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  const std::shared_ptr<QuorvelChatroomHeaderView>& headerView() const { return headerView_; }

  void render();
  void confirmQuit();
  void quit();

  // Table.
  int numberOfSections(platform::uikit::UITableView&) override { return 2; }
  int numberOfRowsInSection(platform::uikit::UITableView&, int) override { return 3; }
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
  void refresh();
  void push(std::shared_ptr<platform::uikit::UIViewController> screen);
  std::shared_ptr<ChatroomDetailViewController> self();

  QuorvelChatroomItem chatroom_;
  const std::shared_ptr<platform::uikit::UITableView> tableView_;
  const std::shared_ptr<QuorvelChatroomHeaderView> headerView_;
  const ChannelScreens screens_;
  bool quitting_ = false;
};

#endif  // QUORVEL_GROUPS_CHATROOMDETAILVIEWCONTROLLER_H_
