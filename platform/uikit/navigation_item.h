// What a screen shows in the navigation bar while it is on top: a title or a
// title view, bar buttons at either side, and how the back button looks.
#ifndef PLATFORM_UIKIT_NAVIGATION_ITEM_H_
#define PLATFORM_UIKIT_NAVIGATION_ITEM_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/bar_button_item.h"
#include "platform/uikit/view.h"

namespace platform::uikit {

class UISearchController;

// minimal: the back indicator alone, without the previous screen's title.
enum class UINavigationItemBackButtonDisplayMode { defaultMode, generic, minimal };

class UINavigationItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  const std::shared_ptr<UIView>& titleView() const { return title_view_; }
  void setTitleView(std::shared_ptr<UIView> view);
  const std::vector<std::shared_ptr<UIBarButtonItem>>& leftBarButtonItems() const { return left_; }
  void setLeftBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items);
  void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
  const std::vector<std::shared_ptr<UIBarButtonItem>>& rightBarButtonItems() const {
    return right_;
  }
  void setRightBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items);
  void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
  bool hidesBackButton() const { return hides_back_; }
  void setHidesBackButton(bool hides);
  bool leftItemsSupplementBackButton() const { return supplement_; }
  void setLeftItemsSupplementBackButton(bool supplement);
  UINavigationItemBackButtonDisplayMode backButtonDisplayMode() const { return back_mode_; }
  void setBackButtonDisplayMode(UINavigationItemBackButtonDisplayMode mode);
  const std::optional<std::string>& backButtonTitle() const { return back_title_; }
  void setBackButtonTitle(std::optional<std::string> title);

  // Its bar is shown below the navigation bar while the item is on top.
  const std::shared_ptr<UISearchController>& searchController() const { return search_; }
  void setSearchController(std::shared_ptr<UISearchController> controller);
  // The desktop always shows the bar: kept for the screens that set it.
  bool hidesSearchBarWhenScrolling() const { return hides_search_; }
  void setHidesSearchBarWhenScrolling(bool hides) { hides_search_ = hides; }

  // Set by the navigation controller showing the item.
  void setOnChange(std::function<void()> on_change) { on_change_ = std::move(on_change); }

 private:
  void changed() {
    if (on_change_) on_change_();
  }

  std::string title_;
  std::shared_ptr<UIView> title_view_;
  std::vector<std::shared_ptr<UIBarButtonItem>> left_;
  std::vector<std::shared_ptr<UIBarButtonItem>> right_;
  bool hides_back_ = false;
  bool supplement_ = false;
  UINavigationItemBackButtonDisplayMode back_mode_ =
      UINavigationItemBackButtonDisplayMode::defaultMode;
  std::optional<std::string> back_title_;
  std::shared_ptr<UISearchController> search_;
  bool hides_search_ = true;
  std::function<void()> on_change_;
};

}  // namespace platform::uikit

#endif  // PLATFORM_UIKIT_NAVIGATION_ITEM_H_
