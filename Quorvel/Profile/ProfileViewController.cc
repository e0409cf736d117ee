/*
 * Runs the profile tab's table, building its rows from the session store each time the table asks
 * for them. A change in the store refreshes the avatar and reloads the whole table, while an
 * avatar that arrives on its own reloads just the hero row. Taps open other screens, several of
 * them through optional factories in neighbours_, or show a toast when a login is missing. Logging
 * out needs a confirmation, after which the store's logout runs and then the callback given to the
 * constructor. Handlers that may run later hold the controller weakly.
 */
#include "Quorvel/Profile/ProfileViewController.h"

#include <string>

#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/Profile/ProfileConnectionCell.h"
#include "Quorvel/Profile/ProfileEditViewController.h"
#include "Quorvel/Profile/ProfileSectionHeader.h"
#include "Quorvel/Profile/ProfileTabCells.h"
#include "Quorvel/Profile/QuorvelProductInfoViewController.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/navigation_controller.h"

using namespace platform::uikit;

namespace {

// The toolkit's tables have no section footers: the 8 points after each of
// the first five sections are laid into the next section's header.
constexpr double kProfileHeaderHeight = 20;
constexpr double kProfileFooterHeight = 8;

// A section added after the hero needs a case here, or its header shows an empty caption.
const char* HeaderText(int section) {
  switch (section) {
    case ProfileViewController::shortcuts:
      return "快捷功能";
    case ProfileViewController::storage:
      return "数据与存储";
    case ProfileViewController::about:
      return "关于";
    case ProfileViewController::connection:
      return "连接状态";
    case ProfileViewController::account:
      return "账号";
    default:
      return "";
  }
}

// |identifier| may be null for a row that needs no accessibility identifier.
std::shared_ptr<UITableViewCell> Action(const std::shared_ptr<UIImage>& icon, const char* title,
                                        const char* subtitle, bool separator,
                                        const char* identifier) {
  auto cell = std::make_shared<ProfileActionCell>();
  cell->configure(icon, title, subtitle, separator);
  if (identifier != nullptr) cell->setAccessibilityIdentifier(identifier);
  return cell;
}

}  // namespace

ProfileViewController::ProfileViewController(std::shared_ptr<QuorvelSessionStore> store,
                                             std::function<void()> onLogout,
                                             ProfileNeighbours neighbours)
    : BaseViewController(std::move(store)),
      onLogout_(std::move(onLogout)),
      neighbours_(std::move(neighbours)),
      tableView_(std::make_shared<UITableView>(UITableViewStyle::plain)) {
  // The tab shows the title before the view is first loaded.
  setTitle("个人");
}

// A session with an empty user id counts as signed out. A true result therefore also guarantees
// that loginSession holds a value, which callers rely on when they dereference it.
bool ProfileViewController::isSignedIn() const {
  const std::optional<QuorvelLoginSession>& session = store()->loginSession.get();
  return session && !session->userId.empty();
}

void ProfileViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  navigationItem().setTitle("个人");
  // The controller owns avatar_, so a strong pointer in the callback could form a cycle that keeps
  // both alive. With the weak one, an answer that comes after the controller is gone does nothing.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  avatar_ = std::make_shared<ProfileAvatarRefresh>(neighbours_.avatarLoad, [weak] {
    if (auto self = std::static_pointer_cast<ProfileViewController>(weak.lock())) {
      self->reloadAvatarRow();
    }
  });
  // The table is set up before the first refresh, so an avatar that answers
  // at once finds its row.
  auto self = std::static_pointer_cast<ProfileViewController>(shared_from_this());
  // shared_from_this works only once a shared_ptr owns the controller, so this wiring cannot move
  // into the constructor.
  tableView_->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
  tableView_->setRowHeight(UITableView::kAutomaticDimension);
  // Rows size themselves; 58 is just the guess for rows not yet measured.
  tableView_->setEstimatedRowHeight(58);
  tableView_->setSeparatorStyleNone(true);
  tableView_->setContentInset({});
  tableView_->setVerticalScrollIndicatorInsets({});
  tableView_->setShowsVerticalScrollIndicator(false);
  tableView_->setBackgroundColor(Theme::background());
  tableView_->setAccessibilityIdentifier("profileTable");
  tableView_->setFrame(view()->bounds());
  tableView_->setAutoresizingMask(UIViewAutoresizingFill);
  view()->addSubview(tableView_);
  avatar_->refresh(*store());
  tableView_->reloadData();
}

void ProfileViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  // Asks for the user's data again at each appearance, but only with a user id to ask for.
  if (isSignedIn()) store()->refreshUserInfo(store()->loginSession.get()->userId);
}

void ProfileViewController::storeDidChange() {
  // Refreshed before the reload, so that the new hero cell reads the avatar's current state.
  // avatar_ is created in viewDidLoad and must exist by now.
  avatar_->refresh(*store());
  tableView_->reloadData();
}

void ProfileViewController::reloadAvatarRow() {
  // Without a loaded view or any sections there is no hero row to reload. The image is not lost,
  // since cellForRowAt reads it from avatar_ when the row is built.
  if (!isViewLoaded() || tableView_->numberOfSections() == 0) return;
  tableView_->reloadRows({NSIndexPath{hero, 0}}, UITableViewRowAnimation::none);
}

// These counts have to agree with cellForRowAt and didSelectRowAt: a third shortcut added only
// here would be a blank row that ignores taps.
int ProfileViewController::numberOfRowsInSection(UITableView&, int section) {
  switch (section) {
    case hero:
    case storage:
    case about:
    case connection:
    case account:
      return 1;
    case shortcuts:
      return 2;
    default:
      return 0;
  }
}

std::shared_ptr<UITableViewCell> ProfileViewController::cellForRowAt(UITableView&,
                                                                     const NSIndexPath& indexPath) {
  QuorvelSessionStore& store = *this->store();
  switch (indexPath.section) {
    case hero: {
      auto cell = std::make_shared<ProfileHeroCell>();
      const bool signedIn = isSignedIn();
      // Left empty when signed out; the texts below use it only when |signedIn| is true.
      const std::string userId = signedIn ? store.loginSession.get()->userId : "";
      const std::string& mobile = store.mobile.get();
      std::shared_ptr<UIImage> image = avatar_->image();
      // Until a picture is there, a default one made from the store's seed takes its place, so the
      // hero card does not depend on loading.
      if (!image) image = Theme::defaultAvatarImage(ProfileAvatarRefresh::avatarSeed(store));
      // The number does not depend on |signedIn|. When it is empty, an empty line is passed
      // without the prefix, and the cell hides that label.
      cell->configure(image, signedIn ? store.displayNameForUser(userId) : "未登录",
                      signedIn ? "Quorvel ID · " + userId : "登录后完善个人资料",
                      mobile.empty() ? "" : "手机号 · " + mobile, signedIn);
      cell->setAccessibilityIdentifier("profileHeader");
      return cell;
    }
    case shortcuts:
      if (indexPath.row == 0) {
        return Action(UIImage::imageNamed("icon_settings"), "应用设置", "通知、隐私与其他偏好",
                      true, nullptr);
      }
      if (indexPath.row == 1) {
        return Action(UIImage::systemImageNamed("qrcode"), "我的二维码",
                      "分享二维码，让好友快速找到你", false, "myQRCodeEntry");
      }
      break;
    case storage:
      return Action(UIImage::systemImageNamed("internaldrive"), "数据与存储",
                    "查看空间占用，清理图片和旧日志", false, "storageSettings");
    case about:
      return Action(UIImage::imageNamed("icon_home"), "Quorvel", "产品介绍、用户协议与权限说明",
                    false, "productInfoEntry");
    case connection: {
      auto cell = std::make_shared<ProfileConnectionCell>();
      std::weak_ptr<UIViewController> weak = weak_from_this();
      // The handler looks the controller up when it runs, so holding the handler does not keep the
      // controller alive.
      cell->configure(store.connectionState.get(), store.imNodeSummary(), store.canReconnectIM(),
                      [weak] {
                        if (auto self = std::static_pointer_cast<BaseViewController>(weak.lock())) {
                          self->store()->reconnectIM();
                        }
                      });
      cell->setAccessibilityIdentifier("connectionStatus");
      return cell;
    }
    case account:
      return std::make_shared<ProfileLogoutCell>();
    default:
      break;
  }
  // Sections and rows without a case above still get a valid, empty cell instead of null.
  return std::make_shared<UITableViewCell>();
}

