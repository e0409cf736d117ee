#include "platform/uikit/view_controller.h"

#include <algorithm>
#include <cstdio>

#include "platform/uikit/animator.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/tab_bar_controller.h"
#include "platform/uikit/window.h"

namespace platform::uikit {
namespace {

bool Covers(UIModalPresentationStyle style) {
  return style == UIModalPresentationStyle::fullScreen;
}

bool IsSheet(UIModalPresentationStyle style) {
  return style == UIModalPresentationStyle::automatic ||
         style == UIModalPresentationStyle::pageSheet ||
         style == UIModalPresentationStyle::formSheet;
}

// Runs |finish| after a transition: at once when not animated, else once the
// transition's time has passed on the main queue's clock.
void AfterTransition(bool animated, std::function<void()> finish) {
  if (!animated) {
    finish();
    return;
  }
  Animator::Run(UIViewController::kTransitionDuration, 0, nullptr,
                [finish = std::move(finish)](bool) { finish(); });
}

}  // namespace

UIViewController::UIViewController() = default;

namespace {

// A screen's own view tells the screen when it has laid out its subviews.
class ControllerRootView : public UIView {
 public:
  explicit ControllerRootView(UIViewController* owner) : owner_(owner) {}
  void layoutSubviews() override {
    if (owner_ != nullptr) owner_->viewDidLayoutSubviews();
  }
  void forget() { owner_ = nullptr; }

 private:
  UIViewController* owner_;
};

}  // namespace

UIViewController::~UIViewController() {
  if (auto* root = dynamic_cast<ControllerRootView*>(view_.get())) root->forget();
  for (auto& child : children_) child->parent_ = nullptr;
  if (presentation_layer_) presentation_layer_->removeFromSuperview();
}

const std::shared_ptr<UIView>& UIViewController::view() {
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    if (!view_) view_ = std::make_shared<UIView>();
    loading_ = false;
    viewDidLoad();
  }
  return view_;
}

void UIViewController::loadView() {
  view_ = std::make_shared<ControllerRootView>(this);
  // The screen's size until a container or the window says otherwise.
  view_->setFrame(UIWindow::kDefaultFrame);
  view_->setBackgroundColor(UIColor::systemBackground());
}

void UIViewController::setTitle(std::string title) {
  title_ = std::move(title);
  if (navigation_item_.title().empty() || navigation_item_.title() != title_) {
    navigation_item_.setTitle(title_);
  }
  if (tab_bar_item_ && tab_bar_item_->title().empty()) tab_bar_item_->setTitle(title_);
}

const std::shared_ptr<UITabBarItem>& UIViewController::tabBarItem() {
  if (!tab_bar_item_) tab_bar_item_ = std::make_shared<UITabBarItem>(title_, nullptr, nullptr);
  return tab_bar_item_;
}

void UIViewController::setTabBarItem(std::shared_ptr<UITabBarItem> item) {
  tab_bar_item_ = std::move(item);
  if (auto* tabs = dynamic_cast<UITabBarController*>(parent_)) tabs->childStackDidChange();
}

void UIViewController::addChildViewController(std::shared_ptr<UIViewController> child) {
  if (!child || child.get() == this) return;
  if (child->parent_ == this) return;
  if (child->parent_ != nullptr) child->removeFromParentViewController();
  child->willMoveToParentViewController(this);
  child->parent_ = this;
  children_.push_back(std::move(child));
}

void UIViewController::removeFromParentViewController() {
  UIViewController* parent = parent_;
  if (parent == nullptr) return;
  std::shared_ptr<UIViewController> keep = shared_from_this();
  auto& list = parent->children_;
  list.erase(std::remove(list.begin(), list.end(), keep), list.end());
  parent_ = nullptr;
  didMoveToParentViewController(nullptr);
}

UINavigationController* UIViewController::navigationController() const {
  for (UIViewController* p = parent_; p != nullptr; p = p->parent_) {
    if (auto* nav = dynamic_cast<UINavigationController*>(p)) return nav;
  }
  return nullptr;
}

UITabBarController* UIViewController::tabBarController() const {
  for (UIViewController* p = parent_; p != nullptr; p = p->parent_) {
    if (auto* tabs = dynamic_cast<UITabBarController*>(p)) return tabs;
  }
  return nullptr;
}

UIViewController* UIViewController::rootAncestor() {
  UIViewController* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  return top;
}

UISheetPresentationController* UIViewController::sheetPresentationController() {
  if (!sheet_) sheet_ = std::make_unique<UISheetPresentationController>();
  return sheet_.get();
}

std::vector<UIViewController*> UIViewController::childrenForAppearance() {
  std::vector<UIViewController*> out;
  for (auto& child : children_) out.push_back(child.get());
  return out;
}

void UIViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing) {
    if (appearance_ == Appearance::appearing || appearance_ == Appearance::appeared) return;
    loadViewIfNeeded();
    appearance_ = Appearance::appearing;
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::disappearing || appearance_ == Appearance::disappeared) return;
    appearance_ = Appearance::disappearing;
    viewWillDisappear(animated);
  }
  forwarded_.clear();
  for (UIViewController* child : childrenForAppearance()) {
    forwarded_.push_back(child->weak_from_this());
    child->beginAppearanceTransition(appearing, animated);
  }
  forwarded_animated_ = animated;
}

void UIViewController::endAppearanceTransition() {
  auto forwarded = std::move(forwarded_);
  forwarded_.clear();
  if (appearance_ == Appearance::appearing) {
    appearance_ = Appearance::appeared;
    viewDidAppear(forwarded_animated_);
  } else if (appearance_ == Appearance::disappearing) {
    appearance_ = Appearance::disappeared;
    viewDidDisappear(forwarded_animated_);
  } else {
    return;
  }
  for (auto& weak : forwarded) {
    if (auto child = weak.lock()) child->endAppearanceTransition();
  }
}

