/*
 * Connects a screen to its store, its bar buttons and its toasts. Loading the view registers an
 * observer whose main-queue block checks the sender and ends in the subclass's storeDidChange; the
 * destructor removes it. The block and the button actions hold the screen weakly, so none of them
 * keeps it alive. This needs the screen to be owned by a shared_ptr before its view loads or a
 * button is installed, or weak_from_this gives an empty pointer and the callbacks do nothing.
 */
#include "Quorvel/AppShell/BaseViewController.h"

#include "Quorvel/AppShell/QuorvelSessionStoreNotifications.h"
#include "Quorvel/AppShell/Theme.h"
#include "Quorvel/AppShell/ThemeIcon.h"
#include "platform/dispatch/global_queues.h"
#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layout_constraint.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/toast.h"

using platform::foundation::NotificationCenter;
using namespace platform::uikit;

BaseViewController::BaseViewController(std::shared_ptr<QuorvelSessionStore> store)
    : store_(std::move(store)) {}

BaseViewController::~BaseViewController() {
  // A screen whose view never loaded has no token to remove. A delivery already queued can still
  // run after this, and then finds the weak pointer expired.
  if (observer_) NotificationCenter::Default().RemoveObserver(observer_);
}

void BaseViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  view()->setBackgroundColor(Theme::background());
  // A second call would otherwise register again and overwrite the first token, so each change
  // would be handled twice and one observer would never be removed.
  if (observer_) return;
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Used for its address alone, never dereferenced. The screen's store_ keeps the store alive, so
  // no other store can take that address while the screen exists.
  const QuorvelSessionStore* own = store_.get();
  // Through the main queue, so a screen never re-renders inside the store's
  // own posting call.
  observer_ = NotificationCenter::Default().AddObserver(
      kQuorvelSessionStoreStateDidChange, &platform::dispatch::MainQueue(),
      [weak, own](const platform::foundation::Notification& note) {
        // The null test keeps a screen made without a store from matching a post that names no
        // sender.
        if (own == nullptr || QuorvelSessionStoreSender(note.object) != own) return;
        if (auto self = std::static_pointer_cast<BaseViewController>(weak.lock())) {
          self->handleStoreDidChange();
        }
      });
}

void BaseViewController::handleStoreDidChange() { storeDidChange(); }

void BaseViewController::installBackButton(const std::optional<std::string>& identifier) {
  auto button = UIButton::make(UIButtonType::system);
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Template rendering makes the icon take the tint colour set below in place of its own colours.
  button->setImage(UIImage::imageNamed(themeIconName(ThemeIcon::back))
                       ->withRenderingMode(UIImageRenderingMode::alwaysTemplate));
  button->setTintColor(Theme::textPrimary());
  button->setContentMode(UIViewContentMode::scaleAspectFit);
  button->setAccessibilityLabel("返回");
  button->setAccessibilityIdentifier(identifier.value_or(kBackButtonIdentifier));
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // The screen holds this button through its navigation item, so a strong capture would be a cycle
  // that never frees the screen.
  button->addAction(UIControlEventTouchUpInside, [weak] {
    if (auto self = std::static_pointer_cast<BaseViewController>(weak.lock())) {
      self->quorvelBackButtonTapped();
    }
  });
  // The toolkit's bar places its items by frame, not by constraints: a
  // holder of the button's size carries it into the bar.
  auto holder = std::make_shared<UIView>();
  holder->setFrame({0, 0, kBackButtonSide, kBackButtonSide});
  // Comes before the constraints: the centre ones relate the button to the holder, which needs
  // both in one view tree.
  holder->addSubview(button);
  button->setFrame({0, 0, kBackButtonSide, kBackButtonSide});
  NSLayoutConstraint::activateConstraints({
      button->widthAnchor().constraintEqualToConstant(kBackButtonSide),
      button->heightAnchor().constraintEqualToConstant(kBackButtonSide),
      button->centerXAnchor().constraintEqualToAnchor(holder->centerXAnchor()),
      button->centerYAnchor().constraintEqualToAnchor(holder->centerYAnchor()),
  });
  navigationItem().setHidesBackButton(true);
  navigationItem().setLeftItemsSupplementBackButton(false);
  navigationItem().setLeftBarButtonItems({UIBarButtonItem::withCustomView(holder)});
}

void BaseViewController::installRefreshButton(const std::string& identifier,
                                              std::function<void()> refresh) {
  // Kept in the screen, not in the button's action, so that viewWillAppear can run it too. A
  // |refresh| that owns the screen strongly would keep it alive for good.
  refresh_ = std::move(refresh);
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // In the accent colour, as the friend requests' own.
  auto button = UIButton::make(UIButtonType::system);
  button->setTitle("刷新");
  button->setTintColor(Theme::accent());
  button->setAccessibilityIdentifier(identifier);
  button->setFrame({0, 0, 44, 32});
  button->addAction(UIControlEventTouchUpInside, [weak] {
    auto self = std::static_pointer_cast<BaseViewController>(weak.lock());
    if (self && self->refresh_) self->refresh_();
  });
  // Added after the items already there, so install those first: a later setRightBarButtonItems
  // with a list of its own would drop this button.
  std::vector<std::shared_ptr<UIBarButtonItem>> items = navigationItem().rightBarButtonItems();
  items.push_back(UIBarButtonItem::withCustomView(button));
  navigationItem().setRightBarButtonItems(std::move(items));
}

void BaseViewController::viewWillAppear(bool animated) {
  UIViewController::viewWillAppear(animated);
  if (appeared_ && refresh_) refresh_();
  // Set even when no refresh is installed, so one installed after the first appearance runs from
  // the next appearance on.
  appeared_ = true;
}

void BaseViewController::quorvelBackButtonTapped() {
  UINavigationController* navigation = navigationController();
  // The root of a stack cannot be popped, so a stack of one falls through to the dismissal.
  if (navigation != nullptr && navigation->viewControllers().size() > 1) {
    navigation->popViewControllerAnimated(true);
    return;
  }
  dismiss(true, nullptr);
}

void BaseViewController::showToast(const std::string& message) {
  showToast(message, Toast::Style().stay);
}

void BaseViewController::showToast(const std::string& message, double seconds) {
  if (message.empty()) return;
  Toast::Style style;
  style.stay = seconds;
  style.iconName = themeIconName(ThemeIcon::messageCircle);
  style.accent = Theme::accent();
  auto card = Toast::show(*view(), message, style);
  if (!card) return;
  card->setBorderColor(Theme::separator());
  card->setBackgroundColor(Theme::surface().withAlphaComponent(0.88));
  // Looks at the card's direct children only; a label nested deeper would keep the toast's own
  // colour and font.
  for (const auto& child : card->subviews()) {
    if (auto label = std::dynamic_pointer_cast<UILabel>(child)) {
      label->setTextColor(Theme::textPrimary());
      label->setFont(Theme::medium14());
    }
  }
}
