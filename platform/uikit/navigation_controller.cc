/*
 * Keeps a stack of screens and shows the top one under a bar that is rebuilt from its navigation
 * item. Pushing, popping and replacing the stack meet in transition(), which makes the appearance
 * calls, swaps the views and rebuilds the bar, then ends the move at once or after the animation.
 * The view may load later than the stack is filled: until then layoutContent(), showOnly() and
 * rebuildBar() return early, and loadView() catches up by calling them. Callbacks hold the
 * controller weakly, so a late animation or tap does nothing once it is gone.
 */
#include "platform/uikit/navigation_controller.h"

#include <algorithm>

#include "platform/uikit/animator.h"
#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/search_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/window.h"

namespace platform::uikit {
namespace {

// Lays the bar out: left items and back button, title in the middle, right
// items at the end.
class NavigationBarView : public UIView {
 public:
  // rebuildBar() fills these three and also adds them as subviews; layoutSubviews() only places
  // them. The first of the left views is leftmost, the first of the right views is rightmost.
  std::vector<std::shared_ptr<UIView>> left;
  std::vector<std::shared_ptr<UIView>> right;
  std::shared_ptr<UIView> title;

  // Items go in from both edges with gaps of 8, and the title gets what is left. On a bar 400 wide
  // with items 44 wide, one left and three right, x ends at 60 and end at 236, so the room is 176.
  // A title 100 wide would be centred at 150 but is moved to 136, where it ends at 236; one 300
  // wide is cut to 176 and starts at 60.
  void layoutSubviews() override {
    const double h = bounds().height;
    double x = 8;
    for (auto& v : left) {
      CGSize fit = v->sizeThatFits({120, h});
      // A view that reports no fitting width keeps the size its frame already has, so a custom
      // view sized by its owner doesn't vanish.
      if (fit.width <= 0) fit = v->frame().size();
      v->setFrame({x, (h - std::min(h, fit.height)) / 2, fit.width, std::min(h, fit.height)});
      x += fit.width + 8;
    }
    double end = bounds().width - 8;
    for (auto& v : right) {
      CGSize fit = v->sizeThatFits({120, h});
      if (fit.width <= 0) fit = v->frame().size();
      end -= fit.width;
      v->setFrame({end, (h - std::min(h, fit.height)) / 2, fit.width, std::min(h, fit.height)});
      end -= 8;
    }
    if (title) {
      // Centred on the bar where it fits between the items so; otherwise
      // moved toward the side with more room, and only shortened when even
      // all the room between the items is too little.
      const double room = std::max(0.0, end - x);
      CGSize fit = title->sizeThatFits({room, h});
      if (fit.width <= 0) fit = title->frame().size();
      fit.width = std::min(fit.width, room);
      fit.height = std::min(fit.height, h);
      const double centred = (bounds().width - fit.width) / 2;
      // The inner max keeps the upper bound from falling below x when the items leave no room;
      // std::clamp is undefined with crossed bounds.
      const double left = std::clamp(centred, x, std::max(x, end - fit.width));
      title->setFrame({left, (h - fit.height) / 2, fit.width, fit.height});
    }
  }
};

// A custom view is handed out as it is, the same one at each rebuild, while a button is made anew
// and copies the item's state as it is now.
std::shared_ptr<UIView> ViewForItem(const std::shared_ptr<UIBarButtonItem>& item) {
  if (item->customView()) return item->customView();
  auto button = UIButton::make(UIButtonType::system);
  if (!item->title().empty()) button->setTitle(item->title());
  if (item->image()) button->setImage(item->image());
  if (item->style() == UIBarButtonItemStyle::done) {
    button->setFont(UIFont::systemFont(17, UIFontWeight::semibold));
  }
  button->setEnabled(item->isEnabled());
  button->setAccessibilityIdentifier(item->accessibilityIdentifier());
  if (!item->accessibilityLabel().empty())
    button->setAccessibilityLabel(item->accessibilityLabel());
  // The button doesn't keep its item alive. The action is looked up at the tap, so one replaced
  // after the button was made is the one that runs, and the lock holds the item during the call.
  std::weak_ptr<UIBarButtonItem> weak = item;
  button->addAction(UIControlEventTouchUpInside, [weak] {
    auto strong = weak.lock();
    if (strong && strong->action()) strong->action()();
  });
  return button;
}

}  // namespace

UINavigationController::UINavigationController(std::shared_ptr<UIViewController> root) {
  if (root) setViewControllers({std::move(root)}, false);
}

// setView() has to come before the last three calls, which do nothing while no view is loaded.
// They bring in whatever was put on the stack before.
void UINavigationController::loadView() {
  auto view = std::make_shared<UIView>();
  view->setBackgroundColor(UIColor::systemBackground());
  view->setFrame(UIWindow::kDefaultFrame);
  bar_ = std::make_shared<NavigationBarView>();
  bar_->setBackgroundColor(UIColor::systemBackground());
  bar_->setAccessibilityIdentifier("navigationBar");
  content_ = std::make_shared<UIView>();
  view->addSubview(content_);
  view->addSubview(bar_);
  setView(view);
  layoutContent();
  if (auto top = topViewController()) showOnly(top);
  rebuildBar();
}

// Stacks the bar, the search bar and the content from the top down. In a view 800 high with a
// search bar of 50, the content starts at 94 and is 706 high; with the navigation bar hidden it
// starts at 50 and is 750 high. During a transition two screens can be in the content, so each
// subview is resized.
void UINavigationController::layoutContent() {
  if (!isViewLoaded()) return;
  const CGRect b = viewIfLoaded()->bounds();
  double bar = bar_hidden_ ? 0 : kBarHeight;
  bar_->setHidden(bar_hidden_);
  bar_->setFrame({0, 0, b.width, kBarHeight});
  bar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
  if (search_bar_) {
    const double height = search_bar_->sizeThatFits({b.width, 1e6}).height;
    search_bar_->setFrame({0, bar, b.width, height});
    search_bar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    bar += height;
  }
  content_->setFrame({0, bar, b.width, std::max(0.0, b.height - bar)});
  content_->setAutoresizingMask(UIViewAutoresizingFill);
  for (auto& subview : content_->subviews()) {
    subview->setFrame(content_->bounds());
    subview->setAutoresizingMask(UIViewAutoresizingFill);
  }
}

void UINavigationController::showOnly(const std::shared_ptr<UIViewController>& controller) {
  if (!isViewLoaded()) return;
  // Walks a copy, because removing a view changes the list being read.
  for (auto& subview : std::vector<std::shared_ptr<UIView>>(content_->subviews())) {
    if (subview != controller->viewIfLoaded()) subview->removeFromSuperview();
  }
  const std::shared_ptr<UIView>& view = controller->view();
  if (view->superview() != content_) content_->addSubview(view);
  view->setFrame(content_->bounds());
  view->setAutoresizingMask(UIViewAutoresizingFill);
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
  return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
  auto top = topViewController();
  if (!top) return nullptr;
  if (auto presented = presentedViewController()) return presented;
  return top;
}

// The top screen is asked in turn, so a navigation controller nested in this one answers with its
// own top screen. An empty stack answers with the controller itself.
UIViewController* UINavigationController::visibleChildViewController() {
  auto top = topViewController();
  return top ? top->visibleChildViewController() : this;
}

std::vector<UIViewController*> UINavigationController::childrenForAppearance() {
  if (auto top = topViewController()) return {top.get()};
  return {};
}

void UINavigationController::pushViewController(std::shared_ptr<UIViewController> controller,
                                                bool animated) {
  // A null screen or one already in the stack is ignored, so no screen is ever pushed twice.
  if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
  std::shared_ptr<UIViewController> from = topViewController();
  addChildViewController(controller);
  stack_.push_back(controller);
  // The first screen has nothing to move from and is shown without animation.
  transition(from, controller, {}, true, animated && from != nullptr);
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
  if (stack_.size() <= 1) return nullptr;
  std::shared_ptr<UIViewController> top = stack_.back();
  std::shared_ptr<UIViewController> below = stack_[stack_.size() - 2];
  // The top is still in the stack here; transition() takes it out.
  transition(top, below, {top}, false, animated);
  return top;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController(
    const std::shared_ptr<UIViewController>& controller, bool animated) {
  auto it = std::find(stack_.begin(), stack_.end(), controller);
  // Also empty when the controller is already on top, as there is nothing above it to pop.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  // From A, B, C, D back to B this collects C, D and turns it into D, C.
  std::vector<std::shared_ptr<UIViewController>> popped(it + 1, stack_.end());
  std::reverse(popped.begin(), popped.end());
  transition(stack_.back(), controller, popped, false, animated);
  return popped;
}

std::vector<std::shared_ptr<UIViewController>>
UINavigationController::popToRootViewControllerAnimated(bool animated) {
  if (stack_.empty()) return {};
  return popToViewController(stack_.front(), animated);
}

// Going from A, B, C to A, D leaves B and C behind. B was covered, so it is detached at once; C
// was on top, so it alone goes through the transition as leaving, and the move counts as a pop. If
// the old top stays somewhere in the new stack, nothing is leaving and the move counts as a push.
void UINavigationController::setViewControllers(
    std::vector<std::shared_ptr<UIViewController>> controllers, bool animated) {
  std::shared_ptr<UIViewController> from = topViewController();
  std::vector<std::shared_ptr<UIViewController>> leaving;
  for (auto& old : stack_) {
    if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) {
      leaving.push_back(old);
    }
  }
  for (auto& c : controllers) addChildViewController(c);
  // The screens that go stay listed until the transition ends.
  std::vector<std::shared_ptr<UIViewController>> next = controllers;
  // From here topViewController() gives the new top, which is why the old one was saved in from
  // first.
  stack_ = next;
  for (auto& old : leaving) {
    if (old != from) {
      old->willMoveToParentViewController(nullptr);
      old->removeFromParentViewController();
    }
  }
  if (from && std::find(leaving.begin(), leaving.end(), from) != leaving.end()) {
    leaving = {from};
  } else {
    leaving.clear();
  }
  std::shared_ptr<UIViewController> to = topViewController();
  // With the same screen on top no appearance calls are due, but the screen below may have
  // changed, and the back button takes its title from there.
  if (to == from) {
    rebuildBar();
    if (auto* tabs = tabBarController()) tabs->childStackDidChange();
    return;
  }
  transition(from, to, leaving, leaving.empty(), animated);
}

void UINavigationController::transition(std::shared_ptr<UIViewController> from,
                                        std::shared_ptr<UIViewController> to,
                                        std::vector<std::shared_ptr<UIViewController>> leaving,
                                        bool pushing, bool animated) {
  // The new screen's view exists before anything appears or disappears.
  if (to && isViewLoaded()) to->loadViewIfNeeded();
  const bool shown = isAppeared() || isViewLoaded();
  // The moving flags are set before the appearance calls so that the screens can read them during
  // those calls.
  for (auto& c : leaving) {
    c->willMoveToParentViewController(nullptr);
    c->setMovingFromParent(true);
  }
  if (pushing && to) to->setMovingToParent(true);
  // Read once and kept for the ending, so that each begin call gets its matching end call even if
  // the controller appears or disappears during the animation.
  const bool appearing = isAppeared();
  if (appearing && from) from->beginAppearanceTransition(false, animated);
  if (appearing && to) to->beginAppearanceTransition(true, animated);
  // The stack shrinks before the bar is rebuilt, since the bar is made for whatever is on top
  // then. The screens stay children of the controller until finish runs.
  if (!pushing) {
    for (auto& c : leaving)
      stack_.erase(std::remove(stack_.begin(), stack_.end(), c), stack_.end());
  }
  if (shown && to) {
    if (isViewLoaded()) content_->addSubview(to->view());
    layoutContent();
  }
  rebuildBar();
  if (auto* tabs = tabBarController()) tabs->childStackDidChange();
  std::weak_ptr<UIViewController> weak = weak_from_this();
  // Holds the screens strongly, so a popped one lives until its end calls are made even if the
  // caller drops it.
  auto finish = [weak, from, to, leaving, pushing, appearing] {
    auto self = std::static_pointer_cast<UINavigationController>(weak.lock());
    if (!self) return;
    // If another push or pop came during the animation, this screen may no longer be on top; its
    // view is then left to the later transition.
    if (to && to == self->topViewController() && self->isViewLoaded()) self->showOnly(to);
    if (appearing && from) from->endAppearanceTransition();
    if (appearing && to) to->endAppearanceTransition();
    for (auto& c : leaving) {
      c->removeFromParentViewController();
      c->setMovingFromParent(false);
    }
    if (pushing && to) {
      to->setMovingToParent(false);
      to->didMoveToParentViewController(self.get());
    }
  };
  if (animated) {
    Animator::Run(kTransitionDuration, 0, nullptr, [finish](bool) { finish(); });
  } else {
    finish();
  }
}

// Throws the bar's views away and builds them again from the top item; it runs after each stack
// change and whenever that item changes.
void UINavigationController::rebuildBar() {
  if (!isViewLoaded()) return;
  auto* bar = static_cast<NavigationBarView*>(bar_.get());
  for (auto& subview : std::vector<std::shared_ptr<UIView>>(bar->subviews())) {
    subview->removeFromSuperview();
  }
  bar->left.clear();
  bar->right.clear();
  bar->title.reset();
  // Screens still in the stack lose their callback and the top one gets it below, so a covered
  // screen changing its title doesn't rebuild the bar.
  for (auto& c : stack_) c->navigationItem().setOnChange(nullptr);
  auto top = topViewController();
  std::shared_ptr<UIView> search_bar;
  if (top && top->navigationItem().searchController()) {
    const auto& search = top->navigationItem().searchController();
    search->setPresentationContext(top);
    search_bar = search->searchBar();
  }
  // The content moves only when the search bar is a different one. If the new top has none, the
  // old one is removed and the content moves up.
  if (search_bar != search_bar_) {
    if (search_bar_) search_bar_->removeFromSuperview();
    search_bar_ = search_bar;
    if (search_bar_) viewIfLoaded()->addSubview(search_bar_);
    layoutContent();
  }
  if (!top) return;
  UINavigationItem& item = top->navigationItem();
  std::weak_ptr<UIViewController> weak = weak_from_this();
  item.setOnChange([weak] {
    if (auto self = std::static_pointer_cast<UINavigationController>(weak.lock()))
      self->rebuildBar();
  });
  // Left items replace the back button unless they supplement it: with two screens and one left
  // item, the button shows only if the flag is set, and then stands before the item.
  const bool back = stack_.size() > 1 && !item.hidesBackButton() &&
                    (item.leftBarButtonItems().empty() || item.leftItemsSupplementBackButton());
  if (back) {
    const auto& previous = stack_[stack_.size() - 2];
    UINavigationItem& below = previous->navigationItem();
    std::string text;
    if (below.backButtonDisplayMode() == UINavigationItemBackButtonDisplayMode::defaultMode) {
      // The title set for going back wins, even an empty one, then the item's title, then the
      // screen's. The minimal mode leaves the text empty, and the accessibility label below then
      // falls back to a fixed word.
      text = below.backButtonTitle().value_or(below.title().empty() ? previous->title()
                                                                    : below.title());
    } else if (below.backButtonDisplayMode() == UINavigationItemBackButtonDisplayMode::generic) {
      text = "返回";
    }
    auto button = UIButton::make(UIButtonType::system);
    button->setImage(UIImage::systemImageNamed("chevron.left"));
    button->setTitle(text);
    button->setAccessibilityIdentifier("navigationBarBackButton");
    button->setAccessibilityLabel(text.empty() ? "返回" : text);
    button->addAction(UIControlEventTouchUpInside, [weak] {
      if (auto self = std::static_pointer_cast<UINavigationController>(weak.lock())) {
        self->popViewControllerAnimated(true);
      }
    });
    bar->left.push_back(button);
  }
  for (auto& i : item.leftBarButtonItems()) bar->left.push_back(ViewForItem(i));
  for (auto& i : item.rightBarButtonItems()) bar->right.push_back(ViewForItem(i));
  if (item.titleView()) {
    bar->title = item.titleView();
  } else {
    auto label = std::make_shared<UILabel>();
    label->setText(item.title().empty() ? top->title() : item.title());
    label->setFont(UIFont::systemFont(17, UIFontWeight::semibold));
    label->setTextAlignment(NSTextAlignment::center);
    label->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
    label->setAccessibilityIdentifier("navigationBarTitle");
    bar->title = label;
  }
  for (auto& v : bar->left) bar->addSubview(v);
  for (auto& v : bar->right) bar->addSubview(v);
  bar->addSubview(bar->title);
  // Called directly, so the new views have their frames before this returns.
  bar->layoutSubviews();
}

// The second argument is unused: the bar appears or goes at once.
void UINavigationController::setNavigationBarHidden(bool hidden, bool) {
  bar_hidden_ = hidden;
  layoutContent();
}

bool UINavigationController::swipeBack() {
  if (!interactivePopGestureShouldBegin()) return false;
  return popViewControllerAnimated(true) != nullptr;
}

bool UINavigationController::handleBackKey() {
  // Unlike swipeBack(), this doesn't ask interactivePopGestureShouldBegin(), so a subclass that
  // forbids the swipe still goes back by key.
  if (stack_.size() > 1) return popViewControllerAnimated(true) != nullptr;
  return UIViewController::handleBackKey();
}

}  // namespace platform::uikit