std::shared_ptr<UIViewController> UIViewController::presentedViewController() const {
  const UIViewController* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  return top->presented_;
}

std::shared_ptr<UIViewController> UIViewController::presentingViewController() const {
  const UIViewController* top = this;
  while (top->parent_ != nullptr) top = top->parent_;
  return top->presenting_.lock();
}

void UIViewController::present(std::shared_ptr<UIViewController> controller, bool animated,
                               std::function<void()> completion) {
  if (!controller) return;
  UIViewController* presenter = rootAncestor();
  if (presenter->presented_) {
    std::fprintf(stderr, "uikit: a controller that already presents another cannot present\n");
    return;
  }
  UIWindow* window = presenter->view_ ? presenter->view_->window() : nullptr;
  if (window == nullptr) {
    std::fprintf(stderr, "uikit: presenting from a controller whose view is not in a window\n");
    return;
  }
  std::shared_ptr<UIViewController> self = presenter->shared_from_this();
  presenter->presented_ = controller;
  controller->presenting_ = self;
  controller->being_presented_ = true;

  const UIModalPresentationStyle style = controller->presentation_style_;
  auto layer = std::make_shared<UIView>();
  layer->setFrame(window->bounds());
  layer->setAutoresizingMask(UIViewAutoresizingFill);
  const std::shared_ptr<UIView>& content = controller->view();
  if (IsSheet(style)) {
    UISheetPresentationController* sheet = controller->sheetPresentationController();
    layer->setBackgroundColor(UIColor::black().withAlphaComponent(0.3));
    auto card = std::make_shared<UIView>();
    const double height = sheet->shownDetent() == UISheetDetent::medium
                              ? window->bounds().height / 2
                              : window->bounds().height - 10;
    card->setFrame({0, window->bounds().height - height, window->bounds().width, height});
    card->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                              UIViewAutoresizingFlexibleTopMargin);
    card->setCornerRadius(sheet->preferredCornerRadius);
    card->setBackgroundColor(UIColor::systemBackground());
    card->setClipsToBounds(true);
    card->setAccessibilityIdentifier("sheetPresentation");
    content->setFrame(card->bounds());
    content->setAutoresizingMask(UIViewAutoresizingFill);
    card->addSubview(content);
    if (sheet->prefersGrabberVisible) {
      auto grabber = std::make_shared<UIView>();
      grabber->setFrame({(card->bounds().width - 36) / 2, 5, 36, 5});
      grabber->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin |
                                   UIViewAutoresizingFlexibleRightMargin);
      grabber->setCornerRadius(2.5);
      grabber->setBackgroundColor(UIColor::fromHex(0x3C3C43, 0.3));
      grabber->setAccessibilityIdentifier("sheetGrabber");
      card->addSubview(grabber);
    }
    layer->addSubview(card);
  } else {
    content->setFrame(layer->bounds());
    content->setAutoresizingMask(UIViewAutoresizingFill);
    layer->addSubview(content);
  }
  controller->presentation_layer_ = layer;
  window->addSubview(layer);

  const bool covers = Covers(style);
  controller->beginAppearanceTransition(true, animated);
  if (covers) presenter->beginAppearanceTransition(false, animated);
  std::weak_ptr<UIViewController> weak_self = self;
  AfterTransition(animated, [weak_self, controller, covers, completion = std::move(completion)] {
    if (auto presenter = weak_self.lock()) {
      presenter->finishPresentation(controller, covers, completion);
    }
  });
}

void UIViewController::finishPresentation(std::shared_ptr<UIViewController> presented, bool covers,
                                          std::function<void()> completion) {
  presented->endAppearanceTransition();
  if (covers) endAppearanceTransition();
  presented->being_presented_ = false;
  if (completion) completion();
}

void UIViewController::dismiss(bool animated, std::function<void()> completion) {
  UIViewController* top = rootAncestor();
  if (top->presented_) {
    top->dismissPresented(animated, std::move(completion));
    return;
  }
  if (auto presenter = top->presenting_.lock()) {
    presenter->dismissPresented(animated, std::move(completion));
  }
}

void UIViewController::dismissPresented(bool animated, std::function<void()> completion) {
  std::shared_ptr<UIViewController> presented = presented_;
  if (!presented) return;
  // What the presented controller presents goes first, without a transition.
  if (presented->presented_) presented->dismissPresented(false, nullptr);
  std::shared_ptr<UIViewController> self = shared_from_this();
  const bool covers = Covers(presented->presentation_style_);
  presented->being_dismissed_ = true;
  presented->beginAppearanceTransition(false, animated);
  if (covers) beginAppearanceTransition(true, animated);
  AfterTransition(animated, [self, presented, covers, completion = std::move(completion)] {
    if (presented->presentation_layer_) {
      presented->presentation_layer_->removeFromSuperview();
      if (auto view = presented->viewIfLoaded()) view->removeFromSuperview();
      presented->presentation_layer_.reset();
    }
    if (self->presented_ == presented) self->presented_.reset();
    presented->presenting_.reset();
    presented->endAppearanceTransition();
    if (covers) self->endAppearanceTransition();
    presented->being_dismissed_ = false;
    if (completion) completion();
  });
}

bool UIViewController::handleBackKey() {
  if (auto presenter = presentingViewController()) {
    dismiss(true);
    return true;
  }
  return false;
}

}  // namespace platform::uikit
