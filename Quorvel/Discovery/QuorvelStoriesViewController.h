// The "Stories" screen: every story the store holds, newest first, under
// the tray of publishers. A row or a publisher opens the story in its
// viewer and reports it as viewed; the add item and the add bar item open
// the composer; the user's own rows, and only those, can be swiped away.
#ifndef QUORVEL_DISCOVERY_QUORVELSTORIESVIEWCONTROLLER_H_
#define QUORVEL_DISCOVERY_QUORVELSTORIESVIEWCONTROLLER_H_

#include <memory>
#include <optional>

#include "Quorvel/APIClient/QuorvelAPIRecords.h"
#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Discovery/QuorvelStoryTrayView.h"
#include "platform/uikit/table_view.h"

class QuorvelStoriesViewController : public BaseViewController,
                                     public platform::uikit::UITableViewDataSource,
                                     public platform::uikit::UITableViewDelegate {
 public:
  static constexpr double kEstimatedRowHeight = 116;

  explicit QuorvelStoriesViewController(std::shared_ptr<QuorvelSessionStore> store);

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewDidAppear(bool animated) override;
  void storeDidChange() override;

  void refreshStories();
  void showComposer();
  void openStory(const QuorvelStory& story);

  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView& table, const platform::uikit::NSIndexPath& row) override;
  void didSelectRowAt(platform::uikit::UITableView& table,
                      const platform::uikit::NSIndexPath& row) override;
  std::optional<platform::uikit::UISwipeActionsConfiguration>
  trailingSwipeActionsConfigurationForRowAt(platform::uikit::UITableView& table,
                                            const platform::uikit::NSIndexPath& row) override;

  const std::shared_ptr<QuorvelStoryTrayView>& storyTray() const { return storyTray_; }

 private:
  void presentComposer();
  void updateEmptyState();

  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::shared_ptr<QuorvelStoryTrayView> storyTray_;
};

#endif  // QUORVEL_DISCOVERY_QUORVELSTORIESVIEWCONTROLLER_H_
