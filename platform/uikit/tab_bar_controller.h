// Screens side by side behind a tab bar: one button per screen's tab bar
// item (its identifier, title, image and badge), the selected screen above.
// The bar hides while the selected tab's navigation stack shows a pushed
// screen that hides the bottom bar.
#ifndef PLATFORM_UIKIT_TAB_BAR_CONTROLLER_H_
#define PLATFORM_UIKIT_TAB_BAR_CONTROLLER_H_

#include <functional>
#include <memory>
#include <vector>

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view_controller.h"

namespace platform::uikit {

class UITabBarController : public UIViewController {
 public:
  static constexpr double kBarHeight = 49;

  UITabBarController();

  void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers,
                          bool animated = false);
  const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return tabs_; }
  size_t selectedIndex() const { return selected_; }
  // In code: the delegate closures are not asked.
  void setSelectedIndex(size_t index);
  std::shared_ptr<UIViewController> selectedViewController() const;
  // A person's tap on a tab: asks shouldSelect, selects, tells didSelect.
  void tapTab(size_t index);

  std::function<bool(UIViewController&)> shouldSelectViewController;
  std::function<void(UIViewController&)> didSelectViewController;

  // Colours of the selected and the other items.
  void setTintColor(UIColor color);
  void setUnselectedItemTintColor(UIColor color);
  const std::shared_ptr<UIView>& tabBar() const { return bar_; }
  bool isTabBarHidden() const;
  // The button of tab |index|, for tests.
  std::shared_ptr<UIButton> tabButton(size_t index) const;
  std::shared_ptr<UILabel> tabBadge(size_t index) const;

  void loadView() override;
  UIViewController* visibleChildViewController() override;
  void childStackDidChange() override;
  bool handleBackKey() override;

 protected:
  std::vector<UIViewController*> childrenForAppearance() override;

 private:
  void rebuildBar();
  void refreshItems();
  void layoutTabs();
  // The items across the bar, each in an equal part of its width.
  void layoutItems();
  void showSelected();

  std::vector<std::shared_ptr<UIViewController>> tabs_;
  std::vector<std::shared_ptr<UIButton>> buttons_;
  std::vector<std::shared_ptr<UILabel>> badges_;
  size_t selected_ = 0;
  std::shared_ptr<UIView> bar_;
  std::shared_ptr<UIView> content_;
  UIColor tint_ = UIColor::systemBlue();
  UIColor unselected_tint_ = UIColor::fromHex(0x8E8E93);
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_TAB_BAR_CONTROLLER_H_
