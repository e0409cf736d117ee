/*
 * Builds the tabs once the view loads, then follows the session store: each change notice from
 * that store refreshes the badges and may raise an error alert. Badge updates and opening a
 * conversation find their tabs by position, so both depend on the order in which the tabs are
 * made. The text of the alert on screen is remembered, so that repeated notices don't raise it
 * again, and confirming it clears both that memory and the store's error.
 */
#include "Quorvel/App/BaseTabBarController.h"

#include "Quorvel/App/QuorvelScreens.h"
#include "Quorvel/AppShell/BaseNavigationController.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/AppShell/ThemeIcon.h"
#include "Quorvel/SessionStore/QuorvelSessionStore.h"
#include "platform/dispatch/global_queues.h"
#include "platform/uikit/alert_controller.h"
#include "platform/uikit/application.h"
#include "platform/uikit/navigation_controller.h"

using platform::foundation::NotificationCenter;
using namespace platform::uikit;

BaseTabBarController::BaseTabBarController(AppContext& context, std::function<void()> onLogout)
    : context_(context), onLogout_(std::move(onLogout)) {}

BaseTabBarController::~BaseTabBarController() {
  // The observer is added in viewDidLoad, so a controller whose view never loaded has none to
  // remove.
  if (observer_) NotificationCenter::Default().RemoveObserver(observer_);
}

void BaseTabBarController::viewDidLoad() {
  UITabBarController::viewDidLoad();
  setTintColor(Theme::accent());
  setUnselectedItemTintColor(Theme::textSecondary());
  tabBar()->setBackgroundColor(Theme::surface());
  setViewControllers(makeTabs(), false);
  // Held weakly so that the observer doesn't keep the controller alive; a notice that arrives
  // after its end does nothing.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  const QuorvelSessionStore* own = context_.store().get();
  observer_ = NotificationCenter::Default().AddObserver(
      kQuorvelSessionStoreStateDidChange, &platform::dispatch::MainQueue(),
      [weak, own](const platform::foundation::Notification& note) {
        // The observer is registered by name alone, so notices from other stores arrive too and
        // are dropped here.
        if (QuorvelSessionStoreSender(note.object) != own) return;
        if (auto self = std::static_pointer_cast<BaseTabBarController>(weak.lock())) {
          self->handleStoreDidChange();
        }
      });
  // The store may already hold unread counts, and the observer reports only later changes.
  updateBadges();
}

std::vector<std::shared_ptr<UIViewController>> BaseTabBarController::makeTabs() {
  const std::shared_ptr<QuorvelSessionStore>& store = context_.store();
  // Messages must stay at index 0 and friends at 1: updateBadges() and openConversation() rely on
  // these positions.
  return {
      makeTab(makeConversationViewController(store), "消息",
              themeIconName(ThemeIcon::messageCircle)),
      makeTab(makeContactsViewController(store), "好友", themeIconName(ThemeIcon::contacts)),
      makeTab(makeDiscoveryViewController(store, context_.settings()), "发现",
              themeIconName(ThemeIcon::discovery)),
      makeTab(makeProfileViewController(store, onLogout_), "个人",
              themeIconName(ThemeIcon::profile)),
  };
}

std::shared_ptr<UIViewController> BaseTabBarController::makeTab(
    std::shared_ptr<UIViewController> screen, const std::string& title,
    const std::string& iconName) {
  screen->setTitle(title);
  auto navigation = std::make_shared<BaseNavigationController>(screen);
  // As a template, the icon takes the tab bar's tint colors instead of its own.
  auto icon =
      UIImage::imageNamed(iconName)->withRenderingMode(UIImageRenderingMode::alwaysTemplate);
  auto item = std::make_shared<UITabBarItem>(title, icon, icon);
  item->setAccessibilityLabel(title);
  item->setAccessibilityIdentifier("tab." + iconName);
  navigation->setTabBarItem(item);
  return navigation;
}

void BaseTabBarController::handleStoreDidChange() {
  updateBadges();
  presentStoreErrorIfNeeded();
}

// 0 gives no badge, 99 gives "99" and 100 gives "99+".
std::optional<std::string> BaseTabBarController::badgeText(int64_t count) {
  if (count < 1) return std::nullopt;
  if (count >= 100) return "99+";
  return std::to_string(count);
}

void BaseTabBarController::updateBadges() {
  const std::vector<std::shared_ptr<UIViewController>>& tabs = viewControllers();
  if (tabs.size() < 2) return;
  const QuorvelSessionStore& store = *context_.store();
  int64_t unread = 0;
  // Silent conversations count as well, since isSilent isn't consulted.
  for (const QuorvelConversationItem& item : store.conversations.get()) unread += item.unreadCount;
  const int64_t requests = store.friendRequestUnreadCount.get();
  tabs[0]->tabBarItem()->setBadgeValue(badgeText(unread));
  tabs[1]->tabBarItem()->setBadgeValue(badgeText(requests));
  // The icon gets the plain sum without the "99+" cap: 120 unread and 3 requests show "99+" and
  // "3" on the tabs but 123 here.
  UIApplication::shared().setApplicationIconBadgeNumber(static_cast<long>(unread + requests));
}

void BaseTabBarController::presentStoreErrorIfNeeded() {
  const std::optional<std::string> error = context_.store()->errorMessage.get();
  if (!error || error->empty()) return;
  if (displayedError_ == error) return;
  // Returns before the text is remembered, so an error held back by another presented screen gets
  // a new try at the next store change.
  if (presentedViewController()) return;
  displayedError_ = error;
  auto alert = UIAlertController::make("Quorvel", *error, UIAlertControllerStyle::alert);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  alert->addAction(UIAlertAction::make("确定", UIAlertActionStyle::defaultStyle, [weak](auto&) {
    auto self = std::static_pointer_cast<BaseTabBarController>(weak.lock());
    if (!self) return;
    QuorvelSessionStore& store = *self->context_.store();
    if (store.errorMessage.get()) store.errorMessage.set(std::nullopt);
    // Forgetting the text lets the same error be shown again if it comes back.
    self->displayedError_.reset();
  }));
  present(alert, true);
}

void BaseTabBarController::openConversation(const std::string& conversationKey) {
  // Done before any check, so an unknown key still brings the messages tab forward.
  setSelectedIndex(0);
  if (viewControllers().empty()) return;
  auto* navigation = dynamic_cast<UINavigationController*>(viewControllers()[0].get());
  if (navigation == nullptr) return;
  std::shared_ptr<UIViewController> list;
  for (const auto& screen : navigation->viewControllers()) {
    if (isConversationViewController(*screen)) {
      list = screen;
      break;
    }
  }
  if (!list) return;
  // Without animation, so that only the push below is animated; chats left open on the stack are
  // closed first. The shared pointer keeps the list alive meanwhile.
  navigation->popToRootViewControllerAnimated(false);
  std::optional<QuorvelConversationItem> item = conversationItem(*list, conversationKey);
  // For an unknown key the user is left at the root of the messages tab.
  if (!item) return;
  if (UINavigationController* holder = list->navigationController()) {
    holder->pushViewController(makeChatViewController(context_.store(), *item), true);
  }
}
