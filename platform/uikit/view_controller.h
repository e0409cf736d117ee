// A screen: it makes its view on first use (loadView, then viewDidLoad) and
// hears when that view appears and disappears, whether it is being pushed,
// popped, presented or dismissed. Containers (navigation, tab bar) pass the
// appearance calls on to the children they show. Controllers are shared
// objects; a parent keeps its children, a presenter what it presents.
#ifndef PLATFORM_UIKIT_VIEW_CONTROLLER_H_
#define PLATFORM_UIKIT_VIEW_CONTROLLER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/navigation_item.h"
#include "platform/uikit/responder.h"
#include "platform/uikit/sheet_presentation_controller.h"
#include "platform/uikit/tab_bar_item.h"
#include "platform/uikit/view.h"

namespace platform::uikit {

class UINavigationController;
class UITabBarController;

enum class UIModalPresentationStyle {
  automatic,  // a page sheet
  fullScreen,
  pageSheet,
  formSheet,
  overFullScreen,
  overCurrentContext,
};
enum class UIModalTransitionStyle { coverVertical, crossDissolve };

class UIViewController : public UIResponder, public std::enable_shared_from_this<UIViewController> {
 public:
  UIViewController();
  ~UIViewController() override;
  UIViewController(const UIViewController&) = delete;
  UIViewController& operator=(const UIViewController&) = delete;

  // The view, made on first use.
  const std::shared_ptr<UIView>& view();
  std::shared_ptr<UIView> viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  void loadViewIfNeeded() { view(); }

  // Life cycle, for subclasses; call the base first.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  // After the view made by loadView laid out its subviews.
  virtual void viewDidLayoutSubviews() {}
  virtual void willMoveToParentViewController(UIViewController* /*parent*/) {}
  virtual void didMoveToParentViewController(UIViewController* /*parent*/) {}

  // True during the appearance calls of a pop, a push, a dismissal and a
  // presentation of this controller.
  bool isMovingFromParentViewController() const { return moving_from_parent_; }
  bool isMovingToParentViewController() const { return moving_to_parent_; }
  bool isBeingDismissed() const { return being_dismissed_; }
  bool isBeingPresented() const { return being_presented_; }
  // Between viewDidAppear and viewWillDisappear.
  bool isAppeared() const { return appearance_ == Appearance::appeared; }

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  UINavigationItem& navigationItem() { return navigation_item_; }
  // Made on first use; its changes reach the tab bar showing it.
  const std::shared_ptr<UITabBarItem>& tabBarItem();
  void setTabBarItem(std::shared_ptr<UITabBarItem> item);
  // Where a search this screen starts shows its results; the desktop always
  // uses the screen that shows the bar, so this is kept for the screens.
  bool definesPresentationContext() const { return defines_context_; }
  void setDefinesPresentationContext(bool defines) { defines_context_ = defines; }
  bool hidesBottomBarWhenPushed() const { return hides_bottom_bar_; }
  void setHidesBottomBarWhenPushed(bool hides) { hides_bottom_bar_ = hides; }

  // Containment.
  UIViewController* parentViewController() const { return parent_; }
  const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const {
    return children_;
  }
  void addChildViewController(std::shared_ptr<UIViewController> child);
  void removeFromParentViewController();
  // The nearest container of that kind above this controller.
  UINavigationController* navigationController() const;
  UITabBarController* tabBarController() const;

  // Presentation. A controller that already presents one refuses another
  // (nothing happens, no completion). The completion follows the transition.
  UIModalPresentationStyle modalPresentationStyle() const { return presentation_style_; }
  void setModalPresentationStyle(UIModalPresentationStyle style) { presentation_style_ = style; }
  UIModalTransitionStyle modalTransitionStyle() const { return transition_style_; }
  void setModalTransitionStyle(UIModalTransitionStyle style) { transition_style_ = style; }
  // The sheet's settings for the sheet styles (made on first use).
  UISheetPresentationController* sheetPresentationController();
  void present(std::shared_ptr<UIViewController> controller, bool animated,
               std::function<void()> completion = nullptr);
  // Dismisses what this controller (or its container) presents, else this
  // controller itself when it was presented.
  void dismiss(bool animated, std::function<void()> completion = nullptr);
  // What this controller or a container above it presents.
  std::shared_ptr<UIViewController> presentedViewController() const;
  // Who presented this controller or a container above it.
  std::shared_ptr<UIViewController> presentingViewController() const;

  // Set by containers around a push and a pop.
  void setMovingToParent(bool moving) { moving_to_parent_ = moving; }
  void setMovingFromParent(bool moving) { moving_from_parent_ = moving; }
  // Appearance calls, made by containers and the window.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();

  // The controller a person sees inside this one: the top of a navigation
  // stack, the selected tab, else itself. Not what it presents.
  virtual UIViewController* visibleChildViewController() { return this; }
  // The view hierarchy below changed enough for the bars to be redrawn.
  virtual void childStackDidChange() {}
  // The window's back key reached this controller; true when it went back.
  virtual bool handleBackKey();
  // Duration of push, pop, present and dismiss transitions when animated.
  static constexpr double kTransitionDuration = 0.3;

 protected:
  void setView(std::shared_ptr<UIView> view) { view_ = std::move(view); }
  // Children that follow this controller's appearance (all of them unless a
  // container says otherwise).
  virtual std::vector<UIViewController*> childrenForAppearance();
  UIViewController* rootAncestor();

 private:
  enum class Appearance { disappeared, appearing, appeared, disappearing };
  friend class UIWindow;

  void finishPresentation(std::shared_ptr<UIViewController> presented, bool covers,
                          std::function<void()> completion);
  void dismissPresented(bool animated, std::function<void()> completion);

  std::shared_ptr<UIView> view_;
  bool loading_ = false;
  std::string title_;
  UINavigationItem navigation_item_;
  std::shared_ptr<UITabBarItem> tab_bar_item_;
  bool hides_bottom_bar_ = false;
  bool defines_context_ = false;
  UIViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<UIViewController>> children_;
  std::vector<std::weak_ptr<UIViewController>> forwarded_;
  Appearance appearance_ = Appearance::disappeared;
  bool forwarded_animated_ = false;
  bool moving_from_parent_ = false;
  bool moving_to_parent_ = false;
  bool being_dismissed_ = false;
  bool being_presented_ = false;
  UIModalPresentationStyle presentation_style_ = UIModalPresentationStyle::automatic;
  UIModalTransitionStyle transition_style_ = UIModalTransitionStyle::coverVertical;
  std::unique_ptr<UISheetPresentationController> sheet_;
  std::shared_ptr<UIViewController> presented_;
  std::weak_ptr<UIViewController> presenting_;
  // The view that holds a presented controller's view in the window.
  std::shared_ptr<UIView> presentation_layer_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_VIEW_CONTROLLER_H_