std::optional<double> ProfileViewController::heightForHeaderInSection(UITableView&, int section) {
  if (section == hero) return 0.01;
  // 8 + 20 = 28, the same sum that viewForHeaderInSection passes on as the view's height; the two
  // must change together.
  return kProfileFooterHeight + kProfileHeaderHeight;
}

std::shared_ptr<UIView> ProfileViewController::viewForHeaderInSection(UITableView&, int section) {
  // The hero and indexes outside the known sections get no header view.
  if (section <= hero || section >= count) return nullptr;
  return ProfileSectionHeader(HeaderText(section), kProfileFooterHeight + kProfileHeaderHeight);
}

void ProfileViewController::didSelectRowAt(UITableView& table, const NSIndexPath& indexPath) {
  // Comes first so that the highlight also goes away on the paths that return early.
  table.deselectRowAt(indexPath, true);
  const std::shared_ptr<QuorvelSessionStore>& store = this->store();
  switch (indexPath.section) {
    case hero:
      if (!store->loginSession.get()) return showToast("登录后才能编辑个人资料");
      return push(std::make_shared<ProfileEditViewController>(store, neighbours_));
    case shortcuts:
      if (indexPath.row == 0) {
        // A factory that is not set makes the tap do nothing; the QR code and storage rows follow
        // the same rule.
        if (neighbours_.settings) push(neighbours_.settings(store));
      } else if (indexPath.row == 1) {
        if (!isSignedIn()) return showToast("登录后才能查看个人二维码");
        // A copy, so the id stays valid even if the session changes while the next screen is being
        // made.
        const std::string userId = store->loginSession.get()->userId;
        if (neighbours_.qrCode)
          push(neighbours_.qrCode(store, userId, store->displayNameForUser(userId)));
      }
      return;
    case storage:
      if (neighbours_.storage) push(neighbours_.storage(store));
      return;
    case about:
      return push(std::make_shared<QuorvelProductInfoViewController>(store));
    case account:
      return confirmLogout();
    // A tap on the connection row ends here without effect; reconnecting goes through the handler
    // given to its cell.
    default:
      return;
  }
}

// Does nothing outside a navigation controller or when a factory returned null, so callers need
// not test either.
void ProfileViewController::push(std::shared_ptr<UIViewController> screen) {
  UINavigationController* navigation = navigationController();
  if (navigation == nullptr || !screen) return;
  navigation->pushViewController(std::move(screen), true);
}

void ProfileViewController::confirmLogout() {
  auto alert =
      UIAlertController::make("退出登录", "当前 IM 连接将被断开。", UIAlertControllerStyle::alert);
  alert->addAction(UIAlertAction::make("取消", UIAlertActionStyle::cancel));
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Runs after the user has chosen, when the controller may be gone; in that case neither the
  // logout nor the callback happens.
  alert->addAction(UIAlertAction::make("退出", UIAlertActionStyle::destructive, [weak](auto&) {
    auto self = std::static_pointer_cast<ProfileViewController>(weak.lock());
    if (!self) return;
    self->store()->logout();
    // The store's logout has already been called at this point, so the callback must not count on
    // the old session. It may be unset.
    if (self->onLogout_) self->onLogout_();
  }));
  present(alert, true);
}
