// The fourth tab "个人": who is signed in (the hero card), shortcuts to the
// settings, the personal QR code, data and storage and the product page, the
// IM connection's state with a manual reconnect, and logout. It keeps no
// profile data of its own: every store change redraws the whole table from
// the store.
#ifndef QUORVEL_PROFILE_PROFILEVIEWCONTROLLER_H_
#define QUORVEL_PROFILE_PROFILEVIEWCONTROLLER_H_

#include <functional>
#include <memory>
#include <optional>

#include "Quorvel/AppShell/BaseViewController.h"
#include "Quorvel/Profile/ProfileAvatarRefresh.h"
#include "Quorvel/Profile/ProfileNeighbours.h"
#include "platform/uikit/table_view.h"

class ProfileViewController : public BaseViewController,
                              public platform::uikit::UITableViewDataSource,
                              public platform::uikit::UITableViewDelegate {
 public:
  enum Section { hero = 0, shortcuts, storage, about, connection, account, count };

  ProfileViewController(std::shared_ptr<QuorvelSessionStore> store, std::function<void()> onLogout,
                        ProfileNeighbours neighbours);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void storeDidChange() override;

  int numberOfSections(platform::uikit::UITableView&) override { return count; }
  int numberOfRowsInSection(platform::uikit::UITableView&, int section) override;
  std::shared_ptr<platform::uikit::UITableViewCell> cellForRowAt(
      platform::uikit::UITableView&, const platform::uikit::NSIndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(platform::uikit::UITableView&,
                                                 int section) override;
  std::shared_ptr<platform::uikit::UIView> viewForHeaderInSection(platform::uikit::UITableView&,
                                                                  int section) override;
  void didSelectRowAt(platform::uikit::UITableView&,
                      const platform::uikit::NSIndexPath& indexPath) override;

  const std::shared_ptr<platform::uikit::UITableView>& tableView() const { return tableView_; }
  const ProfileAvatarRefresh& avatar() const { return *avatar_; }

 private:
  bool isSignedIn() const;
  void push(std::shared_ptr<platform::uikit::UIViewController> screen);
  void confirmLogout();
  void reloadAvatarRow();

  std::function<void()> onLogout_;
  ProfileNeighbours neighbours_;
  std::shared_ptr<platform::uikit::UITableView> tableView_;
  std::shared_ptr<ProfileAvatarRefresh> avatar_;
};

#endif  // QUORVEL_PROFILE_PROFILEVIEWCONTROLLER_H_
