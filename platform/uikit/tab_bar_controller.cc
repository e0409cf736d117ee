/*
 * Shows one child controller at a time, with a bar of one button per tab at the bottom. Everything
 * on screen is derived from tabs_ and selected_: rebuildBar makes the buttons and badges,
 * refreshItems fills them from the tab bar items, layoutTabs and layoutItems place them, and
 * showSelected puts the selected child's view into content_. These steps do nothing before the
 * view is made, so tabs can be set earlier; loadView then runs them. A tap enters through tapTab,
 * which asks a callback and goes on to setSelectedIndex.
 */
#include "platform/uikit/tab_bar_controller.h"

#include <algorithm>

#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/window.h"

namespace platform::uikit {
namespace {

// Places its items again whenever its width changes (a resized window).
class TabBarView : public UIView {
 public:
  std::function<void()> onLayout;
  void layoutSubviews() override {
    if (onLayout) onLayout();
  }
};

}  // namespace

UITabBarController::UITabBarController() = default;

void UITabBarController::loadView() {
  auto view = std::make_shared<UIView>();
  view->setFrame(UIWindow::kDefaultFrame);
  view->setBackgroundColor(UIColor::systemBackground());
  content_ = std::make_shared<UIView>();
  auto bar = std::make_shared<TabBarView>();
  // The controller owns the bar and the bar owns this callback, so a strong reference would keep
  // both alive for good. Once the controller is gone the callback does nothing.
  std::weak_ptr<UIViewController> weak = weak_from_this();
  bar->onLayout = [weak] {
    if (auto self = std::static_pointer_cast<UITabBarController>(weak.lock())) self->layoutItems();
  };
  bar_ = bar;
  bar_->setBackgroundColor(UIColor::systemBackground());
  bar_->setAccessibilityIdentifier("tabBar");
  view->addSubview(content_);
  view->addSubview(bar_);
  // Has to come before the three calls below, since each returns early while isViewLoaded() is
  // false.
  setView(view);
  rebuildBar();
  layoutTabs();
  showSelected();
}

void UITabBarController::setViewControllers(
    std::vector<std::shared_ptr<UIViewController>> controllers, bool) {
  const bool appeared = isAppeared();
  auto old = selectedViewController();
  for (auto& tab : tabs_) {
    if (std::find(controllers.begin(), controllers.end(), tab) == controllers.end()) {
      tab->removeFromParentViewController();
    }
  }
  tabs_ = std::move(controllers);
  for (auto& tab : tabs_) addChildViewController(tab);
  // The index is kept, not the controller. With tab 1 selected, a new list of three shows its own
  // tab 1, while a list of one falls back to tab 0.
  if (selected_ >= tabs_.size()) selected_ = 0;
  auto now = selectedViewController();
  // The begin calls go out before the views are swapped and the end calls after, so the swap lies
  // between them. A controller that stays selected gets neither.
  if (appeared && old != now) {
    if (old) old->beginAppearanceTransition(false, false);
    if (now) now->beginAppearanceTransition(true, false);
  }
  rebuildBar();
  layoutTabs();
  showSelected();
  if (appeared && old != now) {
    if (old) old->endAppearanceTransition();
    if (now) now->endAppearanceTransition();
  }
}

std::shared_ptr<UIViewController> UITabBarController::selectedViewController() const {
  return selected_ < tabs_.size() ? tabs_[selected_] : nullptr;
}

void UITabBarController::setSelectedIndex(size_t index) {
  // Selecting the shown tab again stops here, so it is not sent through disappearing and
  // appearing.
  if (index >= tabs_.size() || index == selected_) return;
  auto old = selectedViewController();
  auto now = tabs_[index];
  const bool appeared = isAppeared();
  if (appeared) {
    old->beginAppearanceTransition(false, false);
    now->beginAppearanceTransition(true, false);
  }
  selected_ = index;
  showSelected();
  refreshItems();
  // Needs the new selected_: the tab now shown may hide the bar where the old one did not, which
  // changes the height of content_.
  layoutTabs();
  if (appeared) {
    old->endAppearanceTransition();
    now->endAppearanceTransition();
  }
}

void UITabBarController::tapTab(size_t index) {
  if (index >= tabs_.size()) return;
  // A refusal stops everything, the return to the root included. Selecting through
  // setSelectedIndex in code does not ask.
  if (shouldSelectViewController && !shouldSelectViewController(*tabs_[index])) return;
  if (index == selected_) {
    // A second tap on the selected tab goes back to its stack's root.
    if (auto* nav = dynamic_cast<UINavigationController*>(tabs_[index].get())) {
      nav->popToRootViewControllerAnimated(true);
    }
  }
  // Returns at once for the tab already selected, but the callback after it still runs, so a
  // repeated tap is reported too.
  setSelectedIndex(index);
  if (didSelectViewController) didSelectViewController(*tabs_[index]);
}

UIViewController* UITabBarController::visibleChildViewController() {
  auto selected = selectedViewController();
  return selected ? selected->visibleChildViewController() : this;
}

std::vector<UIViewController*> UITabBarController::childrenForAppearance() {
  // The other tabs' views are not in content_, so only the selected child takes part in appearance
  // changes.
  if (auto selected = selectedViewController()) return {selected.get()};
  return {};
}

void UITabBarController::setTintColor(UIColor color) {
  tint_ = color;
  refreshItems();
}

void UITabBarController::setUnselectedItemTintColor(UIColor color) {
  unselected_tint_ = color;
  refreshItems();
}

bool UITabBarController::isTabBarHidden() const {
  auto selected = selectedViewController();
  auto* nav = dynamic_cast<UINavigationController*>(selected.get());
  if (nav == nullptr || nav->viewControllers().size() < 2) return false;
  const auto& stack = nav->viewControllers();
  // The root's own wish is not counted, so a stack of one keeps the bar. Above it a single
  // controller that asks is enough, and the bar stays hidden for whatever is pushed on top of it.
  return std::any_of(stack.begin() + 1, stack.end(),
                     [](const auto& c) { return c->hidesBottomBarWhenPushed(); });
}

std::shared_ptr<UIButton> UITabBarController::tabButton(size_t index) const {
  return index < buttons_.size() ? buttons_[index] : nullptr;
}

std::shared_ptr<UILabel> UITabBarController::tabBadge(size_t index) const {
  return index < badges_.size() ? badges_[index] : nullptr;
}

void UITabBarController::rebuildBar() {
  if (!isViewLoaded()) return;
  for (auto& b : buttons_) b->removeFromSuperview();
  for (auto& b : badges_) b->removeFromSuperview();
  buttons_.clear();
  badges_.clear();
  std::weak_ptr<UIViewController> weak = weak_from_this();
  for (size_t i = 0; i < tabs_.size(); ++i) {
    auto button = UIButton::make(UIButtonType::custom);
    // Centred in its part of the bar, the icon above the title.
    button->setImagePlacement(NSDirectionalRectEdge::top, 2);
    // The action remembers the tab by its index, which holds only for the list the button was made
    // from. That is why a change of tabs_ has to be followed by rebuildBar.
    button->addAction(UIControlEventTouchUpInside, [weak, i] {
      if (auto self = std::static_pointer_cast<UITabBarController>(weak.lock())) self->tapTab(i);
    });
    auto badge = std::make_shared<UILabel>();
    badge->setFont(UIFont::systemFont(11, UIFontWeight::semibold));
    badge->setTextColor(UIColor::white());
    badge->setBackgroundColor(UIColor::systemRed());
    badge->setTextAlignment(NSTextAlignment::center);
    badge->setCornerRadius(8);
    bar_->addSubview(button);
    // Added after its button, so that it lies over it.
    bar_->addSubview(badge);
    buttons_.push_back(button);
    badges_.push_back(badge);
    tabs_[i]->tabBarItem()->setOnChange([weak] {
      if (auto self = std::static_pointer_cast<UITabBarController>(weak.lock()))
        self->refreshItems();
    });
  }
  refreshItems();
}

void UITabBarController::refreshItems() {
  if (!isViewLoaded()) return;
  // Between a change of tabs_ and the next rebuildBar the two lists can differ in length; the
  // double bound keeps a refresh in that time within both.
  for (size_t i = 0; i < buttons_.size() && i < tabs_.size(); ++i) {
    const auto& item = tabs_[i]->tabBarItem();
    const bool on = i == selected_;
    auto& button = buttons_[i];
    button->setTitle(item->title());
    button->setFont(UIFont::systemFont(10, UIFontWeight::medium));
    std::shared_ptr<UIImage> image =
        on && item->selectedImage() ? item->selectedImage() : item->image();
    // As a template the image is drawn in the button's tint, so one image serves both states when
    // there is no selected one.
    if (image) image = image->withRenderingMode(UIImageRenderingMode::alwaysTemplate);
    button->setImage(image);
    button->setTintColor(on ? tint_ : unselected_tint_);
    button->setTitleColor(on ? tint_ : unselected_tint_);
    button->setSelected(on);
    button->setAccessibilityIdentifier(item->accessibilityIdentifier());
    button->setAccessibilityLabel(item->accessibilityLabel().empty() ? item->title()
                                                                     : item->accessibilityLabel());
    auto& badge = badges_[i];
    badge->setText(item->badgeValue().value_or(""));
    badge->setHidden(!item->badgeValue() || item->badgeValue()->empty());
    // An item called "chats" gives "chats.badge"; one without an identifier leaves the badge
    // without one, rather than with a bare ".badge".
    badge->setAccessibilityIdentifier(item->accessibilityIdentifier().empty()
                                          ? std::string()
                                          : item->accessibilityIdentifier() + ".badge");
  }
}

void UITabBarController::layoutTabs() {
  if (!isViewLoaded()) return;
  const CGRect b = viewIfLoaded()->bounds();
  const bool hidden = isTabBarHidden();
  bar_->setHidden(hidden);
  // A hidden bar gives its height to the content, but keeps its own frame below and so is in place
  // when shown again.
  const double bar = hidden ? 0 : kBarHeight;
  content_->setFrame({0, 0, b.width, std::max(0.0, b.height - bar)});
  content_->setAutoresizingMask(UIViewAutoresizingFill);
  bar_->setFrame({0, b.height - kBarHeight, b.width, kBarHeight});
  bar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
  layoutItems();
  for (auto& subview : content_->subviews()) subview->setFrame(content_->bounds());
}

void UITabBarController::layoutItems() {
  if (!bar_) return;
  const double width = buttons_.empty() ? 0 : bar_->bounds().width / double(buttons_.size());
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setFrame({width * double(i), 0, width, kBarHeight});
    CGSize fit = badges_[i]->sizeThatFits({60, 16});
    // Three tabs in a bar of 300 are 100 wide each, and the second badge starts at 100 + 50 + 6 =
    // 156, just right of the middle. The minimum of 16 equals the height, so with the corner
    // radius of 8 a short count shows as a circle.
    const double w = std::max(16.0, fit.width + 8);
    badges_[i]->setFrame({width * double(i) + width / 2 + 6, 3, w, 16});
  }
}

void UITabBarController::showSelected() {
  if (!isViewLoaded()) return;
  // Walks a copy, because removing a subview changes the list being walked.
  for (auto& subview : std::vector<std::shared_ptr<UIView>>(content_->subviews())) {
    subview->removeFromSuperview();
  }
  auto selected = selectedViewController();
  if (!selected) return;
  const std::shared_ptr<UIView>& view = selected->view();
  content_->addSubview(view);
  view->setFrame(content_->bounds());
  view->setAutoresizingMask(UIViewAutoresizingFill);
}

void UITabBarController::childStackDidChange() {
  // A push or pop can change whether the bar is hidden, which layoutTabs works out again.
  rebuildBar();
  layoutTabs();
}

bool UITabBarController::handleBackKey() {
  if (auto selected = selectedViewController()) {
    // The selected child is asked first; the controller's own handling runs only if the child
    // leaves the key unhandled.
    if (selected->handleBackKey()) return true;
  }
  return UIViewController::handleBackKey();
}

}  // namespace platform::uikit
