// "黑名单": the users the signed-in user has blocked, in the store's order,
// one row each (an empty list shows one row saying so). A user is added by
// typing an id, removed by the delete swipe or from the row's action sheet.
// The list lives in the store: the page shows its copy and asks the store to
// change it, never changing the copy itself.
#ifndef QUORVEL_PROFILE_BLOCKEDUSERSVIEWCONTROLLER_H_
#define QUORVEL_PROFILE_BLOCKEDUSERSVIEWCONTROLLER_H_

#include <memory>
#include <string>
#include <vector>

#include "Quorvel/AppShell/BaseViewController.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/table_view.h"

// One row of the list: an avatar or symbol, a name and the id under it.
class BlockedUserCell : public platform::uikit::UITableViewCell {
 public:
  BlockedUserCell(platform::uikit::UITableViewCellStyle style, std::string reuseIdentifier);

  void configure(const std::shared_ptr<platform::uikit::UIImage>& image, const std::string& text,
                 const std::string& secondaryText);

  const std::shared_ptr<platform::uikit::UIImageView>& iconImageView() const { return icon_; }
  const std::shared_ptr<platform::uikit::UILabel>& primaryLabel() const { return title_; }
  const std::shared_ptr<platform::uikit::UILabel>& secondaryLabel() const { return subtitle_; }

  void layoutSubviews() override;
  std::string displayedText() const override;

 private:
  std::shared_ptr<platform::uikit::UIImageView> icon_;
  std::shared_ptr<platform::uikit::UILabel> title_;
  std::shared_ptr<platform::uikit::UILabel> subtitle_;
};

class BlockedUsersViewController : public BaseViewController,
                                   public platform::uikit::UITableViewDataSource,
                                   public platform::uikit::UITableViewDelegate {
 public:
  static constexpr char kCellIdentifier[] = "blockedUserCell";

  explicit BlockedUsersViewController(std::shared_ptr<QuorvelSessionStore> store);

  void viewDidLoad() override;
  void storeDidChange() override;

  void addBlockedUser();
  // Reads the black list again from the IM side, with a server refresh.
  void refreshData();
  // Asks the store to block (|block| set) or unblock |userId|.
  void applyBlockChange(const std::string& userId, bool block);

  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView&, const platform::uikit::NSIndexPath& indexPath) override;
  void didSelectRowAt(platform::uikit::UITableView&,
                      const platform::uikit::NSIndexPath& indexPath) override;
  std::optional<platform::uikit::UISwipeActionsConfiguration>
  trailingSwipeActionsConfigurationForRowAt(platform::uikit::UITableView&,
                                            const platform::uikit::NSIndexPath& indexPath) override;

  const std::vector<std::string>& userIds() const { return userIds_; }
  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }

 private:
  void render();
  void loadList();
  void confirmRemoval(const std::string& userId);

  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::vector<std::string> userIds_;
};

#endif  // QUORVEL_PROFILE_BLOCKEDUSERSVIEWCONTROLLER_H_
